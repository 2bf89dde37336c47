// What every job of the browser test shares: its checks, waits and small helpers.
import { existsSync } from "node:fs";
import { delimiter, join } from "node:path";

export function onPath(names) {
  for (const dir of (process.env.PATH || "").split(delimiter)) {
    for (const name of names) if (existsSync(join(dir, name))) return join(dir, name);
  }
  return null;
}


export const failures = [];
export function check(condition, what) {
  if (!condition) failures.push(what);
  console.log(`${condition ? "ok  " : "FAIL"} ${what}`);
  return condition;
}


export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function stats(values) {
  if (!values.length) return null;
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = values.reduce((s, v) => s + v, 0) / values.length;
  return { count: values.length, mean: +mean.toFixed(2), p50: +at(0.5).toFixed(2), p95: +at(0.95).toFixed(2),
           max: +sorted[sorted.length - 1].toFixed(2) };
}

// Firefox and WebKitGTK start their sound only on a sound server: a null sink of our own,

export function evalSource(fn, arg) { return `(${fn})(${JSON.stringify(arg === undefined ? null : arg)})`; }

export async function waitFor(driver, fn, arg, timeoutMs) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    try { if (await driver.eval(fn, arg)) return true; } catch { /* navigating */ }
    if (Date.now() > until) return false;
    await sleep(20);
  }
}
