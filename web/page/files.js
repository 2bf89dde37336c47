// A visitor's own files: which is which, what the show refuses before a byte is read, the
// short messages, and the intro taken home as a zip.

export const SongName = "lumbo(c).s3m";
export const TextName = "introtxt.txt";
export const PictureName = "data.dat";

// "song", "text", "picture" (the show's picture archive, not taken here) or "".
export function kindOf(name, type = "") {
  if (/\.s3m$/i.test(name)) return "song";
  if (/\.txt$/i.test(name) || type === "text/plain") return "text";
  if (/\.(png|jpe?g|gif|bmp|webp|dat)$/i.test(name) || type.startsWith("image/")) return "picture";
  return "";
}

// At most `limit` characters of a visitor's text, control bytes written as escapes, so
// that no message grows with the input or carries what a terminal or a screen would act on.
export function quote(text, limit = 24) {
  const chars = Array.from(String(text));
  const shown = chars.slice(0, limit).map((c) => {
    const code = c.codePointAt(0);
    if (c === "\n") return "\\n";
    if (c === "\t") return "\\t";
    if (c === "\r") return "\\r";
    if (code < 0x20 || (code >= 0x7f && code < 0xa0)) return "\\x" + code.toString(16).padStart(2, "0");
    if (code === 0xfffd) return "\\ufffd";
    return c;
  }).join("");
  return chars.length > limit ? shown + "…" : shown;
}

const megabytes = (n) => (n / 1048576).toFixed(n < 10485760 ? 1 : 0) + " MB";
const kilobytes = (n) => Math.round(n / 1000) + " KB";

// A source text larger than this cannot fit the viewer's bytes: every line the viewer
// shows takes at least 34 of them from at most 31 characters of two UTF-8 bytes and a
// line end (a factor of 2 for blanks at line ends on top).
export function largestTextSource(largestShown) { return largestShown * 4; }

// Why a file of this size is refused unread, or "".
export function refusedUnread(kind, name, size, { largestSong, largestShownText }) {
  if (kind === "song" && size > largestSong) {
    return `${quote(name, 40)}: ${megabytes(size)}, larger than the ${megabytes(largestSong)} the show reads`;
  }
  if (kind === "text" && size > largestTextSource(largestShownText)) {
    return `${quote(name, 40)}: ${kilobytes(size)}, more text than the show shows (${kilobytes(largestShownText)} laid out)`;
  }
  return "";
}

// The data tool's message for a refused text ("line N (the line): why", the visitor's own
// line numbers) in short.
export function shortTextError(name, message) {
  const m = /^line (\d+) \(([\s\S]*)\): ([\s\S]*)$/.exec(message);
  if (!m) return `${quote(name, 40)}: ${quote(message, 120)}`;
  return `${quote(name, 40)}, line ${m[1]} ("${quote(m[2])}"): ${quote(m[3], 80)}`;
}

// ---- The zip the desktop show plays as it is: stored entries (the files are small or
// already packed), a fixed time so the same files give the same bytes.
const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();
export function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// entries: [{ name, bytes }] -> the zip's bytes.
export function zipStored(entries) {
  const encoder = new TextEncoder();
  const parts = [], central = [];
  let offset = 0;
  // 1 January 2027 00:00 in DOS form.
  const time = 0, date = ((2027 - 1980) << 9) | (1 << 5) | 1;
  for (const { name, bytes } of entries) {
    const nameBytes = encoder.encode(name);
    const crc = crc32(bytes);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(6, 0x0800, true);  // UTF-8 names
    local.setUint16(8, 0, true);
    local.setUint16(10, time, true);
    local.setUint16(12, date, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, bytes.length, true);
    local.setUint32(22, bytes.length, true);
    local.setUint16(26, nameBytes.length, true);
    local.setUint16(28, 0, true);
    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, 0x02014b50, true);
    entry.setUint16(4, 20, true);
    entry.setUint16(6, 20, true);
    entry.setUint16(8, 0x0800, true);
    entry.setUint16(10, 0, true);
    entry.setUint16(12, time, true);
    entry.setUint16(14, date, true);
    entry.setUint32(16, crc, true);
    entry.setUint32(20, bytes.length, true);
    entry.setUint32(24, bytes.length, true);
    entry.setUint16(28, nameBytes.length, true);
    entry.setUint32(42, offset, true);
    parts.push(new Uint8Array(local.buffer), nameBytes, bytes);
    central.push(new Uint8Array(entry.buffer), nameBytes);
    offset += 30 + nameBytes.length + bytes.length;
  }
  const centralSize = central.reduce((n, p) => n + p.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  const all = [...parts, ...central, new Uint8Array(end.buffer)];
  const out = new Uint8Array(all.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of all) { out.set(p, at); at += p.length; }
  return out;
}

export const TakeHomeReadme = (folder) =>
  `Your own Lumbo intro, made in the show's web page.\n\n` +
  `Unpack this folder and play it with the desktop show:\n\n    lumbo --data ${folder}\n\n` +
  `data.dat holds the pictures, introtxt.txt the scrolling text, lumbo(c).s3m the song.\n`;
