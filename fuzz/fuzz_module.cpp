// Fuzz target: the sound layer's module check and load on arbitrary bytes.
//
// Input: the whole module file. MusicValidateS3m must never read outside the bytes and
// must not pass a file without the S3M header. A file it passes is loaded the way the
// driver loads "lumbo(c).s3m": the load ends either with a module or with the kit's own
// message and exit code 0; a module is then played for a short stretch of virtual time
// through the audio callback, stopped, freed and the kit closed.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lowlevel/headless.h"
#include "lowlevel/platform.h"
#include "assets/show_files.h"
#include "lowlevel/exit.h"
#include "music/music.h"
#include "show/show.h"

namespace {

constexpr const char* Refusal = "Invalid module file";
constexpr int64_t PlayNs = 50'000'000;  // about four blocks of the audio callback

bool KitMessage(const std::string& line) {
  return line == std::string("MIDAS Error: ") + Refusal || line == "MIDAS Error: Out of conventional memory";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterScratchDirectory();

  const Status valid = MusicValidateS3m(data, size);
  if (!valid.ok()) {
    if (valid.error != Refusal) fuzz::Fail("refused with \"" + valid.error + "\"");
    return 0;
  }
  if (size < 0x60 || std::memcmp(data + 0x2C, "SCRM", 4) != 0) fuzz::Fail("passed a file without the SCRM header");

  fuzz::WriteInputFile(ModuleName, data, size);
  ResetShow();
  headless::SetRecordAudio(false);
  MusicSetDefaults();
  MusicInit();
  MusicModule module = nullptr;
  try {
    module = MusicLoad(ModuleName);
  } catch (const ShowExit& exit) {
    if (exit.code != 0 || !KitMessage(fuzz::LastConsoleLine())) {
      fuzz::Fail("the load ended with " + std::to_string(exit.code) + ": " + fuzz::LastConsoleLine());
    }
    MusicClose();  // the driver would have; here no driver state says the kit is open
    return 0;
  }
  MusicPlay(module, 0);
  platform::WaitUntilNs(platform::NowNs() + PlayNs);
  MusicGetInfo();
  MusicStop(module);
  MusicFree(module);
  MusicClose();
  return 0;
}
