// The site on localhost for the browser test.
import { existsSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
// wasm as application/octet-stream, /no/NAME/ without the file NAME.
const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
                ".txt": "text/plain; charset=utf-8", ".png": "image/png" };
export function serve(dir) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const parts = path.split("/").filter(Boolean);
    const variant = parts.shift();
    let missing = null;
    if (variant === "no") missing = parts.shift();
    const name = parts.join("/") || "index.html";
    const file = normalize(join(dir, name));
    if (!["site", "octet", "no"].includes(variant) || !file.startsWith(dir) || name === missing || !existsSync(file) ||
        !statSync(file).isFile()) {
      response.writeHead(404, { "Content-Type": "text/plain" });
      response.end("not found");
      return;
    }
    const type = variant === "octet" && name.endsWith(".wasm") ? "application/octet-stream"
      : types[extname(name)] || "application/octet-stream";
    const body = readFileSync(file);
    response.writeHead(200, { "Content-Type": type, "Content-Length": body.length, "Cache-Control": "no-store" });
    response.end(body);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => {
    resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() });
  }));
}

// Runs in the page before its own script. WebKit's rule for sound, for every engine: a
