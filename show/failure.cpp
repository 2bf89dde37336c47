// The one place that turns the run's failure into what the user reads beside the console.
#include "show/failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "assets/show_files.h"
#include "lowlevel/exit.h"
#include "show/options.h"

namespace fs = std::filesystem;

namespace {

// A FIFO or a device in a data file's place is refused before it is opened, which the
// system's word for the refusal ("Permission denied") would not tell.
bool NotARegularFile(const char* file) {
  std::error_code ignored;
  fs::file_status status = fs::status(file, ignored);
  return fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}

}  // namespace

const char* DataFileName(DataFile file) {
  switch (file) {
    case DataFile::None: return "";
    case DataFile::PictureArchive: return PictureArchiveName;
    case DataFile::ViewerText: return ViewerTextName;
    case DataFile::Module: return ModuleName;
  }
  return "";
}

std::string FailureProblem(const ShowFailure& failure) {
  if (failure.file == DataFile::None) return "";
  if (NotARegularFile(DataFileName(failure.file))) return "not a regular file";
  if (failure.kit == KitProblem::InvalidModule) return "damaged (not a module the show can play)";
  switch (failure.errno_value) {
    case 0: return "shorter than it should be (damaged)";
    case ENOENT:
    case ENOTDIR: return "not found";
    default: return std::strerror(failure.errno_value);
  }
}

std::string FailureNote(const ShowFailure& failure) {
  if (failure.kind == FailureKind::Refused || failure.kind == FailureKind::Unexpected) return failure.detail;
  std::string problem = FailureProblem(failure);
  if (problem.empty()) return "";
  std::vector<fs::path> folders = DataFoldersLookedIn;
  std::error_code error;
  if (folders.empty()) folders.push_back(fs::current_path(error));
  std::string line =
      std::string(NotesProgramName) + ": " + DataFileName(failure.file) + ": " + problem + " (looked in: ";
  for (size_t i = 0; i < folders.size(); ++i) {
    if (i > 0) line += ", ";
    line += folders[i].string();
  }
  return line + ")";
}

std::string FailureMessage(const ShowFailure& failure) {
  std::string line = ConsoleLineOf(failure), note = FailureNote(failure);
  if (note.empty()) return line;
  return line.empty() ? note : line + "\n\n" + note;
}

void ReportRunFailure() {
  std::string note = FailureNote(RunFailure());
  if (note.empty()) return;
  std::fprintf(stderr, "%s\n", note.c_str());
  std::fflush(stderr);
}
