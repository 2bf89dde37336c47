// What a recording of the show's sound is worth against the song's render: aligned once,
// compared in 100 ms blocks, searched for silences the render lacks and for samples gained
// or lost by its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sound_match {

constexpr int RateHz = 44100;

// Interleaved stereo frames.
using Sound = std::vector<int16_t>;
inline size_t Frames(const Sound& sound) { return sound.size() / 2; }

constexpr size_t GapFrames = RateHz * 5 / 1000;  // a silence longer than this is a gap
constexpr int SilentLevel = 2;                   // at most this far from 0: silence

// The louder channel's distance from 0 at `frame`.
int Peak(const Sound& sound, size_t frame);

// The first frame from `from` on louder than silence and the render's quiet passages.
size_t FirstSound(const Sound& sound, size_t from);

struct Match {
  long lag = 0;       // the recording's frame f is the render's frame f - lag
  size_t blocks = 0;  // 100 ms blocks compared
  double worst = 1;   // their lowest correlation
  size_t worst_block = 0;
  size_t gaps = 0;         // silences over 5 ms the render lacks
  size_t longest_gap = 0;  // frames
  long drift = 0;          // frames gained (+) or lost (-) between the start and the end
};

// The recording from its first sound at or after `from`, its lag looked for within `reach`
// of `guess`; with `each_block`, every block's figures are printed.
Match Compare(const Sound& render, const Sound& rec, size_t from, long guess, long reach, bool each_block);

// Every block correlates >= 0.99, no gap, at most DriftFrames gained or lost, and at least
// a second compared.
bool Passes(const Match& match);

}  // namespace sound_match
