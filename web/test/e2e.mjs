// End to end: the browser build served on localhost and watched in headless Chromium,
// from the menu to the end, its frames at fixed moments against the native capture's.
//
//   node e2e.mjs SITE_DIR SHOW_CAPTURE DATA_DIR
//
// Chromium is the one on PATH (or $CHROMIUM). Prints what it measured as JSON lines.
import { spawn, spawnSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, existsSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import { chromium } from "playwright-core";
import { dacOfPalette, readIndexedPng } from "./pngindexed.mjs";

const [site, capture, dataDir] = process.argv.slice(2);
if (!site || !capture || !dataDir) {
  console.error("usage: node e2e.mjs SITE_DIR SHOW_CAPTURE DATA_DIR");
  process.exit(2);
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const path = join(dir, name);
      if (existsSync(path)) return path;
    }
  }
  throw new Error("no chromium on PATH (set CHROMIUM)");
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

function runCapture(data, out) {
  const result = spawnSync(capture, ["--data", data, out], { encoding: "utf8" });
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
    .map(([refresh, , mode, scene, , top]) => ({ refresh: Number(refresh), mode, scene, top: Number(top) }));
  const frame = (i) => {
    const png = readIndexedPng(join(out, "c", "frames", String(i).padStart(6, "0") + ".png"));
    return { pixels: png.pixels, dac: dacOfPalette(png.palette) };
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
  const expected = { logoFrames };
  for (const [name, i] of Object.entries(picks)) {
    if (i === undefined || i === null) throw new Error(`the native capture has no ${name} frame`);
    const f = frame(i);
    expected[name] = { refresh: i, key: frameKey(f.pixels, f.dac), pixels: f.pixels, dac: f.dac };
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

// The native show's console line when data.dat is missing.
function nativeFailureLine() {
  const out = mkdtempSync(join(tmpdir(), "show-web-fail-"));
  const data = join(out, "data");
  cpSync(dataDir, data, { recursive: true });
  rmSync(join(data, "data.dat"));
  runCapture(data, join(out, "c"));
  const lines = readFileSync(join(out, "c", "console.txt"), "utf8").split("\n").filter((l) => l !== "");
  rmSync(out, { recursive: true, force: true });
  return lines[lines.length - 1];
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function serve(dir) {
  const port = await freePort();
  const server = spawn("python3", ["-m", "http.server", String(port), "--bind", "127.0.0.1", "--directory", dir],
    { stdio: "ignore" });
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; i < 100; ++i) {
    try {
      if ((await fetch(url)).ok) return { url, server };
    } catch { /* not up yet */ }
    await new Promise((r) => setTimeout(r, 100));
  }
  server.kill();
  throw new Error("the web server did not start");
}

// Runs in the page before its own script: samples the show's display at every chance it
// gets, keeps the frames the test looks for, and notes presented frames and audio calls.
function probeScript(expectedKeys) {
  return `(() => {
  ${frameKeySource}
  const expected = new Map(${JSON.stringify(expectedKeys)});
  const probe = window.__probe = { found: {}, presents: [], scenes: [], audio: { calls: 0, late: 0, maxGapMs: 0 },
                                   readyAt: 0, scene: "", top: 0 };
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
    if (!M || !M._web_screen || !M.HEAPU8) return;
    if (!probe.readyAt) probe.readyAt = performance.now();
    const scene = M.UTF8ToString(M._web_scene());
    probe.top = M._web_top_line();
    if (scene !== probe.scene) { probe.scene = scene; probe.scenes.push({ scene, t: performance.now() }); }
    const dac = M.HEAPU8.subarray(M._web_dac(), M._web_dac() + 768);
    if (M._web_graphics_mode()) {
      const screen = M.HEAPU8.subarray(M._web_screen(), M._web_screen() + 64000);
      const key = frameKey(screen, dac);
      if (scene === "logo" && key !== lastKey) probe.logoFrames = (probe.logoFrames || 0) + 1;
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
        return process.call(this, e);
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
}

async function waitFor(page, predicate, arg, timeoutMs, what) {
  try {
    await page.waitForFunction(predicate, arg, { timeout: timeoutMs, polling: 10 });
    return true;
  } catch {
    check(false, what);
    return false;
  }
}

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = values.reduce((s, v) => s + v, 0) / values.length;
  return { count: values.length, mean: +mean.toFixed(2), p50: +at(0.5).toFixed(2), p95: +at(0.95).toFixed(2),
           max: +sorted[sorted.length - 1].toFixed(2) };
}

async function main() {
  const expected = expectedFrames();
  const failureLine = nativeFailureLine();
  const keys = Object.entries(expected).map(([name, f]) => [f.key, name]);

  const { url, server } = await serve(site);
  const broken = mkdtempSync(join(tmpdir(), "show-web-broken-"));
  for (const name of readdirSync(site)) if (name !== "data.dat") cpSync(join(site, name), join(broken, name));
  const brokenServer = await serve(broken);
  const browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ["--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
    const consoleErrors = [];
    page.on("console", (m) => { if (m.type() === "error") consoleErrors.push(m.text()); });
    page.on("pageerror", (e) => consoleErrors.push(String(e)));
    await page.addInitScript(probeScript(keys));

    const t0 = Date.now();
    await page.goto(url + "?touch", { waitUntil: "load" });
    await waitFor(page, () => window.__probe.readyAt > 0, null, 20000, "the runtime starts");
    const readyMs = await page.evaluate(() => window.__probe.readyAt);
    const menuDrawn = await waitFor(page, () => !!window.__probe.found.menu, null, 20000,
      "the menu is drawn as in the native capture");
    const menuMs = Date.now() - t0;
    if (menuDrawn) check(true, "the menu is drawn as in the native capture");

    // The menu's choice: one quick tap of 1.
    await page.keyboard.press("1");
    if (await waitFor(page, () => window.__probe.scene === "logo", null, 5000, "a tap of 1 at the menu starts the logo")) {
      check(true, "a tap of 1 at the menu starts the logo");
    }
    await page.waitForTimeout(2000);
    const audioState = await page.evaluate(() => window.Module.SDL2 && window.Module.SDL2.audioContext &&
      window.Module.SDL2.audioContext.state);
    check(audioState === "running", `the audio runs after the choice (${audioState})`);

    if (await waitFor(page, () => window.__probe.scene === "viewer" && window.__probe.found.viewer1, null, 60000,
      "the viewer's first page")) {
      check(true, "the viewer's first page");
    }
    // Taps within one browser task: the keyboard's, then the on-screen button's.
    await page.evaluate(() => {
      for (const type of ["keydown", "keyup"]) {
        document.body.dispatchEvent(new KeyboardEvent(type, { code: "ArrowDown", key: "ArrowDown", bubbles: true }));
      }
    });
    if (await waitFor(page, () => window.__probe.top === 2, null, 3000, "a one-task tap of Down scrolls one line")) {
      check(true, "a one-task tap of Down scrolls one line");
    }
    await page.waitForTimeout(300);
    check(await page.evaluate(() => window.__probe.top) === 2, "and only one");
    await page.click('#keys button[data-key="81"]');
    if (await waitFor(page, () => window.__probe.top === 3, null, 3000, "a click of the on-screen Down button scrolls one line")) {
      check(true, "a click of the on-screen Down button scrolls one line");
    }
    await page.waitForTimeout(300);
    await page.keyboard.press("PageDown");
    if (await waitFor(page, () => window.__probe.top === 17, null, 3000, "Page Down turns the page")) {
      check(true, "Page Down turns the page");
    }
    await page.waitForTimeout(300);
    await page.keyboard.press("PageUp");
    await waitFor(page, () => window.__probe.top === 3, null, 3000, "Page Up turns it back");
    await page.waitForTimeout(300);
    await page.keyboard.press("Escape");
    if (await waitFor(page, () => window.__probe.scene === "credits", null, 3000, "Escape goes on to the credits")) {
      check(true, "Escape goes on to the credits");
    }
    if (await waitFor(page, () => window.showExitCode === 0, null, 20000, "the show ends with exit code 0")) {
      check(true, "the show ends with exit code 0");
    }
    check(await page.isVisible("#final") && await page.isVisible("#again"),
      "the final text screen and \"Play again\" are shown");
    if (process.env.SHOW_WEB_SCREENSHOT) await page.screenshot({ path: process.env.SHOW_WEB_SCREENSHOT });

    const probe = await page.evaluate(() => window.__probe);
    const webLogoFrames = logoFramesOfNextDraw(await page.evaluate(() => window.Module._web_next_random()));
    // A logo frame that runs late makes the song's cue come fewer frames in; a frame or two
    // either way is real-time pacing, many would be a page that cannot keep up.
    check(webLogoFrames > 0 && Math.abs(webLogoFrames - expected.logoFrames) <= 8,
      `the logo ran ${webLogoFrames} frames (native ${expected.logoFrames})`);
    for (const [name, f] of Object.entries(expected)) {
      if (name === "logoFrames") continue;
      if (name === "displace" && webLogoFrames !== expected.logoFrames) {
        console.log(`note: the settled displacement is not compared: its field follows ${webLogoFrames} logo ` +
                    `frames here, ${expected.logoFrames} in the native run`);
        continue;
      }
      const got = probe.found[name];
      const same = !!got && Buffer.from(got.pixels).equals(f.pixels) && Buffer.from(got.dac).equals(f.dac);
      check(same, `${name} equals native refresh ${f.refresh} byte for byte`);
    }
    check(consoleErrors.length === 0, `no errors on the page's console${consoleErrors.length ? ": " + consoleErrors.join(" | ") : ""}`);

    // Frame pacing where the show changes every frame: the logo.
    const intervalsIn = (scene) => {
      const presents = probe.presents.filter((p) => p.scene === scene);
      return presents.slice(1).map((p, i) => p.t - presents[i].t);
    };
    // The logo changes every second refresh (28.5 ms), the menu's fade every refresh (14.3 ms).
    const intervals = intervalsIn("logo");
    const menuIntervals = intervalsIn("menu");
    console.log(JSON.stringify({
      loadMs: { runtimeReady: Math.round(readyMs), menuDrawn: menuMs },
      wasmBytes: statSync(join(site, "show-web.wasm")).size,
      jsBytes: statSync(join(site, "show-web.js")).size,
      menuPresentIntervalsMs: menuIntervals.length ? stats(menuIntervals) : null,
      logoPresentIntervalsMs: intervals.length ? stats(intervals) : null,
      logoFramesSeen: probe.logoFrames,
      audio: probe.audio,
    }));
    check(intervals.length > 100, "frames presented during the logo");
    check(probe.audio.calls > 100, "the audio callback runs");

    await page.click("#again");
    if (await waitFor(page, () => window.__probe && !!window.__probe.found.menu, null, 20000,
      "\"Play again\" brings back the menu")) {
      check(true, "\"Play again\" brings back the menu");
      // "2" this time: the song runs on the page's silent device and still ends the logo.
      await page.waitForTimeout(3000);  // the fade-in, during which a key is not yet looked for
      await page.keyboard.press("2");
      const silentCue = await page.waitForFunction(() => {
        const M = window.Module;
        return M && M._web_scene && M.UTF8ToString(M._web_scene()) === "mosaic";
      }, null, { timeout: 60000 }).then(() => true, () => false);
      check(silentCue, "with 2 the silent song still ends the logo");
    }
    await page.close();

    // A missing data file: the show's own line on the page.
    const failing = await browser.newPage();
    const failingErrors = [];
    failing.on("pageerror", (e) => failingErrors.push(String(e)));
    await failing.goto(brokenServer.url, { waitUntil: "load" });
    await failing.waitForFunction(() => window.Module && window.Module._web_screen, null, { timeout: 20000 });
    await failing.waitForTimeout(3000);  // the menu's fade-in, during which a tap is not yet looked for
    await failing.keyboard.press("1");
    const shown = await failing.waitForFunction((line) => {
      const c = document.getElementById("console");
      return c && c.offsetParent !== null && c.textContent.includes(line);
    }, failureLine, { timeout: 20000 }).then(() => true, () => false);
    check(shown, `a missing data.dat shows "${failureLine}" on the page`);
    check(failingErrors.length === 0, "no script errors on the failing page");
  } finally {
    await browser.close();
    server.kill();
    brokenServer.server.kill();
    rmSync(broken, { recursive: true, force: true });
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
