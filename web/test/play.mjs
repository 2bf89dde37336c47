// The show played through in one engine, from the menu to the end, against the native frames.
import { readFileSync } from "node:fs";
import { check, sleep, stats, waitFor } from "./lib.mjs";
import { logoFramesOfNextDraw } from "./native.mjs";
import { audioGateScript, probeScript } from "./probe.mjs";

// ---- The show played through in one engine.
export async function playThrough(engine, base, expected) {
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
    await page.click('#bar [data-key="81"]');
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
  for (const scene of ["logo", "mosaic"]) {
    const seen = probe.canvasChecks.filter((c) => c.scene === scene).map((c) => c.differ);
    check(seen.length > 0 && seen.filter((d) => d === 0).length * 2 > seen.length && !seen.includes(-1),
          say(`the canvas shows most of the ${scene}'s frames at their own size in their colours (pixels off: ${seen.join(", ") || "none compared"})`));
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

  // The volume slider, measured after it, where the sound leaves the page.
  await page.eval(() => {
    const context = window.Module.SDL2.audioContext, analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    context.destination.connect(analyser);
    window.__level = () => {
      const data = new Float32Array(analyser.fftSize);
      analyser.getFloatTimeDomainData(data);
      return Math.max(...data.map(Math.abs));
    };
    return true;
  });
  const loudest = async () => { let m = 0; for (let i = 0; i < 10; ++i) { m = Math.max(m, await page.eval(() => window.__level())); await sleep(50); } return m; };
  const full = await loudest();
  await p.fill("#volume", "-30");
  await sleep(300);
  const low = await loudest();
  await p.fill("#volume", "0");
  check(full > 0.01 && low < full / 10, `chromium: the volume slider at -30 dB turns the sound down (peak ${full.toFixed(3)} -> ${low.toFixed(3)})`);
  check(await page.eval(() => document.getElementById("mute").getAttribute("aria-pressed") === "false"), "chromium: Mute says it is not pressed");
  await page.press("F8");
  await sleep(300);
  check(await page.eval(() => document.getElementById("mute").getAttribute("aria-pressed") === "true"), "chromium: F8 presses it, as the show keeps it");
  await page.press("F8");

  // One picture a press: as shown (the show's own presentation, at the picture's size),
  // or the frame itself when chosen.
  const downloads = [];
  p.on("download", (d) => downloads.push(d));
  const shotOf = async (press, count) => {
    await press();
    for (let i = 0; i < 50 && downloads.length < count; ++i) await sleep(100);
    await sleep(300);
    return downloads.length;
  };
  const box = await page.eval(() => { const r = document.getElementById("stage").getBoundingClientRect(); return [Math.round(r.width), Math.round(r.height)]; });
  const got = await shotOf(() => page.click("#shot"), 1);
  const first = downloads[0];
  check(got === 1 && /^screenshot-\d{4}-\d\d-\d\d-\d{6}\.png$/.test(first.suggestedFilename()),
        `chromium: the screenshot button downloads one picture (${downloads.map((d) => d.suggestedFilename()).join(", ")})`);
  if (first) {
    const png = readFileSync(await first.path());
    check(png.readUInt32BE(16) === box[0] && png.readUInt32BE(20) === box[1],
          `chromium: as shown, ${png.readUInt32BE(16)}x${png.readUInt32BE(20)} for a ${box.join("x")} picture area`);
  }
  await page.eval(() => { document.getElementById("raw-shot").checked = true; return true; });
  const second = await shotOf(() => page.press("F12"), 2);
  const raw = downloads[1];
  check(second === 2 && raw && raw.suggestedFilename().endsWith("-raw.png"), "chromium: F12 downloads one more, the frame itself as chosen");
  if (raw) {
    const png = readFileSync(await raw.path());
    check(png.readUInt32BE(16) === 320 && png.readUInt32BE(20) === 200, "chromium: the raw one is the 320x200 frame");
  }
  await page.eval(() => { document.getElementById("raw-shot").checked = false; return true; });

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
