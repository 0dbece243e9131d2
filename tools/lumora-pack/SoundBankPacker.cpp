#include "tools/lumora-pack/SoundBankPacker.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/audio/SoundBank.h"
#include "tools/lumora-pack/PackError.h"

namespace shell::pack {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw PackError(p.string() + ": cannot be read");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PackFolder(const fs::path& dir, const std::string& outDir, const std::string& shown,
                std::map<std::string, std::vector<uint8_t>>& out) {
  if (!fs::is_directory(dir)) return;
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (auto& f : files) {
    const std::string where = shown + f.filename().string();
    const auto bytes = Read(f);
    const std::string json(bytes.begin(), bytes.end());
    try {
      std::map<std::string, std::vector<uint8_t>> sounds;
      for (auto& name : SoundBank::SoundsOf(json)) {
        const fs::path p = dir / name;
        if (name.find("..") != std::string::npos || fs::path(name).is_absolute() || !fs::is_regular_file(p))
          throw PackError(where + ": sound " + name + " is not a file beside the bank");
        sounds[name] = Read(p);
      }
      out[outDir + f.stem().string() + ".bank"] = SoundBank::Pack(json, sounds);
    } catch (const BankError& e) {
      throw PackError(where + ": " + e.what());
    }
  }
}

}  // namespace

std::map<std::string, std::vector<uint8_t>> PackSoundBanks(const fs::path& source) {
  std::map<std::string, std::vector<uint8_t>> out;
  PackFolder(source / "soundbanks", "soundbanks/", "soundbanks/", out);
  PackFolder(source / "soundbanks" / "dynamicres", "dynamicres/soundbanks/", "soundbanks/dynamicres/", out);
  return out;
}

}  // namespace shell::pack
