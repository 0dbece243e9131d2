#include "tools/lumora-pack/Packer.h"

#include <lua.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <zip.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>

#include "engine/Util.h"
#include "launcher/ListSignature.h"
#include "platform/assets/AssetBundleBuilder.h"
#include "platform/assets/AssetBundleManifest.h"
#include "platform/base/BoundedJson.h"
#include "platform/base/Settings.h"
#include "platform/storage/BundleWrap.h"
#include "resources/BundleDataConfig.h"
#include "resources/BundleNaming.h"
#include "tools/lumora-pack/AssetImporter.h"
#include "tools/lumora-pack/BuiltinImporter.h"
#include "tools/lumora-pack/PackError.h"
#include "tools/lumora-pack/SoundBankPacker.h"
#include "tools/lumora-pack/SourcePath.h"
#include "platform/base/Text.h"

namespace shell::pack {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Bytes = std::vector<uint8_t>;

constexpr const char* kBundleDir = "Bundles/Android/";
constexpr const char* kPlatform = "Android";
constexpr const char* kMarker = ".lumora-pack";
constexpr const char* kFillerKey = "bundle.filler_base_length";

Bytes ReadFile(const fs::path& p) {
  if (!fs::is_regular_file(p)) throw PackError((fs::exists(p) ? "not a regular file " : "missing file ") + p.string());
  std::ifstream in(p, std::ios::binary);
  if (!in) throw PackError("missing file " + p.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& p, const Bytes& b) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  if (!out) throw PackError("cannot write " + p.string());
}

Bytes Text(std::string_view s) { return {s.begin(), s.end()}; }

using text::Lower;

std::string Md5Hex(const Bytes& b) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(b.data(), b.size(), d, &n, EVP_md5(), nullptr) != 1 || n != 16) throw PackError("MD5 digest failed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) {
    out += kHex[d[i] >> 4];
    out += kHex[d[i] & 15];
  }
  return out;
}

Bytes Gzip(const Bytes& in) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw PackError("zlib failure");
  Bytes out(deflateBound(&z, uLong(in.size())) + 32);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw PackError("zlib failure");
  return out;
}

// Directory entries in name order (the file system's own order varies). A symbolic link
// leading outside `dir` is an error.
std::vector<fs::path> SortedFiles(const fs::path& dir) {
  std::vector<fs::path> out;
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.starts_with(".") || name.ends_with(".meta")) continue;
    if (e.is_symlink() && e.is_regular_file()) InsideSourceFile(dir, e.path(), e.path().string());
    if (!e.is_regular_file()) continue;
    out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string Relative(const fs::path& p, const fs::path& base) { return p.lexically_relative(base).generic_string(); }

// A bundle name becomes a file path below the bundle directory: keep it inside.
void CheckBundleName(const std::string& name, const std::string& what) {
  static const std::set<std::string> kReserved = {"confs", "android", "version_list", "dynamicres_version_list"};
  bool bad = name.empty() || name.front() == '/' || name.back() == '/' || name.find('\\') != std::string::npos ||
             name.find('\0') != std::string::npos || name.find("//") != std::string::npos;
  for (size_t start = 0; !bad && start <= name.size();) {
    size_t end = name.find('/', start);
    std::string seg = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (seg == "." || seg == "..") bad = true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (bad) throw PackError(what + ": the pack rules give the unusable bundle name '" + name + "'");
  if (kReserved.count(name)) throw PackError(what + ": the pack rules give the reserved bundle name '" + name + "'");
}

AssetKind KindByName(const std::string& name, const std::string& where) {
  static const std::map<std::string, AssetKind> kKinds = {
      {"TextAsset", AssetKind::Text},         {"Texture2D", AssetKind::Texture},
      {"Sprite", AssetKind::Sprite},          {"SpriteAtlas", AssetKind::SpriteAtlas},
      {"ObjectTemplate", AssetKind::ObjectTemplate}, {"Material", AssetKind::Material},
      {"Mesh", AssetKind::Mesh},              {"AudioClip", AssetKind::AudioClip},
      {"AnimationClip", AssetKind::AnimationClip}, {"AnimatorController", AssetKind::AnimatorController},
      {"SkeletonData", AssetKind::SkeletonData},
  };
  auto it = kKinds.find(name);
  if (it == kKinds.end()) throw PackError(where + ": unknown asset kind '" + name + "'");
  return it->second;
}

std::string Extension(const fs::path& p) { return Lower(p.extension().string()); }

struct BundleBuild {
  AssetBundleBuilder builder;
  std::set<std::pair<std::string, AssetKind>> assets;
  std::set<std::string> deps;
};

struct Reference {
  std::string from, bundle, name;
  AssetKind kind;
};

class Build {
 public:
  explicit Build(const PackOptions& o) : o_(o) {}

  PackSummary Run() {
    LoadConfiguration();
    ImportAssets();
    ImportUi();
    PackScripts();
    ComposeAppArea();
    WriteAppArea();
    if (!o_.package.empty()) WritePackage();
    if (!o_.server.empty()) WriteServerTree();
    summary_.files = app_.size();
    summary_.version = version_;
    return summary_;
  }

 private:
  void LoadConfiguration() {
    if (!fs::is_directory(o_.source)) throw PackError("source folder " + o_.source.string() + " does not exist");
    fs::path packPath = o_.source / "pack.json";
    Bytes packText = ReadFile(packPath);
    json pack;
    try {
      pack = BoundedJson::Parse(packText.begin(), packText.end());
    } catch (const json::exception& e) {
      throw PackError(packPath.string() + ": not valid JSON: " + e.what());
    }
    if (!pack.is_object()) throw PackError(packPath.string() + ": must be a JSON object");
    if (!pack.contains("version") || !pack["version"].is_string())
      throw PackError(packPath.string() + ": \"version\" (a.b.c) is required");
    version_ = pack["version"].get<std::string>();
    int parts = 0;
    bool digits = !version_.empty();
    for (size_t i = 0, start = 0; i <= version_.size(); ++i) {
      if (i == version_.size() || version_[i] == '.') {
        if (i == start) digits = false;
        if (++parts == 2) majorMinor_ = version_.substr(0, i);
        start = i + 1;
      } else if (version_[i] < '0' || version_[i] > '9') {
        digits = false;
      }
    }
    if (!digits || parts != 3) throw PackError(packPath.string() + ": \"version\" must be three numbers a.b.c");
    if (!pack.contains("stage") || !pack["stage"].is_string() || pack["stage"].get<std::string>().empty())
      throw PackError(packPath.string() + ": \"stage\" is required");
    stage_ = pack["stage"].get<std::string>();
    if (!pack.contains("rules") || !pack["rules"].is_array())
      throw PackError(packPath.string() + ": \"rules\" (the pack rules) is required");
    rulesText_ = pack["rules"].dump();
    try {
      rules_ = BundleNaming::RunTimeRules(BundleDataConfig::ParsePacks(rulesText_));
    } catch (const std::runtime_error& e) {
      throw PackError(packPath.string() + ": " + e.what());
    }
    configJson_ = ReadFile(o_.source / "config.json");
    json config;
    try {
      config = BoundedJson::Parse(configJson_.begin(), configJson_.end());
      if (!config.is_object()) throw PackError("");
    } catch (const std::exception&) {
      throw PackError((o_.source / "config.json").string() + ": must be a JSON object of stage sections");
    }
    CheckStage(config);
    fs::path settingsPath = o_.source / "shell.settings";
    if (fs::exists(settingsPath)) {
      settings_ = ReadFile(settingsPath);
      std::map<std::string, std::string, std::less<>> kv;
      if (!Settings::Parse(std::string(settings_.begin(), settings_.end()), kv))
        throw PackError(settingsPath.string() + ": every line must be key = value");
      if (auto it = kv.find(kFillerKey); it != kv.end()) {
        try {
          size_t used = 0;
          fillerBase_ = std::stoi(it->second, &used);
          if (used != it->second.size() || fillerBase_ < 0 || fillerBase_ > 1 << 20) throw std::out_of_range("");
        } catch (const std::exception&) {
          throw PackError(settingsPath.string() + ": " + kFillerKey + " must be a number from 0 to 1048576");
        }
      }
    }
  }

  // The stage the package names must have its section in config.json: without one the
  // client finds no gate and no content server.
  void CheckStage(const json& config) const {
    if (config.contains(stage_) && config[stage_].is_object()) return;
    std::string sections;
    for (auto& [name, value] : config.items())
      if (value.is_object()) sections += (sections.empty() ? "" : ", ") + name;
    throw PackError((o_.source / "pack.json").string() + ": stage \"" + stage_ + "\" has no section in config.json (" +
                    (sections.empty() ? std::string("it has none") : "it has " + sections) + ")");
  }

  ResolvedReference Resolve(const std::string& from, const std::string& fromBundle, const std::string& path,
                            const std::string& kindHint) {
    if (!assetPaths_.count(path)) throw PackError(from + ": reference to a missing file " + path);
    AssetKind kind = kindHint.empty() ? AssetImporter::MainKind(Extension(path)) : KindByName(kindHint, from);
    std::string bundle = BundleNaming::GetBundleName(path, rules_);
    std::string name = BundleNaming::GetAssetName(path);
    references_.push_back({from, bundle, name, kind});
    return {bundle == fromBundle ? "" : bundle, name, kind};
  }

  void ImportAssets() {
    fs::path dir = o_.source / "assets";
    if (!fs::is_directory(dir)) return;
    auto files = SortedFiles(dir);
    for (auto& f : files) assetPaths_.insert(Relative(f, dir));
    for (auto& f : files) {
      std::string logical = Relative(f, dir);
      if (!AssetImporter::Supports(Extension(f)))
        throw PackError(logical + ": unsupported asset type '" + f.extension().string() + "'");
      std::string bundle = BundleNaming::GetBundleName(logical, rules_);
      if (bundle.empty()) throw PackError(logical + ": the pack rules give no bundle name for this asset");
      CheckBundleName(bundle, logical);
      if (bundle.starts_with("ldt/")) throw PackError(logical + ": asset bundle '" + bundle + "' is a script bundle name");
      BundleBuild& b = bundles_[bundle];
      auto resolver = [&](const std::string& path, const std::string& hint) {
        return Resolve(logical, bundle, path, hint);
      };
      for (auto& a : AssetImporter::Import(o_.source, f, logical, BundleNaming::GetAssetName(logical), resolver, b.deps)) {
        if (!b.assets.insert({a.name, a.kind}).second)
          throw PackError(logical + ": bundle '" + bundle + "' already holds a " + AssetKindName(a.kind) + " named '" +
                          a.name + "'");
        b.builder.Add(a.name, a.kind, std::move(a.payload));
        ++summary_.assets;
      }
      b.deps.erase(bundle);
    }
    for (auto& r : references_) {
      auto it = bundles_.find(r.bundle);
      if (it == bundles_.end() || !it->second.assets.count({r.name, r.kind}))
        throw PackError(r.from + ": the referenced " + std::string(AssetKindName(r.kind)) + " '" + r.name +
                        "' is not in bundle '" + r.bundle + "'");
    }
    // A bundle name must not also be a directory of another bundle's file.
    for (auto it = bundles_.begin(); it != bundles_.end(); ++it) {
      auto next = std::next(it);
      for (; next != bundles_.end() && next->first.starts_with(it->first); ++next)
        if (next->first[it->first.size()] == '/')
          throw PackError("bundle '" + it->first + "' is also a directory of bundle '" + next->first + "'");
    }
    summary_.assetBundles = bundles_.size();
  }

  // UI packages of ui/<name>/ each become the bundle "ui/<name>" (BuiltinImporter.h).
  void ImportUi() {
    for (auto& [bundle, assets] : ImportUiPackages(o_.source)) {
      for (auto& [name, _] : bundles_)
        if (name == bundle || name == "ui" || name.starts_with(bundle + "/"))
          throw PackError("ui/: UI package bundle '" + bundle + "' collides with asset bundle '" + name + "'");
      BundleBuild& b = bundles_[bundle];
      for (auto& [name, bytes] : assets) {
        b.assets.insert({name, AssetKind::Text});
        b.builder.Add(name, AssetKind::Text, std::move(bytes));
        ++summary_.assets;
      }
    }
    summary_.assetBundles = bundles_.size();
  }

  void PackScripts() {
    fs::path dir = o_.source / "lua";
    if (!fs::is_directory(dir)) return;
    std::map<std::string, AssetBundleBuilder> groups;  // bundle name -> modules
    std::set<std::string> groupNames;
    lua_State* L = luaL_newstate();
    struct Closer {
      lua_State* L;
      ~Closer() { lua_close(L); }
    } closer{L};
    for (auto& f : SortedFiles(dir)) {
      std::string rel = Relative(f, dir);
      if (Extension(f) != ".lua") throw PackError("lua/" + rel + ": script folders hold only .lua files");
      size_t slash = rel.find('/');
      if (slash == std::string::npos) throw PackError("lua/" + rel + ": modules live in a script group folder lua/<group>/");
      std::string group = rel.substr(0, slash);
      std::string key = Lower(rel.substr(slash + 1));
      if (fileToBundle_.count(key))
        throw PackError("lua/" + rel + ": module " + key + " is also in group " + fileToBundle_[key]);
      Bytes src = ReadFile(f);
      std::string chunk = "@lua/" + rel;
      if (luaL_loadbufferx(L, reinterpret_cast<const char*>(src.data()), src.size(), chunk.c_str(), "t") != LUA_OK) {
        std::string msg = lua_tostring(L, -1) ? lua_tostring(L, -1) : "unknown error";
        throw PackError("Lua syntax error: " + msg);
      }
      lua_pop(L, 1);
      std::string bundle = BundleNaming::GetBundleName("ldt/" + group, rules_);
      if (bundle.empty()) throw PackError("lua/" + group + ": the pack rules give no bundle name for ldt/" + group);
      CheckBundleName(bundle, "lua/" + group);
      if (bundles_.count(bundle)) throw PackError("lua/" + group + ": script bundle '" + bundle + "' is also an asset bundle");
      fileToBundle_[key] = rel;
      groups[bundle].Add(BundleNaming::TransBundleName(key), AssetKind::Text, std::move(src));
      groupNames.insert(group);
      ++summary_.modules;
    }
    for (auto& [bundle, builder] : groups) scriptBundles_[bundle] = BundleWrap::Escape(builder.Build());
    summary_.scriptGroups = groupNames.size();
  }

  // SOURCE/inapp/: files of the in-app area taken as they are, under their own paths (pages
  // the in-game web view opens, for instance).
  void ImportInAppFiles() {
    const fs::path root = o_.source / "inapp";
    if (!fs::is_directory(root)) return;
    for (auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file() || e.path().filename().string().starts_with(".")) continue;
      const std::string rel = fs::relative(e.path(), root).generic_string();
      if (app_.count(rel) || rel.starts_with(kBundleDir) || rel == kMarker)
        throw PackError(e.path().string() + ": inapp/" + rel + " would replace a file the packer makes");
      app_[rel] = ReadFile(e.path());
    }
  }

  void ComposeAppArea() {
    const std::string b = kBundleDir;
    app_["version.txt"] = Text(version_);
    app_["stage"] = Text(stage_);
    app_["config.json"] = configJson_;
    if (!settings_.empty()) app_["shell.settings"] = settings_;
    ImportBuiltins(o_.source, app_);
    ImportInAppFiles();

    std::map<std::string, std::vector<std::string>> direct;
    for (auto& [name, build] : bundles_) {
      direct[name] = {build.deps.begin(), build.deps.end()};
      Bytes file(size_t(BundleNaming::FillerLength(name, fillerBase_)), 0);
      Bytes data = build.builder.Build();
      file.insert(file.end(), data.begin(), data.end());
      app_[b + name] = std::move(file);
    }
    AssetBundleBuilder manifest;
    manifest.Add(AssetBundleManifest::kAssetName, AssetKind::BuildManifest, AssetBundleManifest::FromDirect(direct)->Encode());
    app_[b + kPlatform] = BundleWrap::Escape(manifest.Build());

    AssetBundleBuilder confs;
    confs.Add("bundle", AssetKind::Text, Text(rulesText_));
    confs.Add("filetobundle", AssetKind::Text, Text(json(fileToBundle_).dump()));
    app_[b + "confs"] = BundleWrap::Escape(confs.Build());
    for (auto& [name, bytes] : scriptBundles_) app_[b + name] = bytes;
    for (auto& [name, bytes] : PackSoundBanks(o_.source)) app_[b + name] = std::move(bytes);

    // Lists: dynamic files (below dynamicres/) in their own list, everything else in the main one.
    std::string main, dyn;
    for (auto& [path, bytes] : app_) {
      if (!path.starts_with(b)) continue;
      std::string name = path.substr(b.size());
      std::string line = "|" + Md5Hex(bytes) + "|" + std::to_string(bytes.size()) + "\n";
      if (name.starts_with("dynamicres/"))
        dyn += name.substr(11) + line;
      else
        main += name + line;
    }
    app_[b + "dynamicres_version_list"] = Gzip(Text(dyn));
    const Bytes& d = app_[b + "dynamicres_version_list"];
    main += "dynamicres_version_list|" + Md5Hex(d) + "|" + std::to_string(d.size()) + "\n";
    // Keep the main list in name order with the dynamic list's line among the others.
    std::vector<std::string> lines;
    for (size_t s = 0, e; s < main.size(); s = e + 1) lines.push_back(main.substr(s, (e = main.find('\n', s)) - s));
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (auto& l : lines) sorted += l + "\n";
    app_[b + "version_list"] = Gzip(Text(sorted));
    listText_ = sorted;
  }

  void WriteAppArea() {
    fs::path out = o_.app;
    if (fs::exists(out)) {
      if (!fs::is_directory(out)) throw PackError(out.string() + " exists and is not a directory");
      bool empty = fs::is_empty(out);
      if (!empty && !fs::exists(out / kMarker))
        throw PackError(out.string() + " is not empty and was not written by lumora-pack; choose another folder");
      for (auto& e : fs::directory_iterator(out)) fs::remove_all(e.path());
    }
    fs::create_directories(out);
    for (auto& [path, bytes] : app_) WriteFile(out / path, bytes);
    WriteFile(out / kMarker, Text("written by lumora-pack\n"));
  }

  void WritePackage() {
    fs::path pkg = o_.package;
    if (pkg.has_parent_path()) fs::create_directories(pkg.parent_path());
    int err = 0;
    zip_t* z = zip_open(pkg.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw PackError("cannot create package " + pkg.string());
    const zip_uint16_t date = ((2020 - 1980) << 9) | (1 << 5) | 1;  // fixed stamp: 2020-01-01 00:00
    for (auto& [path, bytes] : app_) {
      zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
      zip_int64_t idx = src ? zip_file_add(z, ("assets/" + path).c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
      if (idx < 0) {
        if (src) zip_source_free(src);
        zip_discard(z);
        throw PackError("cannot add " + path + " to the package");
      }
      bool bundle = path.starts_with(kBundleDir) && !path.ends_with("version_list");
      zip_set_file_compression(z, zip_uint64_t(idx), bundle ? ZIP_CM_STORE : ZIP_CM_DEFLATE, bundle ? 0 : 9);
      zip_file_set_dostime(z, zip_uint64_t(idx), 0, date, 0);
    }
    if (zip_close(z) != 0) {
      std::string why = zip_strerror(z);
      zip_discard(z);
      throw PackError("cannot write package " + pkg.string() + ": " + why);
    }
  }

  void WriteServerTree() {
    fs::path root = o_.server / majorMinor_ / "Bundles" / kPlatform;
    const std::string b = kBundleDir;
    // What the release changes, read before this version's files join the tree.
    ReleaseSummary release = SummariseRelease(o_.server, kPlatform, version_, ParseListText(listText_),
                                              int64_t(app_.at(b + "version_list").size()));
    for (auto& [path, bytes] : app_) {
      if (!path.starts_with(b) || path == b + "version_list") continue;
      WriteFile(root / (path.substr(b.size()) + "." + Md5Hex(bytes)), bytes);
    }
    WriteFile(root / ("version_list." + version_), app_.at(b + "version_list"));
    if (!o_.signKey.empty()) {
      // Bound to the list's kind and version: the signature is good for this address only.
      const Bytes& list = app_.at(b + "version_list");
      const std::string message = ListSignature::Message(
          ListSignature::kMainList, version_, std::string_view(reinterpret_cast<const char*>(list.data()), list.size()));
      std::string sig = SignEd25519(o_.signKey, Bytes(message.begin(), message.end()));
      WriteFile(root / ("version_list." + version_ + ".sig"), Bytes(sig.begin(), sig.end()));
      release.isSigned = true;
      release.signatureFile = "version_list." + version_ + ".sig";
    }
    summary_.release = std::move(release);
  }

  // Base64 of the Ed25519 signature of `data` with the PEM private key in `keyFile`.
  static std::string SignEd25519(const fs::path& keyFile, const Bytes& data) {
    std::FILE* f = std::fopen(keyFile.c_str(), "rb");
    if (!f) throw PackError("cannot read the signing key " + keyFile.string());
    EVP_PKEY* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!key || EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
      EVP_PKEY_free(key);
      throw PackError("the signing key " + keyFile.string() + " is not an Ed25519 private key in PEM form");
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    size_t len = sizeof sig;
    const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                    EVP_DigestSign(ctx, sig, &len, data.data(), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    if (!ok) throw PackError("signing the version list failed");
    return Util::ToBase64String(std::span<const uint8_t>(sig, len));
  }

  const PackOptions& o_;
  std::string version_, majorMinor_, stage_, rulesText_;
  std::string listText_;  // the version list before compression
  std::vector<BundleDataSetting> rules_;
  Bytes configJson_, settings_;
  int32_t fillerBase_ = 0;
  std::set<std::string> assetPaths_;
  std::vector<Reference> references_;
  std::map<std::string, BundleBuild> bundles_;
  std::map<std::string, std::string> fileToBundle_;  // module file name -> path in the script build
  std::map<std::string, Bytes> scriptBundles_;
  std::map<std::string, Bytes> app_;  // in-app path -> bytes
  PackSummary summary_;
};

}  // namespace

PackSummary Packer::Run() { return Build(options_).Run(); }

}  // namespace shell::pack
