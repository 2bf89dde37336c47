// s3m-render MODULE [OUT.wav]: plays a module once through libopenmpt at 44100 Hz, as the
// show does, and reports what can be checked without ears: the load log, when each
// order starts and how long it lasts, peak and RMS levels by order and overall, the
// largest sample-to-sample step, the spectrum's shape (centroid, where 95 % of the
// energy lies, the share above 4 kHz and in the sub-bass) of the whole and of each
// channel played alone (the mix).
// With OUT.wav it also writes the render as 16-bit stereo; a third argument, a list of
// channels such as 4,5,6, plays only those (to look at one part of the mix).
#include <algorithm>
#include <complex>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tools/wav/wav_stream.h"

namespace {

constexpr int RateHz = 44100;
constexpr size_t BlockFrames = 441;  // 10 ms: the resolution of the order times

struct Level {
  double peak = 0, sum_squares = 0;
  size_t samples = 0;
  void Add(float v) {
    peak = std::max(peak, static_cast<double>(std::abs(v)));
    sum_squares += static_cast<double>(v) * v;
    ++samples;
  }
  double PeakDb() const { return 20 * std::log10(std::max(peak, 1e-12)); }
  double RmsDb() const {
    return 10 * std::log10(std::max(sum_squares / static_cast<double>(std::max<size_t>(samples, 1)), 1e-24));
  }
};

// The averaged power spectrum of a mono signal (the two sides summed), Hann-windowed
// blocks half overlapped; what it says of a sound's brightness.
class Spectrum {
 public:
  static constexpr size_t Size = 4096;
  void Add(float left, float right) {
    block_.push_back(0.5 * (static_cast<double>(left) + right));
    if (block_.size() == Size) {
      Transform();
      block_.erase(block_.begin(), block_.begin() + Size / 2);
    }
  }
  double BinHz(size_t k) const { return static_cast<double>(k) * RateHz / Size; }
  double Total() const { return Between(0, RateHz / 2.0); }
  double Between(double from_hz, double to_hz) const {
    double sum = 0;
    for (size_t k = 1; k < power_.size(); ++k) {
      if (BinHz(k) >= from_hz && BinHz(k) < to_hz) sum += power_[k];
    }
    return sum;
  }
  double CentroidHz() const {
    double weighted = 0, sum = 0;
    for (size_t k = 1; k < power_.size(); ++k) {
      weighted += BinHz(k) * power_[k];
      sum += power_[k];
    }
    return sum > 0 ? weighted / sum : 0;
  }
  // The frequency below which `share` of the energy lies.
  double RolloffHz(double share) const {
    double total = Total(), sum = 0;
    for (size_t k = 1; k < power_.size(); ++k) {
      sum += power_[k];
      if (sum >= share * total) return BinHz(k);
    }
    return RateHz / 2.0;
  }
  static double Db(double share) { return 10 * std::log10(std::max(share, 1e-12)); }
  std::string Report() const {
    double total = std::max(Total(), 1e-30);
    char line[200];
    std::snprintf(line, sizeof line, "centroid %5.0f Hz, 95 %% below %5.0f Hz, above 4 kHz %6.1f dB, 20-60 Hz %6.1f dB",
                  CentroidHz(), RolloffHz(0.95), Db(Between(4000, RateHz) / total), Db(Between(20, 60) / total));
    return line;
  }

 private:
  void Transform() {
    std::vector<std::complex<double>> x(Size);
    for (size_t n = 0; n < Size; ++n) {
      double hann = 0.5 - 0.5 * std::cos(2 * 3.14159265358979323846 * static_cast<double>(n) / Size);
      x[n] = block_[n] * hann;
    }
    // Iterative radix-2 FFT.
    for (size_t i = 1, j = 0; i < Size; ++i) {
      size_t bit = Size >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= Size; len <<= 1) {
      std::complex<double> w = std::polar(1.0, -2 * 3.14159265358979323846 / static_cast<double>(len));
      for (size_t i = 0; i < Size; i += len) {
        std::complex<double> wk = 1;
        for (size_t k = 0; k < len / 2; ++k) {
          std::complex<double> a = x[i + k], b = x[i + k + len / 2] * wk;
          x[i + k] = a + b;
          x[i + k + len / 2] = a - b;
          wk *= w;
        }
      }
    }
    if (power_.empty()) power_.assign(Size / 2, 0);
    for (size_t k = 0; k < Size / 2; ++k) power_[k] += std::norm(x[k]);
  }
  std::vector<double> block_, power_;
};

bool WriteWav(const std::string& path, const std::vector<float>& stereo) {
  WavStream wav(RateHz);
  if (!wav.Open(path)) return false;
  std::vector<int16_t> samples(stereo.size());
  std::transform(stereo.begin(), stereo.end(), samples.begin(),
                 [](float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)); });
  wav.Add(samples.data(), samples.size());
  return wav.Finish(samples.size() / 2);
}

// Each channel alone, the others at volume 0 (muting would also drop their effects, the
// song's speed changes among them): how loud every part of the mix is.
void ReportChannels(const std::vector<uint8_t>& bytes) {
  std::ostringstream quiet;
  openmpt::module_ext probe(bytes, quiet);
  int channels = probe.get_num_channels();
  std::vector<float> block(2 * BlockFrames);
  for (int solo = 0; solo < channels; ++solo) {
    openmpt::module_ext module(bytes, quiet);
    auto* mixer = static_cast<openmpt::ext::interactive*>(module.get_interface(openmpt::ext::interactive_id));
    for (int c = 0; c < channels; ++c) mixer->set_channel_volume(c, c == solo ? 1.0 : 0.0);
    Level level;
    Spectrum spectrum;
    while (size_t got = module.read_interleaved_stereo(RateHz, BlockFrames, block.data())) {
      for (size_t i = 0; i < 2 * got; ++i) level.Add(block[i]);
      for (size_t i = 0; i < got; ++i) spectrum.Add(block[2 * i], block[2 * i + 1]);
    }
    std::printf("channel %2d alone: peak %6.1f dBFS, RMS %6.1f dBFS, %s\n", solo, level.PeakDb(), level.RmsDb(),
                spectrum.Report().c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: s3m-render MODULE [OUT.wav [CHANNEL,CHANNEL...]]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (!in.is_open() || bytes.empty()) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream log;
  try {
    openmpt::module_ext module(bytes, log);
    if (argc == 4) {
      auto* mixer = static_cast<openmpt::ext::interactive*>(module.get_interface(openmpt::ext::interactive_id));
      std::vector<bool> keep(static_cast<size_t>(module.get_num_channels()), false);
      std::istringstream list(argv[3]);
      for (std::string item; std::getline(list, item, ',');) {
        size_t c = std::stoul(item);
        if (c < keep.size()) keep[c] = true;
      }
      for (size_t c = 0; c < keep.size(); ++c) mixer->set_channel_volume(static_cast<int32_t>(c), keep[c] ? 1.0 : 0.0);
    }
    std::printf("load log: %s\n", log.str().empty() ? "(empty)" : log.str().c_str());
    std::printf("type %s, %d orders, %d patterns, %d channels, %d samples\n", module.get_metadata("type").c_str(),
                module.get_num_orders(), module.get_num_patterns(), module.get_num_channels(),
                module.get_num_samples());
    std::printf("libopenmpt duration %.3f s\n", module.get_duration_seconds());

    std::vector<float> stereo;
    std::vector<Level> by_order(static_cast<size_t>(module.get_num_orders()));
    std::vector<double> order_start(by_order.size(), -1);
    Level all;
    Spectrum spectrum;
    double largest_step = 0, largest_step_at = 0;
    float previous[2] = {0, 0};
    std::vector<float> block(2 * BlockFrames);
    size_t frames = 0;
    for (;;) {
      int order = module.get_current_order();
      if (order >= 0 && static_cast<size_t>(order) < by_order.size() && order_start[static_cast<size_t>(order)] < 0) {
        order_start[static_cast<size_t>(order)] = static_cast<double>(frames) / RateHz;
      }
      size_t got = module.read_interleaved_stereo(RateHz, BlockFrames, block.data());
      if (got == 0) break;
      for (size_t i = 0; i < 2 * got; ++i) {
        float v = block[i];
        all.Add(v);
        if (order >= 0 && static_cast<size_t>(order) < by_order.size()) by_order[static_cast<size_t>(order)].Add(v);
        double step = std::abs(v - previous[i % 2]);
        if (step > largest_step) {
          largest_step = step;
          largest_step_at = static_cast<double>(frames + i / 2) / RateHz;
        }
        previous[i % 2] = v;
      }
      for (size_t i = 0; i < got; ++i) spectrum.Add(block[2 * i], block[2 * i + 1]);
      stereo.insert(stereo.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(2 * got));
      frames += got;
    }
    double total = static_cast<double>(frames) / RateHz;
    std::printf("rendered %.3f s\n", total);
    for (size_t o = 0; o < by_order.size(); ++o) {
      double end = o + 1 < by_order.size() ? order_start[o + 1] : total;
      std::printf("order %2zu pattern %2d: start %7.2f s, lasts %6.2f s, peak %6.1f dBFS, RMS %6.1f dBFS\n", o,
                  module.get_order_pattern(static_cast<int32_t>(o)), order_start[o], end - order_start[o],
                  by_order[o].PeakDb(), by_order[o].RmsDb());
    }
    std::printf("whole song: peak %.2f dBFS, RMS %.2f dBFS\n", all.PeakDb(), all.RmsDb());
    std::printf("whole song: %s\n", spectrum.Report().c_str());
    std::printf("largest step between samples %.4f at %.3f s\n", largest_step, largest_step_at);
    ReportChannels(bytes);
    if (argc >= 3) {
      if (!WriteWav(argv[2], stereo)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
      }
      std::printf("wrote %s\n", argv[2]);
    }
  } catch (const openmpt::exception& e) {
    std::fprintf(stderr, "libopenmpt refused it: %s\n%s", e.what(), log.str().c_str());
    return 1;
  }
  return 0;
}
