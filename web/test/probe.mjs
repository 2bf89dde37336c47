// Scripts the browser test runs in the page before the page's own.
import { frameKey } from "./native.mjs";
// context created or resumed outside a visitor's key, click or touch stays suspended.
export const audioGateScript = `(() => {
  const gestures = new Set(["keydown", "keyup", "mousedown", "mouseup", "pointerdown", "pointerup", "click", "touchend"]);
  const inGesture = () => { const e = window.event; return !!e && e.isTrusted && gestures.has(e.type); };
  window.__gate = { created: [] };
  for (const name of ["AudioContext", "webkitAudioContext"]) {
    const Real = window[name];
    if (!Real) continue;
    const state = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Real.prototype), "state") ||
                  Object.getOwnPropertyDescriptor(Real.prototype, "state");
    window[name] = class extends Real {
      constructor(...args) {
        super(...args);
        this.__allowed = inGesture();
        window.__gate.created.push(this.__allowed);
        if (!this.__allowed) Real.prototype.suspend.call(this);
      }
      resume() {
        if (!inGesture()) return Promise.resolve();
        this.__allowed = true;
        return Real.prototype.resume.call(this);
      }
      get state() { return this.__allowed ? state.get.call(this) : "suspended"; }
    };
  }
})();`;

// Samples the show's display at every chance it gets, keeps the frames the test looks
// for, and notes presented frames, errors and the audio callbacks.
export function probeScript(expectedKeys) {
  return `(() => {
  ${frameKey.toString()}
  const expected = new Map(${JSON.stringify(expectedKeys)});
  const probe = window.__probe = { found: {}, presents: [], scenes: [], errors: [],
                                   audio: { calls: 0, late: 0, maxGapMs: 0, peaks: [] }, readyAt: 0, scene: "", top: 0 };
  window.addEventListener("error", (e) => probe.errors.push(String(e.message)));
  window.addEventListener("unhandledrejection", (e) => probe.errors.push(String(e.reason)));
  const original = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attributes) {
    const context = original.call(this, type, attributes);
    if (context && this.id === "canvas" && !context.__probed) {
      context.__probed = true;
      for (const name of ["drawArrays", "drawElements", "putImageData"]) {
        if (typeof context[name] !== "function") continue;
        const draw = context[name];
        context[name] = function (...args) {
          const t = performance.now(), p = probe.presents;
          if (!p.length || t - p[p.length - 1].t > 1) {
            p.push({ t, scene: probe.scene });
            sample();
          }
          const result = draw.apply(this, args);
          if (name === "putImageData") compareCanvas(this.canvas);
          return result;
        };
      }
    }
    return context;
  };
  // A 2D canvas just drawn against the frame in the show's memory: the count of pixels
  // not in the frame's colour (-1: not at its size), for the first frames of each picture
  // scene. The show may have begun its next frame before the last is drawn, so some differ.
  probe.canvasChecks = [];
  function compareCanvas(canvas) {
    const M = window.Module;
    if (!M || !M._web_graphics_mode || !M._web_graphics_mode()) return;
    const scene = M.UTF8ToString(M._web_scene());
    if (probe.canvasChecks.filter((c) => c.scene === scene).length >= 10) return;
    if (canvas.width !== 320 || canvas.height !== 200) { probe.canvasChecks.push({ scene, differ: -1 }); return; }
    const screen = M.HEAPU8.subarray(M._web_screen(), M._web_screen() + 64000);
    const dac = M.HEAPU8.subarray(M._web_dac(), M._web_dac() + 768);
    const shown = canvas.getContext("2d").getImageData(0, 0, 320, 200).data;
    const to8 = (v) => (v << 2) | (v >> 4);
    let differ = 0;
    for (let i = 0; i < 64000; ++i) {
      for (let k = 0; k < 3; ++k) if (shown[i * 4 + k] !== to8(dac[screen[i] * 3 + k])) { ++differ; break; }
    }
    probe.canvasChecks.push({ scene, differ });
  }
  let lastText = -1e9, lastAudioAt = 0, lastKey = "";
  function look(key, pixels, dac) {
    const name = expected.get(key);
    if (name && !probe.found[name]) probe.found[name] = { pixels: Array.from(pixels), dac: Array.from(dac) };
  }
  function sample() {
    const M = window.Module;
    if (!M || !M._web_screen || !M.HEAPU8 || window.showEnded) return;
    if (!probe.readyAt) probe.readyAt = performance.now();
    const scene = M.UTF8ToString(M._web_scene());
    probe.top = M._web_top_line();
    if (scene !== probe.scene) { probe.scene = scene; probe.scenes.push({ scene, t: performance.now() }); }
    const dac = M.HEAPU8.subarray(M._web_dac(), M._web_dac() + 768);
    if (M._web_graphics_mode()) {
      const screen = M.HEAPU8.subarray(M._web_screen(), M._web_screen() + 64000);
      const key = frameKey(screen, dac);
      if (scene === "logo" && key !== lastKey) {
        probe.logoFrames = (probe.logoFrames || 0) + 1;
        (probe.logoFrameTimes = probe.logoFrameTimes || []).push(performance.now());
      }
      lastKey = key;
      look(key, screen, dac);
    } else if (performance.now() - lastText > 40) {
      lastText = performance.now();
      const text = M.HEAPU8.subarray(M._web_text_pixels(), M._web_text_pixels() + 720 * 400);
      look(frameKey(text, dac), text, dac);
    }
    const sdl = M.SDL2;
    const node = sdl && sdl.audio && sdl.audio.scriptProcessorNode;
    if (node && !node.__probed && node.onaudioprocess) {
      node.__probed = true;
      const process = node.onaudioprocess;
      const context = sdl.audioContext;
      probe.audio.bufferFrames = node.bufferSize;
      probe.audio.rate = context.sampleRate;
      // Each buffer is due one buffer's time after the one before, on the audio clock. A
      // callback that comes more than a buffer behind that schedule came too late for its
      // stretch of sound (the node played silence); the schedule then starts from there.
      const duration = node.bufferSize / context.sampleRate;
      let anchor = -1, index = 0;
      node.onaudioprocess = function (e) {
        const now = performance.now(), a = probe.audio, clock = context.currentTime;
        a.calls += 1;
        a.state = context.state;
        if (anchor < 0) anchor = clock;
        const behind = clock - (anchor + index * duration);
        if (behind > duration) {
          a.late += 1;
          a.lateSeconds = (a.lateSeconds || 0) + behind;
          anchor += behind;
        }
        index += 1;
        if (lastAudioAt) a.maxGapMs = Math.max(a.maxGapMs, now - lastAudioAt);
        lastAudioAt = now;
        const result = process.call(this, e);
        const out = e.outputBuffer.getChannelData(0);
        let peak = 0;
        for (let i = 0; i < out.length; ++i) peak = Math.max(peak, Math.abs(out[i]));
        a.peaks.push(peak);
        if (a.peaks.length > 40) a.peaks.shift();
        return result;
      };
    }
  }
  setInterval(sample, 1);
})();`;
}
