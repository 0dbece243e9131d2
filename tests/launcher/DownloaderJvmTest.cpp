// The downloader's scheduling and the comparison's frame cadence, on a virtual clock with a
// loopback server.
#include "launcher/Downloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/TaskHosts.h"
#include "engine/Util.h"
#include "launcher/FileVersionList.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/TaskScheduler.h"
#include "platform/web/WebRequest.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/HttpServerFixture.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

using test::HttpServerFixture;

class Host : public Component {};

struct DownloadWorld {
  DownloadWorld() : areas(test::PackageKind::Directory, {{"version.txt", "1.0.0"}}) {
    host = SceneObject::Create("host")->AddComponent<Host>();
    TaskHosts::SetLauncher(host);
  }
  ~DownloadWorld() { TaskHosts::SetLauncher(nullptr); }
  test::Areas areas;
  test::VirtualEngine engine;
  Host* host = nullptr;
};

FileVersion Entry(const std::string& base, const std::string& name, const std::string& content) {
  FileVersion f;
  f.Name = name;
  f.MD5 = Util::md5(content);
  f.Size = static_cast<int64_t>(content.size());
  f.Url = base + "/" + name;
  return f;
}

TEST(Downloader, OneShotWithoutFilesEndsInItsFirstFrame) {
  DownloadWorld w;
  auto d = std::make_shared<Downloader>(5, "");
  TaskHandle h = w.host->StartTask(d->Start(false));
  EXPECT_FALSE(w.engine.engine().tasks().IsRunning(h));
}

// One new file per frame, up to MaxDownload; a file that keeps failing its digest keeps
// the downloader running, pass after pass.
TEST(Downloader, StartsOneFilePerFrameAndRetriesDamagedFiles) {
  std::atomic<bool> release{false};
  HttpServerFixture server(HttpServerFixture::Kind::Http, [&](httplib::Server& s) {
    s.Get(R"(/(\w+))", [&](const httplib::Request& req, httplib::Response& res) {
      for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      res.set_content(req.matches[1] == "bad" ? "not what the list says" : std::string(req.matches[1]), "text/plain");
    });
  });
  DownloadWorld w;
  const std::string base = server.BaseUrl();
  auto d = std::make_shared<Downloader>(
      5, std::vector<FileVersion>{Entry(base, "one", "one"), Entry(base, "two", "two"), Entry(base, "bad", "bad")}, nullptr,
      "");
  TaskHandle h = w.host->StartTask(d->Start(false));
  EXPECT_EQ(d->downloading, 1);
  w.engine.Step();
  EXPECT_EQ(d->downloading, 2);
  w.engine.Step();
  EXPECT_EQ(d->downloading, 3);
  release = true;
  for (int i = 0; i < 2000 && d->FinishedCount < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    w.engine.Step();
  }
  EXPECT_EQ(d->FinishedCount, 2);
  const std::string doc = KResourceModule::DocumentPath() + KResourceModule::BundlesPathRelative;
  EXPECT_EQ(test::ReadText(doc + "one"), "one");
  // The damaged file goes round again after each pass; the downloader does not end, and no
  // damaged copy ever lies at the target path.
  for (int i = 0; i < 300; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    w.engine.Step();
  }
  EXPECT_TRUE(w.engine.engine().tasks().IsRunning(h));
  EXPECT_FALSE(std::filesystem::exists(doc + "bad"));
  EXPECT_EQ(d->FinishedSize + 3, d->TotalSize);  // all but the damaged file's 3 bytes
}

// The comparison gives up the frame before entries 0, 40 and 80: 85 entries take three frames.
TEST(FileVersionList, ComparesFortyEntriesPerFrame) {
  DownloadWorld w;
  FileVersionList list("", false, false);
  std::string text;
  for (int i = 0; i < 85; ++i) text += "f" + std::to_string(i) + "|" + Util::md5(std::to_string(i)) + "|1\n";
  list.Remote = FileVersionList::parse("http://127.0.0.1:1", text);
  TaskHandle h = w.host->StartTask(list.GenDownloadList());
  int frames = 0;
  while (w.engine.engine().tasks().IsRunning(h) && frames < 10) {
    w.engine.Step();
    ++frames;
  }
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(list.NeedDownloadFiles.size(), 85u);
}

TEST(FileVersionList, ParseSkipsMalformedLines) {
  test::Areas areas(test::PackageKind::Directory, {{"version.txt", "1.0.0"}});
  test::LogCapture log;
  const std::string md5 = Util::md5("x");
  auto m = FileVersionList::parse("http://h", "a|b|c|d\nx.txt|" + md5 + "|12\r\n\n|only|\nbad\n");
  ASSERT_EQ(m.size(), 1u);
  const FileVersion* x = m.Find("x.txt");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->Size, 12);
  EXPECT_EQ(x->Url, "http://h/" + std::string("Bundles/Android/") + "x.txt." + md5);
  EXPECT_TRUE(test::Logged(log, "Invalid file info: a"));
  EXPECT_TRUE(test::Logged(log, "Invalid file info: bad"));
  EXPECT_EQ(log.Matching("Invalid file info: ").size(), 2u);  // "|only|" has no first field to quote
}

}  // namespace
}  // namespace shell
