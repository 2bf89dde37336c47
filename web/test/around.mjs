// Chromium: the page around the show (licences, errors, keys, a visitor's own files).
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { check, sleep } from "./lib.mjs";
import { nativeLineWithSong, nativeText } from "./native.mjs";
import { decodePng } from "./pngindexed.mjs";
import { probeScript } from "./probe.mjs";

// ---- Chromium: the page around the show.
export async function chromiumPage(engine, base, expected, site) {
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
export function litShape(pixels, width, height, lit) {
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
export function shotShape(bytes) {
  const png = decodePng(bytes, "screenshot");
  const shape = litShape(null, png.width, png.height, (i) => {
    const at = i * png.channels;
    return png.pixels[at] + png.pixels[at + 1] + png.pixels[at + 2] > 60;
  });
  return shape.w / shape.h;
}
