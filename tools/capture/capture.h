// lumbo-capture: the whole show on the headless backend, in virtual time, written out as
// the frames, sound, timeline and console a viewer would have seen and heard.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lowlevel/present.h"
#include "music/music.h"
#include "lowlevel/result.h"

// --every's largest K: a frame every four hours of show.
constexpr int LargestEvery = 1000000;

struct CaptureOptions {
  std::filesystem::path data_dir = ".";
  std::optional<std::string> keys;  // the script's text; none: the default script
  int every = 1;                    // write every K-th refresh; 0 writes no frames
  int png_level = 1;                // zlib's level for the frames, 0 to 9: fast by default
  double from_s = 0;
  double to_s = 1e30;
  std::optional<std::filesystem::path> video;
  int fps = 0;              // the video's frames a second; 0: one frame per frame written
  MusicSoundOptions sound;  // rate_hz is audio.wav's rate too
  std::filesystem::path out_dir;
  // A look asked for (--scale, --aspect, --scanlines, --size): the frames are RGB pictures
  // of that size through the window's presentation, and the video is made of them as they
  // are. None: the indexed frames, and the video scaled from them to 1280x960.
  std::optional<PresentOptions> look;
  int look_width = 1280;
  int look_height = 960;
  // A show that ended on a failure (a missing or damaged file, a runtime error) makes the
  // capture fail too, even where the show's own exit code is 0, as the original's is.
  bool strict = false;
};

// The exit code of a --strict capture whose show failed with exit code 0.
constexpr int ShowFailedExitCode = 3;

// Set (to the signal's number) by a stop signal: the capture ends at the next refresh, its
// files finished as far as the show went.
void StopCaptureOnSignal(int signal_number);

// Runs the capture: the show's exit code (128 + the signal when one stopped it), or why the
// capture could not run or did not make what was asked (bad script, OUTDIR not empty, a
// file not written, no video). Every path is looked at before anything is written.
Result<int> RunCapture(const CaptureOptions& options);

// The script that shows everything: music on, the text scrolled line by line to its end
// at a readable pace, Escape, the credits. Needs the data directory's text to know its
// length and a dry run to know when the viewer starts. (RunCapture without a script does
// without the dry run: it adds the keys the moment the viewer starts.)
std::string DefaultKeyScript(const std::filesystem::path& data_dir);

// audio.wav's rate unless --rate says otherwise.
constexpr int CaptureSampleRate = MusicDefaultMixRateHz;

// Frame `frame` of a video at `fps` frames a second shows the latest refresh that started
// at or before frame / fps seconds, as a monitor refreshing at that rate would show it.
int64_t RefreshShownAt(int64_t frame, int fps);

// What goes into the video: one entry per output frame, the refresh whose picture it shows,
// and the time of the first (the sound is cut from there, so it stays in step).
struct VideoPlan {
  std::vector<int64_t> frames;
  int64_t first_ns = 0;
  // The video's rate as ffmpeg takes it: a fraction.
  int64_t rate_num = 0, rate_den = 1;
};
// captured: the refreshes written, in order, every `every` refreshes; the show ran for
// `refreshes` in all. fps 0: each written refresh once, at the show's rate over `every`.
// Otherwise each output frame shows the latest written refresh at or before the one
// RefreshShownAt names, up to the end of the last one written.
VideoPlan PlanVideo(const std::vector<int64_t>& captured, int every, int fps, int64_t refreshes);
