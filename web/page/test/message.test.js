import { test } from "node:test";
import assert from "node:assert/strict";
import { failureLine } from "../message.js";

test("the failing file is named as the visitor knows it", () => {
  const at = (name) => "http://h/" + name;
  const song = { note: "lumbo: lumbo(c).s3m: Invalid module file (looked in: /)", file: "lumbo(c).s3m", problem: "Invalid module file" };
  assert.equal(failureLine(song.note, song, { "lumbo(c).s3m": { from: "junk.s3m" } }, at), "lumbo: junk.s3m (your own file): Invalid module file");
  const data = { note: "lumbo: data.dat: not found (looked in: /)", file: "data.dat", problem: "not found" };
  assert.equal(failureLine(data.note, data, {}, at), "lumbo: data.dat: not found (from http://h/data.dat)");
  assert.equal(failureLine("something else", data, {}, at), "something else");
  assert.equal(failureLine("a line", null, {}, at), "a line");
  assert.equal(failureLine(song.note, song, { "lumbo(c).s3m": { from: "\x1b[31m" + "n".repeat(80) } }, at),
               `lumbo: \\x1b[31m${"n".repeat(35)}… (your own file): Invalid module file`);
});
