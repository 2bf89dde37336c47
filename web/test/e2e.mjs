// End to end: the browser build served on localhost and played in Chromium, Firefox ESR
// and WebKitGTK, from the menu to the end, its frames at fixed moments against the native
// capture's; its layouts and full screen in each engine; then, in Chromium, what visitors
// meet around the show (errors, keys, licences, their own files).
//
//   node e2e.mjs SITE_DIR LUMBO_CAPTURE LUMBO_DATA DATA_DIR
//
// LUMBO_WEB_LAYOUTS names a folder shared with runs of other engines (CI runs one an
// engine, side by side): each leaves its engines' layouts there and compares them with
// those left before it, so that the last to end has compared every engine's.
// LUMBO_WEB_ENGINES picks the engines (default "chromium,firefox,webkit"). Chromium is the
// one on PATH (or $CHROMIUM), Firefox is firefox-esr (or $FIREFOX), WebKitGTK runs in
// webkit_driver.py under an Xvfb of its own. Prints what it measured as JSON lines.
import { mkdirSync, readdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { join, resolve, sep } from "node:path";
import { chromiumPage } from "./around.mjs";
import { chromiumEngine, firefoxEngine, sound, webkitEngine } from "./engines.mjs";
import { check, failures } from "./lib.mjs";
import { fullScreen, fullScreenShape, layouts, sameLayouts } from "./layout.mjs";
import { expectedFrames, useNative } from "./native.mjs";
import { playThrough } from "./play.mjs";
import { serve } from "./server.mjs";

const [site, capture, showData, dataDir] = process.argv.slice(2);
if (!site || !capture || !showData || !dataDir) {
  console.error("usage: node e2e.mjs SITE_DIR LUMBO_CAPTURE LUMBO_DATA DATA_DIR");
  process.exit(2);
}
const engines = (process.env.LUMBO_WEB_ENGINES || "chromium,firefox,webkit").split(",").filter(Boolean);
// LUMBO_WEB_CHECKS picks the jobs (default "play,page,layout"): the show played through,
// the page around it (Chromium), the layouts and full screen.
const jobs = new Set((process.env.LUMBO_WEB_CHECKS || "play,page,layout").split(",").filter(Boolean));
useNative({ capture, showData, dataDir });

async function main() {
  const expected = expectedFrames();
  const server = await serve(resolve(site) + sep);
  const results = [], pictures = {};
  try {
    for (const name of engines) {
      const make = { chromium: chromiumEngine, firefox: firefoxEngine, webkit: webkitEngine }[name];
      if (!make) throw new Error(`unknown engine ${name}`);
      const engine = await make();
      try {
        if (jobs.has("layout")) {
          // Full screen first: run after the layouts' window, WebKitGTK's did not enter full
          // screen under the test's window manager (its cause not found).
          await fullScreen(engine, server.url, expected);
          pictures[name] = await layouts(engine, server.url);
          if (name === "chromium") await fullScreenShape(engine, server.url, expected);
        }
        if (jobs.has("play")) results.push(await playThrough(engine, server.url, expected));
        if (jobs.has("page") && name === "chromium") await chromiumPage(engine, server.url, expected, site);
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
  const shared = process.env.LUMBO_WEB_LAYOUTS;
  if (shared && Object.keys(pictures).length) {
    mkdirSync(shared, { recursive: true });
    // Written whole under another name first: a run reading beside it never sees half a file.
    for (const [name, byCase] of Object.entries(pictures)) {
      writeFileSync(join(shared, `.${name}.${process.pid}`), JSON.stringify(byCase));
      renameSync(join(shared, `.${name}.${process.pid}`), join(shared, `${name}.json`));
    }
    for (const file of readdirSync(shared).filter((f) => f.endsWith(".json")).sort()) {
      const name = file.slice(0, -".json".length);
      if (!(name in pictures)) pictures[name] = JSON.parse(readFileSync(join(shared, file), "utf8"));
    }
  }
  if (Object.keys(pictures).length > 1) sameLayouts(pictures);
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

