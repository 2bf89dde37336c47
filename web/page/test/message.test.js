import { test } from "node:test";
import assert from "node:assert/strict";
import { failureLine } from "../message.js";

test("the failing file is named as the visitor knows it", () => {
  const at = (name) => "http://h/" + name;
  assert.equal(failureLine("lumbo: lumbo(c).s3m: Invalid module file (looked in: /)", { "lumbo(c).s3m": { from: "junk.s3m" } }, at),
               "lumbo: junk.s3m (your own file): Invalid module file");
  assert.equal(failureLine("data.dat: not found (looked in: /, /x)", {}, at), "data.dat: not found (from http://h/data.dat)");
  assert.equal(failureLine("something else", {}, at), "something else");
  assert.equal(failureLine("lumbo(c).s3m: Invalid module file (looked in: /)", { "lumbo(c).s3m": { from: "\x1b[31m" + "n".repeat(80) } }, at),
               `\\x1b[31m${"n".repeat(35)}… (your own file): Invalid module file`);
});
