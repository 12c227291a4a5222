// The page's service worker. It keeps one whole build of the game (every file the page needs)
// for playing offline, and gives every response of the page the two headers that make it
// cross-origin isolated, which the game's threads need, so any static host will do.
//
// The build writes BUILD (a hash of every file below) and FILES. The page asks for every file but
// itself as NAME?BUILD, and so does the worker, so that what it stores is what the browser's
// HTTP cache already has from the page's own visit. A rebuilt game is a new worker:
// it stores the new build whole, under its own name, before it takes over, then drops the old
// one, so the cache never mixes two builds. A file of the kept build comes from here; the page
// itself from the server while it answers in time (revalidating the browser's HTTP cache), and
// from here when it does not.
'use strict';

const BUILD = '@BUILD@';
const FILES = [@FILES@];
const SCOPE = self.registration.scope;
const PREFIX = `checkers ${SCOPE} `;
const CACHE = PREFIX + BUILD;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // 'no-cache': each file revalidated with the server, never an older copy from the HTTP cache.
    const page = (f) => f === './' || f === 'index.html';
    await cache.addAll(FILES.map((f) => new Request(new URL(page(f) ? f : `${f}?${BUILD}`, SCOPE), { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The response as the page may use it: the isolation headers added; Content-Encoding and
// Content-Length dropped, since the body here is already decoded.
function isolated(response) {
  if (response.type === 'opaque' || response.type === 'error' || response.status === 0) return response;
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  headers.set('Cross-Origin-Resource-Policy', 'same-origin');
  headers.delete('Content-Encoding');
  headers.delete('Content-Length');
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

// How long the server has to begin its answer to a page's navigation before the kept build
// is served: a network that accepts and never answers (a captive portal, a dead link) would
// otherwise hold the page for good. Only the start of the answer is timed, never its body.
const NETWORK_MS = 3000;

function network(request, ms) {
  const stop = new AbortController();
  const timer = setTimeout(() => stop.abort(), ms);
  return fetch(request, { signal: stop.signal }).finally(() => clearTimeout(timer));
}

// The manifest as served here names the app after this copy's directory (`id`), so that two
// copies on one origin are two apps and a copy stays the same app whatever its start page
// becomes. (A relative id in the file would be read against the origin alone; without the
// worker the browser takes the start page, the same directory.)
const MANIFEST = new URL('manifest.webmanifest', SCOPE).pathname;
async function named(response) {
  if (!response.ok) return response;
  const m = await response.json();
  m.id = new URL(SCOPE).pathname;
  const headers = new Headers(response.headers);
  headers.set('Content-Type', 'application/manifest+json');
  return new Response(JSON.stringify(m), { status: response.status, statusText: response.statusText, headers });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(SCOPE)) return;
  const answer = answerOf(request);
  event.respondWith(new URL(request.url).pathname === MANIFEST ? answer.then(named) : answer);
});

// The answer to a request of the page: from the kept build or from the server.
async function answerOf(request) {
  const cache = await caches.open(CACHE);
  // A file of this build (NAME?BUILD) never changes: the kept copy is the one.
  if (new URL(request.url).search === `?${BUILD}`) {
    const kept = await cache.match(request, { ignoreVary: true });
    if (kept) return isolated(kept);
  }
  try {
    // Asked of the server (a copy in the HTTP cache only when the server says it is still the
    // one), so a rebuilt game comes whole with the next visit on any host.
    const fresh = new Request(request, { cache: 'no-cache' });
    return isolated(await (request.mode === 'navigate' ? network(fresh, NETWORK_MS) : fetch(fresh)));
  } catch (offline) {
    const kept = await cache.match(request, { ignoreSearch: true });
    if (kept) return isolated(kept);
    // Nothing kept to fall back on: the server is all there is, however slow.
    if (request.mode === 'navigate') return isolated(await fetch(new Request(request, { cache: 'no-cache' })));
    throw offline;
  }
}
