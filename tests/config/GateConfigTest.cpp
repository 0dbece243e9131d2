#include "config/GateConfig.h"

#include <gtest/gtest.h>

#include "config/GameVersion.h"
#include "engine/Log.h"
#include "platform/storage/Preferences.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

using test::Areas;
using test::PackageKind;

// Sections for several stages; URLs are test values of the loopback range.
const char* kConfig = R"({
  "Develop": {"Gate": "http://127.0.0.1:7001", "Hotupdate": "http://127.0.0.1:7101",
              "BackupGates": ["127.0.0.2:443:x", "127.0.0.3:8080:x"]},
  "Product": {"Gate": "https://127.0.0.1:7000", "Hotupdate": "http://127.0.0.1:7100",
              "BackupGates": ["127.0.0.2:443:a", "127.0.0.3:8080:b", "127.0.0.4:9000:c"],
              "BackupHotupdates": ["http://127.0.0.5/cdn0", "http://127.0.0.6/cdn1"],
              "WhiteHotupdate": "http://127.0.0.7/white", "GPStore": "market://details"},
  "ProductTaiwan": {"Gate": "https://127.0.0.1:7002", "BackupGates": ["127.0.0.2:443:a", "127.0.0.3:80:b"]},
  "Staging": {"Gate": "http://127.0.0.1:7003", "BackupGates": ["127.0.0.2:443"]},
  "Version": "top-level"
})";

class GateConfigTest : public ::testing::Test {
 protected:
  void Use(const std::string& stage, const std::string& country = "") {
    areas_.reset();
    areas_ = std::make_unique<Areas>(PackageKind::Zip,
                                     std::map<std::string, std::string>{{"config.json", kConfig}, {"stage", stage + "\n"}});
    GateConfig::Reset();
    GameVersion::Country = country;
  }
  void TearDown() override {
    GateConfig::Reset();
    GameVersion::Country.clear();
  }
  std::unique_ptr<Areas> areas_;
};

// Each row: the stage, the country, then GateUrl() after 1, 2, 3 ... UseNextHost calls.
TEST_F(GateConfigTest, UseNextHostRotation) {
  const std::string main = "https://127.0.0.1:7000", b1 = "https://127.0.0.2:443", b2 = "http://127.0.0.3:8080",
                    b3 = "http://127.0.0.4:9000";
  struct Case {
    std::string stage, country;
    std::vector<std::string> sequence;
  } cases[] = {
      {"Product", "", {b1, b2, main, b1, b2, main}},             // last backup skipped outside "CN"
      {"Product", "US", {b1, b2, main, b1}},
      {"Product", "CN", {b1, b2, b3, main, b1, b2, b3}},
      {"ProductTaiwan", "", {"https://127.0.0.2:443", "http://127.0.0.3:80", "https://127.0.0.1:7002",
                             "https://127.0.0.2:443"}},     // not exactly "Product": every entry
      {"Develop", "CN", {"http://127.0.0.1:7001", "http://127.0.0.1:7001", "http://127.0.0.1:7001"}},
      {"Staging", "", {"http://127.0.0.1:7003", "http://127.0.0.1:7003"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage + "/" + c.country);
    Use(c.stage, c.country);
    for (size_t i = 0; i < c.sequence.size(); ++i) {
      GateConfig::UseNextHost();
      EXPECT_EQ(GateConfig::GateUrl(), c.sequence[i]) << "after call " << i + 1;
    }
  }
}

TEST_F(GateConfigTest, RotationStateAndHosts) {
  Use("Product");
  EXPECT_FALSE(GateConfig::IsUseBackup());
  EXPECT_EQ(GateConfig::GateHost(), "127.0.0.1");
  GateConfig::UseNextHost();
  EXPECT_TRUE(GateConfig::IsUseBackup());
  EXPECT_EQ(GateConfig::GetBackupHost(), "127.0.0.2:443:a");
  EXPECT_EQ(GateConfig::GateHost(), "127.0.0.2");
  EXPECT_EQ(GateConfig::DefaultGateHost(), "127.0.0.1");
  EXPECT_EQ(GateConfig::Hosts(), (std::vector<std::string>{"127.0.0.2:443:a", "127.0.0.3:8080:b", "127.0.0.4:9000:c"}));
  GateConfig::UseNextHost();
  GateConfig::UseNextHost();
  EXPECT_EQ(GateConfig::backupGateIdx, 3);
  EXPECT_FALSE(GateConfig::IsUseBackup());
  EXPECT_EQ(GateConfig::GetBackupHost(), "");
}

TEST_F(GateConfigTest, GateHostsOfEveryUrlForm) {
  struct Case {
    const char* gate;
    const char* host;
  } cases[] = {
      {"http://127.0.0.1:7001", "127.0.0.1"},
      {"https://gate.example.test", "gate.example.test"},
      {"https://gate.example.test/path?q=1:2", "gate.example.test"},
      {"http://[::1]:7001", "::1"},
      {"http://[2001:db8::7]/auth", "2001:db8::7"},
      {"http://[fe80::1%25eth0]:80", "fe80::1%25eth0"},
      {"http://user:secret@127.0.0.9:7001/x", "127.0.0.9"},
      {"http://user@[::1]:7001", "::1"},
      {"http://a@b@gate.example.test:1", "gate.example.test"},
      {"http://gate.example.test/a@b", "gate.example.test"},
      {"http://gate.example.test?x=@y", "gate.example.test"},
      {"http://[::1", ""},
      {"127.0.0.1:80", "127.0.0.1"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gate);
    areas_.reset();
    areas_ = std::make_unique<Areas>(PackageKind::Zip, std::map<std::string, std::string>{
                                                           {"config.json", std::string(R"({"Develop": {"Gate": ")") + c.gate + R"("}})"},
                                                           {"stage", "Develop"}});
    GateConfig::Reset();
    EXPECT_EQ(GateConfig::DefaultGateHost(), c.host);
    EXPECT_EQ(GateConfig::GateHost(), c.host);
  }
}

TEST(GateConfigBackupEntry, ParsesThreeFields) {
  struct Case {
    const char* entry;
    const char* url;
  } cases[] = {
      {"h.example:443:x", "https://h.example:443"}, {"h.example:8080:x", "http://h.example:8080"},
      {"h.example:4430:x", "http://h.example:4430"}, {"h.example:443", ""},
      {"h.example:443:x:y", ""},                     {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GateConfig::ParseBackupEntry(c.entry), c.url) << c.entry;
}

TEST_F(GateConfigTest, TwoFieldBackupFallsBackToTheMainGate) {
  Use("Product");
  // Point the selection at an entry that lacks its third field.
  GateConfig::useBackup = true;
  GateConfig::backupGate = "127.0.0.9:443";
  EXPECT_EQ(GateConfig::GateUrl(), "https://127.0.0.1:7000");
}

TEST_F(GateConfigTest, HotUpdateRotationInProduction) {
  Use("Product");
  EXPECT_EQ(GateConfig::HotUpdateUrl(), "http://127.0.0.1:7100");
  const char* expected[] = {"http://127.0.0.6/cdn1", "http://127.0.0.5/cdn0", "http://127.0.0.6/cdn1"};
  for (const char* url : expected) {
    GateConfig::UseNextCDN();
    EXPECT_EQ(GateConfig::HotUpdateUrl(), url);
  }
  Use("Develop");
  GateConfig::UseNextCDN();
  EXPECT_EQ(GateConfig::backupCDNIdx, 0);
  EXPECT_EQ(GateConfig::HotUpdateUrl(), "http://127.0.0.1:7101");
}

TEST_F(GateConfigTest, StageTestsAndValues) {
  struct Case {
    const char* stage;
    bool production, taiwan, huawei, dev, master, staging;
  } cases[] = {
      {"Product", true, false, false, false, false, false},     {"ProductTaiwan", true, true, false, false, false, false},
      {"HuaWeiProduct", true, false, true, false, false, false}, {"Develop", false, false, false, true, false, false},
      {"Master", false, false, false, false, true, false},      {"Staging", false, false, false, false, false, true},
      {"develop", false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    Use(c.stage);
    EXPECT_EQ(GateConfig::GetStage(), c.stage);  // trimmed
    EXPECT_EQ(GateConfig::IsProduction(), c.production);
    EXPECT_EQ(GateConfig::IsTaiwan(), c.taiwan);
    EXPECT_EQ(GateConfig::IsHuaWei(), c.huawei);
    EXPECT_EQ(GateConfig::IsDev(), c.dev);
    EXPECT_EQ(GateConfig::IsMaster(), c.master);
    EXPECT_EQ(GateConfig::IsStaging(), c.staging);
  }
  Use("Product");
  EXPECT_EQ(GateConfig::GetValue("GPStore"), "market://details");
  EXPECT_EQ(GateConfig::WhiteHotupdateUrl(), "http://127.0.0.7/white");
  EXPECT_EQ(GateConfig::GetValue("Missing"), "");
  EXPECT_EQ(GateConfig::RawGet("Version"), "top-level");
  EXPECT_EQ(GateConfig::BuildStage(), "Develop");
}

TEST_F(GateConfigTest, MissingStageFileSelectsNothing) {
  areas_.reset();
  areas_ = std::make_unique<Areas>(PackageKind::Directory, std::map<std::string, std::string>{{"config.json", kConfig}});
  GateConfig::Reset();
  EXPECT_EQ(GateConfig::GetStage(), "");
  EXPECT_EQ(GateConfig::GateUrl(), "");
  EXPECT_FALSE(GateConfig::IsProduction() || GateConfig::IsDev() || GateConfig::IsMaster() || GateConfig::IsStaging());
}

TEST_F(GateConfigTest, CountryPreferenceAndInMemoryCountry) {
  Use("Product", "CN");
  GateConfig::SetCountry("JP");
  EXPECT_EQ(GateConfig::GetCountry(), "JP");
  EXPECT_EQ(Preferences::GetString("__my_country"), "JP");
  GateConfig::CleanCountryInfo();
  EXPECT_EQ(GameVersion::Country, "");
  EXPECT_EQ(GateConfig::GetCountry(), "JP");  // preference kept
  Preferences::DeleteKey("__my_country");
}

TEST_F(GateConfigTest, LogFacadeFollowsTheStage) {
  Use("ProductTaiwan");
  GateConfig::AttachToLog();
  EXPECT_TRUE(Log::IsProduction());
  {
    test::LogCapture log;
    Log::Info("info in production");
    Log::Error("error in production");
    EXPECT_FALSE(test::Logged(log, "info in production"));
    EXPECT_TRUE(test::LoggedError(log, "error in production"));
  }
  Use("Develop");
  GateConfig::AttachToLog();
  EXPECT_FALSE(Log::IsProduction());
  areas_.reset();
  GateConfig::Reset();
  EXPECT_NO_THROW(GateConfig::AttachToLog());  // no in-app area: no stage
  EXPECT_FALSE(Log::IsProduction());
  Log::SetStageProvider(nullptr);
}

}  // namespace
}  // namespace shell
