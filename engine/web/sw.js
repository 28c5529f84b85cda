// The page's service worker: keeps one build's files so that the game starts offline. A running game
// already holds its code, so a new build is only ever taken up by the next start of the page.
"use strict";

// scripts/web-build writes the build's version and its files in here.
const VERSION = "@VERSION@";
const FILES = [@FILES@];
const BUILD = "vomble-build-" + VERSION;
// Fallback fonts fetched when a name first needs one: kept across builds.
const FONTS = "vomble-fonts";

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(BUILD);
    await cache.addAll(FILES);
    // The access codes only exist where the record server serves the page.
    try {
      await cache.add("records-config.txt");
    } catch (e) {
      // no ranking offline then, as online
    }
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith("vomble-") && name !== BUILD && name !== FONTS) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

function isFont(url) {
  return url.pathname.includes("/assets/fonts/");
}

async function fromCache(request, options) {
  const hit = await caches.match(request, options);
  if (!hit) throw new Error("not cached: " + request.url);
  return hit;
}

// Network first: the page itself (a start takes the newest build), the codes, scripts of tests.
async function networkFirst(request, keepAs) {
  try {
    const response = await fetch(request);
    if (keepAs && response.ok) (await caches.open(BUILD)).put(keepAs, response.clone());
    return response;
  } catch (e) {
    return fromCache(keepAs || request, { ignoreSearch: !keepAs });
  }
}

// Cache first: a versioned file never changes, and a font is the same font in every build.
async function cacheFirst(request, cacheName, options) {
  const hit = await caches.match(request, options);
  if (hit) return hit;
  const response = await fetch(request);
  if (response.ok) (await caches.open(cacheName)).put(request, response.clone());
  return response;
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  if (request.mode === "navigate" && url.pathname === scope.pathname) {
    event.respondWith(networkFirst(request, scope.href));
  } else if (isFont(url)) {
    event.respondWith(cacheFirst(request, FONTS, { ignoreSearch: true }));
  } else if (url.searchParams.has("v")) {
    event.respondWith(cacheFirst(request, BUILD));
  } else if (url.pathname.endsWith("/records-config.txt")) {
    event.respondWith(networkFirst(request, new URL("records-config.txt", scope).href));
  } else {
    event.respondWith(networkFirst(request, null));
  }
});
