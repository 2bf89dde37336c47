#include "tools/capture/key_script.h"

#include <cctype>
#include <charconv>
#include <algorithm>
#include <cmath>

#include "lowlevel/headless.h"
#include "lowlevel/quote.h"
#include "lowlevel/scancodes.h"

namespace {

struct NamedKey {
  const char* name;
  uint8_t make_code;
  bool extended;
};

// The grey keys are extended and land on their keypad twins' codes.
constexpr NamedKey NamedKeys[] = {
    {"1", ScanCode::Digit1, false},      {"2", ScanCode::Digit2, false},     {"KP1", ScanCode::Keypad1, false},
    {"KP2", ScanCode::Keypad2, false},   {"End", ScanCode::End, true},       {"Up", ScanCode::Up, true},
    {"Down", ScanCode::Down, true},      {"PageUp", ScanCode::PageUp, true}, {"PageDown", ScanCode::PageDown, true},
    {"Escape", ScanCode::Escape, false}, {"Enter", ScanCode::Enter, false},  {"Space", ScanCode::Space, false},
    {"Home", ScanCode::Home, true},      {"Left", ScanCode::Left, true},     {"Right", ScanCode::Right, true},
    {"KP8", ScanCode::Up, false},        {"KP9", ScanCode::PageUp, false},   {"KP3", ScanCode::PageDown, false},
};

// The whole text must be a number: strtod has to stop exactly at its end, so "3s" fails. It would
// skip leading blanks, hence the isspace test, and a NaN fails the range comparisons.
bool ParseSeconds(std::string_view text, double& value) {
  if (text.empty()) return false;
  std::string copy(text);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && value >= 0 && value <= LatestKeyS &&
         !std::isspace(static_cast<unsigned char>(copy[0]));
}

}  // namespace

bool KeyOfName(std::string_view name, uint8_t& make_code, bool& extended) {
  for (const NamedKey& key : NamedKeys) {
    if (name == key.name) {
      make_code = key.make_code;
      extended = key.extended;
      return true;
    }
  }
  // Any other key can be given by its code in exactly two hex digits, sent without a prefix:
  // "0x1E" gives 30. The end check refuses "0x1G", where from_chars stops after the 1.
  if (name.size() == 4 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(name.data() + 2, name.data() + 4, value, 16);
    if (error == std::errc() && end == name.data() + 4 && value >= 1 && value <= 0x7F) {
      make_code = static_cast<uint8_t>(value);
      extended = false;
      return true;
    }
  }
  return false;
}

KeyScript ParseKeyScript(std::string_view text) {
  KeyScript script;
  size_t at = 0;
  while (at < text.size()) {
    char c = text[at];
    if (c == '#') {
      while (at < text.size() && text[at] != '\n') ++at;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) && text[end] != ',' &&
           text[end] != '#') {
      ++end;
    }
    std::string_view event = text.substr(at, end - at);
    at = end;

    auto bad = [&](const char* why) {
      script.error = "bad key event \"" + QuotedPrefix(event) + "\": " + why;
      script.keys.clear();
    };
    size_t sign = event.find('@');
    if (sign == std::string_view::npos) {
      bad("expected KEY@T or KEY@T+D");
      return script;
    }
    ScriptedKey key{};
    if (!KeyOfName(event.substr(0, sign), key.make_code, key.extended)) {
      bad("unknown key name");
      return script;
    }
    std::string_view when = event.substr(sign + 1);
    size_t plus = when.find('+');
    key.hold_s = 0.1;
    if (!ParseSeconds(when.substr(0, plus), key.press_s) ||
        (plus != std::string_view::npos && !ParseSeconds(when.substr(plus + 1), key.hold_s))) {
      bad("times are seconds from 0 to 86400");
      return script;
    }
    script.keys.push_back(key);
  }
  return script;
}

void ScheduleKeyScript(const KeyScript& script, size_t first) {
  auto at = [](double s) { return static_cast<int64_t>(std::llround(s * 1e9)); };
  for (size_t i = first; i < script.keys.size(); ++i) {
    const ScriptedKey& key = script.keys[i];
    const auto release = static_cast<uint8_t>(key.make_code | ScanCode::Release);
    if (key.extended) headless::AddKeyEvent(at(key.press_s), ScanCode::Prefix);
    headless::AddKeyEvent(at(key.press_s), key.make_code);
    if (key.extended) headless::AddKeyEvent(at(key.press_s + key.hold_s), ScanCode::Prefix);
    headless::AddKeyEvent(at(key.press_s + key.hold_s), release);
  }
}

double LastReleaseS(const KeyScript& script) {
  double last_s = 0;
  // The last entry need not be released last: "1@1+5 2@3" ends at 6, not 3.1.
  for (const ScriptedKey& key : script.keys) last_s = std::max(last_s, key.press_s + key.hold_s);
  return last_s;
}
