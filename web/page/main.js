// The show's page: loads the program and its data, lays the picture and the bar out,
// passes the show its keys, and keeps a visitor's own files.
import { keyRole } from "./keys.js";
import { chooseLayout, fit43 } from "./layout.js";
import { parseSizes, progressOf } from "./progress.js";
import { failureLine } from "./message.js";
import { kindOf, PictureName, refusedUnread, shortTextError, SongName, TakeHomeReadme, TextName, zipStored } from "./files.js";
import { forget, keep, recall } from "./store.js";

const $ = (id) => document.getElementById(id);
const canvas = $("canvas");
const consoleLines = [];
const dataFiles = [PictureName, TextName, SongName];
const here = (name) => new URL(encodeURIComponent(name), location.href).href;
let running = false;  // the show has the keyboard: from the menu to its end
let full = false;
const M = () => window.Module;
const ready = () => running && M() && M()._web_menu_state;

// ---- One polite line for assistive technology: progress, errors, notes.
let lastSaid = "";
function say(text) {
  if (!text || text === lastSaid) return;
  lastSaid = text;
  $("live").textContent = text;
}

function show(id, on, how = "flex") { $(id).style.display = on ? how : "none"; }

function fail(line, { retry = false } = {}) {
  running = false;
  consoleLines.push(line);
  show("loading", false);
  $("console").textContent = consoleLines.join("\n");
  show("again", false);
  show("retry", retry, "inline-flex");
  showOwnChoice();
  show("ended", true);
  say(line);
  window.showFailed = line;
}

// Touch buttons where there is a touch screen (or ?touch in the address).
if (matchMedia("(any-pointer: coarse)").matches || /[?&]touch\b/.test(location.search)) {
  document.body.classList.add("touch");
}

// ---- The layout: the picture as large as the window allows, the bar below or beside it.
const allItems = () => Array.from(document.querySelectorAll("[data-item]"));
// From the whole bar down to the fewest items; the rest go behind "More".
function levelsFor(touch) {
  if (full && !touch) return [[]];
  const keys = touch ? ["up", "down", "pageup", "pagedown", "esc"] : [];
  return [["start1", "start2", ...keys, "full", "mute", "volume", "shot", "own", "help"],
          ["start1", "start2", ...keys, "full", "mute", "more"],
          ["start1", "start2", ...keys, "more"]];
}
let lastStage = "", lastLayout = "";
// Each item's width, measured once for each button height, where it is drawn (the bar).
const widthCache = new Map();
function relayout() {
  const touch = document.body.classList.contains("touch");
  const key = `${innerWidth}x${innerHeight}:${touch}:${full}`;
  if (key === lastLayout) return;
  lastLayout = key;
  const size = touch ? 44 : 32;
  document.body.style.setProperty("--bh", size + "px");
  const levels = levelsFor(touch);
  const byName = new Map(allItems().map((e) => [e.dataset.item, e]));
  const widthOf = (name) => {
    const cached = widthCache.get(`${size}:${name}`);
    if (cached) return cached;
    const e = byName.get(name);
    if (e.parentNode !== $("bar")) $("bar").appendChild(e);
    Object.assign(e.style, { display: "inline-flex", width: "auto" });
    const width = Math.ceil(e.getBoundingClientRect().width);
    if (width > 0) widthCache.set(`${size}:${name}`, width);
    return width;
  };
  const widths = new Map();
  for (const name of levels[0].concat(levels[levels.length - 1], levels.length > 1 ? ["more"] : [])) {
    if (!widths.has(name)) widths.set(name, widthOf(name));
  }
  const choice = chooseLayout({ width: innerWidth, height: innerHeight, size,
                                levels: levels.map((names) => names.map((name) => widths.get(name))) });
  const shown = levels[choice.level];
  const compact = choice.level > 0;
  for (const [name, e] of byName) {
    const at = shown.indexOf(name);
    if (at >= 0) {
      if (e.parentNode !== $("bar")) $("bar").appendChild(e);
      const box = choice.items[at];
      Object.assign(e.style, { display: "inline-flex", left: box.x + "px", top: box.y + "px", width: box.w + "px" });
    } else if (compact && levels[0].includes(name)) {
      if (e.parentNode !== $("more-panel")) $("more-panel").appendChild(e);
      Object.assign(e.style, { display: "inline-flex", left: "", top: "", width: "auto" });
    } else {
      e.style.display = "none";
    }
  }
  if (!compact) show("more-panel", false);
  const s = choice.stage;
  Object.assign($("stage").style, { left: s.x + "px", top: s.y + "px", width: s.w + "px", height: s.h + "px" });
  const p = fit43(s.w, s.h);
  Object.assign(canvas.style, { left: p.x + "px", top: p.y + "px", width: p.w + "px", height: p.h + "px" });
  document.body.dataset.side = choice.side;
  window.pageLayout = { picture: choice.picture, level: choice.level, side: choice.side };
  const stage = `${s.w}x${s.h}`;
  if (stage !== lastStage) {
    lastStage = stage;
    if (window.showEnded) drawFinalScreen();
  }
}
window.addEventListener("resize", relayout);
if (window.ResizeObserver) new ResizeObserver(() => relayout()).observe(document.documentElement);
new MutationObserver(relayout).observe(document.body, { attributes: true, attributeFilter: ["class"] });

// ---- Sound: Safari and iOS keep a context created or resumed outside a tap suspended,
// so it is made, or resumed, in the visitor's own key, click or touch. Its output goes
// through the page's volume.
let gain = null;
const volumeDb = () => Number($("volume").value);
function applyVolume() {
  const db = volumeDb();
  $("volume-value").textContent = (db === 0 ? "0" : String(db)) + " dB";
  if (gain) gain.gain.value = Math.pow(10, db / 20);
  try { localStorage.setItem("lumbo-volume", String(db)); } catch { /* not kept */ }
}
function audioGesture() {
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context || !M()) return;
  const sdl = M().SDL2 = M().SDL2 || {};
  if (!sdl.audioContext && !window.showEnded) {
    try {
      const context = new Context();
      gain = context.createGain();
      gain.connect(context.destination);
      // SDL connects its output to the context's destination: here, the volume.
      Object.defineProperty(context, "destination", { value: gain });
      sdl.audioContext = context;
      applyVolume();
    } catch { return; }
  }
  if (sdl.audioContext && sdl.audioContext.state !== "running") sdl.audioContext.resume().catch(() => {});
}
for (const type of ["keydown", "pointerdown", "pointerup", "touchend", "click"]) {
  window.addEventListener(type, (e) => { if (e.isTrusted) audioGesture(); }, true);
}
try {
  const kept = localStorage.getItem("lumbo-volume");
  if (kept !== null && Number.isFinite(Number(kept))) $("volume").value = kept;
} catch { /* nothing kept */ }
$("volume").addEventListener("input", applyVolume);
applyVolume();

// ---- Full screen for the whole page. On the desktop the bar goes and a button to
// leave stays in a corner (the show's Escape is the show's); on touch the bar stays and
// its full-screen button leaves.
const fullElement = () => document.fullscreenElement || document.webkitFullscreenElement;
function toggleFullscreen() {
  const root = document.documentElement;
  if (fullElement()) {
    (document.exitFullscreen || document.webkitExitFullscreen).call(document);
  } else if (root.requestFullscreen) {
    root.requestFullscreen().then(() => {
      if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(["Escape"]).catch(() => {});
    }).catch(() => {});
  } else if (root.webkitRequestFullscreen) {
    root.webkitRequestFullscreen();
  }
}
let leaveTimer = 0;
function showLeave() {
  if (!full) return;
  $("leave").classList.add("shown");
  clearTimeout(leaveTimer);
  leaveTimer = setTimeout(() => $("leave").classList.remove("shown"), 3000);
}
for (const type of ["fullscreenchange", "webkitfullscreenchange"]) {
  document.addEventListener(type, () => {
    full = !!fullElement();
    document.body.classList.toggle("full", full);
    $("full").textContent = full ? "Leave full screen" : "Full screen";
    relayout();
    showLeave();
  });
}
window.addEventListener("pointermove", showLeave);
$("full").addEventListener("click", () => { toggleFullscreen(); $("full").blur(); });
$("leave").addEventListener("click", () => { toggleFullscreen(); });

// ---- Keys. Registered before SDL's own listeners (on the window, bubbling): what is
// stopped here never reaches them, so they cannot cancel it.
for (const type of ["keydown", "keyup", "keypress"]) {
  window.addEventListener(type, (e) => {
    const role = running ? keyRole(e) : "";
    if (role === "show") return;
    e.stopImmediatePropagation();
    if (!role) return;
    e.preventDefault();
    if (type !== "keydown" || e.repeat) return;
    if (role === "fullscreen") toggleFullscreen();
    if (role === "screenshot") takeScreenshot();
  }, true);
}

// A key for the show from the page's own buttons, by SDL scancode.
function tap(code) {
  if (!ready()) return;
  M()._web_key(code, 1);
  M()._web_key(code, 0);
}
// A choice the visitor made on the page's own start buttons or the menu's lines: held,
// as a held key, until the show has read it (it reads the keyboard only once its lines
// have faded in).
const held = new Set();
function holdUntilRead(code) {
  if (!ready() || held.has(code) || M()._web_menu_state() === 0) return;
  held.add(code);
  M()._web_key(code, 1);
  const check = () => {
    if (!running || !M()._web_menu_state || M()._web_menu_state() === 0) {
      held.delete(code);
      if (running) M()._web_key(code, 0);
      return;
    }
    setTimeout(check, 20);
  };
  check();
}
for (const button of document.querySelectorAll("[data-start]")) {
  button.addEventListener("click", () => holdUntilRead(Number(button.dataset.start)));
}

// On-screen keys: pressed while the finger or button is down.
for (const button of document.querySelectorAll("[data-key]")) {
  const code = Number(button.dataset.key);
  let down = false;
  const press = (e) => {
    e.preventDefault();
    if (down || !ready()) return;
    down = true;
    button.classList.add("held");
    if (e.pointerId !== undefined && button.setPointerCapture) button.setPointerCapture(e.pointerId);
    M()._web_key(code, 1);
  };
  const release = (e) => {
    e.preventDefault();
    if (!down) return;
    down = false;
    button.classList.remove("held");
    if (M()._web_key) M()._web_key(code, 0);
  };
  button.addEventListener("pointerdown", press);
  button.addEventListener("pointerup", release);
  button.addEventListener("pointercancel", release);
  button.addEventListener("lostpointercapture", release);
  button.addEventListener("contextmenu", (e) => e.preventDefault());
}

// The menu's own lines, clicked, are the keys they name: the show says which line is which.
canvas.addEventListener("click", (e) => {
  if (!ready() || M()._web_menu_state() === 0) return;
  const box = canvas.getBoundingClientRect();
  const p = fit43(box.width, box.height);
  const row = Math.floor((e.clientY - box.top - p.y) / p.h * 25);
  if (e.clientX < box.left + p.x || e.clientX > box.left + p.x + p.w) return;
  const code = M()._web_menu_choice_at(row);
  if (code) holdUntilRead(code);
});

// ---- What the page shows beside the show, from the show's own state.
let noteUntil = 0;
function note(text) {
  $("note-text").textContent = text;
  noteUntil = text ? performance.now() + 6000 : 0;
  say(text);
}
setInterval(() => {
  const menu = ready() ? M()._web_menu_state() : 0;
  for (const b of document.querySelectorAll("[data-start]")) b.disabled = !menu;
  const text = $("note-text").textContent;
  show("note", !!text && (menu > 0 || performance.now() < noteUntil));
  if (ready()) {
    const muted = !!M()._web_muted();
    $("mute").textContent = muted ? "Sound on" : "Mute";
    $("mute").setAttribute("aria-pressed", String(muted));
  }
  const sdl = M() && M().SDL2;
  show("sound", !!(running && sdl && sdl.audio && sdl.audioContext && sdl.audioContext.state !== "running"));
}, 100);
$("mute").addEventListener("click", () => { tap(65); $("mute").blur(); });

// ---- Panels: More (where room is short), Help, Your own.
function togglePanel(id, on = $(id).style.display === "none" || !$(id).style.display) {
  for (const other of ["more-panel", "help", "own-panel"]) if (other !== id) show(other, false);
  show(id, on);
  if (on) {
    const first = $(id).querySelector("button, a, input");
    if (first) first.focus();
  }
}
$("more").addEventListener("click", () => togglePanel("more-panel"));
$("help-button").addEventListener("click", () => togglePanel("help"));
$("own").addEventListener("click", () => togglePanel("own-panel"));
for (const close of document.querySelectorAll("[data-close]")) {
  close.addEventListener("click", () => { show(close.dataset.close, false); canvas.focus(); });
}

// ---- Screenshots: one a press, the picture as the window presents it (the show's own
// presentation code) or, as chosen, the frame itself.
function pictureCanvas(width, height) {
  const out = document.createElement("canvas");
  out.width = width;
  out.height = height;
  const image = out.getContext("2d").createImageData(width, height);
  const at = M()._web_present(width, height) / 4;
  const pixels = M().HEAPU32.subarray(at, at + width * height);
  for (let i = 0; i < pixels.length; ++i) {
    const p = pixels[i];
    image.data[i * 4] = (p >>> 16) & 255;
    image.data[i * 4 + 1] = (p >>> 8) & 255;
    image.data[i * 4 + 2] = p & 255;
    image.data[i * 4 + 3] = 255;
  }
  out.getContext("2d").putImageData(image, 0, 0);
  return out;
}
function rawCanvas() {
  const m = M();
  const dac = m.HEAPU8.slice(m._web_dac(), m._web_dac() + 768);
  const graphics = m._web_graphics_mode();
  const width = graphics ? 320 : 720, height = graphics ? 200 : 400;
  const from = graphics ? m._web_screen() : m._web_text_pixels();
  const indices = m.HEAPU8.subarray(from, from + width * height);
  const out = document.createElement("canvas");
  out.width = width;
  out.height = height;
  const image = out.getContext("2d").createImageData(width, height);
  const to8 = (v) => (v << 2) | (v >> 4);
  for (let i = 0; i < width * height; ++i) {
    const c = indices[i] * 3;
    image.data.set([to8(dac[c]), to8(dac[c + 1]), to8(dac[c + 2]), 255], i * 4);
  }
  out.getContext("2d").putImageData(image, 0, 0);
  return out;
}
function download(blob, name) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}
let shooting = false;
function takeScreenshot() {
  if (!M() || !M()._web_present || !M().HEAPU8 || shooting) return;
  shooting = true;
  const t = new Date(), two = (n) => String(n).padStart(2, "0");
  const stamp = `${t.getFullYear()}-${two(t.getMonth() + 1)}-${two(t.getDate())}-${two(t.getHours())}${two(t.getMinutes())}${two(t.getSeconds())}`;
  const raw = $("raw-shot").checked;
  const ratio = window.devicePixelRatio || 1, box = $("stage").getBoundingClientRect();
  const picture = raw ? rawCanvas()
    : pictureCanvas(Math.max(1, Math.round(box.width * ratio)), Math.max(1, Math.round(box.height * ratio)));
  picture.toBlob((blob) => {
    shooting = false;
    if (blob) download(blob, `screenshot-${stamp}${raw ? "-raw" : ""}.png`);
  }, "image/png");
}
$("shot").addEventListener("click", () => { takeScreenshot(); $("shot").blur(); });

// ---- The end: the last text screen as the window presents it, and "Play again".
function drawFinalScreen() {
  const final = $("final"), ratio = window.devicePixelRatio || 1;
  const w = Math.max(1, Math.floor(final.clientWidth * ratio)), h = Math.max(1, Math.floor(final.clientHeight * ratio));
  final.width = w;
  final.height = h;
  final.getContext("2d").drawImage(pictureCanvas(w, h), 0, 0);
}
function showEnded(exitCode) {
  running = false;
  window.showEnded = true;
  window.showExitCode = exitCode;
  canvas.style.display = "none";
  show("final", true, "block");
  drawFinalScreen();
  $("console").textContent = consoleLines.join("\n");
  showOwnChoice();
  show("ended", true);
  if (consoleLines.length) say(consoleLines[consoleLines.length - 1]);
  $("again").focus();
}
$("again").addEventListener("click", () => location.reload());
$("retry").addEventListener("click", () => location.reload());

// ---- Your own intro: a .txt laid out by the data tool's own rules (compiled in), a
// .s3m checked by the show as it checks its own song. Nothing leaves this machine; the
// files are kept in this browser so that "Play again" and the next visit play them too.
let own = {};
const recalled = recall().then((kept) => { own = kept; });
function describeOwn() {
  const names = Object.values(own).map((f) => f.from);
  return names.length ? "Your own: " + names.join(", ") : "";
}
function showOwnChoice() {
  const mine = Object.keys(own).length > 0;
  show("plain", mine, "inline-flex");
  show("plain-end", mine, "inline-flex");
}
function playShowsOwn() { forget().then(() => location.reload()); }
$("plain").addEventListener("click", playShowsOwn);
$("plain-end").addEventListener("click", playShowsOwn);

function ownText(name, bytes) {
  const m = M();
  if (!m || !m._web_format_text) return { error: `${name}: the page is still loading` };
  // Laid out as the data tool lays out a person's text: a blank line first (the one the
  // show never shows), so that the visitor's own first line is the first seen.
  const at = m._malloc(bytes.length + 1);
  m.HEAPU8.set(bytes, at);
  const ok = m._web_format_text(at, bytes.length);
  m._free(at);
  if (!ok) return { error: shortTextError(name, m.UTF8ToString(m._web_format_error())) };
  const size = m._web_formatted_size();
  if (size > m._web_largest_text()) {
    return { error: `${name}: ${size} bytes laid out, more than the ${m._web_largest_text()} the show shows` };
  }
  return { bytes: m.HEAPU8.slice(m._web_formatted(), m._web_formatted() + size) };
}
function writeOwnFiles() {
  for (const [name, file] of Object.entries(own)) M().FS.writeFile("/" + name, file.bytes);
}
async function takeFiles(files) {
  show("own-panel", false);
  const m = M();
  const caps = m && m._web_largest_song ? { largestSong: m._web_largest_song(), largestShownText: m._web_largest_text() } : null;
  const taken = [], problems = [];
  for (const file of Array.from(files)) {
    const kind = kindOf(file.name, file.type);
    if (kind === "song" || kind === "text") {
      if (!caps) { problems.push(`${file.name}: the page is still loading`); continue; }
      const refused = refusedUnread(kind, file.name, file.size, caps);
      if (refused) { problems.push(refused); continue; }
    }
    if (kind === "song") {
      own[SongName] = { from: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
      taken.push(file.name);
    } else if (kind === "text") {
      const text = ownText(file.name, new Uint8Array(await file.arrayBuffer()));
      if (text.error) problems.push(text.error);
      else { own[TextName] = { from: file.name, bytes: text.bytes }; taken.push(file.name); }
    } else if (kind === "picture") {
      problems.push(`${file.name}: not taken, the show's own pictures stay (the page takes a .txt text and an .s3m song)`);
    } else {
      problems.push(`${file.name}: not taken (the page takes a .txt text and an .s3m song)`);
    }
  }
  let kept = true;
  if (taken.length) await keep(own).catch(() => { kept = false; });
  const report = [taken.length ? "Taken: " + taken.join(", ") : "", ...problems,
                  kept ? "" : "Too large for this browser to keep: it plays until the page is left"].filter(Boolean).join("\n");
  showOwnChoice();
  // Before the choice the show has not read them yet; later, the show starts again.
  if (ready() && M()._web_menu_state() > 0) {
    writeOwnFiles();
    note(report);
  } else if (!taken.length || !kept) {
    note(report);
  } else {
    location.reload();
  }
}
$("choose").addEventListener("click", () => $("ownfile").click());
$("ownfile").addEventListener("change", () => { takeFiles($("ownfile").files); $("ownfile").value = ""; });
window.addEventListener("dragover", (e) => { e.preventDefault(); document.body.classList.add("dragging"); });
window.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
window.addEventListener("drop", (e) => {
  e.preventDefault();
  document.body.classList.remove("dragging");
  if (e.dataTransfer && e.dataTransfer.files.length) takeFiles(e.dataTransfer.files);
});

// Take it home: the three files the show reads now, as a zip the desktop show plays.
$("download").addEventListener("click", () => {
  const m = M();
  if (!m || !m.FS) return;
  const folder = "lumbo-own";
  const entries = dataFiles.map((name) => ({ name: `${folder}/${name}`, bytes: m.FS.readFile("/" + name) }));
  entries.push({ name: `${folder}/README.txt`, bytes: new TextEncoder().encode(TakeHomeReadme(folder)) });
  download(new Blob([zipStored(entries)], { type: "application/zip" }), `${folder}.zip`);
});

// ---- Loading: the program and the three data files at once, with their bytes counted.
const sizes = parseSizes(document.querySelector('meta[name="lumbo-sizes"]')?.content);
const progress = new Map();
let lastProgress = 0;
function showProgress() {
  const p = progressOf(progress, sizes);
  $("progress").textContent = p.text;
  if (p.fraction !== null) $("progress-bar").value = p.fraction;
  else $("progress-bar").removeAttribute("value");
  if (performance.now() - lastProgress > 2000) { lastProgress = performance.now(); say(p.text); }
}
function load(name) {
  const url = here(name);
  return fetch(url).then((response) => {
    if (!response.ok) {
      throw new Error(`${name} could not be loaded: ${url} answered ${response.status}${response.statusText ? " " + response.statusText : ""}.`);
    }
    const total = Number(response.headers.get("Content-Length")) || 0;
    progress.set(name, { got: 0, total });
    if (!response.body || !response.body.getReader) return response.arrayBuffer().then((b) => new Uint8Array(b));
    const reader = response.body.getReader(), parts = [];
    let got = 0;
    const next = () => reader.read().then(({ done, value }) => {
      if (done) {
        const all = new Uint8Array(got);
        let at = 0;
        for (const part of parts) { all.set(part, at); at += part.length; }
        return all;
      }
      parts.push(value);
      got += value.length;
      progress.set(name, { got, total });
      showProgress();
      return next();
    });
    return next();
  }, () => { throw new Error(`${name} could not be loaded: the server at ${url} did not answer.`); });
}

// The logo throbs and flashes: a visitor who asked for less motion is told first.
const motionAsked = matchMedia("(prefers-reduced-motion: reduce)").matches;
const goOn = motionAsked ? new Promise((resolve) => {
  show("motion", true);
  $("motion-go").addEventListener("click", () => { show("motion", false); resolve(); });
}) : Promise.resolve();

function start() {
  show("loading", true);
  relayout();
  const wasm = load("lumbo-web.wasm");
  const data = Promise.all(dataFiles.map(load));
  wasm.catch((e) => fail(e.message, { retry: true }));
  data.catch((e) => fail(e.message, { retry: true }));

  // The data files go where the show opens them; a file of the visitor's own replaces
  // the show's. The show starts only when all three are there.
  function putDataFiles() {
    M().addRunDependency("lumbo-data");
    Promise.all([data, recalled, goOn]).then(([contents]) => {
      contents.forEach((bytes, i) => M().FS.writeFile("/" + dataFiles[i], bytes));
      writeOwnFiles();
      M().FS.chdir("/");
      note(describeOwn());
      showOwnChoice();
      M().removeRunDependency("lumbo-data");
    }, () => {});
  }

  // The tool chain's notices (warnings, fallbacks) stay on the browser's console; what
  // the show writes is shown at its end.
  const toolNotice = /^(warning:|wasm streaming|falling back|still waiting on run dependencies|dependency:|\(end of list\))/i;
  window.Module = {
    canvas,
    SDL2: {},
    preRun: [putDataFiles],
    instantiateWasm: (imports, receive) => {
      wasm.then((bytes) => WebAssembly.instantiate(bytes, imports))
        .then((result) => receive(result.instance, result.module),
              (e) => { if (!window.showFailed) fail(`lumbo-web.wasm could not be started: ${e.message || e}`); });
      return {};
    },
    onRuntimeInitialized: () => {
      show("loading", false);
      running = true;
      window.showStarted = true;
      canvas.focus();
    },
    onShowEnded: showEnded,
    print: (text) => { consoleLines.push(text); console.log(text); },
    printErr: (text) => {
      if (toolNotice.test(text)) { console.warn(text); return; }
      const m = M();
      const failure = m._web_failure_note ? { note: m.UTF8ToString(m._web_failure_note()), file: m.UTF8ToString(m._web_failure_file()),
                                              problem: m.UTF8ToString(m._web_failure_problem()) } : null;
      const line = failureLine(text, failure, own, here);
      consoleLines.push(line);
      console.warn(line);
    },
    onAbort: (what) => { if (!window.showFailed) fail("The show stopped: " + String(what).replace(/^Aborted\((.*)\)$/, "$1")); },
  };
  const script = document.createElement("script");
  script.src = "lumbo-web.js";
  script.onerror = () => fail(`lumbo-web.js could not be loaded from ${here("lumbo-web.js")}.`, { retry: true });
  document.body.appendChild(script);
}

if (location.protocol !== "file:") start();
