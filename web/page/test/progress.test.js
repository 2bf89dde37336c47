import { test } from "node:test";
import assert from "node:assert/strict";
import { parseSizes, progressOf } from "../progress.js";

test("progress counts against the total, from the build's sizes when the server's are not the files'", () => {
  const MB = 1048576;
  const files = new Map([["lumbo-web.wasm", { got: 1 * MB, total: 0.5 * MB }], ["data.dat", { got: 0, total: 0 }]]);
  assert.deepEqual(progressOf(files, { "lumbo-web.wasm": 3 * MB, "data.dat": 1 * MB }), { text: "Loading… 1.0 MB of 4.0 MB", fraction: 0.25 });
  assert.deepEqual(progressOf(files, {}), { text: "Loading… 1.0 MB", fraction: null });
  const plain = new Map([["a", { got: MB, total: 2 * MB }]]);
  assert.deepEqual(progressOf(plain), { text: "Loading… 1.0 MB of 2.0 MB", fraction: 0.5 });
});

test("the sizes the build writes are read back, nonsense left out", () => {
  assert.deepEqual(parseSizes("lumbo-web.wasm=3000;lumbo(c).s3m=12;bad=x;=4;neg=-1"), { "lumbo-web.wasm": 3000, "lumbo(c).s3m": 12 });
  assert.deepEqual(parseSizes(""), {});
  assert.deepEqual(parseSizes(undefined), {});
});
