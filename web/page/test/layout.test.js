import { test } from "node:test";
import assert from "node:assert/strict";
import { chooseLayout, fit43, layOut } from "../layout.js";

const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

test("the 4:3 box fits and is centred", () => {
  assert.deepEqual(fit43(800, 600), { x: 0, y: 0, w: 800, h: 600 });
  assert.deepEqual(fit43(1000, 600), { x: 100, y: 0, w: 800, h: 600 });
  assert.deepEqual(fit43(400, 600), { x: 0, y: 150, w: 400, h: 300 });
});

test("every item on screen, none over the picture, the picture the largest thing", () => {
  const sizes = [[320, 240], [240, 320], [740, 300], [300, 740], [844, 340], [340, 844], [390, 844], [1024, 768],
                 [1280, 720], [1920, 1080], [3840, 2160], [2160, 3840], [844, 390]];
  const bars = { touch: { levels: [[80, 80, 44, 60, 52, 52, 44, 100, 60, 130, 100, 90, 60], [80, 80, 44, 60, 52, 52, 44, 100, 60, 70],
                                   [80, 80, 44, 60, 52, 52, 44, 70]], size: 44 },
                 desk: { levels: [[80, 80, 100, 60, 130, 100, 90, 60], [80, 80, 100, 60, 70], [80, 80, 70]], size: 32 } };
  for (const [kind, bar] of Object.entries(bars)) {
    for (const [width, height] of sizes) {
      const l = chooseLayout({ width, height, levels: bar.levels, size: bar.size });
      const what = `${kind} ${width}x${height}`;
      for (const item of l.items) {
        assert.ok(item.x >= 0 && item.y >= 0 && item.x + item.w <= width + 0.01 && item.y + item.h <= height + 0.01, `${what}: item off screen`);
        assert.ok(!overlaps(item, l.picture), `${what}: item over the picture`);
        assert.ok(item.w * item.h < l.picture.w * l.picture.h, `${what}: an item larger than the picture`);
        assert.ok(item.h >= bar.size && item.w >= Math.min(44, bar.size), `${what}: a target below its size`);
      }
      for (let i = 0; i < l.items.length; ++i) {
        for (let j = i + 1; j < l.items.length; ++j) assert.ok(!overlaps(l.items[i], l.items[j]), `${what}: items ${i} and ${j} overlap`);
      }
      // The whole bar is given up only where it would cost the picture.
      assert.ok(l.picture.w >= 0.5 * fit43(width, height).w, `${what}: picture ${l.picture.w} of ${fit43(width, height).w}`);
    }
  }
});

test("a landscape window gets the bar beside the picture, a portrait one below", () => {
  const widths = [80, 80, 100, 60, 130, 100, 90, 60];
  assert.equal(layOut({ width: 1920, height: 1080, widths, size: 32 }).side, "beside");
  assert.equal(layOut({ width: 390, height: 844, widths, size: 44 }).side, "below");
  const phone = chooseLayout({ width: 844, height: 390, size: 44,
                               levels: [[80, 80, 44, 60, 52, 52, 44, 100, 60, 130, 100, 90, 60], [80, 80, 44, 60, 52, 52, 44, 100, 60, 70]] });
  assert.ok(phone.picture.h >= 300, `landscape phone picture ${phone.picture.w}x${phone.picture.h}`);
});

test("no items: the picture has the whole window", () => {
  const l = layOut({ width: 1600, height: 900, widths: [], size: 32 });
  assert.deepEqual(l.picture, { x: 200, y: 0, w: 1200, h: 900 });
});
