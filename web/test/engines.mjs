// The three engines behind one small interface for the browser test.
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import puppeteer from "puppeteer-core";
import { evalSource, onPath, sleep } from "./lib.mjs";

const here = dirname(fileURLToPath(import.meta.url));
// The browsers' sound goes to a PulseAudio server of the test's own (the project's sound
// server helper, as the sound tests' own), in a folder of our own, gone with the test.
async function soundServer() {
  const dir = mkdtempSync(join(tmpdir(), "lumbo-web-sound-"));
  // The browsers' own state goes there too (profiles, caches, crash reports, WebKit's
  // data, the folder for downloads): nothing into the home folder.
  const xdg = { XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: join(dir, "config"), XDG_CACHE_HOME: join(dir, "cache"),
                XDG_DATA_HOME: join(dir, "data") };
  mkdirSync(xdg.XDG_CONFIG_HOME);
  writeFileSync(join(xdg.XDG_CONFIG_HOME, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${join(dir, "downloads")}"\n`);
  // It prints its clients' settings once it takes them and closes its output; it ends
  // when its input closes.
  const child = spawn(join(here, "../../scripts/lib/soundserver.sh"), ["pulseaudio", join(dir, "server")],
                      { stdio: ["pipe", "pipe", "inherit"] });
  const ended = new Promise((resolve) => child.once("exit", resolve));
  let text = "";
  child.stdout.on("data", (d) => { text += d; });
  await new Promise((resolve) => { child.stdout.once("close", resolve); child.once("error", resolve); });
  const env = Object.fromEntries(text.split("\n").filter((l) => /^PULSE_(SERVER|COOKIE)=/.test(l))
    .map((l) => l.split(/=(.*)/s).slice(0, 2)));
  if (!env.PULSE_SERVER) console.log("note: no sound server (pulseaudio) for the browsers");
  return {
    dir,
    env: { ...xdg, ...env },
    // The server writes into its folder as it ends: the folder goes once it has.
    close: async () => {
      if (child.exitCode === null && child.signalCode === null) {
        child.stdin.end();
        await ended;
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
export const sound = await soundServer();

// ---- The three engines behind one small interface: run a function in the page, press
// a key, click an element. Keys and clicks are the visitor's own (trusted) in each.

// Chromium as a headless Chromium without flags: it chooses its own compositing (in
// software where it has no GPU). The page draws on a 2D canvas and needs no WebGL.
// { gpu: "swiftshader" } puts WebGL and the compositing on SwiftShader, as a machine
// whose GPU is emulated does (several times the cost: cost.mjs --gpu swiftshader).
export async function chromiumEngine({ gpu = "chromium" } = {}) {
  const executablePath = process.env.CHROMIUM || onPath(["chromium", "chromium-browser"]);
  if (!executablePath) throw new Error("no chromium on PATH (set CHROMIUM)");
  const browser = await chromium.launch({
    executablePath, headless: true,
    args: ["--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update",
           "--disable-sync", "--allow-file-access-from-files",
           ...(gpu === "swiftshader" ? ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"] : [])],
    env: { ...process.env, ...sound.env },
  });
  return {
    name: "chromium", browser,
    async open(width, height) {
      const page = await browser.newPage({ viewport: { width, height }, acceptDownloads: true });
      return {
        page,
        init: (js) => page.addInitScript(js),
        goto: (url) => page.goto(url, { waitUntil: "load" }),
        eval: (fn, arg) => page.evaluate(evalSource(fn, arg)),
        press: (key) => page.keyboard.press(key),
        click: (selector) => page.click(selector),
        resize: (w, h) => page.setViewportSize({ width: w, height: h }),
        moveMouse: (x, y) => page.mouse.move(x, y),
        close: () => page.close(),
      };
    },
    close: () => browser.close(),
  };
}

export async function firefoxEngine() {
  const executablePath = process.env.FIREFOX || onPath(["firefox-esr", "firefox"]);
  if (!executablePath) throw new Error("no firefox-esr on PATH (set FIREFOX)");
  // Debian's Firefox over WebDriver BiDi, its own protocol: no patched build needed.
  const browser = await puppeteer.launch({ browser: "firefox", executablePath, headless: true,
                                           env: { ...process.env, ...sound.env } });
  return {
    name: "firefox", browser,
    async open(width, height) {
      const page = await browser.newPage();
      await page.setViewport({ width, height });
      return {
        page,
        init: (js) => page.evaluateOnNewDocument(js),
        goto: (url) => page.goto(url, { waitUntil: "load" }),
        eval: (fn, arg) => page.evaluate(evalSource(fn, arg)),
        async press(key) {
          const parts = key.split("+");
          for (const k of parts) await page.keyboard.down(k);
          for (const k of parts.reverse()) await page.keyboard.up(k);
        },
        click: (selector) => page.click(selector),
        resize: (w, h) => page.setViewport({ width: w, height: h }),
        moveMouse: (x, y) => page.mouse.move(x, y),
        close: () => page.close(),
      };
    },
    close: () => browser.close(),
  };
}

// WebKitGTK in a window of webkit_driver.py on an Xvfb of its own; keys and clicks come
// through the X server (xdotool), as a visitor's would.
export async function webkitEngine() {
  for (const tool of ["Xvfb", "xdotool", "openbox"]) if (!onPath([tool])) throw new Error(`${tool} is missing`);
  // The project's one X server helper: a server only the holder of its cookie may use.
  const xvfb = spawn(join(here, "../../scripts/lib/xserver.sh"), ["1280x1024"], { stdio: ["pipe", "pipe", "inherit"] });
  const server = await new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdout.on("data", (d) => {
      text += d;
      const lines = text.split("\n");
      if (lines.length > 2) resolve(Object.fromEntries(lines.slice(0, 2).map((l) => l.split(/=(.*)/s).slice(0, 2))));
    });
    xvfb.on("exit", () => reject(new Error("Xvfb did not start")));
  });
  const display = server.DISPLAY;
  const env = { ...process.env, ...sound.env, DISPLAY: display, XAUTHORITY: server.XAUTHORITY, WEBKIT_DISABLE_COMPOSITING_MODE: "1", GDK_BACKEND: "x11" };
  delete env.WAYLAND_DISPLAY;
  // A window manager, so that the page's full screen is a window's full screen.
  // It says when it has taken the screen by running its start-up command.
  const wmReady = join(sound.dir, `wm-ready-${display.slice(1)}`);
  const wm = spawn("openbox", ["--sm-disable", "--startup", `touch ${wmReady}`], { env, stdio: "ignore" });
  wm.on("error", () => {});
  for (let i = 0; i < 200 && !existsSync(wmReady); ++i) await sleep(25);
  if (!existsSync(wmReady)) throw new Error("openbox did not start");
  const xdotool = (...args) => {
    const r = spawnSync("xdotool", args, { env, encoding: "utf8" });
    if (r.status !== 0) throw new Error(`xdotool ${args.join(" ")}: ${r.stderr}`);
    return r.stdout;
  };
  const xkeys = { ArrowDown: "Down", ArrowUp: "Up", PageDown: "Next", PageUp: "Prior", Enter: "Return",
                  "Shift+Tab": "shift+Tab" };
  const pages = [];
  return {
    name: "webkit",
    async open(width, height) {
      const driver = spawn("/usr/bin/python3", [join(here, "webkit_driver.py"), String(width), String(height)],
                           { env, stdio: ["pipe", "pipe", "inherit"] });
      let buffered = "", nextId = 1;
      const waiting = new Map();
      let readyResolve;
      const ready = new Promise((r) => { readyResolve = r; });
      driver.stdout.on("data", (d) => {
        buffered += d;
        let at;
        while ((at = buffered.indexOf("\n")) >= 0) {
          const message = JSON.parse(buffered.slice(0, at));
          buffered = buffered.slice(at + 1);
          if (message.ready) { readyResolve(message.xid); continue; }
          const w = waiting.get(message.id);
          waiting.delete(message.id);
          if (w) message.error ? w.reject(new Error(message.error)) : w.resolve(message.value);
        }
      });
      const send = (command) => new Promise((resolve, reject) => {
        const id = nextId++;
        waiting.set(id, { resolve, reject });
        driver.stdin.write(JSON.stringify({ id, ...command }) + "\n");
      });
      const xid = String(await ready);
      const page = {
        init: (js) => send({ op: "init", js }),
        goto: (url) => send({ op: "goto", url }),
        eval: (fn, arg) => send({ op: "eval", js: evalSource(fn, arg) }),
        async press(key) {
          xdotool("windowfocus", "--sync", xid);
          xdotool("key", xkeys[key] || key);
        },
        async click(selector) {
          const box = await page.eval((s) => {
            const r = document.querySelector(s).getBoundingClientRect();
            return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
          }, selector);
          xdotool("mousemove", "--window", xid, String(box.x), String(box.y), "click", "1");
        },
        resize: (w, h) => send({ op: "resize", width: w, height: h }),
        async moveMouse(x, y) { xdotool("mousemove", "--window", xid, String(x), String(y)); },
        close: () => { driver.stdin.end(); driver.kill(); },
      };
      pages.push(page);
      return page;
    },
    close: () => { for (const p of pages) p.close(); wm.kill(); xvfb.stdin.end(); },
  };
}
