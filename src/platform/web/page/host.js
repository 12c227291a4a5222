// How the page is hosted: its own service worker (sw.js) keeps every file of the game for
// playing offline and adds the two headers that make the page cross-origin isolated to every
// response, so the game's threads get their shared memory from any static host. The first visit
// reloads once, when the worker has taken the page over. page.js asks window.vpcHost what to do.
'use strict';

window.vpcHost = (() => {
  const RELOADED = 'checkers-isolation-reload';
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

  let state;
  if (window.crossOriginIsolated) {
    state = 'isolated';
    try { sessionStorage.removeItem(RELOADED); } catch (e) { /* storage off: nothing to forget */ }
  } else if (!sw) {
    state = 'no-service-worker';
  } else {
    let tried = false;
    try { tried = sessionStorage.getItem(RELOADED) === '1'; } catch (e) { tried = true; }
    // A reload that the worker served and that is still not isolated would only loop.
    state = tried && sw.controller ? 'not-isolated' : 'reloading';
  }

  if (state === 'reloading') {
    register().then(async (r) => {
      if (!r) {
        state = 'no-service-worker';
        window.dispatchEvent(new Event('vpchost'));
        return;
      }
      await sw.ready;
      try { sessionStorage.setItem(RELOADED, '1'); } catch (e) { /* reloads once all the same */ }
      location.reload();
    });
  }

  const HEADERS = 'Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp';
  return {
    get state() { return state; },
    // An isolated page registers the worker once the game runs: by then the browser's HTTP
    // cache holds every file, and the worker keeps them without fetching them a second time.
    keep: register,
    // The one sentence the page shows when it cannot get shared memory.
    problem() {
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
