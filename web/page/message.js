import { quote } from "./files.js";

// The show's failure line as the page shows it. The show names the folder it looked in,
// which here is the page's memory: the visitor's own file, or the address the show's
// came from, is the place to name. The one place the page reads the show's stderr; the
// visitor's file name is quoted short, control bytes escaped.
export function failureLine(text, own, addressOf) {
  return text.replace(/^(\S+: )?(data\.dat|introtxt\.txt|lumbo\(c\)\.s3m): (.*?) \(looked in: [^)]*\)$/, (all, prefix, name, what) =>
    (prefix || "") + (own[name] ? `${quote(own[name].from, 40)} (your own file): ${what}` : `${name}: ${what} (from ${addressOf(name)})`));
}
