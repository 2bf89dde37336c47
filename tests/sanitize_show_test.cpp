// The whole show through lumbo-capture with every key it knows pressed where it matters
// (and where it must not), frames written as well. In the sanitizer build this is the
// run that has to come out clean; in every build it checks what the keys did.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "lowlevel/platform.h"
#include "tests/test_support.h"
#include "tools/capture/capture.h"

namespace fs = std::filesystem;

namespace {

using Row = TimelineRow;

struct Span {
  double start_s = -1, end_s = -1;
};

Span SpanOf(const std::vector<Row>& rows, const std::string& scene) {
  Span span;
  for (const Row& row : rows) {
    if (row.scene != scene) continue;
    if (span.start_s < 0) span.start_s = row.time_s;
    span.end_s = row.time_s;
  }
  return span;
}

class CaptureRun {
 public:
  CaptureRun(const std::string& name, const std::string& keys, int every) {
    out_ = fs::temp_directory_path() / ("show-sanitize-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(out_);
    CaptureOptions options;
    options.data_dir = BuiltDataDirectory();
    options.keys = keys;
    options.every = every;
    options.out_dir = out_;
    Result<int> run = RunCapture(options);
    EXPECT_EQ(run.error, "");
    exit_code = run.value;
    rows = ReadTimeline(out_ / "timeline.tsv");
    std::ifstream console_file(out_ / "console.txt");
    console.assign(std::istreambuf_iterator<char>(console_file), {});
    for (const auto& entry : fs::directory_iterator(out_ / "frames")) frames += entry.is_regular_file();
  }
  ~CaptureRun() { fs::remove_all(out_); }
  CaptureRun(const CaptureRun&) = delete;
  CaptureRun& operator=(const CaptureRun&) = delete;

  int exit_code = -1;
  std::vector<Row> rows;
  std::string console;
  int frames = 0;

 private:
  fs::path out_;
};

std::string At(const char* key, double s, double hold_s = 0.1) {
  std::ostringstream event;
  event << key << "@" << s << "+" << hold_s << " ";
  return event.str();
}

TEST(SanitizeShow, EverySceneAndEveryKeyRunsCleanToTheEnd) {
  // A first run, left alone after the choice, tells when each scene begins.
  Span logo, viewer;
  {
    CaptureRun timing("timing", "1@1.2", 0);
    logo = SpanOf(timing.rows, "logo");
    viewer = SpanOf(timing.rows, "viewer");
  }
  ASSERT_GT(logo.start_s, 0);
  ASSERT_GT(viewer.start_s, logo.end_s);

  const double v = viewer.start_s;
  std::string keys = "1@1.2 ";
  keys += At("Escape", (logo.start_s + logo.end_s) / 2);  // the logo does not look at it
  keys += At("Down", v + 1, 1.5);                         // line by line
  keys += At("PageDown", v + 3, 0.06);                    // a frame or two: 14 or 28 lines
  keys += At("PageUp", v + 3.5, 0.06);
  keys += At("Up", v + 4, 0.2);
  keys += At("Up", v + 4.5, 0.5) + At("Down", v + 4.5, 0.5);  // together: Up, then Down
  keys += At("PageDown", v + 5.5, 3);                         // to the end and held there
  keys += At("PageUp", v + 9, 3);                             // back to the top
  const double escape = v + 13;
  keys += At("Escape", escape);
  keys += At("Space", escape + 1) + At("Escape", escape + 1.5);  // the credits hold regardless

  CaptureRun run("all-keys", keys, 10);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.console, "\n\nUses midas sound system\n\nChoose : \n\n1 - Musics\n2 - No musics \n");
  std::vector<std::string> order;
  for (const Row& row : run.rows) {
    if (order.empty() || order.back() != row.scene) order.push_back(row.scene);
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"menu", "logo", "mosaic", "displace", "titlebars", "viewer", "credits", "end"}));
  EXPECT_EQ(run.rows.back().mode, "text");
  EXPECT_EQ(run.frames, static_cast<int>((run.rows.size() + 9) / 10));

  auto top_at = [&](double s) {
    int top = 0;
    for (const Row& row : run.rows) {
      if (row.time_s <= s) top = row.top_line;
    }
    return top;
  };
  const int after_down = top_at(v + 2.9);
  EXPECT_GE(after_down, 27);  // a second and a half held: 27 to 29 frames
  EXPECT_LE(after_down, 29);
  const int after_page_down = top_at(v + 3.4);
  EXPECT_TRUE(after_page_down - after_down == 14 || after_page_down - after_down == 28) << after_page_down;
  const int after_page_up = top_at(v + 3.9);
  EXPECT_TRUE(after_page_down - after_page_up == 14 || after_page_down - after_page_up == 28) << after_page_up;
  const int after_up = top_at(v + 4.4);
  EXPECT_LT(after_up, after_page_up);
  EXPECT_GT(after_up, 1);
  EXPECT_EQ(top_at(v + 5.4), after_up);  // Up and Down together stay put away from line 1
  int lines = 0;
  for (uint8_t byte : ReadFileBytes(BuiltDataDirectory() / "introtxt.txt")) lines += byte == '\'';
  EXPECT_EQ(top_at(v + 7), lines - 14);  // Page Down held: at the last page, and no further
  EXPECT_EQ(top_at(v + 8.9), lines - 14);
  EXPECT_EQ(top_at(v + 12.9), 1);

  // The viewer ends at Escape; the credits hold their 15000 units whatever is pressed.
  Span viewer_run = SpanOf(run.rows, "viewer"), credits = SpanOf(run.rows, "credits");
  EXPECT_NEAR(viewer_run.end_s, escape, 0.1);
  EXPECT_NEAR(credits.end_s - credits.start_s, 15000 * 256.0 / 1193182.0, 2.0 / RefreshHz);
}

}  // namespace
