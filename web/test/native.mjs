// The native side of the browser test: the capture tool's frames and words, and the
// data tool's layout of a text, which the page must match.
import { spawnSync } from "node:child_process";
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { dacOfPalette, readIndexedPng } from "./pngindexed.mjs";

let capture = "", showData = "", dataDir = "";
export function useNative(tools) { ({ capture, showData, dataDir } = tools); }

// The same key on both sides (the page's probe carries this function's own text): two
// FNV-1a hashes over the pixels and then the DAC.
export function frameKey(pixels, dac) {
  let a = 0x811c9dc5, b = 0x01000193 ^ 0x5bd1e995;
  for (const bytes of [pixels, dac]) {
    for (let i = 0; i < bytes.length; ++i) {
      a = Math.imul(a ^ bytes[i], 0x01000193);
      b = Math.imul(b ^ bytes[i], 0x01000193) ^ (b >>> 15);
    }
  }
  return (a >>> 0).toString(16) + ":" + (b >>> 0).toString(16) + ":" + pixels.length;
}

function runCapture(data, out, extra = []) {
  const result = spawnSync(capture, ["--data", data, ...extra, out], { encoding: "utf8" });
  if (result.error) throw result.error;
  return result.status;
}

// The native run with its default keys: the frames the page must match.
export function expectedFrames() {
  const out = mkdtempSync(join(tmpdir(), "lumbo-web-native-"));
  const status = runCapture(dataDir, join(out, "c"));
  if (status !== 0) throw new Error(`lumbo-capture exited with ${status}`);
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
export function logoFramesOfNextDraw(next) {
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
export function nativeLineWithSong(song) {
  const out = mkdtempSync(join(tmpdir(), "lumbo-web-song-"));
  const data = join(out, "data");
  cpSync(dataDir, data, { recursive: true });
  writeFileSync(join(data, "lumbo(c).s3m"), song);
  runCapture(data, join(out, "c"));
  const lines = readFileSync(join(out, "c", "console.txt"), "utf8").split("\n").filter((l) => l !== "");
  rmSync(out, { recursive: true, force: true });
  return lines[lines.length - 1].replace(/lumbo: .*$/, "");
}

// The data tool's own layout of a text: its bytes, or its message.
export function nativeText(source) {
  const out = mkdtempSync(join(tmpdir(), "lumbo-web-text-"));
  writeFileSync(join(out, "mine.txt"), source);
  const result = spawnSync(showData, ["text", join(out, "mine.txt"), "-o", join(out, "introtxt.txt")], { encoding: "utf8" });
  const bytes = result.status === 0 ? readFileSync(join(out, "introtxt.txt")) : null;
  rmSync(out, { recursive: true, force: true });
  return { bytes, message: result.stderr.trim() };
}

// The site on localhost, as a server would send it: /site/ as built, /octet/ with the

// A zip the page made, unpacked and played by the capture tool for two seconds: its file
// names, its text, its README and the capture's exit status.
export function takeHome(zip) {
  const out = mkdtempSync(join(tmpdir(), "lumbo-web-home-"));
  try {
    writeFileSync(join(out, "own.zip"), zip);
    const unzip = spawnSync("unzip", ["-q", join(out, "own.zip"), "-d", join(out, "home")], { encoding: "utf8" });
    if (unzip.status !== 0) return { files: [], text: Buffer.alloc(0), readme: "", plays: -1 };
    const folder = join(out, "home", "lumbo-own");
    return { files: readdirSync(folder).sort(), text: readFileSync(join(folder, "introtxt.txt")),
             readme: readFileSync(join(folder, "README.txt"), "utf8"), plays: runCapture(folder, join(out, "c"), ["--to", "2"]) };
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}
