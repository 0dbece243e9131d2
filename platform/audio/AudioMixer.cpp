#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <stdexcept>

#include "platform/audio/AudioListener.h"
#include "platform/scene/Engine.h"

namespace shell {
namespace {

AudioMixer* g_current = nullptr;
constexpr int kBlock = 512;

void PutU32(std::FILE* f, uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void PutU16(std::FILE* f, uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

// A WAV header for `frames` stereo float frames at 48 kHz (format 3, IEEE float).
void WriteHeader(std::FILE* f, int64_t frames) {
  const uint32_t data = static_cast<uint32_t>(std::min<int64_t>(frames * 8, 0xFFFFFF00ll));
  std::fseek(f, 0, SEEK_SET);
  std::fwrite("RIFF", 1, 4, f);
  PutU32(f, 4 + 8 + 16 + 8 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  PutU32(f, 16);
  PutU16(f, 3);
  PutU16(f, 2);
  PutU32(f, AudioMixer::kRate);
  PutU32(f, AudioMixer::kRate * 8);
  PutU16(f, 8);
  PutU16(f, 32);
  std::fwrite("data", 1, 4, f);
  PutU32(f, data);
}

}  // namespace

struct AudioMixer::Command {
  enum class Kind : uint8_t { Start, Update, Stop, Master, Advance, Drain, End } kind = Kind::Advance;
  uint32_t voice = 0;
  int64_t at = 0;
  VoiceSamples samples;
  VoiceState state;
  float gain = 1;
  std::promise<void>* done = nullptr;
};

struct AudioMixer::Node {
  std::atomic<Node*> next{nullptr};
  Command cmd;
};

AudioMixer::AudioMixer(Engine& engine, const std::filesystem::path& outFile) : engine_(engine) {
  if (!outFile.empty()) {
    out_ = std::fopen(outFile.c_str(), "wb");
    if (!out_) throw std::runtime_error("cannot write audio output '" + outFile.string() + "'");
    WriteHeader(out_, 0);
  }
  Node* stub = new Node;
  head_.store(stub);
  tail_ = stub;
  pos_ = Now();
  block_.resize(kBlock * 2);
  master_ = AudioListener::MasterGain();
  thread_ = std::thread([this] { Run(); });
  hook_ = engine_.AddFrameHook(Engine::HookPhase::PostUpdate, [this] { Advance(); });
  g_current = this;
}

AudioMixer::~AudioMixer() {
  if (g_current == this) g_current = nullptr;
  engine_.RemoveFrameHook(hook_);
  Command end;
  end.kind = Command::Kind::End;
  end.at = Now();
  Push(std::move(end), true);
  thread_.join();
  while (Node* n = tail_->next.load()) {
    delete tail_;
    tail_ = n;
  }
  delete tail_;
  if (out_) {
    WriteHeader(out_, written_);
    std::fclose(out_);
  }
}

AudioMixer* AudioMixer::Current() { return g_current; }

int64_t AudioMixer::Now() const { return std::llround(engine_.unscaledTime() * kRate); }

void AudioMixer::Push(Command cmd, bool wake) {
  Node* n = new Node;
  n->cmd = std::move(cmd);
  Node* prev = head_.exchange(n, std::memory_order_acq_rel);
  prev->next.store(n, std::memory_order_release);
  if (wake) {
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify_one();
  }
}

void AudioMixer::Start(uint32_t voice, VoiceSamples samples, const VoiceState& state) {
  Command c;
  c.kind = Command::Kind::Start;
  c.voice = voice;
  c.at = Now();
  c.samples = std::move(samples);
  c.state = state;
  Push(std::move(c), false);
}

void AudioMixer::Update(uint32_t voice, const VoiceState& state) {
  Command c;
  c.kind = Command::Kind::Update;
  c.voice = voice;
  c.at = Now();
  c.state = state;
  Push(std::move(c), false);
}

void AudioMixer::Stop(uint32_t voice, int64_t at) {
  Command c;
  c.kind = Command::Kind::Stop;
  c.voice = voice;
  c.at = std::max(at, Now());
  Push(std::move(c), false);
}

void AudioMixer::SetMasterGain(float gain) {
  Command c;
  c.kind = Command::Kind::Master;
  c.at = Now();
  c.gain = gain;
  Push(std::move(c), false);
}

void AudioMixer::Advance() {
  Command c;
  c.kind = Command::Kind::Advance;
  c.at = Now();
  Push(std::move(c), true);
}

void AudioMixer::Drain() {
  std::promise<void> done;
  Command c;
  c.kind = Command::Kind::Drain;
  c.at = Now();
  c.done = &done;
  Push(std::move(c), true);
  done.get_future().wait();
}

AudioMixer::Voice* AudioMixer::Find(uint32_t id) {
  for (auto& v : voices_)
    if (v.id == id) return &v;
  return nullptr;
}

void AudioMixer::Run() {
  for (;;) {
    const uint32_t seen = wake_.load(std::memory_order_acquire);
    Node* next = tail_->next.load(std::memory_order_acquire);
    if (!next) {
      wake_.wait(seen, std::memory_order_acquire);
      continue;
    }
    delete tail_;
    tail_ = next;
    Command cmd = std::move(next->cmd);
    MixTo(cmd.at);
    switch (cmd.kind) {
      case Command::Kind::Start: {
        Voice* v = Find(cmd.voice);
        if (!v) v = &voices_.emplace_back();
        v->id = cmd.voice;
        v->samples = std::move(cmd.samples);
        v->state = cmd.state;
        break;
      }
      case Command::Kind::Update:
        if (Voice* v = Find(cmd.voice)) v->state = cmd.state;
        break;
      case Command::Kind::Stop:
        std::erase_if(voices_, [&](const Voice& v) { return v.id == cmd.voice; });
        break;
      case Command::Kind::Master:
        master_ = cmd.gain;
        break;
      case Command::Kind::Advance:
        break;
      case Command::Kind::Drain:
        if (out_) std::fflush(out_);
        cmd.done->set_value();
        break;
      case Command::Kind::End:
        return;
    }
  }
}

void AudioMixer::MixTo(int64_t to) {
  while (pos_ < to) {
    const int n = static_cast<int>(std::min<int64_t>(kBlock, to - pos_));
    int64_t active = 0;
    for (const auto& v : voices_) active += !v.state.paused;
    if (out_) {
      std::fill(block_.begin(), block_.begin() + n * 2, 0.f);
      MixVoices(voices_, pos_, n, block_.data(), true);
      for (int i = 0; i < n * 2; ++i) block_[static_cast<size_t>(i)] = std::clamp(block_[static_cast<size_t>(i)] * master_, -1.f, 1.f);
      std::fwrite(block_.data(), sizeof(float), static_cast<size_t>(n) * 2, out_);
      written_ += n;
    } else {
      MixVoices(voices_, pos_, n, nullptr, false);
    }
    pos_ += n;
    mixedFrames_.fetch_add(n, std::memory_order_relaxed);
    voiceFrames_.fetch_add(active * n, std::memory_order_relaxed);
  }
}

void AudioMixer::MixVoices(std::vector<Voice>& voices, int64_t pos, int frames, float* out, bool render) {
  for (size_t k = 0; k < voices.size();) {
    Voice& v = voices[k];
    const VoiceState& s = v.state;
    const int64_t count = v.samples.FrameCount();
    bool ended = count == 0;
    if (!ended && !s.paused) {
      const float* src = v.samples.frames->data();
      const int ch = v.samples.channels;
      const int64_t begin = std::max<int64_t>(0, s.at - pos);
      const double length = static_cast<double>(count);
      if (!s.loop && s.position + static_cast<double>(pos + frames - s.at) * s.step >= length &&
          s.position + static_cast<double>(pos + frames - 1 - s.at) * s.step >= length)
        ended = true;  // reaches the end in this block (the samples before it are still mixed)
      if (render && begin < frames) {
        const float g = s.gain;
        for (int64_t i = begin; i < frames; ++i) {
          double p = s.position + static_cast<double>(pos + i - s.at) * s.step;
          if (s.loop) {
            p = std::fmod(p, length);
            if (p < 0) p += length;
          } else if (p >= length) {
            break;
          }
          const auto f0 = static_cast<int64_t>(p);
          const float frac = static_cast<float>(p - static_cast<double>(f0));
          int64_t f1 = f0 + 1;
          if (f1 >= count) f1 = s.loop ? 0 : f0;
          float l, r;
          if (ch == 1) {
            l = src[f0] + (src[f1] - src[f0]) * frac;
            r = l;
          } else {
            const float* a = src + f0 * 2;
            const float* b = src + f1 * 2;
            l = a[0] + (b[0] - a[0]) * frac;
            r = a[1] + (b[1] - a[1]) * frac;
          }
          out[i * 2] += l * g;
          out[i * 2 + 1] += r * g;
        }
      }
    }
    if (ended) {
      voices[k] = std::move(voices.back());
      voices.pop_back();
    } else {
      ++k;
    }
  }
}

}  // namespace shell
