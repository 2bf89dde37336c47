import { test } from "node:test";
import assert from "node:assert/strict";
import { keyRole } from "../keys.js";

test("the show takes its own keys only, the browser keeps the rest", () => {
  const cases = [
    [{ code: "Digit1" }, "show"], [{ code: "Numpad2" }, "show"], [{ code: "ArrowDown" }, "show"],
    [{ code: "PageUp" }, "show"], [{ code: "Escape" }, "show"], [{ code: "F8" }, "show"],
    [{ code: "F11" }, "fullscreen"], [{ code: "Enter", altKey: true }, "fullscreen"],
    [{ code: "NumpadEnter", altKey: true }, "fullscreen"], [{ code: "F12" }, "screenshot"],
    [{ code: "Enter" }, ""], [{ code: "Tab" }, ""], [{ code: "KeyF", ctrlKey: true }, ""],
    [{ code: "Digit1", ctrlKey: true }, ""], [{ code: "ArrowLeft", altKey: true }, ""],
    [{ code: "Enter", altKey: true, ctrlKey: true }, ""], [{ code: "F5" }, ""], [{ code: "Backspace" }, ""],
  ];
  for (const [event, role] of cases) assert.equal(keyRole(event), role, JSON.stringify(event));
});
