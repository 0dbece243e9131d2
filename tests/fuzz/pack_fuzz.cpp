// The content packer's inputs: pack.json, the asset importers, UI package folders and
// sound bank descriptions. Bad input must stop with PackError (whose message names the
// file); any other exception, a crash or a hang is a fault. The first byte picks what the
// rest of the input is:
//   0: pack.json of a small source folder (a few assets and a script group), packed whole;
//   1: ui/Fuzz/package.json beside a picture;  2: soundbanks/fuzz.json beside two sounds;
//   3 and up: an asset source file, imported by the importer of extension kExtensions[n - 3].
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/Texture.h"
#include "platform/base/EngineLog.h"
#include "platform/ui/UiPackage.h"
#include "tests/fuzz/FuzzFolder.h"
#include "tools/lumora-pack/AssetImporter.h"
#include "tools/lumora-pack/BuiltinImporter.h"
#include "tools/lumora-pack/PackError.h"
#include "tools/lumora-pack/Packer.h"
#include "tools/lumora-pack/SoundBankPacker.h"

using namespace shell;
using namespace shell::pack;
namespace fs = std::filesystem;

namespace {

const char* const kExtensions[] = {".prefab",      ".mat", ".mesh", ".anim", ".controller", ".timeline",
                                   ".spriteatlas", ".png", ".jpg",  ".wav",  ".ogg",        ".txt"};

using fuzz::FuzzFolder;
void Write(const fs::path& file, std::string_view text) { FuzzFolder::Write(file, text); }

std::string Png(int w, int h) {
  Texture2D t(w, h);
  t.Fill({40, 80, 120, 255});
  auto b = t.EncodeToPNG();
  return {b.begin(), b.end()};
}

std::string Wav() {
  const std::vector<uint8_t> pcm = {0, 0, 10, 0, 20, 0, 10, 0};
  auto b = AudioClip::MakeWav(1, 8000, 16, pcm);
  return {b.begin(), b.end()};
}

// The source folders, made once per process.
struct Folders {
  fs::path root, pack, app, ui, banks, assets;
  Folders() {
    root = FuzzFolder::Make("pack-fuzz");
    pack = root / "pack";
    app = root / "app";
    ui = root / "ui";
    banks = root / "banks";
    assets = root / "assets";
    Write(pack / "config.json", R"({"Develop": {"Gate": "http://127.0.0.1:1"}})");
    Write(pack / "assets/Tex/a.txt", "a");
    Write(pack / "assets/Prefabs/Hero/h.txt", "h");
    Write(pack / "assets/DynamicRes/hero/p.txt", "p");
    Write(pack / "assets/Text/t.txt", "t");
    Write(pack / "lua/Main/Init.lua", "return {}");
    Write(ui / "ui/Fuzz/pic.png", Png(4, 4));
    Write(banks / "soundbanks/tap.wav", Wav());
    Write(banks / "soundbanks/theme.wav", Wav());
    for (const char* p : {"art/a.png", "art/b.png", "assets/Tex/t.png"}) Write(assets / p, Png(3, 5));
    Write(assets / "assets/Audio/c.wav", Wav());
  }
};

const std::set<std::string> kKnown = {"Tex/t.png", "Audio/c.wav", "Prefabs/x.prefab", "Materials/m.mat",
                                      "Meshes/q.mesh"};

ResolvedReference Resolve(const std::string& path, const std::string& hint) {
  if (!kKnown.count(path)) throw PackError("reference to a missing file " + path);
  AssetKind kind = AssetImporter::MainKind(fs::path(path).extension().string());
  if (hint == "Texture2D")
    kind = AssetKind::Texture;
  else if (hint == "Sprite")
    kind = AssetKind::Sprite;
  else if (hint == "Material")
    kind = AssetKind::Material;
  else if (!hint.empty())
    throw PackError("unknown asset kind '" + hint + "'");
  return {"other", fs::path(path).stem().string(), kind};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (EngineLog::SetMuted(true), true);
  (void)quiet;
  static const Folders dirs;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t pick = data[0] % (3 + std::size(kExtensions));
  try {
    if (pick == 0) {
      Write(dirs.pack / "pack.json", text);
      Packer({dirs.pack, dirs.app, {}, {}, {}}).Run();
    } else if (pick == 1) {
      Write(dirs.ui / "ui/Fuzz/package.json", text);
      ImportUiPackages(dirs.ui);
    } else if (pick == 2) {
      Write(dirs.banks / "soundbanks/fuzz.json", text);
      PackSoundBanks(dirs.banks);
    } else {
      const std::string ext = kExtensions[pick - 3];
      const fs::path file = dirs.assets / "assets/Fuzz" / ("f" + ext);
      Write(file, text);
      std::set<std::string> deps;
      AssetImporter::Import(dirs.assets, file, "Fuzz/f" + ext, "f", Resolve, deps);
    }
  } catch (const PackError&) {
  }
  UiPackage::RemoveAllPackages();
  AssetBundle::UnloadAllAssetBundles(true);
  return 0;
}
