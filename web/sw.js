// The page's offline copy: its few files, kept under a name made from the
// build (the digest of those files), so that a new build brings a new cache
// and the old one is dropped. Files come from the cache first and from the
// network only when the cache has none.
'use strict';
const build = '@BUILD@';
const files = @FILES@;
const prefix = `gourdfray ${self.registration.scope} `;
const cacheName = prefix + build;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    // Checked with the host, not taken on trust from the browser's cache
    // (which may hold the last build's files), but not fetched twice.
    await cache.addAll(files.map((f) => new Request(f, { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(prefix) && name !== cacheName) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    // index.html is kept as the folder's own address.
    const page = new URL(request.url).pathname.endsWith('/index.html') ? new URL('./', request.url).href : null;
    return (await cache.match(request, { ignoreSearch: true })) ??
      (page && await cache.match(page, { ignoreSearch: true })) ?? fetch(request);
  })());
});
