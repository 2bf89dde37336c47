// The regression guard over the whole show: the default capture (lumbo-capture's run with
// no options but --data), digested scene by scene, against the digest stored in the tree.
//
//   golden_capture --data DIR --check FILE    exit 0 when they agree, 1 naming each difference
//   golden_capture --data DIR --write FILE    stores the digest of today's capture
//
// Per scene: the SHA-256 of its frames (each frame's size, palette and pixels as decoded,
// so that a new zlib does not count as a change), of its sound (the samples of its
// refreshes) and of its timeline rows, with its number of refreshes; then the console's
// SHA-256 and the show's exit code.
#include <png.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "lowlevel/platform.h"
#include "tools/capture/capture.h"

namespace fs = std::filesystem;

namespace {

// An incremental hash: any number of Add calls, then one Hex, which finalises the context and so
// ends its use. The bytes run together, so where one Add stops and the next starts leaves no trace
// in the result.
class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr); }
  void Add(const void* bytes, size_t size) { EVP_DigestUpdate(context_.get(), bytes, size); }
  void Add(const std::string& text) { Add(text.data(), text.size()); }
  std::string Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_DigestFinal_ex(context_.get(), digest, &size);
    std::string hex;
    // Two digits and the terminator. The zero padding matters: a byte of 10 gives "0a", so 32
    // bytes always make 64 characters.
    char two[3];
    for (unsigned i = 0; i < size; ++i) {
      std::snprintf(two, sizeof two, "%02x", digest[i]);
      hex += two;
    }
    return hex;
  }

 private:
  // The deleter is a plain function pointer, so it has to be given in the constructor. Owning the
  // context this way makes the class movable but not copyable, which is what lets a vector of
  // scenes grow.
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
};

// A file that cannot be opened gives the same empty string as an empty one; the callers tell by
// the emptiness. Binary mode keeps the bytes as they are.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One frame's size, colour map and indices, or empty when it cannot be read.
std::string DecodedFrame(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return "";
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it: with a colour map a pixel is one byte.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  // Width and height take 8 bytes, the palette 768, then the indices: a 320 x 200 frame makes 8 +
  // 768 + 64000 = 64776. The zero fill gives palette entries that the decoder leaves unwritten a
  // fixed value, so the hash is repeatable.
  std::string decoded(8 + 3 * 256 + PNG_IMAGE_SIZE(image), '\0');
  const uint32_t size[2] = {image.width, image.height};
  std::memcpy(decoded.data(), size, sizeof size);
  auto* colour_map = reinterpret_cast<png_bytep>(decoded.data() + 8);
  if (!png_image_finish_read(&image, nullptr, colour_map + 3 * 256, 0, colour_map)) return "";
  return decoded;
}

// What is gathered over a run of neighbouring timeline rows with the same scene name.
struct Scene {
  std::string name;
  int64_t refreshes = 0;
  Sha256 frames, audio, timeline;
};

// The digest's lines, "SCENE STREAM VALUE", in the show's order; or why there is none.
Result<std::vector<std::string>> DigestOfCapture(const fs::path& data_dir) {
  // The process id keeps runs at the same time apart; a folder left behind under the same id is
  // cleared first.
  fs::path out = fs::temp_directory_path() / ("golden-capture-" + std::to_string(::getpid()));
  fs::remove_all(out);
  CaptureOptions options;
  options.data_dir = data_dir;
  options.out_dir = out;
  // Failure here means that no capture was made. An exit code other than 0 from the show is still
  // a result, and goes into the digest as run.value.
  Result<int> run = RunCapture(options);
  if (!run.ok()) {
    fs::remove_all(out);
    return Failure<std::vector<std::string>>("the capture did not run: " + run.error);
  }

  std::vector<Scene> scenes;
  std::istringstream timeline(ReadText(out / "timeline.tsv"));
  const std::string wav = ReadText(out / "audio.wav");
  constexpr size_t WavHeader = 44, SampleFrame = 4;
  std::string line, error;
  std::getline(timeline, line);  // the header
  // Ends at the first unreadable frame, since the digest is then thrown away.
  while (error.empty() && std::getline(timeline, line)) {
    std::istringstream fields(line);
    int64_t refresh = 0;
    std::string time, mode, scene;
    fields >> refresh >> time >> mode >> scene;
    // Rows come in show order, so a change of name starts a scene: rows a, a, b make two scenes,
    // with 2 refreshes and 1.
    if (scenes.empty() || scenes.back().name != scene) scenes.emplace_back().name = scene;
    Scene& current = scenes.back();
    ++current.refreshes;
    // getline drops the newline; putting it back keeps the division into rows part of the hash.
    current.timeline.Add(line + "\n");
    char name[32];
    std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(refresh));
    std::string frame = DecodedFrame(out / "frames" / name);
    if (frame.empty()) error = std::string("frame ") + name + " cannot be read";
    current.frames.Add(frame);
    // Refresh i's sound starts at sample floor(i * rate / refresh rate), as the capture cuts it.
    auto first = [&](int64_t i) {
      const double sample = std::floor(static_cast<double>(i) * options.sound.rate_hz / RefreshHz);
      return WavHeader + SampleFrame * static_cast<size_t>(sample);
    };
    // The end is the next refresh's start, so neighbouring slices neither overlap nor leave a gap.
    // At 44100 Hz and, say, 70 refreshes a second, refresh 1 runs from byte 44 + 4 * 630 = 2564 to
    // 5084. Both ends are held to the file's size, so a short or absent recording adds fewer bytes
    // or none.
    const size_t from = std::min(first(refresh), wav.size()), to = std::min(first(refresh + 1), wav.size());
    current.audio.Add(wav.data() + from, to - from);
  }
  const std::string console = ReadText(out / "console.txt");
  // Everything needed is in memory by now, so the folder goes before the error returns below.
  fs::remove_all(out);
  if (!error.empty()) return Failure<std::vector<std::string>>(error);
  if (scenes.empty()) return Failure<std::vector<std::string>>("the capture has no timeline");

  std::vector<std::string> lines;
  // Not const, because Hex finalises each hash.
  for (Scene& scene : scenes) {
    lines.push_back(scene.name + " refreshes " + std::to_string(scene.refreshes));
    lines.push_back(scene.name + " frames " + scene.frames.Hex());
    lines.push_back(scene.name + " audio " + scene.audio.Hex());
    lines.push_back(scene.name + " timeline " + scene.timeline.Hex());
  }
  Sha256 console_digest;
  console_digest.Add(console);
  lines.push_back("all console " + console_digest.Hex());
  lines.push_back("all exit-code " + std::to_string(run.value));
  return Success(lines);
}

// "SCENE STREAM" -> VALUE, and the keys in the file's order.
std::map<std::string, std::string> Parse(const std::vector<std::string>& lines, std::vector<std::string>& order) {
  std::map<std::string, std::string> values;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '#') continue;
    // The last space divides key from value: "logo frames ab12" gives "logo frames" and "ab12".
    // The value itself must therefore hold no space.
    const size_t value = line.rfind(' ');
    if (value == std::string::npos) continue;
    order.push_back(line.substr(0, value));
    values[order.back()] = line.substr(value + 1);
  }
  return values;
}

std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream text(ReadText(path));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

int Check(const std::vector<std::string>& now, const fs::path& stored_path) {
  std::vector<std::string> stored_order, now_order;
  std::map<std::string, std::string> stored = Parse(ReadLines(stored_path), stored_order);
  std::map<std::string, std::string> current = Parse(now, now_order);
  int differences = 0;
  auto say = [&](const std::string& what) {
    std::fprintf(stderr, "golden capture: %s\n", what.c_str());
    ++differences;
  };
  if (stored.empty()) say("no stored digest in " + stored_path.string());
  for (const std::string& key : stored_order) {
    auto found = current.find(key);
    if (found == current.end()) {
      say(key + ": stored, but the capture has no such scene now");
    } else if (found->second != stored[key]) {
      say(key + ": stored " + stored[key] + ", now " + found->second);
    }
  }
  for (const std::string& key : now_order) {
    if (!stored.count(key)) say(key + ": new in the capture (" + current[key] + ")");
  }
  if (differences == 0) {
    std::printf("golden capture: %zu values agree with %s\n", stored.size(), stored_path.string().c_str());
    return 0;
  }
  std::fprintf(stderr,
               "golden capture: the default capture is not the stored one. If the change is meant\n"
               "(new pictures, text or song), store the new digest with\n"
               "    %s\n"
               "and commit %s, saying why.\n",
               LUMBO_GOLDEN_UPDATE, stored_path.string().c_str());
  return 1;
}

int Write(const std::vector<std::string>& now, const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "# The default capture (lumbo-capture --data DIR OUT) scene by scene: SHA-256 of each\n"
         "# scene's frames (size, palette, pixels), sound and timeline rows, then the console's.\n"
         "# Checked by the golden_capture test; written by: cmake --build BUILD --target update-golden-capture\n";
  for (const std::string& line : now) out << line << "\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "golden capture: cannot write %s\n", path.string().c_str());
    return 1;
  }
  std::printf("golden capture: wrote %s\n", path.string().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data, check, write;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--data")
      data = argv[i + 1];
    else if (option == "--check")
      check = argv[i + 1];
    else if (option == "--write")
      write = argv[i + 1];
  }
  // Exactly one of check and write must be given, hence the comparison of the two empties. Options
  // come in pairs after the program's name, so argc is odd: 5 for a full command, and even when a
  // value is lacking.
  if (data.empty() || check.empty() == write.empty() || argc % 2 == 0) {
    std::fprintf(stderr, "usage: golden_capture --data DIR (--check FILE | --write FILE)\n");
    // Distinct from 1, which stands for a difference or a failed run.
    return 2;
  }
  Result<std::vector<std::string>> now = DigestOfCapture(data);
  if (!now.ok()) {
    std::fprintf(stderr, "golden capture: %s\n", now.error.c_str());
    return 1;
  }
  return check.empty() ? Write(now.value, write) : Check(now.value, check);
}
