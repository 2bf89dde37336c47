import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { crc32, kindOf, quote, refusedUnread, shortTextError, zipStored } from "../files.js";

test("files are told apart by name and type", () => {
  const cases = [["song.S3M", "", "song"], ["a.txt", "", "text"], ["notes", "text/plain", "text"],
                 ["pic.png", "image/png", "picture"], ["data.dat", "", "picture"], ["a.mod", "", ""], ["x", "", ""]];
  for (const [name, type, kind] of cases) assert.equal(kindOf(name, type), kind, name);
});

test("a quote is short and carries no control bytes", () => {
  assert.equal(quote("abc"), "abc");
  assert.equal(quote("a\x1b]0;owned\x07b", 40), "a\\x1b]0;owned\\x07b");
  assert.equal(quote("x".repeat(1000), 10), "xxxxxxxxxx…");
  assert.equal(quote("\u009b\n\t"), "\\x9b\\n\\t");
  assert.ok(quote("\ud83d\ude00".repeat(30)).length < 70);
});

test("what the show would refuse is refused before reading", () => {
  const caps = { largestSong: 268691440, largestShownText: 50000 };
  assert.match(refusedUnread("song", "big.s3m", 300e6, caps), /^big\.s3m: 286 MB, larger than the 256 MB the show reads$/);
  assert.equal(refusedUnread("song", "ok.s3m", 30e6, caps), "");
  assert.match(refusedUnread("text", "long.txt", 20e6, caps), /^long\.txt: 20000 KB, more text than the show shows/);
  assert.equal(refusedUnread("text", "short.txt", 90000, caps), "");
  assert.ok(refusedUnread("text", "\x1b[2J" + "n".repeat(500) + ".txt", 20e6, caps).length < 120);
});

test("a refused text names the visitor's own line, in short", () => {
  const long = "A".repeat(1400);
  const m = shortTextError("mine.txt", `line 2 (${long}): 1400 characters, more than 31`);
  assert.equal(m, `mine.txt, line 2 ("${"A".repeat(24)}…"): 1400 characters, more than 31`);
  assert.equal(shortTextError("b.txt", "line 1 (it's \x1b here): an apostrophe inside the text would end a line there"),
               "b.txt, line 1 (\"it's \\x1b here\"): an apostrophe inside the text would end a line there");
  assert.ok(shortTextError("c.txt", "x".repeat(5000)).length < 200);
});

test("the zip is one unzip reads back, byte for byte", () => {
  assert.equal(crc32(new TextEncoder().encode("123456789")), 0xcbf43926);
  const entries = [{ name: "lumbo-own/introtxt.txt", bytes: new TextEncoder().encode("HELLO\r\n") },
                   { name: "lumbo-own/lumbo(c).s3m", bytes: Uint8Array.from({ length: 70000 }, (_, i) => (i * 7) & 255) },
                   { name: "lumbo-own/README.txt", bytes: new Uint8Array(0) }];
  const dir = mkdtempSync(join(tmpdir(), "page-zip-"));
  try {
    writeFileSync(join(dir, "own.zip"), zipStored(entries));
    execFileSync("unzip", ["-q", join(dir, "own.zip"), "-d", join(dir, "out")]);
    for (const { name, bytes } of entries) assert.deepEqual(new Uint8Array(readFileSync(join(dir, "out", name))), bytes, name);
    assert.deepEqual(zipStored(entries), zipStored(entries));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
