// The headless backend's audio sink: the same sound, silence before the stream included,
// as the recording it stands in for.
#include <gtest/gtest.h>

#include <vector>

#include "lowlevel/headless.h"
#include "lowlevel/platform.h"
#include "show/show.h"

namespace {

int16_t Next = 1;
void Ramp(int16_t* frames, int count) {
  for (int i = 0; i < 2 * count; ++i) frames[i] = Next++;
}

// Opens late, renders, closes, waits, opens again; on the silent device or not.
void PlayAWhile(bool silent) {
  Next = 1;
  platform::WaitUntilNs(123'456'789);
  ASSERT_TRUE(platform::OpenAudio(44100, 512, silent, Ramp));
  platform::WaitUntilNs(600'000'000);
  platform::CloseAudio();
  platform::WaitUntilNs(900'000'000);
  ASSERT_TRUE(platform::OpenAudio(44100, 512, silent, Ramp));
  platform::WaitUntilNs(1'500'000'000);
  platform::CloseAudio();
}

TEST(HeadlessAudioSink, GetsWhatTheRecordingWouldHold) {
  for (bool silent : {false, true}) {
    ResetShow();
    PlayAWhile(silent);
    const std::vector<int16_t> recorded = headless::RecordedAudio();
    ASSERT_GT(recorded.size(), 44100u);

    ResetShow();
    std::vector<int16_t> sunk;
    size_t calls = 0;
    headless::SetAudioSink([&](const int16_t* samples, size_t count) {
      sunk.insert(sunk.end(), samples, samples + count);
      ++calls;
    });
    PlayAWhile(silent);
    EXPECT_TRUE(headless::RecordedAudio().empty()) << silent;
    EXPECT_EQ(sunk, recorded) << silent;
    EXPECT_GT(calls, 10u);

    // Without the sink, recording again.
    ResetShow();
    headless::SetAudioSink(nullptr);
    PlayAWhile(silent);
    EXPECT_EQ(headless::RecordedAudio(), recorded) << silent;
  }
}

// Days of virtual time (a long capture): the blocks still come one every 512 samples.
TEST(HeadlessAudio, BlocksKeepTheirTimeAfterDaysOfVirtualTime) {
  ResetShow();
  headless::SetRecordAudio(false);
  int64_t frames = 0;
  headless::SetAudioSink([&frames](const int16_t*, size_t count) { frames += static_cast<int64_t>(count / 2); });
  constexpr int64_t Days3Ns = int64_t{3} * 24 * 3600 * 1'000'000'000;
  platform::WaitUntilNs(Days3Ns);
  ASSERT_TRUE(platform::OpenAudio(44100, 512, false, Ramp));
  const int64_t before = frames;
  platform::WaitUntilNs(Days3Ns + 1'000'000'000);
  EXPECT_NEAR(static_cast<double>(frames - before), 44100, 512);
  platform::CloseAudio();
  headless::SetAudioSink(nullptr);
  ResetShow();
}

}  // namespace
