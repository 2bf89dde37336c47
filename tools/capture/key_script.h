// Key scripts for the capture tool: "KEY@T" taps a key at T seconds (released 0.1 s
// later), "KEY@T+D" holds it for D seconds. Events are separated by blanks, commas or
// line breaks; "#" starts a comment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The latest time a script may name, press or hold, in seconds: a day, far past the
// longest show the default script makes (its text scrolled over 32,767 lines, 3.7 hours).
constexpr double LatestKeyS = 86400;

struct ScriptedKey {
  uint8_t make_code;
  bool extended;  // sent after an E0h prefix, like the grey keys
  double press_s;
  double hold_s;
};

struct KeyScript {
  std::vector<ScriptedKey> keys;
  std::string error;  // names the first bad event; empty when the script is good
};

KeyScript ParseKeyScript(std::string_view text);

// Hands the script's keys from the `first` on to the headless keyboard: each press, and
// its release hold_s later, at the nanosecond nearest its time; grey keys after their E0h.
void ScheduleKeyScript(const KeyScript& script, size_t first = 0);
// When the script's last key is released, in seconds (0 for no keys).
double LastReleaseS(const KeyScript& script);

// The key names the scripts know, with their set-1 codes.
bool KeyOfName(std::string_view name, uint8_t& make_code, bool& extended);
