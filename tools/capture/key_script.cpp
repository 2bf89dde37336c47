#include "tools/capture/key_script.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace {

struct NamedKey {
  const char* name;
  uint8_t make_code;
  bool extended;
};

constexpr NamedKey NamedKeys[] = {
    {"1", 0x02, false},      {"2", 0x03, false},        {"KP1", 0x4F, false},  {"KP2", 0x50, false},
    {"End", 0x4F, true},     {"Up", 0x48, true},        {"Down", 0x50, true},  {"PageUp", 0x49, true},
    {"PageDown", 0x51, true}, {"Escape", 0x01, false},  {"Enter", 0x1C, false}, {"Space", 0x39, false},
    {"Home", 0x47, true},    {"Left", 0x4B, true},      {"Right", 0x4D, true},  {"KP8", 0x48, false},
    {"KP9", 0x49, false},    {"KP3", 0x51, false},
};

bool ParseSeconds(std::string_view text, double& value) {
  if (text.empty()) return false;
  std::string copy(text);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && std::isfinite(value) && value >= 0 &&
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
      script.error = "bad key event \"" + std::string(event) + "\": " + why;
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
      bad("times are seconds, 0 or more");
      return script;
    }
    script.keys.push_back(key);
  }
  return script;
}
