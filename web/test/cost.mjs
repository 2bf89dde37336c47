// What the page costs the machine while the show plays its logo: the CPU time of every
// process the browser runs (browser, GPU, tab, audio...), as a share of one core, for
// each site given, taken in turns so that both meet the same machine.
//
//   node cost.mjs [--engine chromium|firefox|webkit] [--gpu chromium|swiftshader] [--rounds N] [--seconds S]
//                 [--size WxH] SITE_DIR...
//
// --gpu (Chromium only): chromium (default) leaves compositing to Chromium, as a headless
// Chromium without flags and the page test; swiftshader puts it on SwiftShader.
import { readdirSync, readFileSync } from "node:fs";
import { resolve, sep } from "node:path";
import { chromiumEngine, firefoxEngine, sound, webkitEngine } from "./engines.mjs";
import { sleep, waitFor } from "./lib.mjs";
import { serve } from "./server.mjs";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  const [, value] = args.splice(at, 2);
  return value;
};
const engineName = option("--engine", "chromium");
const gpu = option("--gpu", "chromium");
const rounds = Number(option("--rounds", "2"));
const seconds = Number(option("--seconds", "6"));
const [width, height] = option("--size", "1024x768").split("x").map(Number);
if (!args.length || !["swiftshader", "chromium"].includes(gpu)) {
  console.error("usage: node cost.mjs [--engine chromium|firefox|webkit] [--gpu chromium|swiftshader] [--rounds N] [--seconds S] [--size WxH] SITE_DIR...");
  process.exit(2);
}

// CPU seconds of every process below this one, by its command's name.
const tick = 100;  // USER_HZ on Linux
function cpuOfDescendants() {
  const parent = new Map(), info = new Map();
  for (const pid of readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      const fields = stat.slice(close + 2).split(" ");
      parent.set(pid, fields[1]);
      const cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      // Chromium's processes by their flags (it rewrites its command line), others by name.
      const type = /--type=gpu|--gpu-preferences/.test(cmd) ? "gpu" : /--type=renderer|--renderer-client-id/.test(cmd) ? "tab"
        : readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      info.set(pid, { seconds: (Number(fields[11]) + Number(fields[12])) / tick, type });
    } catch { /* gone */ }
  }
  const me = String(process.pid), out = new Map();
  for (const [pid, { seconds: s }] of info) {
    let up = parent.get(pid);
    while (up && up !== me && up !== "0" && up !== "1") up = parent.get(up);
    if (up === me) out.set(pid, info.get(pid));
  }
  return out;
}

async function measure(engine, url) {
  const page = await engine.open(width, height);
  await page.goto(url);
  await waitFor(page, () => !!window.showStarted && window.Module._web_menu_state() === 2, null, 30000);
  await page.press("1");
  await waitFor(page, () => window.Module.UTF8ToString(window.Module._web_scene()) === "logo", null, 5000);
  await sleep(1500);
  const before = cpuOfDescendants(), t0 = performance.now();
  await sleep(seconds * 1000);
  const after = cpuOfDescendants(), wall = (performance.now() - t0) / 1000;
  const scene = await page.eval(() => window.Module.UTF8ToString(window.Module._web_scene()));
  await page.close();
  const byType = {};
  let total = 0;
  for (const [pid, { seconds: s, type }] of after) {
    const used = s - (before.get(pid)?.seconds || 0);
    byType[type] = (byType[type] || 0) + used;
    total += used;
  }
  const percent = (v) => Math.round(v / wall * 1000) / 10;
  return { total: percent(total), byType: Object.fromEntries(Object.entries(byType).map(([k, v]) => [k, percent(v)])), scene };
}

const make = { chromium: chromiumEngine, firefox: firefoxEngine, webkit: webkitEngine }[engineName];
const servers = await Promise.all(args.map((dir) => serve(resolve(dir) + sep)));
const engine = await make({ gpu });
try {
  for (let round = 0; round < rounds; ++round) {
    for (let i = 0; i < args.length; ++i) {
      const result = await measure(engine, servers[i].url + "site/");
      console.log(JSON.stringify({ engine: engineName, ...(engineName === "chromium" ? { gpu } : {}), site: args[i], round, percentOfACore: result.total, byProcess: result.byType,
                                   sceneAtEnd: result.scene }));
    }
  }
} finally {
  await engine.close();
  for (const s of servers) s.close();
  await sound.close();
}
