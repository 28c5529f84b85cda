// The page's side of the browser build: turns URL parameters into the game's command line, sizes the
// canvas to the viewport and the device pixel ratio, mounts the save directory on IndexedDB, loads the
// build with a bar counting its bytes, and registers the service worker that keeps it for offline starts.
// A bad parameter stops here with a message on the page and in the console.
(function () {
  "use strict";

  var pageScript = document.currentScript;
  var version = (pageScript && pageScript.getAttribute("data-version")) || "";
  var totalBytes = Number(pageScript && pageScript.getAttribute("data-bytes")) || 0;
  var suffix = version ? "?v=" + version : "";
  var statusEl = document.getElementById("status");
  var statusText = document.getElementById("status-text");
  var barEl = document.querySelector("#bar > div");
  var noticeEl = document.getElementById("notice");
  var canvas = document.getElementById("canvas");
  var failed = false;

  // Parameters that mirror the command line; the rest of its options make no sense in a page.
  var PARAMS = ["seed", "lang", "fixed-dt", "script", "ads", "device-id", "records", "watch", "replay"];

  // plain: what the player is told instead of the technical message (which goes to the console).
  function fail(message, plain) {
    if (failed) return;
    failed = true;
    console.error("vomble: " + message);
    statusText.textContent = plain || "Vomble cannot start:\n" + message;
    statusEl.className = "error";
    statusEl.style.display = "";
    window.vombleError = message;
  }

  function notice(text) {
    console.warn("vomble: " + text);
    noticeEl.textContent = text;
    setTimeout(function () { noticeEl.style.opacity = "0"; }, 6000);
  }

  // ---- the page's own texts, in the game's languages ----
  var TEXTS = {
    en: { noLoad: "The game could not be loaded: no connection. Try again once you are online.", fullscreen: "Full screen", turn: "Turn your phone upright", loading: "Loading Vomble…", label: "Vomble: nine quick games",
      noStorage: "This browser keeps nothing for this page: the game plays without saving, and bests and nickname go when the page closes.",
      saveFailed: "This browser stopped saving: bests and nickname now last only until the page closes." },
    pt: { noLoad: "Não foi possível carregar o jogo: sem conexão. Tente de novo quando estiver online.", fullscreen: "Tela cheia", turn: "Vire o telefone na vertical", loading: "Carregando Vomble…", label: "Vomble: nove jogos rápidos",
      noStorage: "Este navegador não guarda nada desta página: o jogo funciona sem salvar, e recordes e apelido se perdem ao fechar a página.",
      saveFailed: "Este navegador deixou de salvar: recordes e apelido agora só duram até fechar a página." },
    es: { noLoad: "No se pudo cargar el juego: no hay conexión. Vuelve a intentarlo cuando tengas conexión.", fullscreen: "Pantalla completa", turn: "Pon el teléfono en vertical", loading: "Cargando Vomble…", label: "Vomble: nueve juegos rápidos",
      noStorage: "Este navegador no guarda nada de esta página: el juego funciona sin guardar, y los récords y el apodo se pierden al cerrarla.",
      saveFailed: "Este navegador dejó de guardar: los récords y el apodo solo duran hasta cerrar la página." },
    fr: { noLoad: "Le jeu n’a pas pu être chargé : pas de connexion. Réessayez une fois en ligne.", fullscreen: "Plein écran", turn: "Tournez votre téléphone à la verticale", loading: "Chargement de Vomble…", label: "Vomble : neuf jeux rapides",
      noStorage: "Ce navigateur ne garde rien pour cette page : le jeu marche sans sauvegarde, records et pseudo sont perdus à sa fermeture.",
      saveFailed: "Ce navigateur n’enregistre plus : records et pseudo ne durent que jusqu’à la fermeture de la page." },
    de: { noLoad: "Das Spiel konnte nicht geladen werden: keine Verbindung. Versuche es wieder, sobald du online bist.", fullscreen: "Vollbild", turn: "Halte dein Handy hochkant", loading: "Vomble wird geladen…", label: "Vomble: neun schnelle Spiele",
      noStorage: "Dieser Browser speichert für diese Seite nichts: Das Spiel läuft ohne Speichern, Bestwerte und Spitzname gehen beim Schließen verloren.",
      saveFailed: "Dieser Browser speichert nicht mehr: Bestwerte und Spitzname bleiben nur, bis die Seite geschlossen wird." },
    it: { noLoad: "Impossibile caricare il gioco: nessuna connessione. Riprova quando sei online.", fullscreen: "Schermo intero", turn: "Ruota il telefono in verticale", loading: "Caricamento di Vomble…", label: "Vomble: nove giochi veloci",
      noStorage: "Questo browser non conserva nulla per questa pagina: il gioco funziona senza salvare, record e nickname si perdono alla chiusura.",
      saveFailed: "Questo browser non salva più: record e nickname restano solo fino alla chiusura della pagina." },
    eo: { noLoad: "La ludo ne ŝargiĝis: mankas konekto. Reprovu kiam vi estas enrete.", fullscreen: "Plenekrane", turn: "Turnu vian telefonon vertikale", loading: "Ŝargante Vomble…", label: "Vomble: naŭ rapidaj ludoj",
      noStorage: "Ĉi tiu retumilo konservas nenion por ĉi tiu paĝo: la ludo funkcias sen konservi, kaj rekordoj kaj kromnomo perdiĝas ĉe ĝia fermo.",
      saveFailed: "Ĉi tiu retumilo ne plu konservas: rekordoj kaj kromnomo nun restas nur ĝis la paĝo fermiĝas." }
  };
  // The game's last language (it tells the page), else the one asked for, else the browser's.
  var lang = "en";
  (function () {
    var asked = new URLSearchParams(window.location.search).get("lang");
    var kept = null;
    try { kept = window.localStorage.getItem("vomble.lang"); } catch (e) { }
    var candidates = [kept, asked, navigator.language].concat(navigator.languages || []);
    for (var i = 0; i < candidates.length; ++i) {
      var code = String(candidates[i] || "").substring(0, 2).toLowerCase();
      if (TEXTS[code]) {
        lang = code;
        break;
      }
    }
  })();
  function say(key) {
    return TEXTS[lang][key] || TEXTS.en[key];
  }
  function showLanguage() {
    document.documentElement.lang = lang;
    document.getElementById("turn-text").textContent = say("turn");
    canvas.setAttribute("aria-label", say("label"));
    if (firstFrame === null && !failed) statusText.textContent = say("loading");
    document.getElementById("fullscreen").setAttribute("aria-label", say("fullscreen"));
    document.getElementById("fullscreen").title = say("fullscreen");
  }
  var firstFrame = null;
  showLanguage();

  // ---- canvas ----
  // The game fits its logical screen to the device at start-up, as on a phone: the canvas keeps that size
  // in device pixels, and a change of the viewport scales it, letterboxed in the game's background colour,
  // until the game is laid out again for the new shape (a fresh start at the main menu, below).
  var dpr = window.devicePixelRatio || 1;
  var cssW = window.innerWidth || document.documentElement.clientWidth || 390;
  var cssH = window.innerHeight || document.documentElement.clientHeight || 844;
  var pixelW = Math.max(16, Math.round(cssW * dpr));
  var pixelH = Math.max(16, Math.round(cssH * dpr));
  var insetTop = document.getElementById("safe-probe").offsetHeight || 0;
  var safeTop = Math.max(0, pixelH - Math.round(insetTop * dpr));

  var textOpen = false;
  var fitted = { w: cssW, h: cssH };
  function fit() {
    var vw = window.innerWidth, vh = window.innerHeight;
    // An on-screen keyboard that shrinks the viewport covers the bottom of the game instead of shrinking it.
    if (textOpen && vw === fitted.w && vh < fitted.h) vh = fitted.h;
    fitted = { w: vw, h: vh };
    var s = Math.min(vw / pixelW, vh / pixelH);
    var w = pixelW * s, h = pixelH * s;
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
    canvas.style.left = (vw - w) / 2 + "px";
    canvas.style.top = (vh - h) / 2 + "px";
    placeText();
    turnHint();
  }

  // The shape the game would take in this viewport: the page starts again for it when the player is at
  // the main menu, where nothing is lost; a round or an open field is never interrupted.
  // (A browser's bars coming and going change the height a little: that alone is not a new shape.)
  function sameShape(w, h) {
    var was = Math.max(800, (cssH / cssW) * 480), now = Math.max(800, (h / w) * 480);
    return (w > h) === (cssW > cssH) && Math.abs(now - was) < 0.15 * was;
  }
  var relayout = null;
  function watchShape() {
    if (textOpen || sameShape(window.innerWidth, window.innerHeight)) {
      clearInterval(relayout);
      relayout = null;
      return;
    }
    var st = window.vombleState ? window.vombleState() : "";
    if (/(^| )gameSt=2( |$)/.test(st) && !storage.syncing && !storage.again) window.location.reload();
  }
  window.addEventListener("resize", function () {
    fit();
    if (!relayout && !textOpen) relayout = setInterval(watchShape, 500);
  });
  if (window.visualViewport) window.visualViewport.addEventListener("resize", placeText);

  // ---- full screen ----
  // A phone's first touch takes the whole screen where the browser allows it (and holds it upright); a
  // wide screen has a button in its right bar. An installed app is already full screen.
  var fullEl = document.getElementById("fullscreen");
  function installed() {
    return window.matchMedia && (window.matchMedia("(display-mode: fullscreen)").matches ||
      window.matchMedia("(display-mode: standalone)").matches);
  }
  function canFullscreen() {
    return !!(document.fullscreenEnabled && canvas.requestFullscreen) && !installed();
  }
  function goFullscreen() {
    if (!canFullscreen() || document.fullscreenElement) return;
    document.documentElement.requestFullscreen({ navigationUI: "hide" }).then(function () {
      if (screen.orientation && screen.orientation.lock) screen.orientation.lock("portrait").catch(function () { });
    }, function () { });
  }
  if (window.matchMedia && window.matchMedia("(pointer: coarse)").matches) {
    window.addEventListener("touchend", function first() {
      window.removeEventListener("touchend", first, true);
      goFullscreen();
    }, true);
  }
  fullEl.addEventListener("click", goFullscreen);
  document.addEventListener("fullscreenchange", fit);
  function fullscreenButton(bar) {
    var show = canFullscreen() && !document.fullscreenElement && bar >= 56 &&
      !(window.matchMedia && window.matchMedia("(pointer: coarse)").matches);
    fullEl.style.display = show ? "" : "none";
  }

  // On a phone held sideways the game stands upright between two bars; the left one says to turn it.
  var turnEl = document.getElementById("turn");
  function turnHint() {
    var sideways = window.matchMedia && window.matchMedia("(pointer: coarse)").matches &&
      window.innerWidth > window.innerHeight;
    var bar = (window.innerWidth - (window.innerHeight * 480) / 800) / 2;
    turnEl.style.display = sideways && bar >= 72 ? "" : "none";
    fullscreenButton(bar);
    turnEl.style.width = Math.min(220, bar - 16) + "px";
    turnEl.style.left = Math.max(8, (bar - Math.min(220, bar - 16)) / 2) + "px";
  }

  fit();
  // No page zoom, scrolling or text selection from gestures on the game.
  ["gesturestart", "gesturechange", "dblclick"].forEach(function (type) {
    document.addEventListener(type, function (e) { e.preventDefault(); }, { passive: false });
  });
  document.addEventListener("touchmove", function (e) { e.preventDefault(); }, { passive: false });

  // ---- parameters ----
  var args = ["--window", pixelW + "x" + pixelH, "--safe-top", String(safeTop)];
  var scriptUrl = null;
  var replayUrl = null;
  var watchId = null;
  var recordsGiven = false;
  var query = new URLSearchParams(window.location.search);
  var seen = {};
  var bad = null;
  query.forEach(function (value, name) {
    if (bad) return;
    if (PARAMS.indexOf(name) < 0) {
      bad = "unknown URL parameter '" + name + "' (known: " + PARAMS.join(", ") + ")";
    } else if (seen[name]) {
      bad = "URL parameter '" + name + "' is given twice";
    } else {
      seen[name] = true;
      if (name === "script" || name === "replay") {
        var url;
        try {
          url = new URL(value, window.location.href);
        } catch (e) {
          bad = name + ": '" + value + "' is not a URL";
          return;
        }
        // Input scripts and rounds come from this site only: a script drives the game like a player.
        if (url.origin !== window.location.origin) bad = name + ": '" + value + "' is not on this site";
        if (name === "script") scriptUrl = url;
        else replayUrl = url;
      } else if (name === "watch") {
        // A round the record server keeps, by its id: played on screen as it was played.
        if (!/^[A-Za-z0-9_-]{1,64}$/.test(value)) bad = "watch: '" + value + "' is not a round id";
        watchId = value;
      } else {
        if (name === "records") recordsGiven = value;
        args.push("--" + name, value);
      }
    }
  });
  if (bad) {
    fail(bad);
    return;
  }
  if (!recordsGiven) args.push("--records", window.location.origin + "/");

  // ---- save directory ----
  var storage = { persists: false, syncing: false, again: false, warned: false };

  function persist() {
    if (!storage.persists) return;
    if (storage.syncing) {
      storage.again = true;
      return;
    }
    storage.syncing = true;
    FS.syncfs(false, function (err) {
      storage.syncing = false;
      if (err && !storage.warned) {
        storage.warned = true;
        console.warn("vomble: saving to IndexedDB failed: " + (err.message || err));
        notice(say("saveFailed"));
      }
      if (storage.again) {
        storage.again = false;
        persist();
      }
    });
  }

  function mountStorage() {
    FS.mkdir("/data");
    var settled = false;
    function done(ok, why) {
      if (settled) return;
      settled = true;
      storage.persists = ok;
      if (!ok) {
        // Playing without saving: the directory stays in memory.
        try { FS.unmount("/data"); } catch (e) { }
        console.warn("vomble: no storage: " + why);
        notice(say("noStorage"));
      }
      removeRunDependency("vomble-storage");
    }
    addRunDependency("vomble-storage");
    try {
      if (!window.indexedDB) throw new Error("no IndexedDB");
      FS.mount(IDBFS, {}, "/data");
      FS.syncfs(true, function (err) { done(!err, err && (err.message || String(err))); });
    } catch (e) {
      done(false, e.message || String(e));
    }
    // Some private modes never answer the open request.
    setTimeout(function () { done(false, "no answer from IndexedDB"); }, 4000);
  }

  function fetchText(url, what) {
    return fetch(url, { credentials: "same-origin" }).then(function (r) {
      if (!r.ok) throw new Error("cannot load " + what + " '" + url + "': HTTP " + r.status);
      return r.text();
    }, function () {
      throw new Error("cannot load " + what + " '" + url + "'");
    });
  }

  // Files the command line names are written into the page's file system before main() reads them.
  function loadFiles() {
    var jobs = [];
    addRunDependency("vomble-files");
    if (scriptUrl) {
      jobs.push(fetchText(scriptUrl.href, "script").then(function (text) {
        var path = "/page" + scriptUrl.pathname;
        FS.mkdirTree(path.substring(0, path.lastIndexOf("/")));
        FS.writeFile(path, text);
        args.push("--script", path);
      }));
    }
    if (replayUrl) {
      // Rounds replayed without drawing, each outcome printed (window.vombleLines), as the record server
      // checks them.
      jobs.push(fetchText(replayUrl.href, "rounds").then(function (text) {
        FS.writeFile("/replay.txt", text);
        args.push("--replay", "/replay.txt");
      }));
    }
    if (watchId) {
      // From the record server the page speaks to: its base, like the ranking's watch link.
      var base = recordsGiven || window.location.origin + "/";
      jobs.push(fetchText(new URL("round/" + watchId, base).href, "round").then(
        function (text) {
          FS.writeFile("/watch.txt", text);
          args.push("--watch", "/watch.txt");
        }));
    }
    // The access codes come from the record server that serves this page (its own codes file).
    jobs.push(fetchText(new URL("records-config.txt", window.location.href).href, "access codes").then(
      function (text) {
        FS.writeFile("/records-config.txt", text);
        args.push("--records-config", "/records-config.txt");
      },
      function (e) { console.warn("vomble: " + e.message + "; the world ranking is off"); }));
    Promise.all(jobs).then(function () {
      removeRunDependency("vomble-files");
    }, function (e) {
      fail(e.message);
    });
  }

  // ---- fonts for rare scripts ----
  // The engine reports a fallback font it lacks; one is fetched at a time, and once it is in, the reports
  // start over, so a font that a better one made unneeded is never fetched.
  var fonts = { queue: [], busy: false, have: {}, failed: {} };

  function fetchFont(path) {
    if (fonts.have[path] || fonts.failed[path] || fonts.queue.indexOf(path) >= 0) return;
    fonts.queue.push(path);
    pumpFonts();
  }

  function pumpFonts() {
    if (fonts.busy || !fonts.queue.length) return;
    var path = fonts.queue.shift();
    fonts.busy = true;
    function tryExt(exts) {
      if (!exts.length) return Promise.reject(new Error("no file"));
      return fetch("assets/" + path + exts[0] + suffix).then(function (r) {
        if (!r.ok) return tryExt(exts.slice(1));
        return r.arrayBuffer().then(function (b) { return { ext: exts[0], bytes: new Uint8Array(b) }; });
      });
    }
    tryExt([".ttf", ".otf"]).then(function (f) {
      var file = "/assets/" + path + f.ext;
      FS.mkdirTree(file.substring(0, file.lastIndexOf("/")));
      FS.writeFile(file, f.bytes);
      fonts.have[path] = true;
      fonts.queue = [];
      fonts.busy = false;
      Module._vomble_web_font_arrived();
    }, function () {
      console.warn("vomble: font " + path + " is not served; its characters stay blank");
      fonts.failed[path] = true;
      fonts.busy = false;
      pumpFonts();
    });
  }

  // ---- the text field ----
  // While the game's text field is open a hidden input sits on it, focused, so that a phone opens its
  // keyboard and every input method can type. It always holds one space, so that Backspace has something
  // to delete and reports itself; key presses of letters never reach SDL, so nothing is typed twice.
  var textEl = document.getElementById("text-input");
  var textRect = null;

  function resetText() {
    textEl.value = " ";
    try { textEl.setSelectionRange(1, 1); } catch (e) { }
  }

  function typed(text) {
    if (text === null) {
      Module.ccall("vomble_web_typed", null, ["number"], [0]);
    } else if (text) {
      Module.ccall("vomble_web_typed", null, ["string"], [text]);
    }
  }

  // An input method's word in the making is shown by the game as it changes and only its commit is typed
  // (Android's keyboard composes Latin words too).
  var composing = false;
  function composition(text) {
    Module.ccall("vomble_web_composition", null, ["string"], [text]);
  }
  textEl.addEventListener("compositionstart", function () {
    composing = true;
  });
  textEl.addEventListener("compositionupdate", function (e) {
    composition(e.data || "");
  });
  textEl.addEventListener("compositionend", function (e) {
    composing = false;
    composition("");
    typed(e.data || "");
    resetText();
  });
  textEl.addEventListener("input", function (e) {
    var t = e.inputType || "";
    if (composing || e.isComposing || t === "insertCompositionText" || t === "insertFromComposition") return;
    if (t.indexOf("delete") === 0) {
      typed(null);
    } else {
      var v = textEl.value;
      // What was added beside the space (input methods may replace the whole value).
      typed(e.data !== null && e.data !== undefined && t !== "insertReplacementText" ? e.data : v.replace(/^ /, ""));
    }
    resetText();
  });
  textEl.addEventListener("keypress", function (e) { e.stopPropagation(); });
  textEl.addEventListener("keydown", function (e) {
    // Keys an input method takes (Enter choosing a word among them) are not the game's.
    if (composing || e.isComposing || e.keyCode === 229 || e.key === "Backspace" || e.key.length === 1)
      e.stopPropagation();
  });
  textEl.addEventListener("blur", function () {
    // A tap on the game while the field is open keeps the keyboard up, as on the phone.
    if (textOpen) setTimeout(function () { if (textOpen) textEl.focus({ preventScroll: true }); }, 0);
  });
  // iOS opens a keyboard only for a focus inside a gesture.
  window.addEventListener("touchend", function () {
    if (textOpen && document.activeElement !== textEl) textEl.focus({ preventScroll: true });
  }, true);

  // The hidden input lies on the game's field wherever the canvas is, so that the phone keeps the field in
  // view and an input method shows its candidates beside it.
  function placeText() {
    if (!textRect || !textEl) return;
    var r = canvas.getBoundingClientRect();
    var sx = r.width / pixelW, sy = r.height / pixelH;
    textEl.style.left = r.left + textRect.x * sx + "px";
    textEl.style.top = r.top + textRect.y * sy + "px";
    textEl.style.width = Math.max(1, textRect.w * sx) + "px";
    textEl.style.height = Math.max(1, textRect.h * sy) + "px";
  }

  function textInput(open, x, y, w, h) {
    textOpen = !!open;
    if (!textOpen) {
      textRect = null;
      textEl.blur();
      textEl.style.top = "-100px";
      fit();
      return;
    }
    textRect = { x: x, y: y, w: w, h: h };
    placeText();
    resetText();
    textEl.focus({ preventScroll: true });
  }

  // ---- device ----
  function language() {
    return String((navigator.languages && navigator.languages[0]) || navigator.language || "en");
  }

  // A random id kept in localStorage; a fresh one per page load where storage is blocked.
  function deviceId() {
    var id = null;
    try { id = window.localStorage.getItem("vomble.deviceId"); } catch (e) { }
    if (!id || !/^[0-9a-f]{32}$/.test(id)) {
      var bytes = new Uint8Array(16);
      crypto.getRandomValues(bytes);
      id = Array.prototype.map.call(bytes, function (b) { return (b + 0x100).toString(16).slice(1); }).join("");
      try { window.localStorage.setItem("vomble.deviceId", id); } catch (e) { }
    }
    return id;
  }

  // The first gesture resumes the audio context (browsers start it suspended) and, where the page must
  // ask (iOS Safari), asks for the motion sensors. Both only work inside a user gesture.
  function installGestures() {
    var asked = false;
    function unlock() {
      var sdl = Module.SDL2;
      if (sdl && sdl.audioContext && sdl.audioContext.state !== "running") {
        sdl.audioContext.resume();
        // iOS only starts output once a sound was started inside the gesture.
        try {
          var src = sdl.audioContext.createBufferSource();
          src.buffer = sdl.audioContext.createBuffer(1, 1, 22050);
          src.connect(sdl.audioContext.destination);
          src.start(0);
        } catch (e) { }
      }
      if (!asked && typeof DeviceMotionEvent !== "undefined" &&
          typeof DeviceMotionEvent.requestPermission === "function") {
        asked = true;
        DeviceMotionEvent.requestPermission().catch(function () { });
      }
    }
    ["touchend", "pointerup", "click", "keydown"].forEach(function (type) {
      window.addEventListener(type, unlock, { capture: true, passive: true });
    });
  }

  // iOS Safari reports accelerationIncludingGravity with the opposite sign of the W3C definition that
  // Chrome and Firefox follow.
  function motionInverted() {
    return /iPad|iPhone|iPod/.test(navigator.userAgent) ||
      (navigator.platform === "MacIntel" && navigator.maxTouchPoints > 1);
  }

  // ---- loading the build ----
  // The page fetches the three files itself, so that the bar counts their bytes as they arrive; the
  // wasm compiles while it streams in, and vomble.js runs once its data file is here.
  var received = {};
  function progress(name, n) {
    received[name] = n;
    if (!totalBytes || firstFrame !== null || failed) return;
    var sum = 0;
    for (var k in received) sum += received[k];
    var pct = Math.min(100, (100 * sum) / totalBytes);
    barEl.style.width = pct.toFixed(1) + "%";
    statusText.textContent = say("loading") + " " + Math.floor(pct) + " %";
  }
  function counted(name) {
    var url = name + suffix;
    return fetch(url, { credentials: "same-origin" }).then(function (r) {
      if (!r.ok) throw new Error("cannot load " + name + ": HTTP " + r.status);
      if (!r.body || typeof TransformStream === "undefined") return r;
      var n = 0;
      var body = r.body.pipeThrough(new TransformStream({
        transform: function (chunk, out) {
          n += chunk.byteLength;
          progress(name, n);
          out.enqueue(chunk);
        }
      }));
      return new Response(body, { headers: { "Content-Type": r.headers.get("Content-Type") || "" } });
    }, function () {
      throw new Error("cannot load " + name);
    });
  }
  var wasmModule = counted("vomble.wasm").then(function (r) {
    return WebAssembly.compileStreaming ? WebAssembly.compileStreaming(r) :
      r.arrayBuffer().then(function (b) { return WebAssembly.compile(b); });
  });
  var dataFile = null;
  var loads = [counted("vomble.data").then(function (r) { return r.arrayBuffer(); }),
    counted("vomble.js").then(function (r) { return r.arrayBuffer(); })];
  wasmModule.catch(function (e) { fail(e.message, say("noLoad")); });

  // ---- the module ----
  window.vombleLines = [];
  window.Module = {
    canvas: canvas,
    arguments: args,
    locateFile: function (path, prefix) { return prefix + path + suffix; },
    getPreloadedPackage: function () {
      var d = dataFile;
      dataFile = null;
      return d;
    },
    instantiateWasm: function (imports, receive) {
      wasmModule.then(function (m) {
        return WebAssembly.instantiate(m, imports).then(function (instance) { receive(instance, m); });
      }).catch(function (e) { fail("cannot start the game: " + e.message); });
      return {};
    },
    preRun: [mountStorage, loadFiles, function () {
      // Benchmarks compare SDL's software renderer (the desktop's headless one) with WebGL.
      if (window.vombleRenderDriver) ENV.SDL_RENDER_DRIVER = String(window.vombleRenderDriver);
      // Tests hold the software renderer's frames against ones it cleared whole.
      if (window.vombleFullClears) ENV.VOMBLE_FULL_CLEARS = "1";
    }],
    print: function (text) {
      console.log(text);
      window.vombleLines.push(text);
    },
    printErr: function (text) {
      // main() names a bad option this way before anything starts.
      if (/^vomble: /.test(text)) {
        fail(text.substring(8).replace(/--([a-z-]+)/g, "$1"));
      } else {
        console.warn(text);
      }
    },
    // The bar says how far the download is; emscripten's own status lines add nothing to it.
    setStatus: function () { },
    onAbort: function (what) { fail("the game stopped: " + what); },
    vomble: {
      get storagePersists() { return storage.persists; },
      get syncing() { return storage.syncing || storage.again; },
      persist: persist,
      fetchFont: fetchFont,
      language: language,
      textInput: textInput,
      background: function (rgb) {
        document.body.style.background = "#" + (0x1000000 + rgb).toString(16).slice(1);
      },
      interfaceLanguage: function (code) {
        if (!TEXTS[code]) return;
        lang = code;
        try { window.localStorage.setItem("vomble.lang", code); } catch (e) { }
        showLanguage();
      },
      deviceId: deviceId,
      installGestures: installGestures,
      motionInverted: motionInverted,
      frame: function () {
        if (firstFrame !== null) return;
        firstFrame = performance.now();
        window.vombleFirstFrameMs = firstFrame;
        if (!failed) statusEl.style.display = "none";
        registerWorker();
      },
      ended: function (code) {
        window.vombleEnded = code;
      }
    }
  };
  // The open text field as the game holds it: { text, composition }, or null (tests).
  window.vombleField = function () {
    if (firstFrame === null) return null;
    var both = UTF8ToString(Module._vomble_web_field());
    if (!both) return null;
    var cut = both.indexOf("\x1f");
    return { text: both.substring(0, cut), composition: both.substring(cut + 1) };
  };
  window.vombleState = function () {
    if (firstFrame === null || typeof Module._vomble_web_state !== "function") return "";
    return UTF8ToString(Module._vomble_web_state());
  };
  // Milliseconds of work of every frame so far (benchmarks).
  window.vombleFrameCosts = function () {
    if (firstFrame === null || typeof Module._vomble_web_frame_count !== "function") return [];
    var n = Module._vomble_web_frame_count(), p = Module._vomble_web_frame_costs() >> 2;
    return Array.prototype.slice.call(HEAPF32.subarray(p, p + n));
  };
  window.addEventListener("error", function (e) {
    if (firstFrame === null) fail(String(e.message || e));
  });

  // ---- offline ----
  // Registered once the game runs, so that its download never competes with the first start's.
  function registerWorker() {
    if (!("serviceWorker" in navigator) || !window.isSecureContext) return;
    navigator.serviceWorker.register("sw.js").catch(function (e) {
      console.warn("vomble: no offline start: " + e.message);
    });
  }

  Promise.all(loads).then(function (files) {
    dataFile = files[0];
    var s = document.createElement("script");
    s.src = "vomble.js" + suffix;
    s.onerror = function () { fail("cannot load vomble.js", say("noLoad")); };
    document.body.appendChild(s);
  }, function (e) {
    fail(e.message, say("noLoad"));
  });
})();
