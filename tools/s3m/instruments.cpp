#include "tools/s3m/instruments.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace s3m {
namespace {

constexpr double Pi = 3.14159265358979323846;

// A fixed-seed xorshift generator: the same noise on every build.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed) {}
  uint32_t Bits() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  double Next() { return Bits() / 2147483648.0 - 1.0; }  // -1 .. 1

 private:
  uint32_t state_;
};

// Goes from 1 at t = 0 to exactly 0 at t = length and stays there, with no corner at
// either end; envelopes built on it are constant once it has settled, which keeps loops
// that start after it exactly periodic.
double Settle(double t, double length) {
  if (t >= length) return 0;
  double u = 1 - t / length;
  return u * u * u;
}

// From 0 at t = 0 up to exactly 1 at t = length, smoothly.
double Rise(double t, double length) {
  if (t >= length) return 1;
  double s = std::sin(Pi / 2 * t / length);
  return s * s;
}

// A gentle low-pass: about 12 dB an octave above the corner harmonic.
double LowPass(double harmonic, double corner) {
  double r = harmonic / corner;
  return 1 / std::sqrt(1 + r * r * r * r);
}

// RBJ high- or low-pass biquad, run over the signal in place.
enum class Pass { High, Low };
void Filter(std::vector<double>& x, Pass pass, double corner_hz, double q, double rate_hz) {
  double w0 = 2 * Pi * corner_hz / rate_hz, c = std::cos(w0), alpha = std::sin(w0) / (2 * q);
  double a0 = 1 + alpha;
  double edge = pass == Pass::High ? (1 + c) : (1 - c);
  double b0 = edge / 2 / a0, b1 = (pass == Pass::High ? -edge : edge) / a0, b2 = edge / 2 / a0;
  double a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (double& v : x) {
    double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = v;
    y2 = y1;
    y1 = y;
    v = y;
  }
}

// Linear fade over the last samples, so a one-shot ends in silence instead of a click.
void FadeOutEnd(std::vector<double>& x, size_t samples) {
  samples = std::min(samples, x.size());
  for (size_t i = 0; i < samples; ++i) x[x.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(samples);
}

// Scaled so that the loudest sample uses the full 8-bit range; the song sets the levels.
std::vector<int8_t> ToPcm8(const std::vector<double>& x) {
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  std::vector<int8_t> pcm;
  pcm.reserve(x.size());
  for (double v : x) {
    double scaled = peak > 0 ? std::round(v * 127 / peak) : 0;
    pcm.push_back(static_cast<int8_t>(std::clamp(scaled, -127.0, 127.0)));
  }
  return pcm;
}

// A sum of harmonics of one or more voices. Voice v's fundamental makes cycles[v] whole
// cycles in loop_samples, so the sum repeats exactly every loop_samples; the phase is
// taken from an integer count modulo the loop, so the repetition is exact to the bit.
// gain(harmonic, seconds) shapes the spectrum over time and must stop changing before
// the loop starts.
struct Partials {
  std::vector<int> cycles;      // per voice, in loop_samples
  std::vector<double> weights;  // per voice
  int harmonics;
  int loop_samples;
  uint32_t phase_seed;
};

std::vector<double> SumOfHarmonics(const Partials& p, size_t length, double rate_hz,
                                   const std::function<double(int, double)>& gain) {
  struct Partial {
    int64_t step;  // phase advance a sample, in loop_samples-ths of a cycle
    int harmonic;
    double weight, phase;
  };
  Noise phases(p.phase_seed);
  std::vector<Partial> partials;
  for (size_t v = 0; v < p.cycles.size(); ++v) {
    for (int h = 1; h <= p.harmonics; ++h) {
      // Random fixed phases keep the peaks of the sum low, as in any natural chorus.
      partials.push_back({int64_t{p.cycles[v]} * h, h, p.weights[v], Pi * phases.Next()});
    }
  }
  std::vector<double> x(length, 0.0);
  std::vector<double> g(static_cast<size_t>(p.harmonics) + 1);
  for (size_t n = 0; n < length; ++n) {
    double t = static_cast<double>(n) / rate_hz;
    for (int h = 1; h <= p.harmonics; ++h) g[static_cast<size_t>(h)] = gain(h, t);
    double sum = 0;
    for (const Partial& q : partials) {
      int64_t at = (q.step * static_cast<int64_t>(n)) % p.loop_samples;
      sum += q.weight * g[static_cast<size_t>(q.harmonic)] *
             std::sin(2 * Pi * static_cast<double>(at) / p.loop_samples + q.phase);
    }
    x[n] = sum;
  }
  return x;
}

// A looping pitched instrument: the attack, then one loop of loop_samples.
Instrument Looped(const char* name, const Partials& p, double settle_s,
                  const std::function<double(int, double)>& gain) {
  size_t loop_begin = static_cast<size_t>(std::ceil(settle_s * PitchedC2SpeedHz));
  size_t length = loop_begin + static_cast<size_t>(p.loop_samples);
  return {.name = name,
          .pcm = ToPcm8(SumOfHarmonics(p, length, PitchedC2SpeedHz, gain)),
          .c2_speed_hz = PitchedC2SpeedHz,
          .volume = 64,
          .loop = true,
          .loop_begin = static_cast<uint32_t>(loop_begin),
          .loop_end = static_cast<uint32_t>(length)};
}

Instrument OneShot(const char* name, const std::vector<double>& x, uint32_t rate_hz) {
  return {.name = name, .pcm = ToPcm8(x), .c2_speed_hz = rate_hz, .volume = 64};
}

std::vector<double> Hat(double decay_s, double length_s, uint32_t seed) {
  const double rate = DrumC2SpeedHz;
  // Six square waves at unrelated pitches make the metallic ring, noise the sizzle.
  const double metal_hz[] = {410.6, 608.8, 739.2, 1045.4, 1080.0, 1600.0};
  Noise noise(seed);
  std::vector<double> x(static_cast<size_t>(length_s * rate));
  for (size_t n = 0; n < x.size(); ++n) {
    double t = static_cast<double>(n) / rate, metal = 0;
    for (double f : metal_hz) metal += std::fmod(t * f, 1.0) < 0.5 ? 1 : -1;
    x[n] = (metal / 6 + 0.8 * noise.Next()) * std::exp(-t / decay_s);
  }
  Filter(x, Pass::High, 7000, 0.7, rate);
  Filter(x, Pass::High, 7000, 0.7, rate);
  for (size_t n = 0; n < x.size() && n < 44; ++n) x[n] *= static_cast<double>(n) / 44.0;  // 1 ms onset: no click
  FadeOutEnd(x, static_cast<size_t>(0.01 * rate));
  return x;
}

// Rounded to `levels` steps over the sample's range before the 8 bits: the grit of a
// sample taken through a cheap card at a low rate.
std::vector<double> Crush(std::vector<double> x, int levels) {
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  if (peak == 0) return x;
  for (double& v : x) v = std::round(v / peak * levels) / levels;
  return x;
}

}  // namespace

Instrument Kick() {
  const double rate = DrumC2SpeedHz;
  Noise noise(0x6b1c4);
  std::vector<double> x(static_cast<size_t>(0.45 * rate));
  double phase = 0;
  for (size_t n = 0; n < x.size(); ++n) {
    double t = static_cast<double>(n) / rate;
    // The thump falls from 155 Hz to A1, the song's key note.
    double pitch_hz = 55 + 100 * std::exp(-t / 0.04);
    double body = std::sin(phase) * std::exp(-t / 0.2);
    double click = 0.35 * noise.Next() * std::exp(-t / 0.0015);
    x[n] = std::tanh(1.8 * (body + click)) * Rise(t, 0.0003);  // the click, not a jump from 0
    phase += 2 * Pi * pitch_hz / rate;
  }
  FadeOutEnd(x, static_cast<size_t>(0.03 * rate));
  return OneShot("kick", x, DrumC2SpeedHz);
}

Instrument Snare() {
  const double rate = DrumC2SpeedHz;
  Noise noise(0x5a4e);
  std::vector<double> rattle(static_cast<size_t>(0.35 * rate));
  for (double& v : rattle) v = noise.Next();
  // The snares' rattle: noise between about 1 and 6 kHz.
  Filter(rattle, Pass::High, 1200, 0.7, rate);
  Filter(rattle, Pass::Low, 6000, 0.7, rate);
  std::vector<double> x(rattle.size());
  for (size_t n = 0; n < x.size(); ++n) {
    double t = static_cast<double>(n) / rate;
    // The drum's two modes on A3 and E4, in the song's key.
    double body = 0.55 * std::sin(2 * Pi * 220 * t) * std::exp(-t / 0.06) +
                  0.25 * std::sin(2 * Pi * 329.6 * t) * std::exp(-t / 0.035);
    x[n] = (body + 0.9 * rattle[n] * std::exp(-t / 0.10)) * Rise(t, 0.0005);
  }
  FadeOutEnd(x, static_cast<size_t>(0.03 * rate));
  return OneShot("snare", x, DrumC2SpeedHz);
}

Instrument Crash() {
  // Noise through a ring of detuned squares, sampled at a quarter of the CD rate and
  // crushed to 5 bits: a cymbal as a 1995 sample disk had it.
  const double rate = GrittyDrumC2SpeedHz;
  const double metal_hz[] = {331.0, 498.5, 561.0, 797.0, 1203.0, 1559.0};
  Noise noise(0xc4a5);
  std::vector<double> x(static_cast<size_t>(1.6 * rate));
  for (size_t n = 0; n < x.size(); ++n) {
    double t = static_cast<double>(n) / rate, metal = 0;
    for (double f : metal_hz) metal += std::fmod(t * f, 1.0) < 0.5 ? 1 : -1;
    double body = 0.35 * metal / 6 + noise.Next();
    x[n] = body * (0.25 * std::exp(-t / 0.05) + 0.75 * std::exp(-t / 0.55));
  }
  Filter(x, Pass::High, 2500, 0.7, rate);
  for (size_t n = 0; n < x.size() && n < 11; ++n) x[n] *= static_cast<double>(n) / 11.0;
  FadeOutEnd(x, static_cast<size_t>(0.2 * rate));
  return OneShot("crash", Crush(x, 15), GrittyDrumC2SpeedHz);
}

Instrument Clap() {
  // Three quick bursts of band-passed noise, then the room's short tail.
  const double rate = GrittyDrumC2SpeedHz;
  Noise noise(0xc1a9);
  std::vector<double> x(static_cast<size_t>(0.28 * rate));
  for (size_t n = 0; n < x.size(); ++n) {
    double t = static_cast<double>(n) / rate;
    double bursts = 0;
    for (double at : {0.0, 0.011, 0.022}) {
      if (t >= at) bursts += std::exp(-(t - at) / 0.004) * (at == 0.022 ? 1.0 : 0.8);
    }
    x[n] = noise.Next() * (bursts + 0.45 * (t > 0.022 ? std::exp(-(t - 0.022) / 0.07) : 0));
  }
  Filter(x, Pass::High, 900, 0.7, rate);
  Filter(x, Pass::Low, 4500, 0.7, rate);
  for (size_t n = 0; n < x.size() && n < 5; ++n) x[n] *= static_cast<double>(n) / 5.0;
  FadeOutEnd(x, static_cast<size_t>(0.03 * rate));
  return OneShot("clap", Crush(x, 31), GrittyDrumC2SpeedHz);
}

Instrument Chip() {
  // A square of a quarter duty cycle with no DC (a note starts and stops without a
  // thump), a zero at each edge so it does not buzz past what the mixer's interpolation
  // holds; four periods, the last one looped.
  std::vector<double> x(static_cast<size_t>(PitchedPeriodSamples) * 4);
  for (size_t n = 0; n < x.size(); ++n) {
    size_t phase = n % PitchedPeriodSamples;
    const size_t edge = PitchedPeriodSamples / 4;
    x[n] = phase == 0 || phase == edge ? 0 : (phase < edge ? 0.75 : -0.25);
  }
  return {.name = "chip",
          .pcm = ToPcm8(x),
          .c2_speed_hz = PitchedC2SpeedHz,
          .volume = 64,
          .loop = true,
          .loop_begin = static_cast<uint32_t>(PitchedPeriodSamples * 3),
          .loop_end = static_cast<uint32_t>(x.size())};
}

Instrument ClosedHat() { return OneShot("closed hat", Hat(0.022, 0.12, 0xc105ed), DrumC2SpeedHz); }

Instrument OpenHat() { return OneShot("open hat", Hat(0.16, 0.5, 0x0be4), DrumC2SpeedHz); }

Instrument Bass() {
  // Played two octaves down, where the sample runs three to four times slower: the
  // times here are the sample's own.
  Partials p{
      .cycles = {8}, .weights = {1}, .harmonics = 60, .loop_samples = 8 * PitchedPeriodSamples, .phase_seed = 0xba55};
  const double settle_s = 0.08;
  return Looped("bass", p, settle_s, [&](int h, double t) {
    double corner = 2.5 + 30 * Settle(t, settle_s);  // the pluck: bright, then dark
    double level = Rise(t, 0.001) * (0.75 + 0.25 * Settle(t, settle_s));
    return level * LowPass(h, corner) / h;
  });
}

Instrument Pad() {
  // 127, 128 and 129 cycles a loop: three saws about 14 cents apart, beating slowly.
  Partials p{.cycles = {127, 128, 129},
             .weights = {1, 1, 1},
             .harmonics = 20,
             .loop_samples = 128 * PitchedPeriodSamples,
             .phase_seed = 0x9ad};
  const double attack_s = 0.3;
  return Looped("pad", p, attack_s, [&](int h, double t) { return Rise(t, attack_s) * LowPass(h, 6) / h; });
}

Instrument Lead() {
  // Odd harmonics stronger than even: between a saw and a square. The second voice sits
  // 7 cents up (257 against 256 cycles a loop).
  Partials p{.cycles = {256, 257},
             .weights = {1, 0.6},
             .harmonics = 16,
             .loop_samples = 256 * PitchedPeriodSamples,
             .phase_seed = 0x1ead};
  const double settle_s = 0.15;
  return Looped("lead", p, settle_s, [&](int h, double t) {
    double corner = 7 + 10 * Settle(t, settle_s);
    double level = Rise(t, 0.006) * (0.8 + 0.2 * Settle(t, settle_s));
    return level * LowPass(h, corner) * (h % 2 == 1 ? 1.0 : 0.5) / h;
  });
}

Instrument Pluck() {
  Partials p{
      .cycles = {1}, .weights = {1}, .harmonics = 12, .loop_samples = PitchedPeriodSamples, .phase_seed = 0x91c4};
  const double length_s = 1.2;
  std::vector<double> x =
      SumOfHarmonics(p, static_cast<size_t>(length_s * PitchedC2SpeedHz), PitchedC2SpeedHz, [](int h, double t) {
        // Upper harmonics die first, as on a struck string.
        return Rise(t, 0.002) * std::exp(-t * (1 / 0.3 + 1.5 * h)) / std::pow(h, 1.2);
      });
  FadeOutEnd(x, static_cast<size_t>(0.1 * PitchedC2SpeedHz));
  return OneShot("pluck", x, PitchedC2SpeedHz);
}

}  // namespace s3m
