// The page's layout in one engine: from a small phone to a 4K screen, both ways up, with
// touch keys and without; then full screen. Every engine must give the same picture.
import { check, sleep, waitFor } from "./lib.mjs";
import { litShape, shotShape } from "./around.mjs";
import { probeScript } from "./probe.mjs";

export const layoutSizes = [[320, 240], [240, 320], [740, 300], [300, 740], [844, 340], [340, 844], [390, 844],
                            [1024, 768], [1280, 720], [1920, 1080], [3840, 2160], [2160, 3840]];

// Measured in the page: the 4:3 picture inside the picture's area, and what the bar
// puts where (the page's own buttons and lines, whatever the page calls them).
function measure(touch) {
  const stage = document.getElementById("stage").getBoundingClientRect();
  const w = Math.min(stage.width, stage.height * 4 / 3), h = w * 3 / 4;
  const picture = { left: stage.left + (stage.width - w) / 2, top: stage.top + (stage.height - h) / 2, width: w, height: h };
  picture.right = picture.left + w;
  picture.bottom = picture.top + h;
  const problems = [];
  const fit = Math.min(innerWidth, innerHeight * 4 / 3);
  if (w < 0.5 * fit) problems.push(`picture ${Math.round(w)}x${Math.round(h)}, under half of the ${Math.round(fit)} wide the window allows`);
  const items = document.querySelectorAll("#bar button, #bar .button, #bar input, #start");
  for (const b of items) {
    const r = b.getBoundingClientRect();
    if (r.width === 0 || r.height === 0 || getComputedStyle(b).visibility === "hidden") continue;
    const name = (b.textContent || b.getAttribute("aria-label") || b.id).trim().replace(/\s+/g, " ");
    const inside = r.left >= -0.5 && r.top >= -0.5 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
    const over = r.left < picture.right - 0.5 && r.right > picture.left + 0.5 && r.top < picture.bottom - 0.5 && r.bottom > picture.top + 0.5;
    if (!inside || over) problems.push(`${name} ${inside ? "over the picture" : "off screen"}`);
    if (r.width * r.height >= w * h) problems.push(`${name} larger than the picture`);
    if (touch && b.matches("button, .button") && (r.width < 43.5 || r.height < 43.5)) {
      problems.push(`${name} ${Math.round(r.width)}x${Math.round(r.height)} under 44 px`);
    }
  }
  return { width: innerWidth, height: innerHeight, picture: [Math.round(w), Math.round(h)], problems };
}

// Returns the picture's size for each case, "touch WxH" -> [w, h].
export async function layouts(engine, base) {
  const say = (what) => `${engine.name}: ${what}`;
  const page = await engine.open(1024, 768);
  await page.goto(base + "site/?touch");
  await waitFor(page, () => !!window.showStarted, null, 30000);
  const pictures = {};
  for (const touch of [true, false]) {
    await page.eval((on) => document.body.classList.toggle("touch", on), touch);
    const bad = [];
    for (const [width, height] of layoutSizes) {
      await page.resize(width, height);
      await waitFor(page, ([w, h]) => innerWidth === w && innerHeight === h, [width, height], 3000);
      // Settled: the same measure for half a second (a loaded machine may deliver the
      // resize late).
      let m = await page.eval(measure, touch), same = 0;
      for (let i = 0; i < 40 && same < 5; ++i) {
        await sleep(100);
        const again = await page.eval(measure, touch);
        same = JSON.stringify(again) === JSON.stringify(m) ? same + 1 : 0;
        m = again;
      }
      pictures[`${touch ? "touch " : ""}${width}x${height}`] = m.picture;
      if (m.width !== width || m.height !== height) m.problems.push(`the window is ${m.width}x${m.height}`);
      if (m.problems.length) bad.push(`${width}x${height}: ${m.problems.join(", ")}`);
    }
    check(bad.length === 0, say(`${touch ? "with" : "without"} touch keys every layout fits, the picture largest${bad.length ? " (" + bad.join("; ") + ")" : ""}`));
  }
  await page.close();
  console.log(JSON.stringify({ engine: engine.name, pictures }));
  return pictures;
}

// Each engine's pictures within a few pixels of the first engine's.
export function sameLayouts(byEngine) {
  const [first, ...others] = Object.keys(byEngine);
  for (const other of others) {
    const off = Object.entries(byEngine[first]).filter(([key, [w, h]]) => {
      const [ow, oh] = byEngine[other][key] || [0, 0];
      return Math.abs(ow - w) > 4 || Math.abs(oh - h) > 4;
    }).map(([key, [w, h]]) => `${key}: ${byEngine[other][key].join("x")}, ${first} ${w}x${h}`);
    check(off.length === 0, `${other} lays the page out as ${first} does${off.length ? " (" + off.join("; ") + ")" : ""}`);
  }
}

// Full screen: the show re-fits its picture, and there is a way out on screen that is
// not one of the show's keys.
export async function fullScreen(engine, base, expected) {
  const say = (what) => `${engine.name}: ${what}`;
  const page = await engine.open(1000, 600);
  await page.init(probeScript(Object.entries(expected.frames).map(([n, f]) => [f.key, n])));
  await page.goto(base + "site/");
  await waitFor(page, () => !!window.__probe.found.menu, null, 30000);
  // The menu standing still once faded in: the frame and the canvas can be compared.
  await waitFor(page, () => window.Module._web_menu_state() === 2, null, 10000);
  // The show's canvas holds the frame at its own size, every pixel in the frame's colour,
  // and covers the 4:3 picture in the picture's area: "" when so, else what is not.
  const fitted = () => page.eval(() => {
    const M = window.Module, c = document.getElementById("canvas");
    const r = c.getBoundingClientRect(), s = document.getElementById("stage").getBoundingClientRect();
    const w = Math.min(s.width, s.height * 4 / 3), h = w * 3 / 4;
    const box = [r.left - s.left - (s.width - w) / 2, r.top - s.top - (s.height - h) / 2, r.width - w, r.height - h];
    if (!(w > 0) || box.some((d) => Math.abs(d) > 1)) {
      return `canvas at ${[r.left, r.top, r.width, r.height].map(Math.round)}, picture ${Math.round(w)}x${Math.round(h)}`;
    }
    const graphics = M._web_graphics_mode(), fw = graphics ? 320 : 720, fh = graphics ? 200 : 400;
    if (c.width !== fw || c.height !== fh) return `canvas ${c.width}x${c.height}, frame ${fw}x${fh}`;
    const from = graphics ? M._web_screen() : M._web_text_pixels();
    const indices = M.HEAPU8.slice(from, from + fw * fh), dac = M.HEAPU8.slice(M._web_dac(), M._web_dac() + 768);
    const shown = c.getContext("2d").getImageData(0, 0, fw, fh).data;
    const to8 = (v) => (v << 2) | (v >> 4);
    let differ = 0;
    for (let i = 0; i < fw * fh; ++i) {
      for (let k = 0; k < 3; ++k) if (shown[i * 4 + k] !== to8(dac[indices[i] * 3 + k])) { ++differ; break; }
    }
    return differ ? `${differ} of the canvas's pixels not the frame's colour` : "";
  });
  await page.eval(() => {
    window.__fullscreenErrors = 0;
    for (const type of ["fullscreenerror", "webkitfullscreenerror"]) document.addEventListener(type, () => { window.__fullscreenErrors += 1; });
    return true;
  });
  const fullButton = '#bar [title^="Full screen"]';
  const inFull = () => waitFor(page, () => !!document.fullscreenElement || !!document.webkitFullscreenElement, null, 5000);
  await page.click(fullButton);
  let entered = await inFull(), clicks = 1;
  // A visitor clicks again when nothing happened: WebKitGTK's window manager here, under
  // load, sometimes refuses the first (a fullscreenerror).
  if (!entered) { await page.click(fullButton); clicks = 2; entered = await inFull(); }
  const errors = await page.eval(() => window.__fullscreenErrors);
  check(entered, say(`the full-screen button enters full screen (${clicks} click${clicks > 1 ? "s" : ""}, ${errors} errors)`));
  await sleep(600);
  const inFullFit = entered ? await fitted() : "";
  check(inFullFit === "", say(`in full screen the show's frame covers the picture's new box${inFullFit ? " (" + inFullFit + ")" : ""}`));
  await page.moveMouse(300, 300);
  await sleep(300);
  // A visible control that leaves, not a key.
  const way = await page.eval(() => {
    for (const b of document.querySelectorAll("button, a")) {
      const r = b.getBoundingClientRect(), style = getComputedStyle(b);
      if (!/leave full screen|exit full screen/i.test(b.textContent + " " + (b.getAttribute("aria-label") || ""))) continue;
      if (r.width > 0 && r.height > 0 && style.visibility !== "hidden" && Number(style.opacity) > 0.5 &&
          r.right <= innerWidth && r.bottom <= innerHeight && r.left >= 0 && r.top >= 0) return "#" + b.id;
    }
    return "";
  });
  check(entered && way !== "", say(`full screen shows a way out on screen (${way || "none"})`));
  if (way) await page.click(way);
  else await page.eval(() => { (document.exitFullscreen || document.webkitExitFullscreen).call(document); return true; });
  const left = await waitFor(page, () => !document.fullscreenElement && !document.webkitFullscreenElement, null, 5000);
  check(left && way !== "", say("and it leaves full screen"));
  await sleep(600);
  const afterFit = await fitted();
  check(afterFit === "", say(`after full screen the show's frame covers the picture's box again${afterFit ? " (" + afterFit + ")" : ""}`));
  await page.close();
}

// Chromium: the menu's lit part keeps the native frame's 4:3 shape in and out of full screen.
export async function fullScreenShape(engine, base, expected) {
  const page = await engine.browser.newPage({ viewport: { width: 1000, height: 600 } });
  await page.addInitScript(probeScript(Object.entries(expected.frames).map(([n, f]) => [f.key, n])));
  await page.goto(base + "site/");
  await page.waitForFunction(() => !!window.__probe.found.menu, null, { timeout: 30000 });
  const menu = expected.frames.menu;
  const want = litShape(menu.pixels, menu.width, menu.height, (i) => {
    const c = menu.pixels[i] * 3;
    return menu.dac[c] + menu.dac[c + 1] + menu.dac[c + 2] > 30;
  });
  const wantRatio = (want.w / menu.width * 4) / (want.h / menu.height * 3);
  await page.addStyleTag({ content: "#start, #note, #sound, #leave { visibility: hidden !important; }" });
  const ratioNow = async () => {
    await sleep(600);
    const clip = await page.evaluate(() => { const r = document.getElementById("stage").getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; });
    return shotShape(await page.screenshot({ clip }));
  };
  const before = await ratioNow();
  await page.click('#bar [title^="Full screen"]');
  await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 5000 }).catch(() => {});
  const during = await ratioNow();
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForFunction(() => !document.fullscreenElement, null, { timeout: 5000 }).catch(() => {});
  const after = await ratioNow();
  const near = (r) => Math.abs(r / wantRatio - 1) < 0.05;
  check(near(before) && near(during) && near(after),
        `chromium: full screen keeps the picture 4:3 (menu's lit part ${before.toFixed(3)}, ${during.toFixed(3)} in full screen, ${after.toFixed(3)} after; native ${wantRatio.toFixed(3)})`);
  await page.close();
}
