// The page around the game: storage of the player's files, the canvas, input, settings and the
// end of the game. The game itself (checkers.js) runs on workers, and the canvas is drawn by one
// more (present.js); this script runs on the page's main thread and never blocks it.
'use strict';

(() => {
  const W = 640, H = 480;
  const RUN = '/run';  // the game's run directory in the file system of checkers.js
  const DEFAULT_CFG = [1, 1, 0];  // what checkers-setup --defaults writes
  const $ = (id) => document.getElementById(id);
  // The build's name for its files (index.html asks for page.js?BUILD): every file of the game
  // is asked for under it, so no cache between here and the server mixes two builds.
  const BUILD = document.currentScript ? new URL(document.currentScript.src).search : '';
  // The build's table of files (pack.py): each file's SHA-256, which the browser checks
  // checkers.js against, so that the page never runs the game's code of another build.
  const TABLE = (() => {
    try { return JSON.parse($('checkers-build').textContent).files || {}; } catch (e) { return {}; }
  })();
  const integrity = (name) => (TABLE[name]
    ? `sha256-${btoa(String.fromCharCode(...TABLE[name].match(/../g).map((h) => parseInt(h, 16))))}` : '');
  const screen = $('screen');
  const stage = $('stage');

  function status(text) { $('status').textContent = text; }

  // A message over the stage; `detail` is text the game printed, `restart` offers a new start.
  function notice(text, detail, restart, playHere) {
    $('notice-text').textContent = text;
    $('notice-detail').textContent = detail || '';
    $('notice-detail').hidden = !detail;
    $('restart').hidden = !restart;
    $('play-here').hidden = !playHere;
    $('notice').hidden = false;
  }
  // The page's own restarts: no question first, since the game has ended or the player chose it.
  let leaving = false;
  function restart() {
    leaving = true;
    location.reload();
  }
  $('restart').addEventListener('click', restart);

  // 1. The game needs threads, and the browser gives shared memory only to an isolated page:
  // host.js makes it one through the page's service worker where the server does not.
  if (!window.crossOriginIsolated || typeof SharedArrayBuffer === 'undefined') {
    const host = window.vpcHost;
    const refuse = () => {
      status('cannot start');
      notice(host ? host.problem() : 'This browser gives the page no shared memory, so the game cannot start.', '', false);
      window.vpcPage = { state: host && host.state === 'incomplete' ? 'incomplete' : 'not-isolated' };
    };
    if (host && host.state === 'reloading') {
      status('preparing\u2026');
      window.vpcPage = { state: 'isolating' };
      window.addEventListener('vpchost', refuse);
    } else {
      refuse();
    }
    return;
  }

  // 2. The player's files (checkers.cfg, Save.csg, screenshots, the player's own pictures) live
  // in IndexedDB, one record a file (store.js). At start each record is checked: one whose key
  // the game could not have written, or whose value is no file of a sane size, is left out of
  // the game's files and listed as damaged, so that it costs only itself. Screenshots stay in
  // storage: the run directory holds an empty file under each name, so that the game's listing
  // and F10's numbering see them, and a download reads the bytes from storage.
  const { Store, Claim, isShot, nameProblem, valueProblem, importName } = window.CheckersStore;
  let storage = null;
  let startNote = '';  // said beside "running" when the game started without a stored file
  const claim = new Claim(() => handOver());
  const files = new Map();    // what is stored and in the game's files: name -> size in bytes
  const damaged = new Map();  // records left out: shown name -> { key, why }
  const packagedCopy = new Map();  // packaged pictures a player's copy replaced: name -> bytes
  let pictures = [];          // the packaged pictures' paths below the run directory
  const pending = new Set();  // stores in progress
  let FSref = null;

  // The packaged bytes of picture `name`, or null when the package has no such picture.
  function packaged(name) {
    if (packagedCopy.has(name)) return packagedCopy.get(name);
    if (!pictures.includes(name)) return null;
    try { return FSref.readFile(`${RUN}/${name}`); } catch (e) { return null; }
  }

  function listPictures(FS) {
    const out = [];
    const walk = (dir) => {
      for (const n of FS.readdir(`${RUN}${dir}`)) {
        if (n === '.' || n === '..') continue;
        const path = `${dir}/${n}`;
        if (FS.isDir(FS.stat(`${RUN}${path}`).mode)) walk(path);
        else if (/\.(ckr|icn|frm)$/i.test(n)) out.push(path.slice(1));
      }
    };
    walk('');
    return out;
  }

  async function bytesOf(value) {
    if (value instanceof Uint8Array) return value;
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    return new Uint8Array(await value.arrayBuffer());
  }

  // Puts `bytes` into the run directory under `name` in one step (a hidden name, then a rename).
  function placeInRun(name, bytes) {
    const path = `${RUN}/${name}`, tmp = `${path.slice(0, path.lastIndexOf('/'))}/.page-new`;
    FSref.writeFile(tmp, bytes);
    FSref.rename(tmp, path);
  }

  // The name of a screenshot stays in the run directory; its bytes live in storage only.
  function placeShot(name) {
    if (!FSref.analyzePath(`${RUN}/${name}`).exists) FSref.writeFile(`${RUN}/${name}`, new Uint8Array(0));
  }

  // Stores a file the game wrote or the player brought in: the one way into storage.
  function keep(name, bytes) {
    const p = storage.put(name, bytes).then(() => {
      files.set(name, bytes.length);
      damaged.delete(name);
      listFiles();
    });
    pending.add(p);
    p.then(() => pending.delete(p), () => pending.delete(p));
    return p;
  }

  function fileMessage(text) { $('files-message').textContent = text; }

  // The file's bytes from storage, for a download. A screenshot's record is first looked at
  // here; a damaged one moves to the damaged list.
  async function download(name) {
    const value = await storage.get(name);
    if (value === undefined) throw new Error(`${name} is no longer stored`);
    const why = valueProblem(name, value, packaged);
    if (why) {
      files.delete(name);
      damaged.set(label(name), { key: name, why });
      listFiles();
      throw new Error(`${name} is damaged: ${why}`);
    }
    return value instanceof Blob ? value : new Blob([value]);
  }

  async function removeFile(name) {
    await storage.remove(name);
    files.delete(name);
    const path = `${RUN}/${name}`;
    if (packagedCopy.has(name)) {
      placeInRun(name, packagedCopy.get(name));
      packagedCopy.delete(name);
    } else if (FSref.analyzePath(path).exists) {
      FSref.unlink(path);
    }
    listFiles();
  }

  async function removeDamaged(label) {
    await storage.remove(damaged.get(label).key);
    damaged.delete(label);
    listFiles();
  }

  // A file from the device, under the name the game uses for it; a name the game would never
  // use, or bytes that cannot be that file, are refused.
  async function importFile(file) {
    const name = importName(file.name, pictures);
    if (!name) throw new Error(`${file.name}: the game uses no file of that name (checkers.cfg, Save.csg, checkN.bmp or one of its pictures)`);
    const bytes = new Uint8Array(await file.arrayBuffer());
    const why = valueProblem(name, bytes, packaged);
    if (why) throw new Error(`${file.name}: ${why}`);
    if (PICTURE_NAME.test(name) && !packagedCopy.has(name)) packagedCopy.set(name, packaged(name));
    await keep(name, bytes);
    if (isShot(name)) placeShot(name);
    else placeInRun(name, bytes);
    if (name === 'checkers.cfg') showCfg(bytes);
    return name === 'checkers.cfg' ? `${name} is stored; it takes effect when the game starts again.` : `${name} is stored.`;
  }
  const PICTURE_NAME = /\.(ckr|icn|frm)$/i;

  function sortNames(names) { return names.sort((a, b) => a.localeCompare(b, 'en', { numeric: true })); }

  function listFiles() {
    const ul = $('file-list');
    ul.textContent = '';
    const button = (text, act) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = text;
      b.addEventListener('click', () => act().catch((e) => fileMessage(`${e.message || e}`)));
      return b;
    };
    for (const name of sortNames([...files.keys()])) {
      const li = document.createElement('li');
      const a = document.createElement('a');
      a.href = '#';
      a.download = name;
      a.textContent = name;
      a.addEventListener('click', async (e) => {
        e.preventDefault();
        try {
          const url = URL.createObjectURL(await download(name));
          const save = document.createElement('a');
          save.href = url;
          save.download = name;
          save.click();
          setTimeout(() => URL.revokeObjectURL(url), 60000);
        } catch (err) {
          fileMessage(`${err.message || err}`);
        }
      });
      const size = files.get(name);
      li.append(a, size === null ? '' : ` (${size} bytes) `, button('Remove', () => removeFile(name).then(() => fileMessage(`${name} is removed.`))));
      ul.append(li);
    }
    for (const label of sortNames([...damaged.keys()])) {
      const li = document.createElement('li');
      li.className = 'damaged';
      li.dataset.key = label;
      li.append(`${label} (damaged: ${damaged.get(label).why}) `,
                button('Remove', () => removeDamaged(label).then(() => fileMessage(`${label} is removed.`))));
      ul.append(li);
    }
    if (!files.size && !damaged.size) ul.textContent = 'No files yet.';
  }

  // checkers.cfg as the game reads it: the bytes present replace the game's built-in values.
  function readCfg(bytes) {
    const v = [3, 0, 1];
    for (let i = 0; i < 3 && bytes && i < bytes.length; i++) v[i] = bytes[i];
    return v;
  }

  function showCfg(bytes) {
    const [m, t, k] = readCfg(bytes);
    if (m >= 1 && m <= 6) $('outmode').value = String(m);
    $('modetype').value = t ? '1' : '0';
    $('keypause').value = k ? '1' : '0';
  }

  // A shown name for any key (keys may be numbers, dates or arrays too).
  function label(key) {
    const text = typeof key === 'string' ? JSON.stringify(key) : `${Object.prototype.toString.call(key).slice(8, -1)} ${String(key)}`;
    let l = typeof key === 'string' && key && !/["\\]/.test(key) ? key : text;
    while (damaged.has(l) || files.has(l)) l += ' ';
    return l;
  }

  // The packaged assets land in the run directory when their download is in, which on a slow
  // network is after the storage has opened. Until then a player's stored picture would be taken
  // for no picture of the game's, and the package would write over the copy put in its place.
  // Every run dependency but the page's own ('player-files') is the package's, or the workers'.
  let dependenciesLeft = 0;
  let onlyOurs = null;
  function packageInPlace() {
    if (dependenciesLeft <= 1) return Promise.resolve();
    return new Promise((ok) => { onlyOurs = ok; });
  }
  function dependenciesChanged(left) {
    dependenciesLeft = left;
    if (left <= 1 && onlyOurs) {
      onlyOurs();
      onlyOurs = null;
    }
  }

  async function restoreFiles(FS) {
    FSref = FS;
    storage = await Store.open();
    await packageInPlace();
    try { FS.mkdir(RUN); } catch (e) { /* the packaged assets made it */ }
    pictures = listPictures(FS);
    let cfg = null;
    for (const key of await storage.keys()) {
      let why = nameProblem(key, packaged);
      if (!why && isShot(key)) {
        files.set(key, null);
        placeShot(key);
        continue;
      }
      let bytes;
      if (!why) {
        try {
          const value = await storage.get(key);
          why = valueProblem(key, value, packaged);
          if (!why) bytes = await bytesOf(value);
        } catch (e) {
          why = `cannot be read (${e.message || e})`;
        }
      }
      if (why) {
        damaged.set(label(key), { key, why });
        continue;
      }
      if (PICTURE_NAME.test(key)) packagedCopy.set(key, packaged(key));
      placeInRun(key, bytes);
      files.set(key, bytes.length);
      if (key === 'checkers.cfg') cfg = bytes;
    }
    // With no checkers.cfg the defaults are written, as the desktop launcher does; a damaged
    // one stays for the player to see, and the game runs with the defaults meanwhile.
    if (!cfg) {
      cfg = new Uint8Array(DEFAULT_CFG);
      if (damaged.has('checkers.cfg')) {
        placeInRun('checkers.cfg', cfg);
        startNote += ', default settings (see Files)';
      } else {
        await keep('checkers.cfg', cfg);
        placeInRun('checkers.cfg', cfg);
      }
    }
    listFiles();
    showCfg(cfg);
  }

  // 3. The game's module. Its worker reaches the page through these Module.vpc* calls.
  let consoleText = '';
  let running = false;
  let started = false;  // the game's runtime is up (its web_* calls may be made)
  let ended = false;    // and its main() has returned
  const params = new URLSearchParams(location.search);
  const Module = {
    arguments: params.has('full-width') ? ['--full-width'] : [],
    locateFile: (path) => path + BUILD,
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
    monitorRunDependencies: dependenciesChanged,
    preRun: [() => {
      Module.addRunDependency('player-files');
      restoreFiles(Module.FS).then(() => Module.removeRunDependency('player-files'), (e) => {
        status('cannot start');
        notice(`The browser's storage for this page cannot be used (${e.message || e}). ` +
               'The game needs it for its settings and saves.', '', true);
      });
    }],
    onRuntimeInitialized: () => {
      running = true;
      started = true;
      status(`running${startNote}`);
    },
    onAbort: (what) => {
      running = false;
      status('stopped');
      notice('The game stopped with an internal error.', String(what), true);
    },
    // Text the game printed on its console (text mode).
    vpcConsole: (text) => {
      consoleText += text;
      showConsole();
    },
    // The game renamed a file into place: store it, then let the game go on (flag 1, or 2 when
    // the browser refused; the stored copy then stays as it was).
    vpcPersist: (path, flag) => {
      const name = path.substring(RUN.length + 1);
      const done = (v) => {
        Atomics.store(Module.HEAP32, flag >> 2, v);
        Atomics.notify(Module.HEAP32, flag >> 2);
      };
      // A tab that has handed the game over stores nothing more.
      if (claim.lost || nameProblem(name, packaged)) {
        done(2);
        return;
      }
      let bytes;
      try {
        bytes = Module.FS.readFile(path);
      } catch (e) {
        status(`could not read ${path}: ${e.message || e}`);
        done(2);
        return;
      }
      keep(name, bytes).then(() => {
        // The screenshot's bytes now live in storage only.
        if (isShot(name)) Module.FS.writeFile(path, new Uint8Array(0));
        done(1);
      }, (e) => {
        status(`could not keep ${name}: ${e.message || e}`);
        done(2);
      });
    },
    vpcEnded: (result) => {
      running = false;
      ended = true;
      status('ended');
      // The game has left its screen: the canvas goes dark under the message.
      presenter.postMessage({ type: 'dark' });
      const text = consoleText.replace(/\r/g, '').trim();
      window.vpcPage.state = 'ended';
      window.vpcPage.result = result;
      notice(result === 0 ? 'The game has ended.' : 'The game has ended with an error.', text, true);
      $('console').hidden = true;
    },
  };
  window.Module = Module;

  // 4. Presentation: the game's refresh thread decodes each frame that differs (the scan-out at
  // 640 x 480, mode 13h already stretched to it) into the shared memory, and the presenter
  // (present.js, a worker that owns the canvas) draws it at the largest size that fits: whole
  // multiples without smoothing, other sizes from the largest whole multiple, smoothed. This
  // thread only tells it the canvas's size. A browser that cannot hand a canvas over to a
  // worker (OffscreenCanvas) runs the same presenter here, on this thread.
  const inWorker = Boolean(screen.transferControlToOffscreen && typeof OffscreenCanvas !== 'undefined');
  const presenter = inWorker ? new Worker(`present.js${BUILD}`) : pagePresenter();
  presenter.onerror = (e) => {
    running = false;
    status('stopped');
    notice('The game\'s picture can no longer be drawn.', String(e.message || e), true);
  };
  const answers = new Map();
  let asked = 0;
  presenter.onmessage = (e) => {
    const ok = answers.get(e.data.id);
    answers.delete(e.data.id);
    ok(e.data.answer);
  };
  // A question to the presenter (for tests and measurement): a promise of its answer.
  const ask = (type, m = {}) => new Promise((ok) => {
    answers.set(++asked, ok);
    presenter.postMessage({ ...m, type, id: asked });
  });
  if (inWorker) {
    const offscreen = screen.transferControlToOffscreen();
    presenter.postMessage({ type: 'canvas', canvas: offscreen }, [offscreen]);
  } else {
    presenter.postMessage({ type: 'canvas', canvas: screen });
  }
  // The presenter on this thread: present.js loaded into the page, with the worker's way of
  // talking; what is said before it has loaded waits for it.
  function pagePresenter() {
    const waiting = [];
    let receive = null;
    const p = {
      onmessage: null,
      onerror: null,
      postMessage(m) {
        if (receive) receive(m, (a) => p.onmessage({ data: a }));
        else waiting.push(m);
      },
    };
    const script = document.createElement('script');
    script.src = `present.js${BUILD}`;
    script.onload = () => {
      receive = window.vpcPresenter;
      for (const m of waiting.splice(0)) p.postMessage(m);
    };
    script.onerror = () => { if (p.onerror) p.onerror({ message: 'present.js did not load' }); };
    document.head.appendChild(script);
    return p;
  }
  let shown = 0;  // the byte address of the refresh thread's block (web_shown)

  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const aw = stage.clientWidth * dpr, ah = stage.clientHeight * dpr;
    let scale = Math.max(0.25, Math.min(aw / W, ah / H));
    const n = Math.floor(scale + 1e-6);
    if (n >= 1 && scale - n < 0.02) scale = n;  // a hair short of a whole multiple: take it
    const width = Math.round(W * scale), height = Math.round(H * scale);
    screen.style.width = `${width / dpr}px`;
    screen.style.height = `${height / dpr}px`;
    presenter.postMessage({ type: 'layout', width, height, scale });
  }
  window.addEventListener('resize', layout);
  layout();

  // The text the game printed shows over the canvas in text mode.
  function showConsole() {
    const shown = running && Module._web_video_kind() === 0 && consoleText.trim() !== '';
    if ($('console').hidden === shown) $('console').hidden = !shown;
    const text = consoleText.replace(/\r/g, '');
    if (shown && $('console').textContent !== text) $('console').textContent = text;
  }

  // The presenter notes the time of each present (vpcPage.stats()) and counts them in the
  // block; the game tells this thread only when the video kind changes (the console's text).
  Module.vpcKind = showConsole;

  // 5. Input: the pointer (mouse, pen or touch) through the canvas's letterbox onto the
  // 640 x 480 screen, buttons as the mouse driver numbers them (1 left, 2 right, 4 middle).
  let px = W / 2, py = H / 2;
  function pointer(e, buttons) {
    const r = screen.getBoundingClientRect();
    px = Math.min(W - 1, Math.max(0, Math.floor((e.clientX - r.left) * W / r.width)));
    py = Math.min(H - 1, Math.max(0, Math.floor((e.clientY - r.top) * H / r.height)));
    if (running) Module._web_pointer(px, py, buttons);
  }
  const held = (e) => (e.pointerType === 'mouse' ? e.buttons & 7 : 1);
  screen.addEventListener('pointerdown', (e) => {
    screen.setPointerCapture(e.pointerId);
    screen.focus();
    pointer(e, held(e));
    e.preventDefault();
  });
  screen.addEventListener('pointermove', (e) => pointer(e, e.pointerType === 'mouse' ? e.buttons & 7 : (e.buttons ? 1 : 0)));
  screen.addEventListener('pointerup', (e) => pointer(e, e.pointerType === 'mouse' ? e.buttons & 7 : 0));
  screen.addEventListener('pointercancel', (e) => pointer(e, 0));
  screen.addEventListener('contextmenu', (e) => e.preventDefault());
  // Losing the focus releases the buttons, as in the window.
  window.addEventListener('blur', () => { if (running) Module._web_pointer(px, py, 0); });

  // Keys as the BIOS delivers them: a character code, or a named key (Esc, F10, the arrows, ...),
  // which the virtual PC's one table codes (web_key_named). F11 and F12 stay the browser's.
  const BROWSER_KEYS = new Set(['F11', 'F12']);
  window.addEventListener('keydown', (e) => {
    if (!running || document.querySelector('dialog[open]')) return;
    // A focused button keeps only the keys that press it; everything else is the game's.
    if (e.target instanceof HTMLElement && e.target.closest('select, input')) return;
    if (e.target instanceof HTMLElement && e.target.closest('button') && (e.key === 'Enter' || e.key === ' ')) return;
    const named = e.key.length > 1 && !BROWSER_KEYS.has(e.key) &&
      Module.ccall('web_key_named', 'number', ['string'], [e.key]) === 1;
    if (!named) {
      if (e.key.length !== 1 || e.key.charCodeAt(0) >= 128 || e.ctrlKey || e.altKey || e.metaKey) {
        return;  // the browser's own shortcuts (Ctrl+R, F11, F12, ...)
      }
      Module._web_key(e.key.charCodeAt(0), 0);
    }
    e.preventDefault();  // Esc and F10 belong to the game, never to the browser
  });

  // 6. Fullscreen, settings and files.
  $('fullscreen').addEventListener('click', async () => {
    try {
      // Where the page shows the game's keys, they stay on the screen too.
      const keys = getComputedStyle($('keys')).display !== 'none';
      await (keys ? document.documentElement : stage).requestFullscreen();
      // Keep Esc for the game where the browser allows it (it otherwise leaves fullscreen).
      if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock(['Escape', 'F10']);
    } catch (e) {
      status(`no fullscreen: ${e.message || e}`);
    }
  });
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    layout();
  });
  $('settings-open').addEventListener('click', () => {
    $('settings-ends').hidden = !running;
    $('settings').showModal();
  });
  $('files-open').addEventListener('click', () => {
    fileMessage('');
    $('files').showModal();
  });
  $('import').addEventListener('change', async () => {
    const chosen = [...$('import').files];
    $('import').value = '';
    const said = [];
    for (const f of chosen) {
      try {
        if (!storage || claim.handing) throw new Error('the game is not running in this tab');
        said.push(await importFile(f));
      } catch (e) {
        said.push(`${e.message || e}`);
      }
    }
    fileMessage(said.join(' '));
  });
  $('settings-form').addEventListener('submit', async (e) => {
    if (e.submitter && e.submitter.value !== 'apply') return;
    e.preventDefault();
    const cfg = new Uint8Array([Number($('outmode').value), Number($('modetype').value), Number($('keypause').value)]);
    try {
      if (!storage || claim.handing) throw new Error('the game is not running in this tab');
      await keep('checkers.cfg', cfg);
      restart();
    } catch (err) {
      status(`could not keep the settings: ${err.message || err}`);
    }
  });

  // For tests and measurement: the last presented frame and the visible canvas (promises of
  // the presenter's answers), the present times and their count.
  window.vpcPage = {
    state: 'starting',
    frame: () => ask('frame'),
    // {width, height, shown} of the visible canvas; with `redraw` also `whole`: a whole redraw
    // of it done at once after, with no frame between.
    screen: (redraw = false) => ask('screen', { redraw }),
    // The display form (RGBA) of a w x h RGB scan-out, through the same fit as the page's own.
    display: (rgb, w, h) => {
      const src = Module._malloc(rgb.length), out = Module._malloc(W * H * 4);
      Module.HEAPU8.set(rgb, src);
      Module._web_display(src, w, h, out);
      const r = Module.HEAPU8.slice(out, out + W * H * 4);
      Module._free(src);
      Module._free(out);
      return r;
    },
    files: () => [...files.keys()],
    damaged: () => [...damaged.keys()],
    download: (name) => download(name).then((b) => b.arrayBuffer()).then((b) => Array.from(new Uint8Array(b))),
    stats: () => ask('stats'),
    presented: () => (shown ? Atomics.load(Module.HEAP32, (shown >> 2) + 3) : 0),
    get storage() { return storage; },
  };
  Module.onRuntimeInitialized = ((f) => () => {
    shown = Module._web_shown();
    presenter.postMessage({ type: 'memory', heap: Module.HEAPU8.buffer, block: shown });
    f();
    window.vpcPage.state = 'running';
    followVisibility();
    if (window.vpcHost) window.vpcHost.keep();
  })(Module.onRuntimeInitialized);

  // 7. The page and the player's attention. Whatever was used on the page, the keys go back to
  // the game: a closed dialog, a pressed button return the focus to the canvas.
  for (const d of document.querySelectorAll('dialog')) d.addEventListener('close', () => screen.focus());
  for (const b of document.querySelectorAll('header button, #keys button'))
    b.addEventListener('click', () => { if (!document.querySelector('dialog[open]')) screen.focus(); });

  // A hidden page costs nothing: the virtual PC stands still (no ticks, no frames, the game's
  // threads wait) and goes on when the page is shown again, as if no time had passed.
  function followVisibility() {
    if (!running) return;
    Module._web_suspend(document.hidden ? 1 : 0);
    if (!document.hidden) window.vpcPage.resumedAt = Module._web_machine(4);
  }
  document.addEventListener('visibilitychange', followVisibility);
  window.vpcPage.machine = () => ({
    suspended: !!Module._web_machine(0), held: !!Module._web_machine(1), ticks: Module._web_machine(2),
    biosTicks: Module._web_machine(3), clock: Module._web_machine(4),
  });

  // Leaving or reloading the page while the game runs ends it: the browser asks first.
  window.addEventListener('beforeunload', (e) => {
    if (!running || leaving) return;
    e.preventDefault();
    e.returnValue = '';
  });

  // On a phone: the folded bar's menu, and buttons for the game's two keys.
  $('menu-open').addEventListener('click', () => {
    const open = document.querySelector('header').classList.toggle('open');
    $('menu-open').setAttribute('aria-expanded', String(open));
  });
  for (const b of document.querySelectorAll('#menu button'))
    b.addEventListener('click', () => {
      document.querySelector('header').classList.remove('open');
      $('menu-open').setAttribute('aria-expanded', 'false');
    });
  const KEY_BUTTONS = { 'key-f10': 'F10', 'key-esc': 'Escape' };
  for (const [id, name] of Object.entries(KEY_BUTTONS))
    $(id).addEventListener('click', () => {
      if (running) Module.ccall('web_key_named', 'number', ['string'], [name]);
    });

  // 8. One game per browser profile: the game starts once this tab holds it (store.js).
  function loadGame() {
    const s = document.createElement('script');
    s.src = `checkers.js${BUILD}`;
    if (integrity('checkers.js')) s.integrity = integrity('checkers.js');
    s.onerror = () => notice('The game (checkers.js) could not be loaded from the server, or it is of ' +
                             'another version than this page (an upload may be under way).', '', true);
    document.body.append(s);
  }
  function waitHere() {
    window.vpcPage.state = 'elsewhere';
    status('open in another tab');
    notice('The game is open in another tab of this browser; it is played in one tab at a time.', '', false, true);
    $('file-list').textContent = 'The files are listed in the tab that plays the game.';
    // The tab that plays lets the game go when it closes or crashes: it starts here then.
    claim.wait().then(() => {
      if (askedHere) return;
      startNote = ' here: the other tab has closed or let the game go';
      startHere();
    }, failedClaim);
  }
  let askedHere = false;  // Play here instead was pressed
  function startHere() {
    $('notice').hidden = true;
    window.vpcPage.state = 'starting';
    status('Loading\u2026');
    loadGame();
  }
  function failedClaim(e) {
    notice(`The game could not be taken over from the other tab (${e.message || e}).`, '', true);
  }
  // Another tab asked for the game. No more input reaches it; it reads the keys it was given
  // before (an F10 a moment ago still makes its screenshot), finishes the file it is writing
  // and stands still at its next wait; then what is being stored is stored, and only then does
  // the other tab get the lock and read the storage. This page then starts afresh and waits.
  const SETTLE_MS = 3000;  // a game that never reaches a wait (a long search) is not waited for
  async function handOver() {
    running = false;
    window.vpcPage.state = 'moved';
    status('moving to another tab\u2026');
    notice('The game is moving to another tab of this browser\u2026', '', false);
    if (started && !ended) {
      const until = performance.now() + SETTLE_MS;
      // A hidden page's machine stands still: it goes on for as long as this takes.
      Module._web_suspend(0);
      const moment = () => new Promise((ok) => setTimeout(ok, 10));
      while (Module._web_machine(5) > 0 && performance.now() < until) await moment();
      Module._web_suspend(1);
      while (!Module._web_machine(1) && performance.now() < until) await moment();
    }
    // A store begun meanwhile is in `pending` too.
    while (pending.size) await Promise.allSettled([...pending]);
    status('moved to another tab');
    notice('The game has moved to another tab of this browser.', '', false);
    setTimeout(restart, 0);
  }
  $('play-here').addEventListener('click', () => {
    askedHere = true;
    notice('Waiting for the other tab to hand the game over\u2026', '', false);
    claim.takeOver().then(startHere, failedClaim);
  });
  claim.tryTake().then((mine) => (mine ? loadGame() : waitHere()),
                       (e) => notice(`The game could not be started (${e.message || e}).`, '', true));
})();
