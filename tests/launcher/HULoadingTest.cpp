// The loading screen's rules that scripts cannot reach alone: the tip language by device
// language and preference, the retry task, and the decile reports.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Util.h"
#include "launcher/HULoading.h"
#include "launcher/LoadingTip.h"
#include "platform/base/Settings.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/UiFactory.h"
#include "platform/ui/UiPackage.h"
#include "platform/ui/UiRoot.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

const char* kTips = R"([
  {"id": "hello", "en": "Hello", "cn": "你好", "tw": "你好!", "gr": "Hallo", "ru": "Привет", "jp": "こんにちは"},
  {"id": "only_cn", "cn": "只有中文"},
  {"id": "dup", "en": "first"},
  {"id": "dup", "en": "second"},
  {"id": 7, "en": "numeric id"},
  "not an object",
  {"id": "odd", "en": 12, "gr": "Zahl"}
])";

class LoadingTipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LoadingTip::Load(kTips), 4u);
    LoadingTip::loaded = true;
  }
  void TearDown() override {
    Settings::Clear();
    Util::SetPlayerData("LANGUAGE_CACHE", "");
    LoadingTip::tips.clear();
    LoadingTip::loaded = false;
  }
};

TEST_F(LoadingTipTest, LanguageFromPreferenceThenDeviceThenEnglish) {
  struct Case {
    const char* device;
    const char* cache;
    const char* text;
  } cases[] = {
      {"German", "", "Hallo"},
      {"English", "ru", "Привет"},           // a known code in the preference wins
      {"Klingon", "xx", "Hello"},            // unknown preference and unlisted device: en
      {"ChineseTraditional", "", "你好!"},
      {"ChineseSimplified", "", "你好"},
      {"Chinese", "", "你好"},
      {"Unknown", "", "Hello"},
      {"French", "jp", "こんにちは"},
      {"German", "gr", "Hallo"},
      {"Russian", "GR", "Привет"},           // codes match exactly
  };
  for (auto& c : cases) {
    Settings::Set("system_language", c.device);
    Util::SetPlayerData("LANGUAGE_CACHE", c.cache);
    EXPECT_EQ(LoadingTip::GetTip("hello"), c.text) << c.device << " / " << c.cache;
  }
}

TEST_F(LoadingTipTest, MissingEntriesAndTextsShowTheKey) {
  Settings::Set("system_language", "English");
  EXPECT_EQ(LoadingTip::GetTip(""), "");
  EXPECT_EQ(LoadingTip::GetTip("nope"), "nope");
  EXPECT_EQ(LoadingTip::GetTip("only_cn"), "only_cn");
  EXPECT_EQ(LoadingTip::GetTip("dup"), "second");  // a later entry replaces an earlier one
  EXPECT_EQ(LoadingTip::GetTip("odd"), "odd");     // a member that is no string is no text
  Settings::Set("system_language", "German");
  EXPECT_EQ(LoadingTip::GetTip("odd"), "Zahl");
  EXPECT_EQ(LoadingTip::Load("{\"id\": \"x\"}"), 0u);
  EXPECT_EQ(LoadingTip::Load("[{"), 0u);
}

class HULoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiPackage::AddPackageFromDirectory(std::string(LUMORA_SOURCE_DIR) + "/sample/builtin/ui/HotUpdate");
    host = SceneObject::Create("launcher")->AddComponent<Host>();
  }
  void TearDown() override {
    HULoading::Close();
    HULoading::packageAdded = false;
    UiRoot::DisposeInstance();
    UiPackage::RemoveAllPackages();
    UiFactory::Clear();
  }
  class Host : public Component {};
  test::VirtualEngine ve;
  test::Areas areas{test::PackageKind::Directory, {{"version.txt", "1.2.3"}}};
  Host* host = nullptr;
};

TEST_F(HULoadingTest, RetryTaskWaitsForRetryThenRunsTheRepeatedTask) {
  int runs = 0;
  auto repeat = [&runs]() -> Task {
    ++runs;
    co_return;
  };
  // Closed: the task ends at once without running the repeated task.
  host->StartTask(HULoading::AlertRetryEnumerator("down", repeat));
  ve.Step(3);
  EXPECT_EQ(runs, 0);

  HULoading::Open();  // no bundle state here: the screen opens without its background
  ASSERT_TRUE(HULoading::ins);
  EXPECT_EQ(HULoading::ins->m_version->text(), "LocalVersion : 1.2.3  InAppVersion : 1.2.3");
  host->StartTask(HULoading::AlertRetryEnumerator("down", repeat));
  ve.Step(5);
  EXPECT_EQ(runs, 0);
  UiRoot& root = UiRoot::Instance();
  ASSERT_EQ(root.numChildren(), 2u);
  auto* alert = dynamic_cast<UI_Alert*>(root.GetChildAt(1));
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->m_content->text(), "down");
  // "Contact GM" does not end the wait.
  root.ClickObject(alert->m_btnRight.Get());
  ve.Step(2);
  EXPECT_EQ(runs, 0);
  root.ClickObject(alert->m_btnLeft.Get());
  EXPECT_EQ(root.numChildren(), 1u);
  ve.Step(2);
  EXPECT_EQ(runs, 1);
}

TEST_F(HULoadingTest, DecilesAreReportedOncePerDownload) {
  test::LogCapture log;
  auto sent = [&] { return log.Matching("event custom_loss not sent").size(); };
  std::map<int32_t, bool> marks;
  for (double f : {0.05, 0.15, 0.16, 1.0}) HULoading::reportProgress(marks, f);
  EXPECT_EQ(sent(), 3u);
  EXPECT_EQ(marks, (std::map<int32_t, bool>{{0, true}, {10, true}, {100, true}}));
  HULoading::reportProgress(marks, 1.7);  // past the end after 100: nothing
  EXPECT_EQ(sent(), 3u);
  std::map<int32_t, bool> fresh;
  HULoading::reportProgress(fresh, 1.7);  // past the end before 100: reported, not marked
  HULoading::reportProgress(fresh, 1.7);
  EXPECT_EQ(sent(), 5u);
  EXPECT_TRUE(fresh.empty());
  HULoading::reportProgress(fresh, -0.2);
  HULoading::reportProgress(fresh, std::nan(""));
  EXPECT_EQ(sent(), 5u);
  EXPECT_EQ(HULoading::formatPercent(std::nan("")), "0%");
}

// Fractions from sizes a list got wrong still format: no conversion out of range.
TEST_F(HULoadingTest, PercentOfAnyFractionFormats) {
  EXPECT_EQ(HULoading::formatPercent(0.456), "45%");
  EXPECT_EQ(HULoading::formatPercent(1e30), "100000000000000000%");
  EXPECT_EQ(HULoading::formatPercent(-1e30), "-100000000000000000%");
  EXPECT_EQ(HULoading::formatPercent(std::numeric_limits<double>::infinity()), "0%");
}

}  // namespace
}  // namespace shell
