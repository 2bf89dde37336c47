// Chromium: the page around the show (licences, errors, keys, a visitor's own files).
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { check, sleep } from "./lib.mjs";
import { nativeLineWithSong, nativeText, takeHome } from "./native.mjs";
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
    const twin = join(site, "index.html" + suffix), wasmTwin = join(site, "lumbo-web.wasm" + suffix);
    const unpack = suffix === ".gz" ? gunzipSync : brotliDecompressSync;
    check(existsSync(twin) && existsSync(wasmTwin) && unpack(readFileSync(twin)).equals(index) &&
          unpack(readFileSync(wasmTwin)).equals(readFileSync(join(site, "lumbo-web.wasm"))), `the site has ${suffix} twins of its files`);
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
  for (const name of ["data.dat", "introtxt.txt", "lumbo(c).s3m", "lumbo-web.wasm"]) {
    const page = await browser.newPage();
    const url = base + "no/" + encodeURIComponent(name) + "/";
    await page.goto(url);
    const line = await page.waitForFunction(() => window.showFailed, null, { timeout: 15000 }).then((h) => h.jsonValue(), () => "");
    const wanted = new URL(encodeURIComponent(name), url).href;
    const lines = (await page.textContent("#console")).split("\n");
    check(line.includes(name) && line.includes(wanted) && lines.length === 1 && !(await page.isVisible("#again")) &&
          !(await page.evaluate(() => window.showStarted)),
          `without ${name}: one line, before the menu: "${line}"`);
    check(await page.isVisible("#retry") && (await page.textContent("#live")).includes(name),
          `and offers to try again, and says it in the live region`);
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
    // The show never shows a file's first line: the page puts a blank one first, so that
    // the visitor's own first line is the first seen. A data tool that does the same
    // already gives it.
    const blank = Buffer.from(" ".repeat(31) + "'\r\n", "latin1");
    const toolText = nativeText(good).bytes;
    const native = { bytes: toolText && (toolText.subarray(0, 34).equals(blank) ? toolText : Buffer.concat([blank, toolText])) };
    await drop("mine.txt", good);
    await sleep(500);
    const written = await page.evaluate(() => Array.from(window.Module.FS.readFile("/introtxt.txt")));
    check(native.bytes && Buffer.from(written).equals(native.bytes),
          "a dropped .txt becomes the viewer's text as lumbo-data text lays it out, its first line the first shown");
    const bad = "heading\nit's here\n";
    const refused = nativeText(bad);
    await drop("bad.txt", bad);
    await sleep(500);
    const noteText = await page.textContent("#note");
    const [, lineNumber, lineText, reason] = /line (\d+) \((.*)\): (.*)$/.exec(refused.message) || [];
    check(!refused.bytes && noteText.includes(`bad.txt, line ${lineNumber} ("${lineText}"): ${reason}`),
          `a text the data tool refuses is refused with its reason, naming the line ("${noteText}")`);
    // A long line and control bytes: a short quote, escaped.
    await drop("long.txt", "fine\n\x1b]0;x\x07" + "A".repeat(1400) + "\n");
    await sleep(500);
    const longNote = await page.textContent("#note");
    check(longNote.length < 200 && longNote.includes("long.txt, line 2") && /\\x1b/i.test(longNote) && !longNote.includes("\x1b"),
          `a long bad line is quoted short, control bytes escaped ("${longNote}")`);
    // Too large to be shown: refused before it is read, and the page goes on.
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(20 * 1048576).fill(65)], "huge.txt", { type: "text/plain" }));
      window.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await sleep(800);
    const hugeNote = await page.textContent("#note");
    check(/^huge\.txt: \d+ KB, more text than the show shows/.test(hugeNote) && await page.evaluate(() => window.Module._web_menu_state()) === 2,
          `a 20 MB text is refused unread ("${hugeNote}")`);
    // Taken home: the three files the show reads now and a README, as a zip the desktop show plays.
    const zipped = await page.evaluate(() => new Promise((resolve) => {
      const original = URL.createObjectURL;
      URL.createObjectURL = (blob) => { URL.createObjectURL = original; blob.arrayBuffer().then((b) => resolve(Array.from(new Uint8Array(b)))); return original(blob); };
      document.getElementById("download").click();
    }));
    const home = takeHome(Buffer.from(zipped));
    check(home.files.join(",") === "README.txt,data.dat,introtxt.txt,lumbo(c).s3m" && home.text.equals(native.bytes) && home.plays === 0 &&
          home.readme.includes("lumbo --data lumbo-own"),
          `"Download as zip" gives the intro the desktop show plays (${home.files.join(", ")}; capture exit ${home.plays})`);
    // A song and a picture together: what was taken, and what not.
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(100)], "tune.s3m"));
      transfer.items.add(new File([new Uint8Array(100)], "picture.png", { type: "image/png" }));
      window.dispatchEvent(new DragEvent("drop", { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await sleep(500);
    const both = await page.textContent("#note");
    check(both.includes("Taken: tune.s3m") && both.includes("picture.png: not taken"), `a song and a picture dropped together: both reported ("${both}")`);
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
    // The visitor's files are kept (IndexedDB) and played again, until the show's own are asked for.
    check(await page.isVisible("#plain-end"), "the end offers the show's own song and text");
    await page.click("#again");
    await page.waitForFunction(() => window.showStarted && window.Module._web_menu_state() > 0, null, { timeout: 30000 });
    await sleep(300);
    const kept = await page.evaluate(() => Array.from(window.Module.FS.readFile("/introtxt.txt")));
    check(Buffer.from(kept).equals(native.bytes) && (await page.textContent("#note")).includes("mine.txt"), "Play again plays the visitor's text again");
    await page.click("#own");
    await page.click("#plain");
    await page.waitForFunction(() => window.showStarted && window.Module._web_menu_state() === 2, null, { timeout: 30000 });
    await sleep(300);
    const plain = await page.evaluate(() => Array.from(window.Module.FS.readFile("/introtxt.txt")));
    check(Buffer.from(plain).equals(readFileSync(join(site, "introtxt.txt"))), "\"Play with the show's own\" plays the show's text again");
    // A 30 MB song dropped during the show is kept for the show that starts again.
    await page.keyboard.press("2");
    await page.waitForFunction(() => window.Module._web_menu_state() === 0, null, { timeout: 10000 });
    const big = Buffer.concat([junk, Buffer.alloc(30 * 1048576 - junk.length)]);
    await page.setInputFiles("#ownfile", { name: "big.s3m", mimeType: "application/octet-stream", buffer: big });
    await page.waitForFunction(() => window.showStarted && window.Module._web_menu_state() > 0 &&
                                     document.getElementById("note-text").textContent.includes("big.s3m"), null, { timeout: 30000 })
      .then(() => {}, () => {});
    const bigKept = await page.evaluate(() => window.Module.FS.stat("/lumbo(c).s3m").size);
    check(bigKept === big.length, `a 30 MB song dropped during the show is kept for its next start (${bigKept} bytes)`);
    await page.evaluate(() => { document.getElementById("plain").click(); return true; });
    await sleep(1000);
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
      for (let r = 0; r < 25; ++r) if (window.Module._web_menu_choice_at(r) === 30) return r;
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

  // A click on the page's own "1 music" while the menu fades in is held until the show
  // reads it; a key pressed then is not (the show's rule).
  for (const [how, wanted] of [["click", "logo"], ["key", "menu"]]) {
    const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
    await page.goto(base + "site/");
    await page.waitForFunction(() => window.showStarted && window.Module._web_menu_state() === 1 &&
                                     !document.querySelector('[data-start="30"]').disabled, null, { polling: 5, timeout: 30000 });
    if (how === "click") await page.click('[data-start="30"]');
    else await page.keyboard.press("1");
    const inFade = await page.evaluate(() => window.Module._web_menu_state() === 1);
    await page.waitForFunction(() => window.Module._web_menu_state() !== 1, null, { timeout: 10000 });
    await sleep(1000);
    const scene = await page.evaluate(() => window.Module.UTF8ToString(window.Module._web_scene()));
    check(inFade && scene === wanted, `a ${how} of 1 in the menu's fade: ${scene} a second after it (${wanted} wanted; ${inFade ? "in" : "after"} the fade)`);
    await page.close();
  }

  // What assistive technology and a visitor who asked for less motion meet.
  {
    const page = await browser.newPage({ viewport: { width: 1024, height: 768 }, reducedMotion: "reduce" });
    await page.goto(base + "site/");
    await page.waitForSelector("#motion-go", { state: "visible", timeout: 20000 });
    await sleep(1000);
    check(!(await page.evaluate(() => !!window.showStarted)), "with less motion asked for, the show waits for the visitor's word");
    await page.click("#motion-go");
    await page.waitForFunction(() => window.showStarted && window.Module._web_menu_state() === 2, null, { timeout: 30000 });
    const a11y = await page.evaluate(() => {
      const canvas = document.getElementById("canvas"), live = document.getElementById("live");
      return { img: canvas.getAttribute("role") === "img" && /intro/.test(canvas.getAttribute("aria-label") || ""),
               live: live.getAttribute("aria-live") === "polite",
               start: Array.from(document.querySelectorAll("[data-start]")).every((b) => b.tagName === "BUTTON" && !b.disabled),
               mute: document.getElementById("mute").hasAttribute("aria-pressed"),
               noscript: !!document.querySelector("noscript"),
               icon: document.querySelector('link[rel="icon"]').href };
    });
    await page.keyboard.press("Tab");
    const focused = await page.evaluate(() => document.activeElement && document.activeElement.dataset.start);
    const icon = Buffer.from(await (await fetch(a11y.icon)).arrayBuffer());
    check(a11y.img && a11y.live && a11y.start && a11y.mute && a11y.noscript && focused === "30" &&
          icon.readUInt32BE(12) === 0x49484452 && icon.readUInt32BE(16) === 32,
          `the picture is a named image, the start choices focusable buttons (Tab: ${focused}), a polite live region, Mute pressed or not, a noscript line, a 32-pixel icon (${JSON.stringify(a11y)})`);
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
