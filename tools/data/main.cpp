// lumbo-data (lumbo-data in the build tree): builds the show's data files, and packs, unpacks and inspects data.dat.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/show_files.h"
#include "lowlevel/file.h"
#include "lowlevel/quote.h"
#include "lowlevel/screenshot.h"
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

// Prints to stderr and returns 1, so a handler can report and leave with one return statement.
// Unpack also calls it for the message alone and drops the value.
int Fail(const std::string& message) {
  std::fprintf(stderr, "lumbo-data: %s\n", message.c_str());
  return 1;
}

// Inputs are read as the show reads its data files: regular files only (a FIFO would wait
// for ever, a device never end) and none larger than any input of its kind can be.
constexpr uint64_t LargestInputBytes = uint64_t{16} << 20;

// The arguments name files in any script: their text becomes a path by PathFromArgument.
// "" or why the file cannot be read, with its name.
std::string ReadWholeFile(const std::string& name, std::vector<uint8_t>& bytes) {
  const std::string quoted = QuotedPrefix(name);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(PathFromArgument(name), error);
  if (error) return "cannot read " + quoted + ": " + error.message();
  if (!std::filesystem::is_regular_file(status)) return "cannot read " + quoted + ": not a regular file";
  InputFile file;
  if (!file.Open(PathFromArgument(name), LargestInputBytes)) {
    const int why = errno;
    return "cannot read " + quoted + ": " +
           (why == EFBIG ? std::string("larger than 16 MiB, more than any input can be") : std::strerror(why));
  }
  bytes.clear();
  uint8_t chunk[65536];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + got);
    // A file that grew since it was looked at.
    if (bytes.size() > LargestInputBytes) return "cannot read " + quoted + ": larger than 16 MiB";
  }
  if (std::ferror(file.get()) != 0) return "cannot read " + quoted + ": " + std::strerror(errno);
  return "";
}

// A name for the icon files: one file name, visible, in no other folder.
bool IsIconName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && QuotedPrefix(name, name.size()) == name;
}

int Build(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail(std::string("build takes one directory\n") + Usage);
  Status built = BuildDataFiles(PathFromArgument(args[0]));
  return built.ok() ? 0 : Fail(built.error);
}

int Pack(const std::vector<std::string>& args) {
  // Five pictures at 0 to 4, "-o" at 5 and the archive at 6 make exactly seven arguments; the
  // fixed positions let the code below index without further checks.
  if (args.size() != 7 || args[5] != "-o") {
    return Fail(std::string("pack takes five PNG files, then -o and the archive\n") + Usage);
  }
  std::array<Picture, 5> pictures;
  // The argument's position alone decides the slot: args[i] is read as the picture for
  // ArchiveSlots[i], so files given in another order are packed under the wrong names.
  for (size_t i = 0; i < pictures.size(); ++i) {
    Result<Picture> read = ReadIndexedPng(PathFromArgument(args[i]));
    if (!read.ok()) return Fail("the " + std::string(ArchiveSlots[i].name) + ": " + read.error);
    pictures[i] = read.value;
  }
  // The output is written after all five pictures have been read and packed, so a failure before
  // that leaves an existing archive untouched.
  PackResult packed = PackPictures(pictures);
  if (!packed.ok()) return Fail("cannot pack: " + packed.error);
  Status written = WriteFileBytes(PathFromArgument(args[6]), packed.value.data(), packed.value.size());
  return written.ok() ? 0 : Fail(written.error);
}

int Unpack(const std::vector<std::string>& args) {
  if (args.size() != 2) return Fail(std::string("unpack takes an archive and a directory\n") + Usage);
  std::vector<uint8_t> archive;
  if (std::string failed = ReadWholeFile(args[0], archive); !failed.empty()) return Fail(failed);
  const std::filesystem::path out = PathFromArgument(args[1]);
  const std::string quoted = QuotedPrefix(args[1]);
  std::error_code failure;
  const std::filesystem::file_status link = std::filesystem::symlink_status(out, failure);
  if (failure && link.type() != std::filesystem::file_type::not_found) {
    return Fail("cannot use " + quoted + ": " + failure.message());
  }
  if (std::filesystem::is_symlink(link) && !std::filesystem::exists(out, failure)) {
    return Fail("cannot use " + quoted + ": a link to a folder that is not there");
  }
  if (std::filesystem::exists(link) && !std::filesystem::is_directory(out, failure)) {
    return Fail("cannot use " + quoted + ": not a folder");
  }
  std::filesystem::create_directories(out, failure);
  if (failure) return Fail("cannot make " + quoted + ": " + failure.message());
  // Only new files: one already there, or a link in its place, is left as it is.
  for (const ArchiveSlot& slot : ArchiveSlots) {
    const std::filesystem::path path = out / (std::string(slot.file_stem) + ".png");
    if (std::filesystem::symlink_status(path, failure).type() != std::filesystem::file_type::not_found) {
      return Fail(QuotedPrefix(path.string(), 200) + " is there already: unpack writes only new files");
    }
  }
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
    Status written = WritePalettePng(path, report.decoded.picture.page.data(), 320, 200,
                                     report.decoded.picture.palette.data(), -1, true);
    if (!written.ok()) status = Fail(written.error);
  }
  return status;
}

int Inspect(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail(std::string("inspect takes an archive\n") + Usage);
  std::vector<uint8_t> archive;
  if (std::string failed = ReadWholeFile(args[0], archive); !failed.empty()) return Fail(failed);
  bool all_sound = true;
  std::fputs(InspectArchive(archive, all_sound).c_str(), stdout);
  return all_sound ? 0 : 1;
}

int Text(const std::vector<std::string>& args) {
  if (args.size() != 3 || args[1] != "-o") return Fail(std::string("text takes a source, -o and the output\n") + Usage);
  std::vector<uint8_t> source;
  if (std::string failed = ReadWholeFile(args[0], source); !failed.empty()) return Fail(failed);
  Result<std::vector<uint8_t>> text =
      FormatPlainText(std::string_view(reinterpret_cast<const char*>(source.data()), source.size()));
  if (!text.ok()) return Fail(QuotedPrefix(args[0]) + ", " + text.error);
  if (text.value.size() > static_cast<size_t>(TextBufferSize)) {
    return Fail(QuotedPrefix(args[0]) + ": laid out it is more than the " + std::to_string(TextBufferSize) +
                " bytes the viewer reads; shorten it");
  }
  Status written = WriteFileBytes(PathFromArgument(args[2]), text.value.data(), text.value.size());
  return written.ok() ? 0 : Fail(written.error);
}

int Legibility(const std::vector<std::string>& args) {
  if (args.size() != 2) return Fail(std::string("legibility takes an archive and a text\n") + Usage);
  std::vector<uint8_t> archive, text;
  if (std::string failed = ReadWholeFile(args[0], archive); !failed.empty()) return Fail(failed);
  if (std::string failed = ReadWholeFile(args[1], text); !failed.empty()) return Fail(failed);
  bool legible = false;
  std::fputs(FormatLegibility(MeasureLegibility(archive, text), legible).c_str(), stdout);
  return legible ? 0 : 1;
}

int Icons(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return Fail(std::string("icons takes a directory and a name\n") + Usage);
  const std::string name = args.size() == 2 ? args[1] : "lumbo";
  if (!IsIconName(name)) {
    return Fail("icons: '" + QuotedPrefix(name) + "' is not a name for the icon files (one visible file name, no '/')");
  }
  std::string error = WriteIcons(PathFromArgument(args[0]), name);
  return error.empty() ? 0 : Fail(error);
}

int WindowIcon(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail(std::string("window-icon takes the source file to write\n") + Usage);
  std::string source = WindowIconSource();
  // The size leaves out the string's terminating zero, so the file ends with the source text
  // itself.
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
  return Fail("unknown command " + QuotedPrefix(command) + "\n" + Usage);
}
