// The test's one PNG reader: the capture tool's 8-bit indexed frames (indices and the
// palette) and the browsers' screenshots (8-bit RGB or RGBA).
import { readFileSync } from "node:fs";
import { inflateSync } from "node:zlib";

// bytes: a PNG file's bytes. Returns width, height, channels, the unfiltered samples
// (channels a pixel, rows packed) and the palette if any.
export function decodePng(bytes, what = "PNG") {
  let at = 8;
  let width = 0, height = 0, channels = 0, palette = null;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[data[9]];
      if (data[8] !== 8 || !channels || data[12] !== 0) throw new Error(`${what}: not an 8-bit, non-interlaced PNG`);
    } else if (type === "PLTE") {
      palette = Buffer.from(data);
    } else if (type === "IDAT") {
      idat.push(data);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? out[x - channels] : 0, b = previous[x], c = x >= channels ? previous[x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw new Error(`${what}: unknown filter ${filter}`);
      out[x] = v & 0xff;
    }
    previous = out;
  }
  return { width, height, channels, pixels, palette };
}

export function readIndexedPng(path) {
  const png = decodePng(readFileSync(path), path);
  if (png.channels !== 1 || !png.palette) throw new Error(`${path}: not an 8-bit indexed PNG`);
  return { width: png.width, height: png.height, pixels: png.pixels, palette: png.palette };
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
