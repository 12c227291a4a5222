// The page's service worker. It keeps one whole build of the game (every file the page needs)
// for playing offline, and gives every response of the page the two headers that make it
// cross-origin isolated, which the game's threads need, so any static host will do.
//
// The build writes BUILD (a hash of every file below), FILES and SUMS (each file's SHA-256). The
// page asks for every file but itself as NAME?BUILD, and so does the worker, so that what it
// stores is what the browser's HTTP cache already has from the page's own visit. A build is kept
// whole or not at all: every file is checked against its sum, and a build with a file missing
// or of another build (a deploy uploaded file by file, half done) is not kept, so the one kept
// before goes on playing. A rebuilt game is a new worker: it stores the new build whole, under
// its own name, before it takes over, then drops the old one. A file of a kept build comes from
// here; the page itself from the server while it answers in time (revalidating the browser's
// HTTP cache), and from here when it does not; a page of another build only once that build is
// here whole, and otherwise the kept build's page.
'use strict';

const BUILD = '@BUILD@';
const FILES = [@FILES@];
const SUMS = @SUMS@;
const SCOPE = self.registration.scope;
const PREFIX = `checkers ${SCOPE} `;
const CACHE = PREFIX + BUILD;
const PAGE = (f) => f === './' || f === 'index.html';

// How long the server has to begin an answer before the kept build is served: a network that
// accepts and never answers (a captive portal, a dead link) would otherwise hold the page for
// good. Only the start of the answer is timed, never its body.
const NETWORK_MS = 3000;

function network(request, ms) {
  const stop = new AbortController();
  const timer = setTimeout(() => stop.abort(), ms);
  return fetch(request, { signal: stop.signal }).finally(() => clearTimeout(timer));
}

async function sha256(response) {
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', await response.arrayBuffer()));
  return Array.from(d, (x) => x.toString(16).padStart(2, '0')).join('');
}

// Stores every file of `build` (sums: name -> SHA-256) in its cache, each checked against its sum;
// a file already there was checked when it was stored. Throws, naming the file, when one cannot
// be had (within `limitMs` for the start of each answer, when given) or is not the build's;
// what was stored stays for the next try.
async function keepWhole(build, names, sums, page, limitMs) {
  const cache = await caches.open(PREFIX + build);
  for (const f of names) {
    const url = new URL(PAGE(f) ? f : `${f}?${build}`, SCOPE).href;
    if (await cache.match(url, { ignoreVary: true })) continue;
    let response = page && PAGE(f) ? page.clone() : null;
    if (!response) {
      // 'no-cache': revalidated with the server, never an older copy from the HTTP cache.
      const request = new Request(url, { cache: 'no-cache' });
      response = await (limitMs ? network(request, limitMs) : fetch(request));
      if (!response.ok) throw new Error(`${f}: ${response.status} ${response.statusText}`);
    }
    const want = sums[PAGE(f) ? 'index.html' : f];
    if (want && (await sha256(response.clone())) !== want) throw new Error(`${f} is not of build ${build}`);
    await cache.put(url, response);
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    await keepWhole(BUILD, FILES, SUMS, null, 0);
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

// The build a page of the server names, from its table of files (index.html), or null.
function tableOf(html) {
  const m = /<script id="checkers-build" type="application\/json">([^<]*)<\/script>/.exec(html);
  try {
    return m ? JSON.parse(m[1]) : null;
  } catch (e) {
    return null;
  }
}

// The page itself: the server's while it answers in time and its build is whole here (kept
// first if need be), else the kept build's.
async function page(request) {
  const kept = () => caches.open(CACHE).then((c) => c.match(request, { ignoreSearch: true, ignoreVary: true }));
  let response;
  try {
    response = await network(new Request(request, { cache: 'no-cache' }), NETWORK_MS);
  } catch (offline) {
    const mine = await kept();
    // Nothing kept to fall back on: the server is all there is, however slow.
    return mine || fetch(new Request(request, { cache: 'no-cache' }));
  }
  const mine = await kept();
  if (!mine) return response;
  if (!response.ok) return mine;
  const table = tableOf(await response.clone().text());
  if (!table || table.build === BUILD) return response;
  try {
    await keepWhole(table.build, ['./', ...Object.keys(table.files)], table.files, response, NETWORK_MS);
    return response;
  } catch (mixed) {
    // The server's build is not whole (yet): the kept one plays.
    console.warn(`checkers: the server's build ${table.build} is not whole (${mixed.message}); playing ${BUILD}`);
    return mine;
  }
}

// The answer to a request of the page: from a kept build or from the server.
async function answerOf(request) {
  if (request.mode === 'navigate') return isolated(await page(request));
  // A file of a build (NAME?BUILD) never changes: a kept copy is the one.
  const search = new URL(request.url).search;
  if (/^\?[0-9a-f]{16}$/.test(search)) {
    const name = PREFIX + search.slice(1);
    const kept = (await caches.has(name)) && (await (await caches.open(name)).match(request, { ignoreVary: true }));
    if (kept) return isolated(kept);
  }
  try {
    return isolated(await fetch(new Request(request, { cache: 'no-cache' })));
  } catch (offline) {
    const kept = await (await caches.open(CACHE)).match(request, { ignoreSearch: true, ignoreVary: true });
    if (kept) return isolated(kept);
    throw offline;
  }
}
