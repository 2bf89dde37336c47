// The loading line: bytes arrived of the files' total. A server that compresses sends the
// compressed length, or none, so the site's own list of sizes (written at build time) is
// the total where it has the file.
export function progressOf(files, knownSizes = {}) {
  let got = 0, total = 0, known = true;
  for (const [name, p] of files) {
    const size = knownSizes[name] || (p.total >= p.got ? p.total : 0);
    got += p.got;
    total += size;
    known = known && size > 0;
  }
  const mb = (n) => (n / 1048576).toFixed(1) + " MB";
  if (!known || total === 0) return { text: `Loading… ${mb(got)}`, fraction: null };
  const fraction = Math.min(1, got / total);
  return { text: `Loading… ${mb(Math.min(got, total))} of ${mb(total)}`, fraction };
}

// The sizes the build wrote into the page: "name=bytes;name=bytes".
export function parseSizes(text) {
  const sizes = {};
  for (const part of (text || "").split(";")) {
    const at = part.lastIndexOf("=");
    const bytes = Number(part.slice(at + 1));
    if (at > 0 && Number.isSafeInteger(bytes) && bytes > 0) sizes[part.slice(0, at)] = bytes;
  }
  return sizes;
}
