#pragma once
// The launcher against real servers: an in-app area and a document area, a content tree of
// remote versions served by lumora-devserver (started as a child process on 127.0.0.1), and
// a real-time engine whose first scene holds the launcher.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "config/GameVersion.h"
#include "config/GateConfig.h"
#include "engine/Util.h"
#include "game/KSGame.h"
#include "launcher/DigestIndex.h"
#include "launcher/FileVersionList.h"
#include "launcher/HotUpdateBinder.h"
#include "launcher/Main.h"
#include "net/NetworkManager.h"
#include "platform/base/Settings.h"
#include "platform/scene/Application.h"
#include "platform/scene/SceneObject.h"
#include "platform/storage/Preferences.h"
#include "platform/ui/UiRoot.h"
#include "resources/KResourceModule.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResourceAreas.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace shell::test {

using Files = std::map<std::string, std::string>;  // name below the bundle directory -> content

inline std::string ListText(const Files& files) {
  std::string text;
  for (const auto& [name, content] : files)
    text += name + "|" + Util::md5(content) + "|" + std::to_string(content.size()) + "\n";
  return text;
}

inline std::string Gzip(const std::string& text) {
  Bytes z = Util::Zip(text);
  return std::string(z.begin(), z.end());
}

inline std::string Gunzip(const std::string& bytes) {
  return Util::Unzip(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// lumora-devserver as a child process; stopped (SIGTERM, then SIGKILL) on destruction.
class DevServer {
 public:
  DevServer(const std::filesystem::path& release, const std::filesystem::path& content) {
    std::string exe = std::string(LUMORA_BINARY_DIR) + "/tools/lumora-devserver/lumora-devserver";
    out_ = release.parent_path() / "devserver.out";
    std::vector<std::string> args = {exe, "--release", release.string(), "--content", content.string(), "--seconds", "120"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 400 && port_ == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::sscanf(ReadText(out_).c_str(), "devserver %d", &port_);
    }
    EXPECT_GT(port_, 0) << "lumora-devserver did not start";
  }
  ~DevServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Get(const std::string& path) const {
    httplib::Client c("127.0.0.1", port_);
    auto r = c.Get(path);
    return r ? r->body : std::string();
  }
  void Fault(const std::string& name, long n, const std::string& match = "") const {
    httplib::Client c("127.0.0.1", port_);
    auto r = c.Post("/_dev/fault?" + name + "=" + std::to_string(n) + (match.empty() ? "" : "&match=" + match));
    EXPECT_TRUE(r && r->status == 200);
  }
  // Requests the gate recorded for `path`.
  int Count(const std::string& path) const {
    int n = 0;
    std::string log = Get("/_dev/log");
    for (size_t pos = 0; (pos = log.find("\"path\":\"" + path + "\"", pos)) != std::string::npos; ++pos) ++n;
    return n;
  }
  // Content requests of one path (e.g. "/1.0/Bundles/Android/a.txt.<md5>").
  int ContentRequests(const std::string& path) const {
    std::string text = Get("/_dev/requests");
    auto pos = text.find(path + " ");
    return pos == std::string::npos ? 0 : std::atoi(text.c_str() + pos + path.size() + 1);
  }
  // Every content request path of the bundle directory that is not a version list.
  std::vector<std::string> FileRequests() const {
    std::vector<std::string> out;
    std::string text = Get("/_dev/requests");
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      if (line.find("/Bundles/Android/") != std::string::npos && line.find("version_list.") == std::string::npos)
        out.push_back(line.substr(0, line.find(' ')));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
  std::filesystem::path out_;
};

inline const std::string& Bdir() {
  static const std::string b = "Bundles/Android/";
  return b;
}

// One launcher world: areas, content tree, dev server and engine.
class LauncherWorld {
 public:
  // `inApp`: the package's bundle files at `version`.
  LauncherWorld(const std::string& version, const Files& inApp, const Files& inAppDyn = {}) {
    app_ = root_.path() / "app";
    doc_ = root_.path() / "doc";
    content_ = root_.path() / "content";
    release_ = root_.path() / "release.txt";
    std::filesystem::create_directories(doc_);
    std::filesystem::create_directories(content_);
    WriteText(release_, "update_type = 0\ntarget = " + version + "\n");
    server_ = std::make_unique<DevServer>(release_, content_);
    Package(version, inApp, inAppDyn);
  }
  ~LauncherWorld() {
    Stop();
    DigestIndex::Close();
    KResourceModule::Reset();
    Application::SetPaths({}, {});
    GateConfig::Reset();
    Preferences::Close();
  }

  // Installs a package (replacing the previous one) of `version` with these files.
  void Package(const std::string& version, const Files& files, const Files& dyn = {}) {
    std::filesystem::remove_all(app_);
    WriteText(app_ / "version.txt", version);
    WriteText(app_ / "stage", "Develop");
    WriteText(app_ / "config.json", R"({"Develop": {"Gate": ")" + (gateUrl_.empty() ? server_->Url() : gateUrl_) +
                                         R"(", "Hotupdate": ")" +
                                         (contentUrl_.empty() ? server_->Url() : contentUrl_) +
                                         R"(", "BackupGates": [], "BackupHotupdates": []}})");
    for (const auto& [name, content] : files) WriteText(app_ / Bdir() / name, content);
    WriteText(app_ / Bdir() / "version_list", Gzip(ListText(files)));
    WriteText(app_ / Bdir() / "dynamicres_version_list", Gzip(ListText(dyn)));
    if (loadingScreen_)
      std::filesystem::copy(std::filesystem::path(LUMORA_SOURCE_DIR) / "sample/builtin", app_ / "builtin",
                            std::filesystem::copy_options::recursive);
  }

  // Publishes a remote version on the content server (files named name.md5, as packed).
  void Publish(const std::string& version, const Files& files) {
    const std::string dir = GameVersion::MajorDir(version);
    for (const auto& [name, content] : files)
      WriteText(content_ / dir / Bdir() / (name + "." + Util::md5(content)), content);
    WriteText(content_ / dir / Bdir() / ("version_list." + version), Gzip(ListText(files)));
  }

  void Release(const std::string& text) { WriteText(release_, text); }
  // Another server for the content tree (the package is rewritten to point at it).
  void UseContentServer(const std::string& url, const std::string& version, const Files& files) {
    contentUrl_ = url;
    Package(version, files);
  }
  // Another gate (the package is rewritten to point at it; the content stays).
  void UseGateServer(const std::string& url, const std::string& version, const Files& files) {
    gateUrl_ = url;
    Package(version, files);
  }
  // The package carries the sample's built-in resources, so the loading screen and its
  // dialogs open.
  void WithLoadingScreen(const std::string& version, const Files& files) {
    loadingScreen_ = true;
    Package(version, files);
  }
  const std::filesystem::path& content() const { return content_; }

  // Starts a fresh engine with the launcher in its first scene (a new process start).
  // Without the network manager the funnel reports are logged as not sent, in call order.
  void Launch(bool networkManager = true) {
    Stop();
    Application::SetPaths(app_, doc_);
    KResourceModule::Reset();
    KResourceModule::UseDocFiles = true;
    GateConfig::Reset();
    DigestIndex::Close();
    Preferences::Open(doc_ / "preferences.db");
    GameVersion::retryCount = 0;
    GameVersion::IsFirstCheck = true;
    GameVersion::BackgroundPreVersion = Version::NullVersion();
    GameVersion::PreDownloader = nullptr;
    FileVersionList::OldDyn.reset();
    FileVersionList::NewDyn.reset();
    FileVersionList::IsDynChanged = false;
    EngineConfig config;
    config.appArea = app_;
    config.dataDir = doc_;
    engine_ = std::make_unique<RealTimeEngine>(config);
    root_object_ = SceneObject::Create("Main");
    if (networkManager) root_object_->AddComponent<NetworkManager>();
    main_ = root_object_->AddComponent<Main>();
  }
  void Stop() {
    main_ = nullptr;
    root_object_ = nullptr;
    engine_.reset();
  }
  bool InGame() const { return root_object_ && root_object_->GetComponent<KSGame>() != nullptr; }
  bool RunUntil(const std::function<bool()>& done, double seconds = 20) { return engine_->RunUntil(done, seconds); }
  // Runs the engine for `seconds` of real time.
  void RunFor(double seconds) {
    engine_->RunUntil([] { return false; }, seconds);
  }
  bool RunUntilInGame(double seconds = 20) { return RunUntil([this] { return InGame(); }, seconds); }
  // The dialog on top of the loading screen, or null.
  UI_Alert* Dialog() const {
    UiRoot& root = UiRoot::Instance();
    for (size_t i = root.numChildren(); i-- > 0;)
      if (auto* alert = dynamic_cast<UI_Alert*>(root.GetChildAt(i))) return alert;
    return nullptr;
  }
  // Presses the dialog's left button ("Retry", "ReLogin", "Update").
  bool PressLeft() {
    UI_Alert* alert = Dialog();
    UI_btn_loading* button = alert ? alert->m_btnLeft.Get() : nullptr;
    if (!button) return false;
    button->PerformClick();
    return true;
  }

  std::string DocText(const std::string& rel) const { return ReadText(doc_ / rel); }
  bool DocExists(const std::string& rel) const { return std::filesystem::exists(doc_ / rel); }
  const std::filesystem::path& doc() const { return doc_; }
  const std::filesystem::path& app() const { return app_; }
  DevServer& server() { return *server_; }
  SceneObject* rootObject() { return root_object_; }

 private:
  TempDir root_;
  std::filesystem::path app_, doc_, content_, release_;
  std::string contentUrl_, gateUrl_;
  bool loadingScreen_ = false;
  std::unique_ptr<DevServer> server_;
  std::unique_ptr<RealTimeEngine> engine_;
  SceneObject* root_object_ = nullptr;
  Main* main_ = nullptr;
};

}  // namespace shell::test
