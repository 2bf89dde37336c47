// The capture tool's key scripts.
#include <gtest/gtest.h>

#include "tools/capture/key_script.h"

namespace {

TEST(KeyScript, ReadsTapsHoldsAndScanCodes) {
  // Events are parted by spaces, a comma or a line end, and a # drops the rest of its line.
  KeyScript script = ParseKeyScript("1@1.2  Down@30+2.5, 0x1f@4 # a comment\nEscape@40\nPageDown@0");
  ASSERT_EQ(script.error, "");
  ASSERT_EQ(script.keys.size(), 5u);
  EXPECT_EQ(script.keys[0].make_code, 0x02);
  EXPECT_FALSE(script.keys[0].extended);
  EXPECT_DOUBLE_EQ(script.keys[0].press_s, 1.2);
  // No +seconds was given, so this is the parser's own tap length.
  EXPECT_DOUBLE_EQ(script.keys[0].hold_s, 0.1);
  EXPECT_EQ(script.keys[1].make_code, 0x50);
  // The extended flag tells the arrow key from KP2, which has the same code 0x50.
  EXPECT_TRUE(script.keys[1].extended);
  EXPECT_DOUBLE_EQ(script.keys[1].press_s, 30);
  EXPECT_DOUBLE_EQ(script.keys[1].hold_s, 2.5);
  EXPECT_EQ(script.keys[2].make_code, 0x1F);
  EXPECT_EQ(script.keys[3].make_code, 0x01);
  EXPECT_EQ(script.keys[4].make_code, 0x51);
  EXPECT_DOUBLE_EQ(script.keys[4].press_s, 0);
}

TEST(KeyScript, TakesTimesUpToADay) {
  KeyScript script = ParseKeyScript("Down@86400+86400");
  ASSERT_EQ(script.error, "");
  ASSERT_EQ(script.keys.size(), 1u);
  // The one-day limit holds for the press and the hold separately, so the release can come at
  // 172800 s.
  EXPECT_DOUBLE_EQ(LastReleaseS(script), 2 * 86400);
}

TEST(KeyScript, KnowsEveryNamedKey) {
  struct Case {
    const char* name;
    uint8_t code;
    bool extended;
  };
  const Case cases[] = {{"1", 0x02, false},      {"2", 0x03, false},     {"KP1", 0x4F, false},
                        {"KP2", 0x50, false},    {"End", 0x4F, true},    {"Up", 0x48, true},
                        {"Down", 0x50, true},    {"PageUp", 0x49, true}, {"PageDown", 0x51, true},
                        {"Escape", 0x01, false}, {"Enter", 0x1C, false}, {"Space", 0x39, false}};
  for (const Case& c : cases) {
    uint8_t code = 0;
    bool extended = false;
    ASSERT_TRUE(KeyOfName(c.name, code, extended)) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(extended, c.extended) << c.name;
  }
}

TEST(KeyScript, RefusesABadEventByName) {
  // 0x00 and 0x80 lie just outside the seven-bit make codes, and 86400.001 just past the day.
  const char* bad[] = {"Down",           "Dwn@3",        "Down@",     "Down@-1",  "Down@x",  "Down@3+",
                       "Down@3+y",       "0x80@1",       "0x00@1",    "0xZZ@1",   "1@2@3",   "Down@ 3",
                       "Down@86400.001", "Down@1+86401", "Down@1e17", "Down@nan", "Down@inf"};
  for (const char* event : bad) {
    KeyScript script = ParseKeyScript(std::string("1@1 ") + event + " Escape@9");
    // One bad event drops the good ones around it too: a script is taken whole or not at all.
    EXPECT_TRUE(script.keys.empty()) << event;
    // Down@ 3 is split at its space, so the error quotes Down@ alone; without a space, find
    // returns npos and substr keeps the whole event.
    std::string first_word = std::string(event).substr(0, std::string(event).find(' '));
    EXPECT_NE(script.error.find("\"" + first_word + "\""), std::string::npos) << script.error;
  }
}

}  // namespace
