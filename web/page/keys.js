// Which keys the show takes: only its own, only while it runs. Every other key, and all
// of them after the show, stays the browser's (reload, find, zoom, Tab, Enter...).
const showCodes = new Set(["Digit1", "Digit2", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
                           "PageUp", "PageDown", "Escape", "F8"]);

// "show", "fullscreen", "screenshot" or "" (the browser's) for a keyboard event's fields.
export function keyRole({ code, altKey = false, ctrlKey = false, metaKey = false }) {
  const enter = code === "Enter" || code === "NumpadEnter";
  if (enter && altKey && !ctrlKey && !metaKey) return "fullscreen";
  if (ctrlKey || altKey || metaKey) return "";
  if (code === "F11") return "fullscreen";
  if (code === "F12") return "screenshot";
  if (showCodes.has(code) || /^Numpad[0-9]$/.test(code)) return "show";
  return "";
}
