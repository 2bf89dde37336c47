// The show's command line and where it finds its data files. With no arguments the show
// runs as it always has, from the data in the current folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lowlevel/window.h"
#include "music/music.h"

// The installed command and the data folder's name under share/.
constexpr const char* ShowCommandName = "lumbo";
extern const char* const ShowVersion;

// The three files the show reads, by the names it opens them with.
extern const char* const ShowDataFiles[3];

struct ShowOptions {
  std::optional<std::filesystem::path> data_dir;
  bool help = false;
  bool version = false;
  bool error_box = false;   // a failure's reason also in a message box: no terminal shows stderr
  MusicSoundOptions sound;  // handed to the sound kit before the show starts
  WindowOptions window;     // the look and the window: --scale, --aspect, --scanlines, ...
};

// The options parsed, or the one-line message for a bad option or value (exit code 2).
struct ParsedOptions {
  ShowOptions options;
  std::string error;
};
// The capture tool parses the sound options it shares with the show here, under its own name.
ParsedOptions ParseShowOptions(const std::vector<std::string>& args, std::string_view program = ShowCommandName);

// The --help text: one line per option of the table.
std::string ShowUsage(std::string_view program);

// Where the data is read from: --data DIR when given; else the current folder when it
// holds all three files; else the installed data folder when there is one; else the
// current folder, where the show fails as it always has. looked_in lists each folder
// considered, in order, for the message on a missing or damaged file.
struct DataFolderChoice {
  std::filesystem::path folder;
  std::vector<std::filesystem::path> looked_in;
};
DataFolderChoice ChooseDataFolder(const ShowOptions& options, const std::filesystem::path& current,
                                  const std::filesystem::path& installed);

// The installed data folder for an executable at exe: <exe dir>/../share/lumbo (the path
// from the install's programs to its data: ../share/games/lumbo from Debian's /usr/games), or on
// Windows the executable's own folder (the unzipped folder holds everything).
std::filesystem::path InstalledDataFolder(const std::filesystem::path& exe);

// The running executable's path, or argv0 as given when the system does not tell.
std::filesystem::path RunningExecutable(const char* argv0);

// The folders the data was looked for in, set by the driver's main before the show runs;
// empty means the current folder alone (the tests, the capture tool).
extern std::vector<std::filesystem::path> DataFoldersLookedIn;

// The program that names itself in the notes on stderr: the show, or the capture tool
// running it.
extern const char* NotesProgramName;
