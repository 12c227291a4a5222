// How the page is hosted: its own service worker (sw.js) keeps every file of the game for
// playing offline and adds the two headers that make the page cross-origin isolated to every
// response, so the game's threads get their shared memory from any static host. A page that
// arrives without them while the worker is there (the first visit, a forced reload, a reload the
// browser did not send through the worker) navigates to itself once more so that the worker
// serves it. page.js asks window.vpcHost what to do.
'use strict';

window.vpcHost = (() => {
  // Navigations made here in a row without an isolated page (count and time), kept for the tab.
  const TRIES = 'checkers-isolation-tries';
  const MAX_TRIES = 3;
  // A navigation that has not begun by then was dropped by the browser: it is made again.
  const STILL_HERE_MS = 4000;
  const sw = 'serviceWorker' in navigator ? navigator.serviceWorker : null;
  let registration = null;
  let failure = '';

  // The worker's scope is the page's own directory, so the game can live in any sub-path.
  let registered = null;
  function register() {
    if (!registered) {
      registered = sw
        ? sw.register('sw.js').then((r) => { registration = r; return r; }, (e) => {
          failure = e && e.message ? e.message : String(e);
          return null;
        })
        : Promise.resolve(null);
    }
    return registered;
  }

  function tries() {
    try {
      const [n, at] = JSON.parse(sessionStorage.getItem(TRIES) || '[0,0]');
      // An old count (another visit of this tab) no longer says anything about this one.
      return Date.now() - at < 60000 ? n : 0;
    } catch (e) {
      return -1;  // no storage for the tab: nothing to count with
    }
  }
  function counted(n) {
    try { sessionStorage.setItem(TRIES, JSON.stringify([n, Date.now()])); } catch (e) { /* see tries() */ }
  }

  let state;
  if (window.crossOriginIsolated) {
    state = 'isolated';
    try { sessionStorage.removeItem(TRIES); } catch (e) { /* storage off: nothing to forget */ }
  } else if (!sw) {
    state = 'no-service-worker';
  } else {
    // Each try is a navigation of its own; a browser that will not isolate the page even
    // through the worker gets a few and then the explanation, never an endless loop.
    // Without storage to count in, only a page the worker did not serve tries (one that it
    // served and is still not isolated would try for ever).
    const n = tries();
    state = (n < 0 ? !sw.controller : n < MAX_TRIES) ? 'reloading' : 'not-isolated';
  }

  const RETRY_MS = 15000;
  // True once the registration has an active worker; false when the one installing fails.
  function installed(r) {
    return new Promise((ok) => {
      const look = () => {
        if (r.active) return ok(true);
        const w = r.installing || r.waiting;
        if (!w || w.state === 'redundant') return ok(false);
        w.addEventListener('statechange', look, { once: true });
        return null;
      };
      look();
    });
  }

  function settle(to) {
    state = to;
    window.dispatchEvent(new Event('vpchost'));
  }

  // A new navigation to this address, not location.reload(): Chromium sends a later reload of
  // a page that a script reloaded past the service worker, and a reload asked for while such a
  // navigation is under way may never happen.
  function navigate() {
    const n = tries();
    if (n >= MAX_TRIES) {
      settle('not-isolated');
      return;
    }
    counted(n + 1);
    location.replace(location.href);
    if (n >= 0) setTimeout(navigate, STILL_HERE_MS);
  }

  if (state === 'reloading') {
    (async () => {
      // A worker already active serves the next navigation at once; the registration (which
      // asks the server for sw.js) is not waited for, so a silent network does not hold it.
      const known = await sw.getRegistration().catch(() => null);
      if (known && known.active) {
        registration = known;
        register();
        navigate();
        return;
      }
      const r = await register();
      if (!r) {
        settle('no-service-worker');
        return;
      }
      // The worker keeps the build whole or not at all: a server with files of two builds (a
      // deploy under way) gets no worker, and the page tries again a little later.
      if (await installed(r)) {
        navigate();
      } else {
        settle('incomplete');
        setTimeout(() => location.replace(location.href), RETRY_MS);
      }
    })();
  }

  const HEADERS = 'Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp';
  return {
    get state() { return state; },
    // An isolated page registers the worker once the game runs: by then the browser's HTTP
    // cache holds every file, and the worker keeps them without fetching them a second time.
    keep: register,
    // The one sentence the page shows when it cannot get shared memory.
    problem() {
      if (state === 'incomplete') {
        return 'The game\'s files on the server are not all of one version (an upload may be under ' +
               'way), so the game does not start from them; the page tries again in a moment.';
      }
      if (state === 'no-service-worker') {
        return 'This browser gives the page no shared memory, which the game\'s threads need, and ' +
               'no service worker to get it with (browsers offer one only to a page served over ' +
               `HTTPS or from this computer${failure ? `; here: ${failure}` : ''}), so the game ` +
               `starts only from a server that sends the headers ${HEADERS}.`;
      }
      return 'This browser gives the page no shared memory, which the game\'s threads need, even ' +
             'through the page\'s service worker, so the game starts only from a server that sends ' +
             `the headers ${HEADERS}.`;
    },
    // Asks the worker to look for a new build now (it also does on every visit).
    update: () => (registration ? registration.update() : Promise.resolve()),
  };
})();
