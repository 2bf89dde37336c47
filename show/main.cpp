// The show's command line: no arguments plays the show from the data it finds.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "lowlevel/exit.h"
#include "lowlevel/file.h"
#include "lowlevel/window.h"
#include "music/music.h"
#include "show/console_output.h"
#include "show/failure.h"
#include "show/options.h"
#include "show/show.h"

namespace {

// The box's last line: what to do about the failure, where the user can do something
// (a data file missing, or there but unusable); "" otherwise.
std::string BoxAdvice(const ShowFailure& failure) {
  if (failure.file == DataFile::None) return "";
  bool missing = failure.kit == KitProblem::FileDoesNotExist ||
                 (failure.kind == FailureKind::RunError && failure.errno_value == ENOENT);
  if (missing) {
    return std::string("What to do: the show's data files are missing; ") + ReinstallAdvice() +
           ", or name their folder with --data.";
  }
  return std::string("What to do: the file named is damaged or unreadable; ") + ReinstallAdvice() + " to get it whole.";
}

}  // namespace

int main(int argc, char** argv) {
  const bool console_seen = UseConsoleOutput();
  // Every argument as the user typed it, in any script (wide on Windows).
  std::vector<std::string> args = ProgramArguments(argc, argv);
  std::string argv0 = args.empty() ? std::string() : args.front();
  if (!args.empty()) args.erase(args.begin());
  ParsedOptions parsed = ParseShowOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(ShowUsage(ShowCommandName).c_str(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::printf("%s %s\n", ShowCommandName, ShowVersion);
    return 0;
  }

  // The readers open the files by name in the current folder, so the show runs in the
  // folder chosen; the names are fixed, the folder is the user's own.
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  DataFolderChoice choice = ChooseDataFolder(
      parsed.options, current, InstalledDataFolder(RunningExecutable(argv0.empty() ? nullptr : argv0.c_str())));
  DataFoldersLookedIn = choice.looked_in;
  if (choice.folder != current) {
    std::filesystem::current_path(choice.folder, error);
    if (error) {
      std::fprintf(stderr, "%s: cannot enter the data folder %s: %s\n", ShowCommandName, choice.folder.string().c_str(),
                   error.message().c_str());
      return 2;
    }
  }
  MusicSetSoundOptions(parsed.options.sound);
  SetWindowOptions(parsed.options.window);
  int code = 0;
  try {
    code = ShowMain();
  } catch (...) {
    // ShowMain says what a std::exception was; anything else ends as orderly.
    ReportUnexpectedFailure("not a standard exception");
    code = UnexpectedFailureExitCode;
  }
  // Where nobody sees stderr, a failure is also said in a box; the exit code stays.
  std::string failure = FailureMessage(RunFailure());
  if ((parsed.options.error_box || !console_seen) && !failure.empty()) {
    std::string advice = BoxAdvice(RunFailure());
    ShowErrorBox(advice.empty() ? failure : failure + "\n\n" + advice);
  }
  return code;
}
