// Reads the capture tool's 8-bit indexed PNGs: the palette indices and the palette.
import { readFileSync } from "node:fs";
import { inflateSync } from "node:zlib";

export function readIndexedPng(path) {
  const file = readFileSync(path);
  let at = 8;
  let width = 0, height = 0, palette = null;
  const idat = [];
  while (at < file.length) {
    const length = file.readUInt32BE(at);
    const type = file.toString("latin1", at + 4, at + 8);
    const data = file.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[9] !== 3 || data[12] !== 0) throw new Error(`${path}: not an 8-bit indexed PNG`);
    } else if (type === "PLTE") {
      palette = Buffer.from(data);
    } else if (type === "IDAT") {
      idat.push(data);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const pixels = Buffer.alloc(width * height);
  let previous = Buffer.alloc(width);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const line = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    const out = pixels.subarray(y * width, (y + 1) * width);
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? out[x - 1] : 0, b = previous[x], c = x > 0 ? previous[x - 1] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error(`${path}: unknown filter ${filter}`);
      out[x] = v & 0xff;
    }
    previous = out;
  }
  return { width, height, pixels, palette };
}

// The 6-bit DAC that the capture's 8-bit palette was made from ((v << 2) | (v >> 4)).
export function dacOfPalette(palette) {
  const dac = Buffer.alloc(768);
  for (let i = 0; i < 768 && i < palette.length; ++i) {
    const v = palette[i] >> 2;
    if (((v << 2) | (v >> 4)) !== palette[i]) throw new Error(`palette byte ${i} is not a DAC value`);
    dac[i] = v;
  }
  return dac;
}
