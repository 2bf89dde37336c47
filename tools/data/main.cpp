// lumbo-data (show-data in the build tree): builds the show's data files, and packs, unpacks and inspects data.dat.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lowlevel/file.h"
#include "tools/data/archive.h"
#include "tools/data/build.h"
#include "tools/data/legibility.h"
#include "tools/data/icons.h"
#include "tools/data/png_io.h"
#include "tools/data/viewer_text.h"

namespace {

constexpr const char* Usage =
    "usage:\n"
    "  lumbo-data build OUTDIR                  write data.dat, introtxt.txt and the soundtrack\n"
    "  lumbo-data pack M.png L.png T.png F.png D.png -o data.dat\n"
    "                                           pack five 320x200 indexed PNGs (mosaic, logo,\n"
    "                                           title bars, font, displacement) into an archive\n"
    "  lumbo-data unpack data.dat OUTDIR        decode the five records as the show does\n"
    "                                           (each onto a page of zeros) into indexed PNGs\n"
    "  lumbo-data inspect data.dat              offsets, markers, sizes, colours, palettes\n"
    "  lumbo-data text SOURCE.txt -o introtxt.txt\n"
    "                                           lay out plain text as the viewer's lines,\n"
    "                                           its first line the first one seen\n"
    "  lumbo-data legibility data.dat introtxt.txt\n"
    "                                           the text's contrast on every viewer page and\n"
    "                                           the backdrop's mean grey; fails below the marks\n"
    "  lumbo-data icons OUTDIR [NAME]           desktop icons from the logo, several sizes:\n"
    "                                           OUTDIR/hicolor/NxN/apps/NAME.png (NAME lumbo)\n"
    "  lumbo-data window-icon OUT.cpp           the icon built into the window, as a C++ source\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "lumbo-data: %s\n", message.c_str());
  return 1;
}

// The arguments name files in any script: their text becomes a path by PathFromArgument.
bool ReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes) {
  std::ifstream in(PathFromArgument(name), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

int Build(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail(std::string("build takes one directory\n") + Usage);
  Status built = BuildDataFiles(PathFromArgument(args[0]));
  return built.ok() ? 0 : Fail(built.error);
}

int Pack(const std::vector<std::string>& args) {
  if (args.size() != 7 || args[5] != "-o") {
    return Fail(std::string("pack takes five PNG files, then -o and the archive\n") + Usage);
  }
  std::array<Picture, 5> pictures;
  for (size_t i = 0; i < pictures.size(); ++i) {
    Result<Picture> read = ReadIndexedPng(PathFromArgument(args[i]));
    if (!read.ok()) return Fail("the " + std::string(ArchiveSlots[i].name) + ": " + read.error);
    pictures[i] = read.value;
  }
  PackResult packed = PackPictures(pictures);
  if (!packed.ok()) return Fail("cannot pack: " + packed.error);
  Status written = WriteFileBytes(PathFromArgument(args[6]), packed.value.data(), packed.value.size());
  return written.ok() ? 0 : Fail(written.error);
}

int Unpack(const std::vector<std::string>& args) {
  if (args.size() != 2) return Fail(std::string("unpack takes an archive and a directory\n") + Usage);
  std::vector<uint8_t> archive;
  if (!ReadWholeFile(args[0], archive)) return Fail("cannot read " + args[0]);
  std::error_code failure;
  std::filesystem::create_directories(PathFromArgument(args[1]), failure);
  if (failure) return Fail("cannot make " + args[1] + ": " + failure.message());
  int status = 0;
  for (int i = 0; i < static_cast<int>(ArchiveSlots.size()); ++i) {
    RecordReport report = ReadArchiveRecord(archive, i);
    if (report.decoded.end == DecodeEnd::Truncated) {
      status = Fail("the " + std::string(ArchiveSlots[i].name) + " is " + report.error);
      continue;
    }
    // Values above 63 are kept in the PNG as the DAC would take their low six bits.
    for (uint8_t& v : report.decoded.picture.palette) v &= 63;
    if (!report.error.empty()) Fail("the " + std::string(ArchiveSlots[i].name) + ": " + report.error);
    std::filesystem::path path = PathFromArgument(args[1]) / (std::string(ArchiveSlots[i].file_stem) + ".png");
    Status written = WriteIndexedPng(path, report.decoded.picture);
    if (!written.ok()) status = Fail(written.error);
  }
  return status;
}

int Inspect(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail(std::string("inspect takes an archive\n") + Usage);
  std::vector<uint8_t> archive;
  if (!ReadWholeFile(args[0], archive)) return Fail("cannot read " + args[0]);
  bool all_sound = true;
  std::fputs(InspectArchive(archive, all_sound).c_str(), stdout);
  return all_sound ? 0 : 1;
}

int Text(const std::vector<std::string>& args) {
  if (args.size() != 3 || args[1] != "-o") return Fail(std::string("text takes a source, -o and the output\n") + Usage);
  std::vector<uint8_t> source;
  if (!ReadWholeFile(args[0], source)) return Fail("cannot read " + args[0]);
  Result<std::vector<uint8_t>> text =
      FormatPlainText(std::string_view(reinterpret_cast<const char*>(source.data()), source.size()));
  if (!text.ok()) return Fail(args[0] + ", " + text.error);
  Status written = WriteFileBytes(PathFromArgument(args[2]), text.value.data(), text.value.size());
  return written.ok() ? 0 : Fail(written.error);
}

int Legibility(const std::vector<std::string>& args) {
  if (args.size() != 2) return Fail(std::string("legibility takes an archive and a text\n") + Usage);
  std::vector<uint8_t> archive, text;
  if (!ReadWholeFile(args[0], archive)) return Fail("cannot read " + args[0]);
  if (!ReadWholeFile(args[1], text)) return Fail("cannot read " + args[1]);
  bool legible = false;
  std::fputs(FormatLegibility(MeasureLegibility(archive, text), legible).c_str(), stdout);
  return legible ? 0 : 1;
}

int Icons(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return Fail(std::string("icons takes a directory and a name\n") + Usage);
  std::string error = WriteIcons(PathFromArgument(args[0]), args.size() == 2 ? args[1] : "lumbo");
  return error.empty() ? 0 : Fail(error);
}

int WindowIcon(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail(std::string("window-icon takes the source file to write\n") + Usage);
  std::string source = WindowIconSource();
  Status written = WriteFileBytes(args[0], source.data(), source.size());
  return written.ok() ? 0 : Fail(written.error);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = ProgramArguments(argc, argv);
  if (args.size() < 2) return Fail(Usage);
  std::string command = args[1];
  args.erase(args.begin(), args.begin() + 2);
  if (command == "build") return Build(args);
  if (command == "pack") return Pack(args);
  if (command == "unpack") return Unpack(args);
  if (command == "inspect") return Inspect(args);
  if (command == "text") return Text(args);
  if (command == "legibility") return Legibility(args);
  if (command == "icons") return Icons(args);
  if (command == "window-icon") return WindowIcon(args);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(Usage, stdout);
    return 0;
  }
  return Fail("unknown command " + command + "\n" + Usage);
}
