// The player's files in the browser's storage: one IndexedDB record a file, which records may
// become files of the game's run directory, and one game at a time for each copy of the game
// in a browser profile.
// Loaded before page.js, which uses window.CheckersStore.
'use strict';

window.CheckersStore = (() => {
  // ---- Names and contents ---------------------------------------------------------------------

  // Screenshots as F10 numbers them: check0.bmp to check2147483647.bmp, no leading zeros.
  const SHOT = /^check(0|[1-9][0-9]{0,9})\.bmp$/;
  const isShot = (name) => SHOT.test(name) && Number(name.slice(5, -4)) <= 2147483647;
  // The pictures a player may bring in place of the packaged ones (all BMP files).
  const PICTURE = /\.(ckr|icn|frm)$/i;
  // Far above anything the game writes or reads, far below what would hurt the page.
  const LIMIT = { 'checkers.cfg': 1024, 'Save.csg': 1024, shot: 16 << 20, picture: 16 << 20 };

  // The width and height in a BMP's header, or null when the bytes cannot be a BMP.
  function bmpSize(b) {
    if (b.length < 54 || b[0] !== 0x42 || b[1] !== 0x4d) return null;
    const v = new DataView(b.buffer, b.byteOffset, b.byteLength);
    const size = v.getUint32(2, true), offset = v.getUint32(10, true);
    if (offset >= b.length || (size !== 0 && size > b.length)) return null;
    return [v.getInt32(18, true), v.getInt32(22, true)];
  }

  // What a stored value is as bytes: Uint8Array, ArrayBuffer or a Blob's size; anything else
  // (a number, a string, an object) is no file.
  function valueSize(value) {
    if (value instanceof Uint8Array || value instanceof ArrayBuffer) return value.byteLength;
    if (typeof Blob !== 'undefined' && value instanceof Blob) return value.size;
    return -1;
  }

  // Why `key` is no file the game could have in its run directory, or '' when it is one.
  // `packaged(name)` gives the bytes of a packaged picture (null when there is none).
  function nameProblem(key, packaged) {
    if (typeof key !== 'string') return 'not a file name';
    if (key === 'checkers.cfg' || key === 'Save.csg' || isShot(key)) return '';
    if (PICTURE.test(key) && packaged(key)) return '';
    return 'not a name the game uses';
  }

  // Why the stored `value` cannot be the file `key` (whose name passed nameProblem), or ''.
  // Only the size of a screenshot is looked at, so that its bytes can stay in storage.
  function valueProblem(key, value, packaged) {
    const n = valueSize(value);
    if (n < 0) return 'not a file';
    const limit = isShot(key) ? LIMIT.shot : LIMIT[key] || LIMIT.picture;
    if (n > limit) return `${n} bytes, more than the ${limit} such a file can have`;
    if (!PICTURE.test(key)) return '';
    const bytes = value instanceof ArrayBuffer ? new Uint8Array(value) : value;
    const want = bmpSize(packaged(key)), got = bmpSize(bytes);
    if (!got) return 'not a BMP picture';
    if (!want || got[0] !== want[0] || got[1] !== want[1]) return `a ${got[0]} x ${got[1]} picture, not ${want[0]} x ${want[1]}`;
    return '';
  }

  // The name a file brought in from the device takes, in any letter case ("SAVE.CSG", "gmarb.ckr"),
  // or '' when the game would never use it. `pictures` lists the packaged pictures' paths.
  function importName(deviceName, pictures) {
    const lower = String(deviceName).toLowerCase();
    if (lower === 'checkers.cfg') return 'checkers.cfg';
    if (lower === 'save.csg') return 'Save.csg';
    if (isShot(lower)) return lower;
    if (!PICTURE.test(lower)) return '';
    const found = pictures.filter((p) => p.slice(p.lastIndexOf('/') + 1).toLowerCase() === lower);
    return found.length === 1 ? found[0] : '';
  }

  // ---- The records ----------------------------------------------------------------------------

  // Each copy of the game on an origin has its own storage, lock and channel, named after the
  // page's directory ("/games/checkers/"), so that two copies play side by side with their own
  // files. Earlier builds used one set of names for the whole origin: the files found under
  // them are carried over to the first copy that finds them.
  const PLACE = typeof location !== 'undefined' ? new URL('./', location.href).pathname : '/';
  const DB = `checkers ${PLACE}`;
  const LOCK = `checkers-game ${PLACE}`;
  const CHANNEL = `checkers-game ${PLACE}`;
  const EARLIER = { db: 'checkers', lock: 'checkers-game' };

  const done = (r) => new Promise((ok, bad) => {
    r.onsuccess = () => ok(r.result);
    r.onerror = () => bad(r.error);
  });
  const finished = (tx) => new Promise((ok, bad) => {
    tx.oncomplete = () => ok();
    tx.onerror = tx.onabort = () => bad(tx.error || new Error('storage aborted'));
  });

  // The database `name` with its one object store; with `create` false, null when there is
  // none (and none is made).
  function openDb(name, create) {
    return new Promise((resolve, reject) => {
      const r = indexedDB.open(name);
      let made = false;
      r.onupgradeneeded = () => {
        if (!create) {
          made = true;
          r.transaction.abort();
          return;
        }
        r.result.createObjectStore('files');
      };
      r.onsuccess = () => {
        const db = r.result;
        // Another tab deleting or upgrading it is never held up by this one.
        db.onversionchange = () => db.close();
        if (!db.objectStoreNames.contains('files')) {
          db.close();
          resolve(null);
        } else {
          resolve(db);
        }
      };
      r.onerror = (e) => {
        if (made) {
          e.preventDefault();
          resolve(null);
        } else {
          reject(r.error);
        }
      };
      r.onblocked = () => reject(new Error('the storage is held by another tab of this page'));
    });
  }

  async function earlierExists() {
    if (indexedDB.databases) {
      try {
        return (await indexedDB.databases()).some((d) => d.name === EARLIER.db);
      } catch (e) { /* asked below */ }
    }
    const db = await openDb(EARLIER.db, false);
    if (db) db.close();
    return db !== null;
  }

  // Every record of the earlier storage that this copy lacks is copied, one at a time (a
  // player may have hundreds of screenshots), each stored on disk before the earlier storage
  // goes. A tab of an earlier build still playing with those files holds the earlier lock:
  // the carry-over waits for it.
  async function carryOver() {
    if (!(await earlierExists())) return;
    const move = async () => {
      const from = await openDb(EARLIER.db, false);
      if (!from) return;
      const to = await openDb(DB, true);
      try {
        const keys = await done(from.transaction('files').objectStore('files').getAllKeys());
        for (const key of keys) {
          const value = await done(from.transaction('files').objectStore('files').get(key));
          const tx = to.transaction('files', 'readwrite', { durability: 'strict' });
          const st = tx.objectStore('files');
          st.getKey(key).onsuccess = (e) => { if (e.target.result === undefined) st.put(value, key); };
          await finished(tx);
        }
      } finally {
        from.close();
        to.close();
      }
      await new Promise((ok) => {
        const r = indexedDB.deleteDatabase(EARLIER.db);
        r.onsuccess = r.onerror = r.onblocked = () => ok();
      });
    };
    if (!navigator.locks) return move();
    return navigator.locks.request(EARLIER.lock, move);
  }

  // A record is replaced in one transaction, so an interrupted write leaves the old file.
  class Store {
    constructor(db) { this.db = db; }

    static async open() {
      await carryOver();
      return new Store(await openDb(DB, true));
    }

    request(mode, act, durability) {
      return new Promise((resolve, reject) => {
        const tx = this.db.transaction('files', mode, durability ? { durability } : undefined);
        const r = act(tx.objectStore('files'));
        tx.oncomplete = () => resolve(r && r.result);
        tx.onerror = tx.onabort = () => reject(tx.error || new Error('storage aborted'));
      });
    }

    // Every key, without reading a value.
    keys() { return this.request('readonly', (s) => s.getAllKeys()); }
    get(name) { return this.request('readonly', (s) => s.get(name)); }
    // 'strict': complete only once the data is on disk, so it survives a browser restart.
    put(name, bytes) { return this.request('readwrite', (s) => s.put(bytes, name), 'strict'); }
    remove(name) { return this.request('readwrite', (s) => s.delete(name), 'strict'); }
  }

  // ---- One game per browser profile -----------------------------------------------------------

  // The tab that plays holds the lock (LOCK) until it leaves or hands the game over.
  // Every other tab waits in the lock's queue, so when the tab that plays closes or crashes the
  // first of them takes the game by itself. A tab may ask for the game on the channel: the
  // holder lets its game finish what it was writing, stores it, and lets the lock go. A holder
  // that does not answer loses the lock by force.
  const channel = typeof BroadcastChannel !== 'undefined' ? new BroadcastChannel(CHANNEL) : null;
  const FORCE_AFTER_MS = 10000;
  // The request is said again, so that a tab that got the game from the queue meanwhile hears it.
  const ASK_EVERY_MS = 1000;

  class Claim {
    // `onHandOver()` (a promise) must stop the game and settle once its writes are stored.
    constructor(onHandOver) {
      this.onHandOver = onHandOver;
      this.release = null;
      this.queued = null;
      this.handing = false;  // the game is being handed over: no new writes from the player
      this.lost = false;     // handed over: nothing more is stored from here
    }

    // True when this tab now holds the game; false when another tab does.
    tryTake() { return this.take({ ifAvailable: true }); }

    // Settles (true) once this tab holds the game: when the tab that plays lets it go, whether
    // asked to, closed or crashed.
    wait() {
      if (!this.queued) this.queued = this.take({});
      return this.queued;
    }

    // Asks the tab that holds the game to hand it over and waits for it.
    takeOver() {
      const ask = () => { if (channel) channel.postMessage({ type: 'hand-over' }); };
      ask();
      const again = setInterval(ask, ASK_EVERY_MS);
      let timer;
      const force = new Promise((ok) => { timer = setTimeout(ok, FORCE_AFTER_MS, 'force'); });
      return Promise.race([this.wait(), force]).then((v) => {
        clearTimeout(timer);
        clearInterval(again);
        return v === 'force' && !this.release ? this.take({ steal: true }) : true;
      });
    }

    take(options) {
      if (!navigator.locks) return Promise.resolve(true);  // no locks in this browser: play
      return new Promise((granted, failed) => {
        navigator.locks.request(LOCK, options, (lock) => {
          if (!lock) {
            granted(false);
            return null;
          }
          if (this.release) return null;  // already held through another request
          granted(true);
          if (channel) channel.onmessage = (e) => { if (e.data && e.data.type === 'hand-over') this.handOver(); };
          return new Promise((done) => { this.release = done; });
        }).catch(() => {
          // Taken by force: stop writing at once.
          if (this.release) {
            this.lost = true;
            this.handOver();
          } else {
            failed(new Error('the game could not be claimed'));
          }
        });
      });
    }

    async handOver() {
      if (this.handing) return;
      this.handing = true;
      if (channel) channel.onmessage = null;
      try {
        await this.onHandOver();
      } finally {
        this.lost = true;
        if (this.release) this.release();
      }
    }
  }

  return { Store, Claim, names: { db: DB, lock: LOCK, channel: CHANNEL, earlier: EARLIER }, isShot, nameProblem, valueProblem, importName };
})();
