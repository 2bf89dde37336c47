import { quote } from "./files.js";

// The show's stderr line as the page shows it. The show's note on its failure (the show
// gives it as a value: the note, the file, the words) names the folder it looked in, which
// here is the page's memory: the visitor's own file (quoted short, control bytes escaped),
// or the address the show's came from, is the place to name. Other lines as they are.
export function failureLine(text, failure, own, addressOf) {
  if (!failure || !failure.note || text !== failure.note || !failure.file) return text;
  const { file, problem } = failure;
  return "lumbo: " + (own[file] ? `${quote(own[file].from, 40)} (your own file): ${problem}` : `${file}: ${problem} (from ${addressOf(file)})`);
}
