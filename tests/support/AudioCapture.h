#pragma once
// Reads what the mixer wrote (a 32-bit float stereo WAV) and measures it: where sound
// starts and stops, and how loud a stretch is.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/assets/AudioClip.h"

namespace shell::test {

class AudioCapture {
 public:
  static constexpr int kRate = 48000;

  explicit AudioCapture(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0) {
      ADD_FAILURE() << "not a WAV file: " << file;
      return;
    }
    auto u16 = [&](size_t o) { return uint16_t(uint8_t(b[o]) | uint8_t(b[o + 1]) << 8); };
    auto u32 = [&](size_t o) { return uint32_t(u16(o)) | uint32_t(u16(o + 2)) << 16; };
    EXPECT_EQ(u16(20), 3) << "float samples";
    EXPECT_EQ(u16(22), 2) << "stereo";
    EXPECT_EQ(u32(24), uint32_t(kRate));
    const uint32_t data = u32(40);
    EXPECT_EQ(size_t(data) + 44, b.size()) << "data size in the header matches the file";
    samples_.resize((b.size() - 44) / 4);
    std::memcpy(samples_.data(), b.data() + 44, samples_.size() * 4);
  }

  int64_t frames() const { return static_cast<int64_t>(samples_.size() / 2); }
  float Left(int64_t f) const { return samples_[size_t(f) * 2]; }
  float Right(int64_t f) const { return samples_[size_t(f) * 2 + 1]; }
  // First frame at or after `from` louder than `threshold` on either side; -1 if none.
  int64_t FirstSound(int64_t from = 0, float threshold = 1e-4f) const {
    for (int64_t f = std::max<int64_t>(0, from); f < frames(); ++f)
      if (std::fabs(Left(f)) > threshold || std::fabs(Right(f)) > threshold) return f;
    return -1;
  }
  // Last frame louder than `threshold`; -1 if none.
  int64_t LastSound(float threshold = 1e-4f) const {
    for (int64_t f = frames() - 1; f >= 0; --f)
      if (std::fabs(Left(f)) > threshold || std::fabs(Right(f)) > threshold) return f;
    return -1;
  }
  // Peak level of the left side over [from, to) seconds.
  float Peak(double from, double to) const {
    float p = 0;
    for (int64_t f = Frame(from); f < std::min(Frame(to), frames()); ++f) p = std::max(p, std::fabs(Left(f)));
    return p;
  }
  // RMS of the left side over [from, to) seconds, in dB relative to full scale.
  double RmsDb(double from, double to) const {
    double sum = 0;
    int64_t n = 0;
    for (int64_t f = Frame(from); f < std::min(Frame(to), frames()); ++f, ++n) sum += double(Left(f)) * Left(f);
    return n ? 10 * std::log10(sum / double(n) + 1e-30) : -300;
  }
  static int64_t Frame(double seconds) { return std::llround(seconds * kRate); }
  static double Db(double gain) { return 20 * std::log10(gain); }

 private:
  std::vector<float> samples_;
};

// A tone as 16-bit PCM WAV bytes: `seconds` of a sine of `amplitude` (RMS of a full-scale
// sine is -3.01 dB), mono or stereo.
inline std::vector<uint8_t> ToneWav(double seconds, double amplitude = 1.0, int rate = 48000, int channels = 1,
                                    double hz = 1000) {
  std::vector<uint8_t> pcm;
  const int64_t n = std::llround(seconds * rate);
  for (int64_t i = 0; i < n; ++i) {
    const auto v = int16_t(std::lround(std::sin(2 * M_PI * hz * double(i) / rate) * amplitude * 32767));
    for (int c = 0; c < channels; ++c) {
      pcm.push_back(uint8_t(v & 0xff));
      pcm.push_back(uint8_t((v >> 8) & 0xff));
    }
  }
  return AudioClip::MakeWav(channels, rate, 16, pcm);
}

}  // namespace shell::test
