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

// Cut where the sound has fallen under `floor` of its peak (about the last step of 8
// bits), then a short fade: a sample cut down to what rings, no run of digital silence.
void CutDown(std::vector<double>& x, double floor, size_t fade_samples) {
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  size_t last = x.size();
  while (last > 1 && std::abs(x[last - 1]) < floor * peak) --last;
  x.resize(std::min(x.size(), last + fade_samples / 2));
  FadeOutEnd(x, fade_samples);
}

// A waveshaper on the sum, as a synth's overdriven output stage; applied sample by
// sample, it keeps a loop exactly periodic.
void Drive(std::vector<double>& x, double amount) {
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::abs(v));
  if (peak == 0) return;
  for (double& v : x) v = std::tanh(amount * v / peak) / std::tanh(amount);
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
  bool odd_only = false;  // a square's harmonics, not a saw's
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
    for (int h = 1; h <= p.harmonics; h += p.odd_only ? 2 : 1) {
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

// The c2spd at which `cycles` periods in `loop_samples` sound middle C: the loop length
// is what the ear settled on, the rate follows, rounded as the tracker keeps it.
uint32_t TunedC2Speed(int cycles, int loop_samples) {
  return static_cast<uint32_t>(std::lround(MiddleCHz * loop_samples / cycles));
}

// A looping pitched instrument: the attack, then one loop of loop_samples. `voices` adds
// sums of harmonics made on the same loop (a second waveform beside the first).
Instrument Looped(const char* name, const char* file_name, const std::vector<Partials>& voices, double settle_s,
                  const std::function<double(int, double)>& gain, double drive = 0) {
  const Partials& first = voices.front();
  uint32_t c2_speed = TunedC2Speed(first.cycles.front(), first.loop_samples);
  size_t loop_begin = static_cast<size_t>(std::ceil(settle_s * c2_speed));
  size_t length = loop_begin + static_cast<size_t>(first.loop_samples);
  std::vector<double> x(length, 0.0);
  for (const Partials& p : voices) {
    std::vector<double> v = SumOfHarmonics(p, length, c2_speed, gain);
    for (size_t n = 0; n < length; ++n) x[n] += v[n];
  }
  if (drive > 0) Drive(x, drive);
  // The loop's mean taken off the whole: no offset to thump at each note's start and end.
  double mean = 0;
  for (size_t n = loop_begin; n < length; ++n) mean += x[n];
  mean /= static_cast<double>(length - loop_begin);
  for (double& v : x) v -= mean;
  return {.name = name,
          .file_name = file_name,
          .pcm = ToPcm8(x),
          .c2_speed_hz = c2_speed,
          .volume = 64,
          .loop = true,
          .loop_begin = static_cast<uint32_t>(loop_begin),
          .loop_end = static_cast<uint32_t>(length)};
}

Instrument OneShot(const char* name, const char* file_name, const std::vector<double>& x, uint32_t c2_speed_hz) {
  return {.name = name, .file_name = file_name, .pcm = ToPcm8(x), .c2_speed_hz = c2_speed_hz, .volume = 64};
}

constexpr double HatRateHz = 22050;

std::vector<double> Hat(double decay_s, double length_s, uint32_t seed) {
  const double rate = HatRateHz;
  // Six square waves at unrelated pitches make the metallic ring, noise the sizzle.
  const double metal_hz[] = {410.6, 608.8, 739.2, 1045.4, 1080.0, 1600.0};
  Noise noise(seed);
  std::vector<double> x(static_cast<size_t>(length_s * rate));
  for (size_t n = 0; n < x.size(); ++n) {
    double t = static_cast<double>(n) / rate, metal = 0;
    for (double f : metal_hz) metal += std::fmod(t * f, 1.0) < 0.5 ? 1 : -1;
    x[n] = (metal / 5 + noise.Next()) * (0.3 * std::exp(-t / 0.004) + std::exp(-t / decay_s));
  }
  Filter(x, Pass::High, 7000, 0.9, rate);
  Filter(x, Pass::High, 6000, 0.6, rate);
  for (size_t n = 0; n < x.size() && n < 12; ++n) x[n] *= static_cast<double>(n) / 12.0;  // no jump from 0
  CutDown(x, 0.012, static_cast<size_t>(0.004 * rate));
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
  // Sampled at 16 kHz and retuned a little up by ear.
  const double rate = 16000;
  Noise noise(0x6b1c4);
  const size_t length = static_cast<size_t>(0.4 * rate);
  // The click: a pulse and a short burst of noise through a high pass, a few ms.
  std::vector<double> click(length);
  for (size_t n = 0; n < length; ++n) {
    double t = static_cast<double>(n) / rate;
    click[n] = (n < 4 ? 1.0 : 0.0) + noise.Next() * std::exp(-t / 0.003);
  }
  Filter(click, Pass::High, 2000, 0.7, rate);
  std::vector<double> x(length);
  double phase = 0;
  for (size_t n = 0; n < length; ++n) {
    double t = static_cast<double>(n) / rate;
    // The 909's drop: from 230 Hz fast to about 58 Hz, the body held a little, then gone.
    double pitch_hz = 58 + 172 * std::exp(-t / 0.028);
    double body = std::sin(phase) * (t < 0.05 ? 1.0 : std::exp(-(t - 0.05) / 0.09));
    x[n] = (std::tanh(1.6 * body) + 0.9 * click[n]) * Rise(t, 0.0002);
    phase += 2 * Pi * pitch_hz / rate;
  }
  CutDown(x, 0.012, static_cast<size_t>(0.006 * rate));
  return OneShot("kick", "KICK.SMP", x, 16574);
}

Instrument Snare() {
  const double rate = 22050;
  Noise noise(0x5a4e);
  std::vector<double> rattle(static_cast<size_t>(0.3 * rate));
  for (double& v : rattle) v = noise.Next();
  // The snares' rattle: noise from about 1 kHz to 7.5 kHz.
  Filter(rattle, Pass::High, 900, 0.7, rate);
  Filter(rattle, Pass::Low, 7500, 0.7, rate);
  std::vector<double> x(rattle.size());
  for (size_t n = 0; n < x.size(); ++n) {
    double t = static_cast<double>(n) / rate;
    // The drum's two modes, a fifth apart, under the noise.
    double body = 0.6 * std::sin(2 * Pi * 196 * t) * std::exp(-t / 0.05) +
                  0.3 * std::sin(2 * Pi * 293.7 * t) * std::exp(-t / 0.03);
    x[n] = std::tanh(1.4 * (body + rattle[n] * (0.5 * std::exp(-t / 0.012) + 0.8 * std::exp(-t / 0.085)))) *
           Rise(t, 0.0004);
  }
  CutDown(x, 0.012, static_cast<size_t>(0.006 * rate));
  return OneShot("snare", "SNARE.SMP", x, 21867);
}

Instrument Crash() {
  // Noise through a ring of detuned squares, sampled at a quarter of the CD rate and
  // crushed to 5 bits: a cymbal as a 1995 sample disk had it.
  const double rate = 11025;
  const double metal_hz[] = {331.0, 498.5, 561.0, 797.0, 1203.0, 1559.0};
  Noise noise(0xc4a5);
  std::vector<double> x(static_cast<size_t>(1.6 * rate));
  for (size_t n = 0; n < x.size(); ++n) {
    double t = static_cast<double>(n) / rate, metal = 0;
    for (double f : metal_hz) metal += std::fmod(t * f, 1.0) < 0.5 ? 1 : -1;
    double body = 0.35 * metal / 6 + noise.Next();
    x[n] = body * (0.25 * std::exp(-t / 0.05) + 0.75 * std::exp(-t / 0.75));
  }
  Filter(x, Pass::High, 2500, 0.7, rate);
  for (size_t n = 0; n < x.size() && n < 11; ++n) x[n] *= static_cast<double>(n) / 11.0;
  // Cut while the noise still fills the few levels, so that no run of zeros ends it.
  CutDown(x, 0.15, static_cast<size_t>(0.02 * rate));
  return OneShot("crash", "CRASH.SMP", Crush(x, 15), 11025);
}

Instrument Clap() {
  // Three quick bursts of band-passed noise, then the room's short tail.
  const double rate = 11025;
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
  CutDown(x, 0.1, static_cast<size_t>(0.01 * rate));
  return OneShot("clap", "CLAP.SMP", Crush(x, 31), 11025);
}

Instrument Chip() {
  // A square of a quarter duty cycle with no DC (a note starts and stops without a
  // thump), a zero at each edge so it does not buzz past what the mixer's interpolation
  // holds; four periods of 31 samples, the last one looped.
  constexpr size_t Period = 31, Edge = 8;
  std::vector<double> x(Period * 4);
  for (size_t n = 0; n < x.size(); ++n) {
    size_t phase = n % Period;
    x[n] = phase == 0 || phase == Edge ? 0 : (phase < Edge ? 1.0 : -7.0 / 22);
  }
  return {.name = "chip",
          .file_name = "CHIP.SMP",
          .pcm = ToPcm8(x),
          .c2_speed_hz = TunedC2Speed(1, Period),
          .volume = 64,
          .loop = true,
          .loop_begin = static_cast<uint32_t>(Period * 3),
          .loop_end = static_cast<uint32_t>(x.size())};
}

Instrument ClosedHat() { return OneShot("closed hat", "HATCLOSE.SMP", Hat(0.028, 0.12, 0xc105ed), 22050); }

Instrument OpenHat() { return OneShot("open hat", "HATOPEN.SMP", Hat(0.17, 0.5, 0x0be4), 22050); }

Instrument Bass() {
  // 16 periods in a loop of 1009 samples, about 16.5 kHz. Played two octaves down, where
  // the sample runs three to four times slower: the times here are the sample's own.
  Partials p{.cycles = {16}, .weights = {1}, .harmonics = 30, .loop_samples = 1009, .phase_seed = 0xba55};
  const double settle_s = 0.08;
  return Looped("bass", "BASS.SMP", {p}, settle_s, [&](int h, double t) {
    double corner = 4 + 26 * Settle(t, settle_s);  // the pluck: bright, then darker
    double level = Rise(t, 0.001) * (0.75 + 0.25 * Settle(t, settle_s));
    return level * LowPass(h, corner) / h;
  }, 1.2);
}

Instrument Pad() {
  // 199, 200 and 201 cycles a loop of 12799 samples: three saws about 9 cents apart,
  // beating slowly, at about 16.7 kHz.
  Partials p{.cycles = {200, 199, 201},
             .weights = {1, 1, 1},
             .harmonics = 28,
             .loop_samples = 12799,
             .phase_seed = 0x9ad};
  const double attack_s = 0.3;
  return Looped("pad", "PAD.SMP", {p}, attack_s, [&](int h, double t) { return Rise(t, attack_s) * LowPass(h, 9) / h; });
}

Instrument Lead() {
  // A saw and, 13 cents up (129 against 128 cycles), a square, in a loop of 10789 samples
  // at about 22 kHz; the filter opens at the attack and stays bright, the output stage
  // driven into a buzz.
  Partials saw{.cycles = {128}, .weights = {1}, .harmonics = 40, .loop_samples = 10789, .phase_seed = 0x1ead};
  Partials square{.cycles = {129},
                  .weights = {0.7},
                  .harmonics = 39,
                  .loop_samples = 10789,
                  .phase_seed = 0x5e1,
                  .odd_only = true};
  const double settle_s = 0.12;
  return Looped("lead", "LEAD.SMP", {saw, square}, settle_s, [&](int h, double t) {
    double corner = 16 + 20 * Settle(t, settle_s);
    double level = Rise(t, 0.004) * (0.85 + 0.15 * Settle(t, settle_s));
    return level * LowPass(h, corner) / h;
  }, 1.8);
}

Instrument Pluck() {
  // Two periods in 127 samples: about 16.6 kHz.
  Partials p{.cycles = {2}, .weights = {1}, .harmonics = 24, .loop_samples = 127, .phase_seed = 0x91c4};
  const uint32_t c2_speed = TunedC2Speed(2, 127);
  std::vector<double> x = SumOfHarmonics(p, static_cast<size_t>(1.0 * c2_speed), c2_speed, [](int h, double t) {
    // Upper harmonics die first, as on a struck string.
    return Rise(t, 0.002) * std::exp(-t * (1 / 0.28 + 1.2 * h)) / std::pow(h, 1.0);
  });
  CutDown(x, 0.012, static_cast<size_t>(0.01 * c2_speed));
  return OneShot("pluck", "PLUCK.SMP", x, c2_speed);
}

}  // namespace s3m
