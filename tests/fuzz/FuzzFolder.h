#pragma once
// A private folder of one fuzzing process below TMPDIR (or /tmp), kept for the process's
// life, and optionally installed as the application's in-app and document areas
// ("<folder>/app", "<folder>/doc") for targets whose parsers read through the resource paths.
// The in-app area then holds the pack configuration and two bundles, so that references
// by logical path resolve: a material at "Materials/hero.mat" and a timeline at
// "Cutscenes/intro.timeline".
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/assets/AssetBundleBuilder.h"
#include "platform/assets/AssetData.h"
#include "platform/scene/Application.h"
#include "resources/BundleDataConfig.h"
#include "resources/BundleNaming.h"
#include "resources/KResourceModule.h"
#include "tests/support/BundleFixture.h"

namespace shell::fuzz {

class FuzzFolder {
 public:
  // The folder "lumora-<name>-<pid>", created on the first call.
  static std::filesystem::path Make(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path dir =
        std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("lumora-" + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
  }
  // Make(name) with the in-app area above and an empty document area installed; returns
  // the in-app area.
  static std::filesystem::path WithAreas(const std::string& name) {
    const std::filesystem::path root = Make(name);
    std::filesystem::create_directories(root / "doc");
    const char* rules =
        R"([{"Dir": "Materials", "Strategy": "LastDir"}, {"Dir": "Cutscenes", "Strategy": "SingleFile"}])";
    const auto parsed = BundleNaming::RunTimeRules(BundleDataConfig::ParsePacks(rules));
    test::BundleSet set(0);
    set.Rules(rules);
    AssetDataWriter material;
    material.String("Sprites/Default");
    material.U32(0);
    AssetBundleBuilder materials, timelines;
    materials.Add(BundleNaming::GetAssetName("Materials/hero.mat"), AssetKind::Material, material.Take());
    const std::string timeline = R"({"name": "intro", "tracks": [{"name": "Lamp", "type": "LightControlTrack",
        "clips": [{"start": 0, "duration": 1, "type": "LightControlClip"}]}]})";
    timelines.Add(BundleNaming::GetAssetName("Cutscenes/intro.timeline"), AssetKind::Timeline,
                  {timeline.begin(), timeline.end()});
    set.Bundle(BundleNaming::GetBundleName("Materials/hero.mat", parsed), materials);
    set.Bundle(BundleNaming::GetBundleName("Cutscenes/intro.timeline", parsed), timelines);
    for (const auto& [file, bytes] : set.Files()) Write(root / "app" / file, bytes);
    Application::SetPaths(root / "app", root / "doc");
    KResourceModule::Reset();
    KResourceModule::Instance();
    return root / "app";
  }
  static void Write(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
};

}  // namespace shell::fuzz
