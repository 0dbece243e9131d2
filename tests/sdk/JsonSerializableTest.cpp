#include "sdk/JsonSerializable.h"

#include <gtest/gtest.h>

#include "sdk/AccountData.h"
#include "sdk/KiroBaseResult.h"
#include "engine/Log.h"
#include "sdk/KiroSDKLog.h"
#include "tests/support/LogCapture.h"

namespace shell::Lumora::SDK {
namespace {

// A record with list properties carrying the list attribute.
class Roster : public JsonSerializable {
 public:
  Roster() = default;
  explicit Roster(const Json& v) { Fill(v); }
  std::optional<std::vector<std::shared_ptr<AccountData>>> Members;
  std::optional<std::vector<int32_t>> Scores;
  std::optional<std::map<std::string, std::string>> Tags;
  std::optional<std::string> Name;
  static const JsonFieldList& Fields() {
    static const JsonFieldList f = {
        JsonListProp(&Roster::Members, "Members", "members"),
        JsonListProp(&Roster::Scores, "Scores", "scores"),
        JsonProp(&Roster::Tags, "Tags", "tags"),
        JsonProp(&Roster::Name, "Name", "name"),
    };
    return f;
  }
  const JsonFieldList& MappedFields() const override { return Fields(); }
};

// The SDK's skipped-property lines are debug lines: let them through while a test looks at them.
struct DebugLines {
  LogLevel saved = Log::GetLogLevel();
  DebugLines() { Log::SetLogLevel(LogLevel::All); }
  ~DebugLines() { Log::SetLogLevel(saved); }
};

TEST(JsonSerializable, FillsMappedMembersAndWritesBothDictionaries) {
  AccountData a;
  a.Fill(Json::parse(R"({"account_id":12,"channel":"google","unknown":true})"));
  EXPECT_EQ(a.AccountId, 12);
  EXPECT_EQ(a.Channel, "google");
  EXPECT_FALSE(a.BindInfos || a.Sign || a.UnbindId);
  EXPECT_EQ(a.GameId, 0);
  EXPECT_EQ(a.ToString(), R"({"account_id":12,"channel":"google","m_gameId":0,"timestamp":0})");
  EXPECT_EQ(a.ToJsonString(), R"({"AccountId":12,"Channel":"google","GameId":0,"Timestamp":0})");
  // A JSON text is decoded first; absent members leave their properties as they were.
  a.Fill(std::string_view(R"({"m_sign":"s1","timestamp":"1700000000"})"));
  EXPECT_EQ(a.Sign, "s1");
  EXPECT_EQ(a.Timestamp, 1700000000);
  EXPECT_EQ(a.Channel, "google");
}

TEST(JsonSerializable, ArgumentAndConversionErrors) {
  AccountData a;
  try {
    a.Fill(Json());
    FAIL();
  } catch (const JsonArgumentError& e) {
    EXPECT_STREQ(e.what(), "json cannot be null");
  }
  try {
    a.Fill(Json::parse("[1]"));
    FAIL();
  } catch (const JsonArgumentError& e) {
    EXPECT_STREQ(e.what(), "we take Dictionary<string,object> only");
  }
  EXPECT_THROW(a.Fill(std::string_view("{not json")), Json::parse_error);
  // An array for a property without the list attribute ends the fill; earlier ones stay.
  EXPECT_THROW(a.Fill(Json::parse(R"({"account_id":7,"bind_infos":["google"],"channel":"vk"})")), JsonConversionError);
  EXPECT_EQ(a.AccountId, 7);
  EXPECT_FALSE(a.BindInfos);
  EXPECT_FALSE(a.Channel);
}

TEST(JsonSerializable, MemberValuesConvertToThePropertyType) {
  struct Case {
    const char* member;  // value of "account_id" and of "channel"
    std::optional<int32_t> id;         // nullopt: conversion error
    std::optional<std::string> channel;  // "<error>": conversion error, "<null>": stays null
  };
  const Case cases[] = {
      {"12", 12, "12"},
      {"\" 34 \"", 34, " 34 "},
      {"12.5", 12, "12.5"},
      {"13.5", 14, "13.5"},
      {"true", 1, "True"},
      {"2147483648", std::nullopt, "2147483648"},
      {"-2147483648", INT32_MIN, "-2147483648"},
      {"\"12x\"", std::nullopt, "12x"},
      {"null", std::nullopt, "<null>"},
      {"{\"a\":1}", std::nullopt, "<error>"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.member);
    AccountData id;
    if (c.id) {
      id.Fill(Json::parse(std::string(R"({"account_id":)") + c.member + "}"));
      EXPECT_EQ(id.AccountId, *c.id);
    } else {
      EXPECT_THROW(id.Fill(Json::parse(std::string(R"({"account_id":)") + c.member + "}")), JsonConversionError);
    }
    AccountData ch;
    ch.Channel = "before";
    Json j = Json::parse(std::string(R"({"channel":)") + c.member + "}");
    if (*c.channel == "<error>") {
      EXPECT_THROW(ch.Fill(j), JsonConversionError);
    } else {
      ch.Fill(j);
      EXPECT_EQ(ch.Channel, *c.channel == "<null>" ? std::nullopt : c.channel);
    }
  }
}

TEST(JsonSerializable, TextMapsGoOnlyIntoMapProperties) {
  DebugLines debug;
  test::LogCapture log;
  Roster r;
  r.Fill(Json::parse(R"({"tags":{"a":"b"},"name":{"x":"y"}})"));
  EXPECT_EQ(r.Tags, (std::map<std::string, std::string>{{"a", "b"}}));
  EXPECT_FALSE(r.Name);  // an argument error for this property only, logged
  EXPECT_EQ(log.Matching("KiroSDK : ").size(), 1u);
}

TEST(JsonSerializable, NestedRecordsAndTheirFailures) {
  DebugLines debug;
  test::LogCapture log;
  KiroBaseResult r;
  r.Fill(Json::parse(R"({"code":1,"data":{"account_id":5,"channel":"vk"},"message":2})"));
  ASSERT_TRUE(r.Data);
  EXPECT_EQ(r.Data->AccountId, 5);
  EXPECT_EQ(r.ToString(), R"({"code":1,"data":{"account_id":5,"channel":"vk","m_gameId":0,"timestamp":0},"message":2})");
  EXPECT_EQ(r.ToJsonString(),
            R"({"Code":1,"Data":{"AccountId":5,"Channel":"vk","GameId":0,"Timestamp":0},"Message":2})");
  // A nested record that cannot be built is logged and skipped; the next property still fills.
  for (const char* data : {"5", R"({"bind_infos":["x"]})"}) {
    SCOPED_TRACE(data);
    log.Clear();
    KiroBaseResult bad;
    bad.Fill(Json::parse(std::string(R"({"code":3,"data":)") + data + R"(,"message":4})"));
    EXPECT_EQ(bad.Code, 3);
    EXPECT_FALSE(bad.Data);
    EXPECT_EQ(bad.Message, 4);
    EXPECT_EQ(log.Matching("KiroSDK : ").size(), 1u);
  }
}

TEST(JsonSerializable, ListPropertiesBuildElementsOnceOnly) {
  Roster r;
  r.Fill(Json::parse(R"({"members":[{"account_id":1},{"account_id":2,"channel":"google"}],"scores":[3,"4",5.0]})"));
  ASSERT_TRUE(r.Members && r.Scores);
  ASSERT_EQ(r.Members->size(), 2u);
  EXPECT_EQ((*r.Members)[1]->Channel, "google");
  EXPECT_EQ(*r.Scores, (std::vector<int32_t>{3, 4, 5}));
  // A list already set is left as it is; a member that is not a list does nothing.
  r.Fill(Json::parse(R"({"scores":[9],"members":"none"})"));
  EXPECT_EQ(*r.Scores, (std::vector<int32_t>{3, 4, 5}));
  EXPECT_EQ(r.Members->size(), 2u);
  EXPECT_EQ(r.MemberJsonDict()["members"][0], Json::parse(R"({"account_id":1,"m_gameId":0,"timestamp":0})"));
  EXPECT_EQ(r.JsonDict()["Scores"], Json::parse("[3,4,5]"));
  EXPECT_THROW(Roster().Fill(Json::parse(R"({"scores":[1,"x"]})")), JsonConversionError);
}

TEST(JsonInfo, PropertiesAndConstructorsByType) {
  std::vector<std::string> names, members;
  for (auto& f : JsonInfo::GetInfo(AccountData())) {
    names.push_back(f.name);
    members.push_back(f.jsonName);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"AccountId", "BindInfos", "Channel", "GameId", "Sign", "Timestamp", "UnbindId"}));
  EXPECT_EQ(members, (std::vector<std::string>{"account_id", "bind_infos", "channel", "m_gameId", "m_sign", "timestamp",
                                               "m_unbindId"}));
  EXPECT_TRUE(JsonInfo::GetInfo(42).empty());
  EXPECT_TRUE(JsonInfo::GetInfo(std::string("x")).empty());
  auto made = JsonInfo::InstantiateType(typeid(AccountData), Json::parse(R"({"account_id":9})"));
  ASSERT_TRUE(made);
  EXPECT_EQ(static_cast<AccountData&>(*made).AccountId, 9);
  EXPECT_FALSE(JsonInfo::InstantiateType(typeid(KiroBaseResult), Json::object()));  // no one-value constructor
  EXPECT_FALSE(JsonInfo::InstantiateType(typeid(int), Json::object()));
}

// The "KiroSDK : ..." text of a facade line (without its time stamp and frame).
std::string SdkText(const test::LogCapture::Entry& e) {
  const size_t at = e.condition.find("KiroSDK : ");
  return at == std::string::npos ? std::string() : e.condition.substr(at, e.condition.find("\n\n", at) - at);
}

TEST(KiroSDKLog, LevelsAndPieces) {
  DebugLines debug;
  test::LogCapture log;

  struct Case {
    KiroSDKLog::Level level;
    size_t lines;  // of Log, LogWarning, LogError
  };
  for (auto [level, lines] : {Case{KiroSDKLog::Level::None, 3}, Case{KiroSDKLog::Level::Log, 3},
                              Case{KiroSDKLog::Level::Warning, 2}, Case{KiroSDKLog::Level::Error, 1}}) {
    log.Clear();
    KiroSDKLog::SetLevel(level);
    KiroSDKLog::Log("a");
    KiroSDKLog::LogWarning("b");
    KiroSDKLog::LogError("c");
    EXPECT_EQ(log.Matching("KiroSDK : ").size(), lines) << static_cast<int>(level);
  }
  log.Clear();
  KiroSDKLog::FullLog(std::string(1100, 'x'));
  KiroSDKLog::SetLevel(KiroSDKLog::Level::Log);
  auto pieces = log.Matching("KiroSDK : ");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(SdkText(pieces[0]), "KiroSDK : " + std::string(512, 'x'));
  EXPECT_EQ(SdkText(pieces[1]).size(), 10u + 512);
  EXPECT_EQ(SdkText(pieces[2]).size(), 10u + 76);
  // Characters, not bytes: a piece never splits a character.
  log.Clear();
  std::string wide;
  for (int i = 0; i < 513; ++i) wide += "\xE4\xB8\xAD";
  KiroSDKLog::FullLog(wide);
  pieces = log.Matching("KiroSDK : ");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(SdkText(pieces[1]), "KiroSDK : \xE4\xB8\xAD");
  // Warnings and errors never carry a credential; debug lines are left to the level filter.
  log.Clear();
  KiroSDKLog::LogError(R"({"m_sign":"abc123","access_token": "t0k", "n":{"Sign":42},"account_id":5})");
  KiroSDKLog::LogWarning(R"(bad "password":"hunter2")");
  EXPECT_TRUE(log.Matching("abc123").empty() && log.Matching("t0k").empty() && log.Matching("hunter2").empty());
  EXPECT_EQ(log.Matching(R"({"m_sign":"***","access_token": "***", "n":{"Sign":***},"account_id":5})").size(), 1u);
  Log::SetLogLevel(LogLevel::Info);
  log.Clear();
  KiroSDKLog::Log("quiet");
  KiroSDKLog::FullLog("quiet");
  EXPECT_TRUE(log.Matching("quiet").empty()) << "debug lines below the facade's level are dropped";
}

}  // namespace
}  // namespace shell::Lumora::SDK
