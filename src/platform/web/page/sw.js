// The page's service worker. It keeps one whole build of the game (every file the page needs)
// for playing offline, and gives every response of the page the two headers that make it
// cross-origin isolated, which the game's threads need, so any static host will do.
//
// The build writes BUILD (a hash of every file below) and FILES. The page asks for every file but
// itself as NAME?BUILD, and so does the worker, so that what it stores is what the browser's
// HTTP cache already has from the page's own visit. A rebuilt game is a new worker:
// it stores the new build whole, under its own name, before it takes over, then drops the old
// one, so the cache never mixes two builds. While the server answers, the page gets its files
// from the server (revalidating the browser's HTTP cache); only when it does not, from here.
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

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(SCOPE)) return;
  event.respondWith((async () => {
    try {
      // Always asked of the server (a copy in the HTTP cache only when the server says it is
      // still the one), so a rebuilt game comes whole with the next visit on any host.
      return isolated(await fetch(new Request(request, { cache: 'no-cache' })));
    } catch (offline) {
      const cache = await caches.open(CACHE);
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return isolated(kept);
      throw offline;
    }
  })());
});
