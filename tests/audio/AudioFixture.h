#pragma once
// An engine at 50 frames per second with a mixer writing to a file, clips in real bundles of
// an in-app area, a game root hosting tasks, and a Lua environment to drive it all from.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/TaskHosts.h"
#include "platform/audio/AudioMixer.h"
#include "platform/lua/Lua.h"
#include "platform/scene/SceneObject.h"
#include "resources/ResMgr.h"
#include "tests/support/AudioCapture.h"
#include "tests/support/BundleFixture.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/ResourceAreas.h"

namespace shell::test {

// Clips of the content: logical path under Sound/ -> (seconds, amplitude).
struct ToneSpec {
  double seconds;
  double amplitude;
};

inline std::map<std::string, std::string> SoundContent(BundleSet& set, const std::map<std::string, ToneSpec>& clips,
                                                       std::map<std::string, std::string> extra = {}) {
  set.Rules(R"([{"Dir": "Sound", "Strategy": "SingleFile"}])");
  for (auto& [name, t] : clips) {
    AssetBundleBuilder b;
    b.Add(name, AssetKind::AudioClip, ToneWav(t.seconds, t.amplitude));
    set.Bundle("sound/" + name, b);
  }
  auto files = set.Files();
  files["version.txt"] = "1.0.0";
  files["stage"] = "Develop";
  for (auto& [k, v] : extra) files[k] = v;
  return files;
}

class AudioFixture : public ::testing::Test {
 protected:
  explicit AudioFixture(std::map<std::string, ToneSpec> clips, std::map<std::string, std::string> extra = {},
                        PackageKind kind = PackageKind::Directory)
      : areas_(kind, SoundContent(set_, clips, std::move(extra))) {}

  void SetUp() override {
    ResMgr::PreloadManifest();
    mixer_.emplace(engine_.engine(), out_.path() / "out.wav");
    game_ = SceneObject::Create("Game")->AddComponent<Component>();
    TaskHosts::SetGameRoot(game_);
    env_ = std::make_unique<lua::LuaEnv>();
  }
  void TearDown() override {
    if (env_) {
      EXPECT_EQ(lua_gettop(env_->State()), 0) << "Lua stack not balanced";
    }
    env_.reset();
    TaskHosts::SetGameRoot(nullptr);
    mixer_.reset();
    ResMgr::DisposeAll();
  }

  // Runs `code`; joins tostring() of its results with ",".
  std::string Run(const std::string& code) {
    std::string out;
    for (const lua::LuaValue& v : env_->DoString(code)) {
      if (!out.empty()) out += ",";
      lua_State* s = env_->State();
      v.Push(s);
      out += luaL_tolstring(s, -1, nullptr);
      lua_pop(s, 2);
    }
    return out;
  }
  std::string Fail(const std::string& code) {
    try {
      env_->DoString(code);
    } catch (const lua::Error& e) {
      return e.message();
    }
    ADD_FAILURE() << "no error from: " << code;
    return {};
  }
  // Steps frames until the engine's time reaches `seconds`.
  void RunTo(double seconds) {
    while (engine_.engine().unscaledTime() < seconds - 1e-9) engine_.Step();
  }
  // Finishes the output file and reads it.
  AudioCapture Capture() {
    mixer_.reset();
    return AudioCapture(out_.path() / "out.wav");
  }

  TempDir out_;
  BundleSet set_{5};
  Areas areas_;
  VirtualEngine engine_{1.0 / 50};
  std::optional<AudioMixer> mixer_;
  Component* game_ = nullptr;
  std::unique_ptr<lua::LuaEnv> env_;
};

}  // namespace shell::test
