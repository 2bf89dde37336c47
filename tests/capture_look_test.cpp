// lumbo-capture with a look: each frame is the window's presentation of the very frame the
// plain capture writes, in both screen modes; and the tool's refusals of bad values.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lowlevel/present.h"
#include "tests/test_support.h"
#include "tools/capture/capture.h"

namespace fs = std::filesystem;

namespace {

// Width and height stay 0 when a PNG could not be read, which no real frame has. The rgb bytes are
// red, green, blue for each pixel, rows end to end without padding.
struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Uses libpng's simplified reader in its two steps: the first reads the header, the second fills
// the buffer. A failure at either step gives an empty result, so a caller learns of it from the
// zero size.
Decoded ReadRgb(const fs::path& path) {
  Decoded decoded;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.string().c_str())) return decoded;
  // The format comes before the sizing, because PNG_IMAGE_SIZE works from it; libpng then expands
  // a palette image to three bytes a pixel.
  image.format = PNG_FORMAT_RGB;
  decoded.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr)) return Decoded{};
  decoded.width = static_cast<int>(image.width);
  decoded.height = static_cast<int>(image.height);
  return decoded;
}

// An indexed frame back as indices and a 6-bit DAC: its colours are 6-bit DAC values
// widened, so each maps back exactly.
struct IndexedFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> dac = std::vector<uint8_t>(768, 0);
};

// Numbers the colours in the order they first appear, so the indices need not be those the show
// used; only the colour behind each matters here. A frame may hold at most 256 distinct colours,
// as the next number would wrap to 0.
IndexedFrame ToIndexed(const Decoded& decoded) {
  IndexedFrame frame{decoded.width, decoded.height, {}, std::vector<uint8_t>(768, 0)};
  std::map<uint32_t, uint8_t> index_of;
  for (size_t i = 0; i + 2 < decoded.rgb.size(); i += 3) {
    uint32_t colour = uint32_t{decoded.rgb[i]} << 16 | uint32_t{decoded.rgb[i + 1]} << 8 | decoded.rgb[i + 2];
    auto [at, added] = index_of.emplace(colour, static_cast<uint8_t>(index_of.size()));
    if (added) {
      // The top six bits of each channel are the DAC value: 255 goes back to 63.
      for (int c = 0; c < 3; ++c)
        frame.dac[at->second * 3u + static_cast<unsigned>(c)] = decoded.rgb[i + static_cast<size_t>(c)] >> 2;
    }
    frame.indices.push_back(at->second);
  }
  return frame;
}

std::string ReadText(const fs::path& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The process id keeps test programs running at once apart. The path is cleared but not created,
// and calling again with the same name removes what was left there since the earlier call.
fs::path Fresh(const std::string& name) {
  fs::path out = fs::temp_directory_path() / ("capture_look_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(out);
  return out;
}

TEST(CaptureLook, EachFrameIsThePresentationOfThePlainFrame) {
  CaptureOptions plain;
  plain.data_dir = BuiltDataDirectory();
  plain.keys = "1@1.2 Escape@12";
  plain.every = 45;
  plain.to_s = 4;  // the menu's text screen, then graphics
  plain.out_dir = Fresh("plain");
  ASSERT_TRUE(RunCapture(plain).ok());
  struct Look {
    PresentOptions options;
    int width, height;
  };
  PresentOptions integer, square;
  integer.scale = ScaleMode::Integer;
  integer.scanlines = true;
  integer.gap_percent = 30;
  square.aspect = AspectMode::Square;
  for (const Look& look : {Look{integer, 1280, 960}, Look{square, 800, 600}}) {
    CaptureOptions options = plain;
    options.look = look.options;
    options.look_width = look.width;
    options.look_height = look.height;
    options.out_dir = Fresh("look");
    ASSERT_TRUE(RunCapture(options).ok());
    int frames = 0, text_frames = 0;
    for (const auto& entry : fs::directory_iterator(plain.out_dir / "frames")) {
      IndexedFrame source = ToIndexed(ReadRgb(entry.path()));
      Decoded shown = ReadRgb(options.out_dir / "frames" / entry.path().filename());
      // Must stop the test here: the pixel loop below reads shown.rgb by the expected size, and a
      // missing or unreadable frame arrives as 0 by 0.
      ASSERT_EQ(shown.width, look.width) << entry.path();
      ASSERT_EQ(shown.height, look.height);
      std::vector<uint32_t> expected(static_cast<size_t>(look.width * look.height));
      Presenter(look.options)
          .Draw(DisplayFrame{source.indices.data(), source.width, source.height, source.dac.data()}, expected.data(),
                look.width, look.height, look.width);
      int wrong = 0;
      for (size_t i = 0; i < expected.size(); ++i) {
        // Packs three PNG bytes the way Draw fills expected, with an opaque top byte: 255, 128, 0
        // becomes 0xFFFF8000.
        uint32_t got =
            0xFF000000u | uint32_t{shown.rgb[i * 3]} << 16 | uint32_t{shown.rgb[i * 3 + 1]} << 8 | shown.rgb[i * 3 + 2];
        wrong += got != expected[i];
      }
      EXPECT_EQ(wrong, 0) << entry.path();
      ++frames;
      text_frames += source.width == 720;
    }
    // Without these floors an empty folder, or one without a 720-wide text frame, would pass
    // unnoticed.
    EXPECT_GE(frames, 5);
    EXPECT_GE(text_frames, 1);
    fs::remove_all(options.out_dir);
  }
  fs::remove_all(plain.out_dir);
}

TEST(CaptureLook, BadValuesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--scale", "smooth"}, "--scale: 'smooth' is not one of sharp, integer, nearest, stretch"},
      {{"--aspect", "16:9"}, "--aspect: '16:9' is not one of 4:3, square"},
      {{"--scanlines=101"}, "--scanlines: '101' is not a whole number from 0 to 100"},
      {{"--scanlines=x"}, "--scanlines: 'x' is not a whole number from 0 to 100"},
      {{"--scanlines", "30"}, "--scanlines takes its value after '=': write --scanlines=30"},
      {{"--size", "1281x960"}, "--size takes WIDTHxHEIGHT, even, from 320x200 to 7680x4320"},
      {{"--size", "1280"}, "--size takes WIDTHxHEIGHT, even, from 320x200 to 7680x4320"},
      {{"--size", "100x100"}, "--size takes WIDTHxHEIGHT, even, from 320x200 to 7680x4320"},
  };
  for (const Case& c : cases) {
    fs::path err = Fresh("stderr");
    std::string command = LUMBO_CAPTURE_TOOL;
    for (const std::string& arg : c.args) command += " '" + arg + "'";
    command += " " + Fresh("never").string() + " 2>" + err.string();
    int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2) << command;
    std::string text = ReadText(err);
    EXPECT_EQ(text, std::string("lumbo-capture: ") + c.message + "\n") << command;
    fs::remove(err);
  }
}

#ifdef LUMBO_BINARY
// The options the show and the capture share go through one parser: each value taken by
// the one is taken by the other, and each refused with the same words, each program
// naming itself. The show is asked for its version after them (it then plays nothing);
// the capture is given a folder it refuses, so that a value taken ends there.
TEST(CaptureLook, SharedOptionsGiveTheShowsAnswer) {
  const fs::path taken = Fresh("taken");
  fs::create_directories(taken);
  std::fclose(std::fopen((taken / "file").c_str(), "wb"));
  const std::vector<std::vector<std::string>> cases = {
      {"--scanlines="},        {"--scanlines"},          {"--scanlines=0"},        {"--scanlines=100"},
      {"--scanlines=101"},     {"--scanlines=-1"},       {"--scanlines", "30"},    {"--scale", "integer"},
      {"--scale", "smooth"},   {"--scale="},             {"--aspect", "square"},   {"--aspect", "16:9"},
      {"--rate", "48000"},     {"--rate=22050"},         {"--volume", "-60"},      {"--volume", "1e3"},
      {"--stereo-separation", "0"}, {"--stereo-separation", "201"}, {"--interpolation", "sinc"},
      {"--interpolation", "fast"},  {"--data", "/nonexistent-folder"}, {"--data="},
  };
  auto run = [](const std::string& program, const std::vector<std::string>& args, const std::string& last,
                const fs::path& err) {
    std::string command = "'" + program + "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    command += " " + last + " >/dev/null 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  for (const auto& args : cases) {
    std::string name;
    for (const std::string& arg : args) name += arg + " ";
    SCOPED_TRACE(name);
    const fs::path err = Fresh("parity-stderr");
    const int show_code = run(LUMBO_BINARY, args, "--version", err);
    const std::string show_text = ReadText(err);
    const int capture_code = run(LUMBO_CAPTURE_TOOL, args, "'" + taken.string() + "'", err);
    const std::string capture_text = ReadText(err);
    fs::remove(err);
    if (show_code == 0) {
      EXPECT_EQ(capture_code, 2);
      EXPECT_EQ(capture_text, "lumbo-capture: " + taken.string() + " exists and is not an empty directory\n")
          << "the show takes it, the capture does not";
    } else {
      EXPECT_EQ(show_code, 2);
      EXPECT_EQ(capture_code, 2);
      ASSERT_EQ(show_text.rfind("lumbo: ", 0), 0u) << show_text;
      EXPECT_EQ(capture_text, "lumbo-capture: " + show_text.substr(7));
    }
  }
  fs::remove_all(taken);
}
#endif

}  // namespace
