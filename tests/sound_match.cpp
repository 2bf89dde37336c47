#include "tests/sound_match.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sound_match {

int Peak(const Sound& sound, size_t frame) {
  return std::max(std::abs(int{sound[2 * frame]}), std::abs(int{sound[2 * frame + 1]}));
}

namespace {

constexpr size_t BlockFrames = RateHz / 10;  // the 100 ms blocks compared
constexpr long DriftFrames = 512;            // gained or lost: less than one device buffer
constexpr int SoundLevel = 64;               // the render is not silent where it reaches this

// Pearson correlation of `frames` frames, both channels, of a from a_at and b from b_at.
double Correlation(const Sound& a, size_t a_at, const Sound& b, size_t b_at, size_t frames) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  size_t n = 2 * frames;
  for (size_t i = 0; i < n; ++i) {
    double x = a[2 * a_at + i], y = b[2 * b_at + i];
    sa += x;
    sb += y;
    saa += x * x;
    sbb += y * y;
    sab += x * y;
  }
  double count = static_cast<double>(n);
  double va = saa - sa * sa / count, vb = sbb - sb * sb / count;
  // Both near silent (RMS under 8 of 32767): they agree; one alone: they do not.
  double quiet = 64.0 * count;
  if (va < quiet && vb < quiet) return 1;
  if (va < quiet || vb < quiet) return 0;
  return (sab - sa * sb / count) / std::sqrt(va * vb);
}

// The recording's frame rec_at best matches the render's frame rec_at - lag; the lag in
// [guess - reach, guess + reach] that correlates best over `frames`.
long BestLag(const Sound& render, const Sound& rec, size_t rec_at, long guess, long reach, size_t frames) {
  long best = guess;
  double best_score = -2;
  for (long lag = guess - reach; lag <= guess + reach; ++lag) {
    long render_at = static_cast<long>(rec_at) - lag;
    if (render_at < 0 || static_cast<size_t>(render_at) + frames > Frames(render)) continue;
    if (rec_at + frames > Frames(rec)) continue;
    double score = Correlation(rec, rec_at, render, static_cast<size_t>(render_at), frames);
    if (score > best_score) {
      best_score = score;
      best = lag;
    }
  }
  return best;
}

}  // namespace

size_t FirstSound(const Sound& sound, size_t from) {
  for (size_t f = from; f < Frames(sound); ++f) {
    if (Peak(sound, f) > SoundLevel) return f;
  }
  return Frames(sound);
}

Match Compare(const Sound& render, const Sound& rec, size_t from, long guess, long reach, bool each_block) {
  Match m;
  size_t onset = FirstSound(rec, from);
  m.lag = BestLag(render, rec, onset, guess, reach, RateHz / 2);
  size_t end = Frames(rec);
  // The render's end bounds the span too.
  if (static_cast<long>(Frames(render)) + m.lag < static_cast<long>(end)) {
    end = static_cast<size_t>(static_cast<long>(Frames(render)) + m.lag);
  }
  for (size_t at = onset; at + BlockFrames <= end; at += BlockFrames) {
    double r = Correlation(rec, at, render, static_cast<size_t>(static_cast<long>(at) - m.lag), BlockFrames);
    if (each_block) {
      // Where the block would match on its own: how far a fault has moved the sound.
      long own = BestLag(render, rec, at, m.lag, 2 * DriftFrames, BlockFrames);
      std::printf("block %.1fs r=%.4f own_lag=%+ld\n", static_cast<double>(at) / RateHz, r, own - m.lag);
    }
    if (r < m.worst) {
      m.worst = r;
      m.worst_block = m.blocks;
    }
    ++m.blocks;
  }
  // A run of silence in the recording where the render sounds.
  size_t run = 0;
  for (size_t at = onset; at < end; ++at) {
    if (Peak(rec, at) <= SilentLevel) {
      ++run;
      continue;
    }
    if (run > GapFrames) {
      int loudest = 0;
      for (size_t f = at - run; f < at; ++f)
        loudest = std::max(loudest, Peak(render, static_cast<size_t>(static_cast<long>(f) - m.lag)));
      if (loudest > SoundLevel) {
        ++m.gaps;
        m.longest_gap = std::max(m.longest_gap, run);
      }
    }
    run = 0;
  }
  // Extra or lost samples move the end's alignment from the start's.
  if (end >= onset + RateHz) {
    m.drift = BestLag(render, rec, end - RateHz / 2, m.lag, 4 * DriftFrames, RateHz / 4) - m.lag;
  }
  return m;
}

bool Passes(const Match& match) {
  return match.blocks >= 10 && match.worst >= 0.99 && match.gaps == 0 && std::labs(match.drift) <= DriftFrames;
}

}  // namespace sound_match
