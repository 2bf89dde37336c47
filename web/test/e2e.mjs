// End to end: the browser build served on localhost and played in Chromium, Firefox ESR
// and WebKitGTK, from the menu to the end, its frames at fixed moments against the native
// capture's; then, in Chromium, what visitors meet around the show (errors, keys, full
// screen, layouts, their own files) and, for every engine, the site's licences.
//
//   node e2e.mjs SITE_DIR SHOW_CAPTURE SHOW_DATA DATA_DIR
//
// SHOW_WEB_ENGINES picks the engines (default "chromium,firefox,webkit"). Chromium is the
// one on PATH (or $CHROMIUM), Firefox is firefox-esr (or $FIREFOX), WebKitGTK runs in
// webkit_driver.py under an Xvfb of its own. Prints what it measured as JSON lines.
import { spawn, spawnSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, rmSync, statSync, existsSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { delimiter, dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { brotliDecompressSync, gunzipSync, inflateSync } from "node:zlib";
import { chromium } from "playwright-core";
import puppeteer from "puppeteer-core";
import { dacOfPalette, readIndexedPng } from "./pngindexed.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const [site, capture, showData, dataDir] = process.argv.slice(2);
if (!site || !capture || !showData || !dataDir) {
  console.error("usage: node e2e.mjs SITE_DIR SHOW_CAPTURE SHOW_DATA DATA_DIR");
  process.exit(2);
}
const engines = (process.env.SHOW_WEB_ENGINES || "chromium,firefox,webkit").split(",").filter(Boolean);

function onPath(names) {
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    for (const name of names) if (existsSync(join(dir, name))) return join(dir, name);
  }
  return null;
}

// The same key on both sides: two FNV-1a hashes over the pixels and then the DAC.
const frameKeySource = `function frameKey(pixels, dac) {
  let a = 0x811c9dc5, b = 0x01000193 ^ 0x5bd1e995;
  for (const bytes of [pixels, dac]) {
    for (let i = 0; i < bytes.length; ++i) {
      a = Math.imul(a ^ bytes[i], 0x01000193);
      b = Math.imul(b ^ bytes[i], 0x01000193) ^ (b >>> 15);
    }
  }
  return (a >>> 0).toString(16) + ":" + (b >>> 0).toString(16) + ":" + pixels.length;
}`;
const frameKey = new Function(frameKeySource + "; return frameKey;")();

function runCapture(data, out, extra = []) {
  const result = spawnSync(capture, ["--data", data, ...extra, out], { encoding: "utf8" });
  if (result.error) throw result.error;
  return result.status;
}

// The native run with its default keys: the frames the page must match.
function expectedFrames() {
  const out = mkdtempSync(join(tmpdir(), "show-web-native-"));
  const status = runCapture(dataDir, join(out, "c"));
  if (status !== 0) throw new Error(`show-capture exited with ${status}`);
  const rows = readFileSync(join(out, "c", "timeline.tsv"), "utf8").trim().split("\n").slice(1)
    .map((line) => line.split("\t"))
    .map(([refresh, time, mode, scene, , top]) => ({ refresh: Number(refresh), time: Number(time), mode, scene, top: Number(top) }));
  const frame = (i) => {
    const png = readIndexedPng(join(out, "c", "frames", String(i).padStart(6, "0") + ".png"));
    return { pixels: png.pixels, dac: dacOfPalette(png.palette), width: png.width, height: png.height };
  };
  const keyOf = (i) => { const f = frame(i); return frameKey(f.pixels, f.dac); };
  const inScene = (scene) => rows.filter((r) => r.scene === scene).map((r) => r.refresh);
  // A scene's held picture: the longest run of one frame.
  const held = (scene) => {
    let best = null, bestLength = 0, runKey = null, runLength = 0, runEnd = 0;
    for (const i of inScene(scene)) {
      const key = keyOf(i);
      if (key === runKey) { runLength += 1; } else { runKey = key; runLength = 1; }
      runEnd = i;
      if (runLength > bestLength) { best = runEnd; bestLength = runLength; }
    }
    return best;
  };
  const lastOf = (predicate) => rows.filter(predicate).map((r) => r.refresh).pop();
  const picks = {
    menu: lastOf((r) => r.scene === "menu"),
    mosaic: held("mosaic"),
    displace: lastOf((r) => r.scene === "displace"),
    titlebars: held("titlebars"),
    viewer1: lastOf((r) => r.scene === "viewer" && r.top === 1),
    viewer2: lastOf((r) => r.scene === "viewer" && r.top === 2),
    viewer3: lastOf((r) => r.scene === "viewer" && r.top === 3),
    viewer17: lastOf((r) => r.scene === "viewer" && r.top === 17),
    credits: held("credits"),
  };
  // The logo draws from the generator once a frame, and the displacement's field comes
  // next: the settled picture is the native one only after as many logo frames.
  let logoFrames = 0, previous = "";
  for (const i of inScene("logo")) {
    const key = keyOf(i);
    if (key !== previous) logoFrames += 1;
    previous = key;
  }
  const logoRows = rows.filter((r) => r.scene === "logo");
  const firstMosaic = rows.find((r) => r.scene === "mosaic");
  const expected = { logoFrames, logoSeconds: firstMosaic.time - logoRows[0].time, frames: {} };
  for (const [name, i] of Object.entries(picks)) {
    if (i === undefined || i === null) throw new Error(`the native capture has no ${name} frame`);
    const f = frame(i);
    expected.frames[name] = { refresh: i, key: frameKey(f.pixels, f.dac), ...f };
  }
  rmSync(out, { recursive: true, force: true });
  return expected;
}

// How many logo frames a run drew, from the generator's next draw after the show: the
// displacement's field takes 64000 draws after the logo's one a frame.
function logoFramesOfNextDraw(next) {
  const a = 134775813;
  const step = (x) => (Math.imul(x, a) + 1) >>> 0;
  // The field's 64000 draws as one map x -> A x + C (mod 2^32).
  let A = 1, C = 0;
  for (let i = 0; i < 64000; ++i) { A = Math.imul(A, a) >>> 0; C = (Math.imul(C, a) + 1) >>> 0; }
  const found = [];
  let seed = 0;
  for (let frames = 1; frames < 5000 && found.length < 2; ++frames) {
    seed = step(seed);
    const after = step((Math.imul(seed, A) + C) >>> 0);
    if (Math.floor(after * 65535 / 4294967296) === next) found.push(frames);
  }
  return found.length === 1 ? found[0] : -1;
}

// The native show's own words (its console, not its note on stderr) when the song is
// replaced by these bytes.
function nativeLineWithSong(song) {
  const out = mkdtempSync(join(tmpdir(), "show-web-song-"));
  const data = join(out, "data");
  cpSync(dataDir, data, { recursive: true });
  writeFileSync(join(data, "lumbo(c).s3m"), song);
  runCapture(data, join(out, "c"));
  const lines = readFileSync(join(out, "c", "console.txt"), "utf8").split("\n").filter((l) => l !== "");
  rmSync(out, { recursive: true, force: true });
  return lines[lines.length - 1].replace(/lumbo: .*$/, "");
}

// The data tool's own layout of a text: its bytes, or its message.
function nativeText(source) {
  const out = mkdtempSync(join(tmpdir(), "show-web-text-"));
  writeFileSync(join(out, "mine.txt"), source);
  const result = spawnSync(showData, ["text", join(out, "mine.txt"), "-o", join(out, "introtxt.txt")], { encoding: "utf8" });
  const bytes = result.status === 0 ? readFileSync(join(out, "introtxt.txt")) : null;
  rmSync(out, { recursive: true, force: true });
  return { bytes, message: result.stderr.trim() };
}

// The site on localhost, as a server would send it: /site/ as built, /octet/ with the
// wasm as application/octet-stream, /no/NAME/ without the file NAME.
const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
                ".txt": "text/plain; charset=utf-8", ".png": "image/png" };
function serve(dir) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const parts = path.split("/").filter(Boolean);
    const variant = parts.shift();
    let missing = null;
    if (variant === "no") missing = parts.shift();
    const name = parts.join("/") || "index.html";
    const file = normalize(join(dir, name));
    if (!["site", "octet", "no"].includes(variant) || !file.startsWith(dir) || name === missing || !existsSync(file) ||
        !statSync(file).isFile()) {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found");
      return;
    }
    const type = variant === "octet" && name.endsWith(".wasm") ? "application/octet-stream"
      : types[extname(name)] || "application/octet-stream";
    const body = readFileSync(file);
    response.writeHead(200, { "Content-Type": type, "Content-Length": body.length, "Cache-Control": "no-store" });
    response.end(body);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => {
    resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() });
  }));
}

// Runs in the page before its own script. WebKit's rule for sound, for every engine: a
// context created or resumed outside a visitor's key, click or touch stays suspended.
const audioGateScript = `(() => {
  const gestures = new Set(["keydown", "keyup", "mousedown", "mouseup", "pointerdown", "pointerup", "click", "touchend"]);
  const inGesture = () => { const e = window.event; return !!e && e.isTrusted && gestures.has(e.type); };
  window.__gate = { created: [] };
  for (const name of ["AudioContext", "webkitAudioContext"]) {
    const Real = window[name];
    if (!Real) continue;
    const state = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Real.prototype), "state") ||
                  Object.getOwnPropertyDescriptor(Real.prototype, "state");
    window[name] = class extends Real {
      constructor(...args) {
        super(...args);
        this.__allowed = inGesture();
        window.__gate.created.push(this.__allowed);
        if (!this.__allowed) Real.prototype.suspend.call(this);
      }
      resume() {
        if (!inGesture()) return Promise.resolve();
        this.__allowed = true;
        return Real.prototype.resume.call(this);
      }
      get state() { return this.__allowed ? state.get.call(this) : "suspended"; }
    };
  }
})();`;

// Samples the show's display at every chance it gets, keeps the frames the test looks
// for, and notes presented frames, errors and the audio callbacks.
function probeScript(expectedKeys) {
  return `(() => {
  ${frameKeySource}
  const expected = new Map(${JSON.stringify(expectedKeys)});
  const probe = window.__probe = { found: {}, presents: [], scenes: [], errors: [],
                                   audio: { calls: 0, late: 0, maxGapMs: 0, peaks: [] }, readyAt: 0, scene: "", top: 0 };
  window.addEventListener("error", (e) => probe.errors.push(String(e.message)));
  window.addEventListener("unhandledrejection", (e) => probe.errors.push(String(e.reason)));
  const original = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    const context = original.call(this, type, attributes);
    if (context && this.id === "canvas" && !context.__probed) {
      context.__probed = true;
      for (const name of ["drawArrays", "drawElements", "putImageData"]) {
        if (typeof context[name] !== "function") continue;
        const draw = context[name];
        context[name] = function (...args) {
          const t = performance.now(), p = probe.presents;
          if (!p.length || t - p[p.length - 1].t > 1) {
            p.push({ t, scene: probe.scene });
            sample();
          }
          return draw.apply(this, args);
        };
      }
    }
    return context;
  };
  let lastText = -1e9, lastAudioAt = 0, lastKey = "";
  function look(key, pixels, dac) {
    const name = expected.get(key);
    if (name && !probe.found[name]) probe.found[name] = { pixels: Array.from(pixels), dac: Array.from(dac) };
  }
  function sample() {
    const M = window.Module;
    if (!M || !M._web_screen || !M.HEAPU8 || window.showEnded) return;
    if (!probe.readyAt) probe.readyAt = performance.now();
    const scene = M.UTF8ToString(M._web_scene());
    probe.top = M._web_top_line();
    if (scene !== probe.scene) { probe.scene = scene; probe.scenes.push({ scene, t: performance.now() }); }
    const dac = M.HEAPU8.subarray(M._web_dac(), M._web_dac() + 768);
    if (M._web_graphics_mode()) {
      const screen = M.HEAPU8.subarray(M._web_screen(), M._web_screen() + 64000);
      const key = frameKey(screen, dac);
      if (scene === "logo" && key !== lastKey) {
        probe.logoFrames = (probe.logoFrames || 0) + 1;
        (probe.logoFrameTimes = probe.logoFrameTimes || []).push(performance.now());
      }
      lastKey = key;
      look(key, screen, dac);
    } else if (performance.now() - lastText > 40) {
      lastText = performance.now();
      const text = M.HEAPU8.subarray(M._web_text_pixels(), M._web_text_pixels() + 720 * 400);
      look(frameKey(text, dac), text, dac);
    }
    const sdl = M.SDL2;
    const node = sdl && sdl.audio && sdl.audio.scriptProcessorNode;
    if (node && !node.__probed && node.onaudioprocess) {
      node.__probed = true;
      const process = node.onaudioprocess;
      const context = sdl.audioContext;
      probe.audio.bufferFrames = node.bufferSize;
      probe.audio.rate = context.sampleRate;
      // Each buffer is due one buffer's time after the one before, on the audio clock. A
      // callback that comes more than a buffer behind that schedule came too late for its
      // stretch of sound (the node played silence); the schedule then starts from there.
      const duration = node.bufferSize / context.sampleRate;
      let anchor = -1, index = 0;
      node.onaudioprocess = function (e) {
        const now = performance.now(), a = probe.audio, clock = context.currentTime;
        a.calls += 1;
        a.state = context.state;
        if (anchor < 0) anchor = clock;
        const behind = clock - (anchor + index * duration);
        if (behind > duration) {
          a.late += 1;
          a.lateSeconds = (a.lateSeconds || 0) + behind;
          anchor += behind;
        }
        index += 1;
        if (lastAudioAt) a.maxGapMs = Math.max(a.maxGapMs, now - lastAudioAt);
        lastAudioAt = now;
        const result = process.call(this, e);
        const out = e.outputBuffer.getChannelData(0);
        let peak = 0;
        for (let i = 0; i < out.length; ++i) peak = Math.max(peak, Math.abs(out[i]));
        a.peaks.push(peak);
        if (a.peaks.length > 40) a.peaks.shift();
        return result;
      };
    }
  }
  setInterval(sample, 1);
})();`;
}

const failures = [];
function check(condition, what) {
  if (!condition) failures.push(what);
  console.log(`${condition ? "ok  " : "FAIL"} ${what}`);
  return condition;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function stats(values) {
  if (!values.length) return null;
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = values.reduce((s, v) => s + v, 0) / values.length;
  return { count: values.length, mean: +mean.toFixed(2), p50: +at(0.5).toFixed(2), p95: +at(0.95).toFixed(2),
           max: +sorted[sorted.length - 1].toFixed(2) };
}

// Firefox and WebKitGTK start their sound only on a sound server: a null sink of our own,
// in a folder of our own, gone with the test.
async function soundServer() {
  const dir = mkdtempSync(join(tmpdir(), "show-web-sound-"));
  const socket = join(dir, "pulse", "native");
  const child = spawn("pulseaudio", ["-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                                     "-L", "module-null-sink", "-L", "module-native-protocol-unix"],
                      { env: { ...process.env, XDG_RUNTIME_DIR: dir }, stdio: "ignore" });
  child.on("error", () => {});
  for (let i = 0; i < 100 && !existsSync(socket); ++i) await sleep(50);
  if (!existsSync(socket)) console.log("note: no sound server (pulseaudio) for Firefox and WebKitGTK");
  return {
    env: { XDG_RUNTIME_DIR: dir, PULSE_SERVER: "unix:" + socket },
    // The server writes into its folder as it ends: the folder goes once it has.
    close: async () => {
      if (child.pid !== undefined && child.exitCode === null && child.signalCode === null) {
        const ended = new Promise((resolve) => child.once("exit", resolve));
        child.kill();
        await ended;
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
const sound = await soundServer();

// ---- The three engines behind one small interface: run a function in the page, press
// a key, click an element. Keys and clicks are the visitor's own (trusted) in each.

function evalSource(fn, arg) { return `(${fn})(${JSON.stringify(arg === undefined ? null : arg)})`; }

async function waitFor(driver, fn, arg, timeoutMs) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    try { if (await driver.eval(fn, arg)) return true; } catch { /* navigating */ }
    if (Date.now() > until) return false;
    await sleep(20);
  }
}

async function chromiumEngine() {
  const executablePath = process.env.CHROMIUM || onPath(["chromium", "chromium-browser"]);
  if (!executablePath) throw new Error("no chromium on PATH (set CHROMIUM)");
  const browser = await chromium.launch({
    executablePath, headless: true,
    args: ["--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--allow-file-access-from-files"],
  });
  return {
    name: "chromium", browser,
    async open(width, height) {
      const page = await browser.newPage({ viewport: { width, height }, acceptDownloads: true });
      return {
        page,
        init: (js) => page.addInitScript(js),
        goto: (url) => page.goto(url, { waitUntil: "load" }),
        eval: (fn, arg) => page.evaluate(evalSource(fn, arg)),
        press: (key) => page.keyboard.press(key),
        click: (selector) => page.click(selector),
        close: () => page.close(),
      };
    },
    close: () => browser.close(),
  };
}

async function firefoxEngine() {
  const executablePath = process.env.FIREFOX || onPath(["firefox-esr", "firefox"]);
  if (!executablePath) throw new Error("no firefox-esr on PATH (set FIREFOX)");
  // Debian's Firefox over WebDriver BiDi, its own protocol: no patched build needed.
  const browser = await puppeteer.launch({ browser: "firefox", executablePath, headless: true,
                                           env: { ...process.env, ...sound.env } });
  return {
    name: "firefox", browser,
    async open(width, height) {
      const page = await browser.newPage();
      await page.setViewport({ width, height });
      return {
        page,
        init: (js) => page.evaluateOnNewDocument(js),
        goto: (url) => page.goto(url, { waitUntil: "load" }),
        eval: (fn, arg) => page.evaluate(evalSource(fn, arg)),
        async press(key) {
          const parts = key.split("+");
          for (const k of parts) await page.keyboard.down(k);
          for (const k of parts.reverse()) await page.keyboard.up(k);
        },
        click: (selector) => page.click(selector),
        close: () => page.close(),
      };
    },
    close: () => browser.close(),
  };
}

// WebKitGTK in a window of webkit_driver.py on an Xvfb of its own; keys and clicks come
// through the X server (xdotool), as a visitor's would.
async function webkitEngine() {
  for (const tool of ["Xvfb", "xdotool"]) if (!onPath([tool])) throw new Error(`${tool} is missing`);
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                     { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  const display = ":" + await new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (d) => { text += d; if (text.includes("\n")) resolve(text.trim()); });
    xvfb.on("exit", () => reject(new Error("Xvfb did not start")));
  });
  const env = { ...process.env, ...sound.env, DISPLAY: display, WEBKIT_DISABLE_COMPOSITING_MODE: "1", GDK_BACKEND: "x11" };
  delete env.WAYLAND_DISPLAY;
  const xdotool = (...args) => {
    const r = spawnSync("xdotool", args, { env, encoding: "utf8" });
    if (r.status !== 0) throw new Error(`xdotool ${args.join(" ")}: ${r.stderr}`);
    return r.stdout;
  };
  const xkeys = { ArrowDown: "Down", ArrowUp: "Up", PageDown: "Next", PageUp: "Prior", Enter: "Return",
                  "Shift+Tab": "shift+Tab" };
  const pages = [];
  return {
    name: "webkit",
    async open(width, height) {
      const driver = spawn("/usr/bin/python3", [join(here, "webkit_driver.py"), String(width), String(height)],
                           { env, stdio: ["pipe", "pipe", "inherit"] });
      let buffered = "", nextId = 1;
      const waiting = new Map();
      let readyResolve;
      const ready = new Promise((r) => { readyResolve = r; });
      driver.stdout.on("data", (d) => {
        buffered += d;
        let at;
        while ((at = buffered.indexOf("\n")) >= 0) {
          const message = JSON.parse(buffered.slice(0, at));
          buffered = buffered.slice(at + 1);
          if (message.ready) { readyResolve(message.xid); continue; }
          const w = waiting.get(message.id);
          waiting.delete(message.id);
          if (w) message.error ? w.reject(new Error(message.error)) : w.resolve(message.value);
        }
      });
      const send = (command) => new Promise((resolve, reject) => {
        const id = nextId++;
        waiting.set(id, { resolve, reject });
        driver.stdin.write(JSON.stringify({ id, ...command }) + "\n");
      });
      const xid = String(await ready);
      const page = {
        init: (js) => send({ op: "init", js }),
        goto: (url) => send({ op: "goto", url }),
        eval: (fn, arg) => send({ op: "eval", js: evalSource(fn, arg) }),
        async press(key) {
          xdotool("windowfocus", "--sync", xid);
          xdotool("key", xkeys[key] || key);
        },
        async click(selector) {
          const box = await page.eval((s) => {
            const r = document.querySelector(s).getBoundingClientRect();
            return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
          }, selector);
          xdotool("mousemove", "--window", xid, String(box.x), String(box.y), "click", "1");
        },
        close: () => { driver.stdin.end(); driver.kill(); },
      };
      pages.push(page);
      return page;
    },
    close: () => { for (const p of pages) p.close(); xvfb.kill(); },
  };
}

// ---- The show played through in one engine.
async function playThrough(engine, base, expected) {
  const name = engine.name;
  const say = (what) => `${name}: ${what}`;
  const page = await engine.open(1024, 768);
  const keys = Object.entries(expected.frames).map(([frame, f]) => [f.key, frame]);
  await page.init(audioGateScript);
  await page.init(probeScript(keys));
  const touch = name === "chromium";
  const t0 = Date.now();
  await page.goto(base + "site/" + (touch ? "?touch" : ""));
  check(await waitFor(page, () => window.__probe.readyAt > 0, null, 30000), say("the runtime starts"));
  const menuDrawn = await waitFor(page, () => !!window.__probe.found.menu, null, 30000);
  const menuMs = Date.now() - t0;
  check(menuDrawn, say("the menu is drawn as in the native capture"));
  check(await page.eval(() => document.title === "Lumbo"), say("the title is exactly \"Lumbo\""));

  // The menu's choice: one quick tap of 1, the only gesture before the song needs sound.
  await page.press("1");
  check(await waitFor(page, () => window.__probe.scene === "logo", null, 5000), say("a tap of 1 at the menu starts the logo"));
  const logoAt = await page.eval(() => performance.now());
  // The logo ends on the song's cue: only with the sound running does it come on time.
  const cue = await waitFor(page, () => window.__probe.scene === "mosaic", null, (expected.logoSeconds + 8) * 1000);
  const logoSeconds = (await page.eval(() => (window.__probe.scenes.find((s) => s.scene === "mosaic") || { t: 0 }).t) - logoAt) / 1000;
  check(cue && Math.abs(logoSeconds - expected.logoSeconds) < 3,
        say(`the logo gives way to the mosaic on the song's cue (${logoSeconds.toFixed(1)} s, native ${expected.logoSeconds.toFixed(1)} s)`));
  const audioState = await page.eval(() => window.Module.SDL2 && window.Module.SDL2.audioContext && window.Module.SDL2.audioContext.state);
  check(audioState === "running", say(`the sound runs under WebKit's rule for sound (${audioState})`));
  check(await page.eval(() => { const line = document.getElementById("sound"); return !line || getComputedStyle(line).display === "none"; }), say("no \"tap to start the sound\" line while it runs"));

  check(await waitFor(page, () => window.__probe.scene === "viewer" && !!window.__probe.found.viewer1, null, 60000),
        say("the viewer's first page"));
  if (name === "chromium") {
    // Taps within one browser task: the keyboard's, then the on-screen button's.
    await page.eval(() => {
      for (const type of ["keydown", "keyup"]) {
        document.body.dispatchEvent(new KeyboardEvent(type, { code: "ArrowDown", key: "ArrowDown", bubbles: true }));
      }
    });
    check(await waitFor(page, () => window.__probe.top === 2, null, 3000), say("a one-task tap of Down scrolls one line"));
    await sleep(300);
    check(await page.eval(() => window.__probe.top) === 2, say("and only one"));
    await page.click('#keys button[data-key="81"]');
    check(await waitFor(page, () => window.__probe.top === 3, null, 3000), say("a click of the on-screen Down button scrolls one line"));
    await chromiumDuringShow(page);
  } else {
    await page.press("ArrowDown");
    check(await waitFor(page, () => window.__probe.top === 2, null, 3000), say("a tap of Down scrolls one line"));
    await sleep(300);
    await page.press("ArrowDown");
    check(await waitFor(page, () => window.__probe.top === 3, null, 3000), say("and another one more"));
  }
  await sleep(300);
  await page.press("PageDown");
  check(await waitFor(page, () => window.__probe.top === 17, null, 3000), say("Page Down turns the page"));
  await sleep(300);
  await page.press("PageUp");
  check(await waitFor(page, () => window.__probe.top === 3, null, 3000), say("Page Up turns it back"));
  await sleep(300);
  await page.press("Escape");
  check(await waitFor(page, () => window.__probe.scene === "credits", null, 3000), say("Escape goes on to the credits"));
  check(await waitFor(page, () => window.showExitCode === 0, null, 20000), say("the show ends with exit code 0"));
  check(await page.eval(() => getComputedStyle(document.getElementById("final")).display !== "none" &&
                              getComputedStyle(document.getElementById("again")).display !== "none"),
        say("the final text screen and \"Play again\" are shown"));

  const probe = await page.eval(() => window.__probe);
  const webLogoFrames = logoFramesOfNextDraw(await page.eval(() => window.Module._web_next_random()));
  // A logo frame that runs late makes the song's cue come fewer frames in: how many the
  // page drew is its pacing, a measurement (a loaded machine draws fewer), not a check.
  // The engine's sound may also start later than the window's, lengthening the logo.
  check(probe.logoFrames > 0, say("the logo's frames were seen"));
  console.log(say(`note: the logo ran ${webLogoFrames > 0 ? webLogoFrames : probe.logoFrames} frames in ` +
                  `${logoSeconds.toFixed(2)} s (native ${expected.logoFrames} in ${expected.logoSeconds.toFixed(2)} s)`));
  for (const [frame, f] of Object.entries(expected.frames)) {
    if (frame === "displace" && webLogoFrames !== expected.logoFrames) {
      console.log(say(`note: the settled displacement is not compared: its field follows ${webLogoFrames} logo ` +
                      `frames here, ${expected.logoFrames} in the native run`));
      continue;
    }
    const got = probe.found[frame];
    const same = !!got && Buffer.from(got.pixels).equals(f.pixels) && Buffer.from(got.dac).equals(f.dac);
    check(same, say(`${frame} equals native refresh ${f.refresh} byte for byte`));
  }
  check(probe.errors.length === 0, say(`no script errors${probe.errors.length ? ": " + probe.errors.join(" | ") : ""}`));
  const intervalsIn = (scene) => {
    const presents = probe.presents.filter((p) => p.scene === scene);
    return presents.slice(1).map((p, i) => p.t - presents[i].t);
  };
  // The logo changes every second refresh (28.5 ms), the menu's fade every refresh (14.3 ms).
  // Presents count the canvas's draws (an engine may draw a frame twice); the logo's
  // frames are told apart by their pictures.
  const logoIntervals = intervalsIn("logo");
  const logoTimes = probe.logoFrameTimes || [];
  const logoFrameIntervals = logoTimes.slice(1).map((t, i) => t - logoTimes[i]);
  const measured = {
    engine: name,
    loadMs: { runtimeReady: Math.round(probe.readyAt), menuDrawn: menuMs },
    menuPresentIntervalsMs: stats(intervalsIn("menu")),
    logoPresentIntervalsMs: stats(logoIntervals),
    logoFrameIntervalsMs: stats(logoFrameIntervals),
    logoFramesSeen: probe.logoFrames, logoSeconds: +logoSeconds.toFixed(2),
    audio: { ...probe.audio, peaks: undefined },
  };
  console.log(JSON.stringify(measured));
  check(logoIntervals.length > 100, say("frames presented during the logo"));
  check(probe.audio.calls > 100, say("the audio callback runs"));

  // "Play again" by keyboard: it has the focus, Tab leaves it and Shift+Tab comes back,
  // Enter presses it.
  check(await page.eval(() => document.activeElement && document.activeElement.id === "again"), say("\"Play again\" has the focus"));
  await page.press("Tab");
  check(await page.eval(() => document.activeElement && document.activeElement.id !== "again"), say("Tab moves on after the show"));
  await page.press("Shift+Tab");
  check(await page.eval(() => document.activeElement && document.activeElement.id === "again"), say("Shift+Tab comes back"));
  await page.press("Enter");
  check(await waitFor(page, () => window.__probe && !!window.__probe.found.menu, null, 30000),
        say("Enter on \"Play again\" brings back the menu"));
  if (name === "chromium") {
    // "2" this time: the song runs on the page's silent device and still ends the logo.
    await page.press("2");
    check(await waitFor(page, () => window.__probe.scene === "mosaic", null, 60000), say("with 2 the silent song still ends the logo"));
  }
  await page.close();
  return measured;
}

// ---- Chromium, during the viewer: mute, screenshots, and keys that stay the browser's.
async function chromiumDuringShow(page) {
  const p = page.page;
  const recentPeak = () => page.eval(() => Math.max(...window.__probe.audio.peaks.slice(-8)));
  check(await recentPeak() > 0.01, "chromium: the song is heard in the viewer");
  await page.click("#mute");
  await sleep(800);
  check(await recentPeak() === 0, "chromium: the mute button silences it");
  await page.press("F8");
  await sleep(800);
  check(await recentPeak() > 0.01, "chromium: F8 brings it back");
  check(await page.eval(() => document.getElementById("mute").textContent === "Mute"), "chromium: the button says what it will do");

  const downloads = [];
  p.on("download", (d) => downloads.push(d));
  await page.click("#shot");
  for (let i = 0; i < 50 && downloads.length < 2; ++i) await sleep(100);
  const names = downloads.map((d) => d.suggestedFilename()).sort();
  check(names.length === 2 && /^screenshot-\d{4}-\d\d-\d\d-\d{6}-raw\.png$/.test(names[0]) &&
        /^screenshot-\d{4}-\d\d-\d\d-\d{6}\.png$/.test(names[1]), `chromium: the screenshot button downloads the pair (${names.join(", ")})`);
  if (names.length === 2) {
    const raw = downloads.find((d) => d.suggestedFilename().endsWith("-raw.png"));
    const png = readFileSync(await raw.path());
    check(png.readUInt32BE(16) === 320 && png.readUInt32BE(20) === 200, "chromium: the raw one is the 320x200 frame");
  }

  // The keys the browser keeps: after the show's own listeners, none of them is cancelled.
  await page.eval(() => {
    window.__cancelled = [];
    for (const type of ["keydown", "keypress", "keyup"]) {
      window.addEventListener(type, (e) => { if (e.defaultPrevented) window.__cancelled.push(type + " " + e.code); });
    }
  });
  const browserKeys = ["Control+f", "Control+Equal", "Control+Minus", "Control+0", "Backspace", "Tab", "Control+r", "F5", "Alt+ArrowLeft"];
  await p.keyboard.press("Control+f");
  for (const key of browserKeys.slice(1, 6)) await p.keyboard.press(key);
  // Reload and back would leave the page if let through: here only whether they are cancelled.
  await p.evaluate(() => {
    for (const [code, key, ctrl, alt] of [["KeyR", "r", true, false], ["F5", "F5", false, false], ["ArrowLeft", "ArrowLeft", false, true]]) {
      const e = new KeyboardEvent("keydown", { code, key, ctrlKey: ctrl, altKey: alt, bubbles: true, cancelable: true });
      e.preventDefault = new Proxy(e.preventDefault, { apply: (f, self, args) => { window.__cancelled.push("keydown " + code); return f.apply(self, args); } });
      document.body.dispatchEvent(e);
    }
  });
  const cancelled = await page.eval(() => window.__cancelled);
  check(cancelled.length === 0, `chromium: ${browserKeys.join(", ")} stay the browser's during the show${cancelled.length ? " (cancelled: " + cancelled.join(", ") + ")" : ""}`);
  await p.keyboard.press("Shift+Tab");
  await page.eval(() => document.getElementById("canvas").focus());
  await page.eval(() => { window.__cancelled = []; });
  await p.keyboard.press("ArrowDown");
  await sleep(200);
  check((await page.eval(() => window.__cancelled)).includes("keydown ArrowDown"), "chromium: the show's own keys are its own");
  await sleep(300);
  await p.keyboard.press("ArrowUp");
  await waitFor(page, () => window.__probe.top === 3, null, 3000);
}

// ---- Chromium: the page around the show.
async function chromiumPage(engine, base, expected) {
  const browser = engine.browser;

  // Licences, title, preview and the pre-compressed twins, as the server sends them.
  const fetchText = async (name) => { const r = await fetch(base + "site/" + name); return r.ok ? r.text() : ""; };
  const thirdParty = await fetchText("THIRD-PARTY.txt");
  const sections = thirdParty.split(/^={80}\n/m);
  const licences = [
    ["SDL2", /^SDL2 \S+/, ["This software is provided 'as-is'", "Files: src/libm/*", "Files: src/render/SDL_yuv_sw.c"]],
    ["libopenmpt", /^libopenmpt \S+/, ["Redistribution and use in source and binary forms", "OpenMPT Project Developers"]],
    ["emscripten's runtime", /^Emscripten \S+ runtime/, ["University of Illinois/NCSA", "musl as a whole is licensed under the following standard MIT license",
                                                           "LLVM Exceptions to the Apache 2.0 License"]],
  ];
  for (const [library, title, phrases] of licences) {
    const at = sections.findIndex((s) => title.test(s));
    const text = at >= 0 ? sections[at + 1] || "" : "";
    const missing = phrases.filter((phrase) => !text.includes(phrase));
    check(at >= 0 && missing.length === 0, `the site carries ${library}'s licence${missing.length ? " (missing: " + missing.join("; ") + ")" : ""}`);
    check(at < 0 || /^From Debian (source )?package \S+ \S+$/m.test(sections[at]), `and names the Debian package ${library} came from`);
  }
  const own = await fetchText("LICENSE.txt");
  check(own.includes("MIT") && own.includes("Permission is hereby granted"), "the site carries Lumbo's own MIT licence (LICENSE.txt)");
  const index = readFileSync(join(site, "index.html"));
  for (const suffix of [".gz", ".br"]) {
    const twin = join(site, "index.html" + suffix), wasmTwin = join(site, "show-web.wasm" + suffix);
    const unpack = suffix === ".gz" ? gunzipSync : brotliDecompressSync;
    check(existsSync(twin) && existsSync(wasmTwin) && unpack(readFileSync(twin)).equals(index) &&
          unpack(readFileSync(wasmTwin)).equals(readFileSync(join(site, "show-web.wasm"))), `the site has ${suffix} twins of its files`);
  }
  const preview = readFileSync(join(site, "preview.png"));
  check(preview.readUInt32BE(16) === 640 && preview.readUInt32BE(20) === 480, "the share preview is a 640x480 picture");
  const head = index.toString("utf8");
  const meta = ['name="description"', 'property="og:title" content="Lumbo"', 'property="og:image" content="preview.png"',
                'name="twitter:card" content="summary_large_image"', 'name="twitter:image" content="preview.png"'];
  const absent = meta.filter((m) => !head.includes(m));
  check(absent.length === 0, `the page has its description and share metadata${absent.length ? " (missing " + absent.join(", ") + ")" : ""}`);

  // Opened from a file: what happened and how to serve the folder.
  {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(join(site, "index.html")).href);
    const shown = await page.waitForFunction(() => /python3 -m http\.server/.test(document.getElementById("console").textContent), null,
                                             { timeout: 10000 }).then(() => true, () => false);
    check(shown && !(await page.isVisible("#loading")), "opened from file:// the page says how to serve its folder");
    await page.close();
  }

  // Files the server does not have: one line naming the file and its address, before the
  // menu, and no "Play again" that could not help.
  for (const name of ["data.dat", "introtxt.txt", "lumbo(c).s3m", "show-web.wasm"]) {
    const page = await browser.newPage();
    const url = base + "no/" + encodeURIComponent(name) + "/";
    await page.goto(url);
    const line = await page.waitForFunction(() => window.showFailed, null, { timeout: 15000 }).then((h) => h.jsonValue(), () => "");
    const wanted = new URL(encodeURIComponent(name), url).href;
    const lines = (await page.textContent("#console")).split("\n");
    check(line.includes(name) && line.includes(wanted) && lines.length === 1 && !(await page.isVisible("#again")) &&
          !(await page.evaluate(() => window.showStarted)),
          `without ${name}: one line, before the menu: "${line}"`);
    await page.close();
  }
  // A server that sends the wasm as a plain file: the page works, and says nothing of it.
  {
    const page = await browser.newPage();
    await page.goto(base + "octet/");
    const menu = await page.waitForFunction(() => window.Module && window.Module._web_scene && window.Module.UTF8ToString(window.Module._web_scene()) === "menu",
                                            null, { timeout: 20000 }).then(() => true, () => false);
    await sleep(500);
    check(menu && (await page.textContent("#console")) === "" && !(await page.isVisible("#ended")),
          "with the wasm served as application/octet-stream the menu comes and no notice is shown");
    await page.close();
  }

  // Layouts from a small phone to a 4K screen, both ways up: every button on screen and
  // none over the picture.
  {
    const page = await browser.newPage();
    await page.goto(base + "site/?touch");
    const sizes = [[320, 240], [240, 320], [740, 300], [300, 740], [844, 340], [340, 844], [390, 844], [1024, 768],
                   [1280, 720], [1920, 1080], [3840, 2160], [2160, 3840]];
    for (const touch of [true, false]) {
      await page.evaluate((on) => document.body.classList.toggle("touch", on), touch);
      const bad = [];
      for (const [width, height] of sizes) {
        await page.setViewportSize({ width, height });
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        const problems = await page.evaluate(() => {
          const out = [];
          const stage = document.getElementById("stage").getBoundingClientRect();
          if (stage.width < 64 || stage.height < 48) out.push(`picture ${Math.round(stage.width)}x${Math.round(stage.height)}`);
          for (const b of document.querySelectorAll("#bar button, #bar .button")) {
            const r = b.getBoundingClientRect();
            if (r.width === 0 && r.height === 0) continue;
            const inside = r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
            const over = r.left < stage.right && r.right > stage.left && r.top < stage.bottom && r.bottom > stage.top;
            if (!inside || over) out.push(`${b.textContent.trim()} ${inside ? "over the picture" : "off screen"}`);
          }
          return out;
        });
        if (problems.length) bad.push(`${width}x${height}: ${problems.join(", ")}`);
      }
      check(bad.length === 0, `${touch ? "with" : "without"} touch keys every layout fits${bad.length ? " (" + bad.join("; ") + ")" : ""}`);
    }
    await page.close();
  }

  // Full screen keeps the picture 4:3: entering hides the bar, and the show must re-fit.
  {
    const page = await browser.newPage({ viewport: { width: 1000, height: 600 } });
    await page.addInitScript(probeScript(Object.entries(expected.frames).map(([n, f]) => [f.key, n])));
    await page.goto(base + "site/");
    await page.waitForFunction(() => !!window.__probe.found.menu, null, { timeout: 30000 });
    const box = await page.evaluate(() => { const r = document.getElementById("stage").getBoundingClientRect(); return { w: r.width, h: r.height }; });
    // The menu's lit part, in the native frame, as the 4:3 screen shows it.
    const menu = expected.frames.menu;
    const want = litShape(menu.pixels, menu.width, menu.height, (i) => {
      const c = menu.pixels[i] * 3;
      return menu.dac[c] + menu.dac[c + 1] + menu.dac[c + 2] > 30;
    });
    const wantRatio = (want.w / menu.width * 4) / (want.h / menu.height * 3);
    // Only the picture's area, without the page's own lines over it.
    await page.addStyleTag({ content: "#start, #note, #sound { visibility: hidden !important; }" });
    const ratioNow = async () => {
      await sleep(600);
      const clip = await page.evaluate(() => { const r = document.getElementById("stage").getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; });
      return shotShape(await page.screenshot({ clip }));
    };
    const before = await ratioNow();
    await page.click("#fullscreen");
    await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 5000 }).catch(() => {});
    const during = await ratioNow();
    await page.evaluate(() => document.exitFullscreen());
    await page.waitForFunction(() => !document.fullscreenElement, null, { timeout: 5000 }).catch(() => {});
    const after = await ratioNow();
    const near = (r) => Math.abs(r / wantRatio - 1) < 0.05;
    check(near(before) && near(during) && near(after),
          `full screen keeps the picture 4:3 (menu's lit part ${before.toFixed(3)}, ${during.toFixed(3)} in full screen, ${after.toFixed(3)} after; native ${wantRatio.toFixed(3)}; stage ${box.w}x${box.h})`);
    await page.close();
  }

  // Your own intro: a text laid out as the data tool lays it out, or its message; a song
  // the show refuses as the native show refuses it.
  {
    const page = await browser.newPage();
    await page.addInitScript(probeScript(Object.entries(expected.frames).map(([n, f]) => [f.key, n])));
    await page.goto(base + "site/");
    // The menu once faded in: a key in the fade is not looked for.
    await page.waitForFunction(() => !!window.__probe.found.menu, null, { timeout: 30000 });
    const drop = (name, text) => page.evaluate(([n, t]) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([t], n, { type: "text/plain" }));
      window.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, [name, text]);
    const good = "heading\nOUR OWN TEXT\nwith umlauts: \u00e4 \u00f6\nMMMMMMMMMMMMMMMMMMMM\n";
    const native = nativeText(good);
    await drop("mine.txt", good);
    await sleep(500);
    const written = await page.evaluate(() => Array.from(window.Module.FS.readFile("/introtxt.txt")));
    check(native.bytes && Buffer.from(written).equals(native.bytes), "a dropped .txt becomes the viewer's text as show-data text lays it out");
    const bad = "heading\nit's here\n";
    const refused = nativeText(bad);
    await drop("bad.txt", bad);
    await sleep(500);
    const noteText = await page.textContent("#note");
    const reason = refused.message.replace(/^.*?mine\.txt, /, "");
    check(!refused.bytes && noteText.includes("bad.txt, " + reason), `a text the data tool refuses is refused with its reason ("${noteText}")`);
    check(Buffer.from(await page.evaluate(() => Array.from(window.Module.FS.readFile("/introtxt.txt")))).equals(native.bytes),
          "and the text before it stays");
    const junk = Buffer.from("SCRM is not a module".repeat(20));
    const nativeJunk = nativeLineWithSong(junk);
    await page.setInputFiles("#ownfile", { name: "junk.s3m", mimeType: "application/octet-stream", buffer: junk });
    await sleep(500);
    await page.keyboard.press("1");
    const ended = await page.waitForFunction(() => window.showEnded, null, { timeout: 20000 }).then(() => true, () => false);
    const shown = await page.textContent("#console");
    check(ended && nativeJunk.length > 0 && shown.includes(nativeJunk),
          `a song the show refuses ends it with the native show's message ("${nativeJunk}"; ${ended ? "ended" : "not ended"})`);
    check(shown.includes("junk.s3m (your own file)") && !shown.includes("looked in: /"),
          `and names the visitor's file, not the page's memory ("${shown.split("\n").pop()}")`);
    await page.close();
  }

  // The menu's lines are clickable, and the sound line shows when sound is held back.
  {
    const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
    await page.addInitScript(probeScript(Object.entries(expected.frames).map(([n, f]) => [f.key, n])));
    // A browser that never lets sound start, not even in a tap.
    await page.addInitScript(`(() => { const Real = window.AudioContext;
      window.AudioContext = class extends Real { constructor(...a) { super(...a); Real.prototype.suspend.call(this); }
        resume() { return Promise.resolve(); } get state() { return "suspended"; } }; })();`);
    await page.goto(base + "site/");
    await page.waitForFunction(() => !!window.__probe.found.menu, null, { timeout: 30000 });
    const row = await page.evaluate(() => {
      for (let r = 0; r < 25; ++r) {
        const cells = window.Module.HEAPU16.subarray(window.Module._web_text() / 2 + r * 80, window.Module._web_text() / 2 + r * 80 + 80);
        if (String.fromCharCode(...Array.from(cells, (c) => c & 0xff)).startsWith("1 - Musics")) return r;
      }
      return -1;
    });
    const canvasBox = await page.locator("#canvas").boundingBox();
    const w = Math.min(canvasBox.width, canvasBox.height * 4 / 3), h = w * 3 / 4;
    await page.mouse.click(canvasBox.x + (canvasBox.width - w) / 2 + w * 0.05, canvasBox.y + (canvasBox.height - h) / 2 + (row + 0.5) * h / 25);
    check(row >= 0 && await page.waitForFunction(() => window.__probe.scene === "logo", null, { timeout: 5000 }).then(() => true, () => false),
          "a click on the menu's \"1 - Musics\" line chooses music");
    check(await page.waitForFunction(() => getComputedStyle(document.getElementById("sound")).display !== "none", null, { timeout: 5000 })
      .then(() => true, () => false), "sound held back: the page asks for a tap");
    await page.close();
  }
}

// The box of the lit pixels of a picture.
function litShape(pixels, width, height, lit) {
  let left = width, right = -1, top = height, bottom = -1;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      if (!lit(y * width + x)) continue;
      left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
    }
  }
  return { w: right - left + 1, h: bottom - top + 1 };
}

// The same from a screenshot (an RGB or RGBA PNG), as the ratio of width to height.
function shotShape(png) {
  let at = 8, width = 0, height = 0, channels = 3;
  const idat = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), type = png.toString("latin1", at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") { width = data.readUInt32BE(0); height = data.readUInt32BE(4); channels = data[9] === 6 ? 4 : 3; }
    if (type === "IDAT") idat.push(data);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels, rows = [];
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0, b = previous[i], c = i >= channels ? previous[i - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      line[i] = (line[i] + predictor) & 255;
    }
    rows.push(line);
    previous = line;
  }
  const shape = litShape(null, width, height, (i) => {
    const line = rows[Math.floor(i / width)], x = (i % width) * channels;
    return line[x] + line[x + 1] + line[x + 2] > 60;
  });
  return shape.w / shape.h;
}

async function main() {
  const expected = expectedFrames();
  const server = await serve(resolve(site) + sep);
  const results = [];
  try {
    for (const name of engines) {
      const make = { chromium: chromiumEngine, firefox: firefoxEngine, webkit: webkitEngine }[name];
      if (!make) throw new Error(`unknown engine ${name}`);
      const engine = await make();
      try {
        results.push(await playThrough(engine, server.url, expected));
        if (name === "chromium") await chromiumPage(engine, server.url, expected);
      } catch (e) {
        check(false, `${name}: ${e.stack || e}`);
      } finally {
        await engine.close();
      }
    }
  } finally {
    server.close();
    await sound.close();
  }
  if (results.length > 1) {
    console.log(JSON.stringify({ engines: results.map((r) => ({ engine: r.engine, menuMs: r.loadMs.menuDrawn,
      logoFrameMeanMs: r.logoFrameIntervalsMs && r.logoFrameIntervalsMs.mean, logoFrameP95Ms: r.logoFrameIntervalsMs && r.logoFrameIntervalsMs.p95,
      logoSeconds: r.logoSeconds, audioLate: r.audio.late, audioRate: r.audio.rate, audioBuffer: r.audio.bufferFrames })) }));
  }
  if (failures.length) {
    console.log(`${failures.length} check(s) failed`);
    process.exit(1);
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
