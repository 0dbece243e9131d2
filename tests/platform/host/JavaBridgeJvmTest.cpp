#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/host/JavaBridge.h"
#include "platform/scene/Component.h"
#include "platform/scene/ObjectMessages.h"
#include "platform/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/JvmTest.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

using test::JavaCall;
using test::TakeJavaCalls;

class JavaBridgeJvm : public ::testing::Test {
 protected:
  void SetUp() override {
    test::StartTestJvm();
    TakeJavaCalls();
  }
};

TEST_F(JavaBridgeJvm, StaticCallsConvertArgumentsAndResults) {
  JavaClass integer = JavaClass::Find("java.lang.Integer");
  EXPECT_EQ(integer.CallStatic<int32_t>("parseInt", {"-2147483648"}), INT32_MIN);
  EXPECT_EQ(integer.CallStatic<std::string>("toHexString", {int32_t{255}}), "ff");
  EXPECT_TRUE(JavaClass::Find("java.lang.Boolean").CallStatic<bool>("parseBoolean", {"TRUE"}));
  // String.valueOf(boolean) rather than valueOf(Object): the exact parameter type wins.
  EXPECT_EQ(JavaClass::Find("java.lang.String").CallStatic<std::string>("valueOf", {false}), "false");
  // Static field read (nested class by binary name).
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(JavaClass::Find("android.os.Build$VERSION").GetStatic<std::string>("RELEASE"), u.release);
}

TEST_F(JavaBridgeJvm, TextCrossesAsRealUtf16AndBytesOneToOne) {
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a é 中 😀
  JavaObject s = JavaClass::Find("java.lang.String").New({text});
  EXPECT_EQ(s.Call<int32_t>("length"), 5);  // the emoji is one surrogate pair
  std::vector<uint8_t> bytes = s.Call<std::vector<uint8_t>>("getBytes", {"UTF-8"});
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
  EXPECT_EQ(s.Call<std::string>("concat", {std::string("\0z", 2)}), text + std::string("\0z", 2));
  // Invalid UTF-8 arrives as U+FFFD rather than corrupting the Java string.
  EXPECT_EQ(JavaClass::Find("java.lang.String").New({"x\xFFy"}).Call<int32_t>("codePointAt", {int32_t{1}}), 0xFFFD);
  // Byte arrays in both directions keep every value.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  JavaObject copy = JavaClass::Find("java.util.Arrays").CallStatic<JavaObject>("toString", {all});
  EXPECT_EQ(copy.ToString().substr(0, 18), "[0, 1, 2, 3, 4, 5,");
  EXPECT_NE(copy.ToString().find("127, -128, -127"), std::string::npos);
}

TEST_F(JavaBridgeJvm, ErrorsNameTheProblem) {
  JavaClass integer = JavaClass::Find("java.lang.Integer");
  try {
    integer.CallStatic<int32_t>("parseInt", {"12x"});
    FAIL() << "no exception";
  } catch (const JavaException& e) {
    EXPECT_EQ(e.javaClass(), "java.lang.NumberFormatException");
    EXPECT_EQ(e.message(), "For input string: \"12x\"");
    EXPECT_NE(std::string(e.what()).find("NumberFormatException"), std::string::npos);
  }
  struct Case {
    const char* what;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"unknown class", [] { JavaClass::Find("com.lumora.NoSuchClass"); }},
      {"unknown method", [&] { integer.CallStatic<int32_t>("parseInteger", {"1"}); }},
      {"argument types", [&] { integer.CallStatic<int32_t>("parseInt", {int32_t{1}}); }},
      {"instance method called statically", [&] { integer.CallStatic<int32_t>("intValue"); }},
      {"result type", [&] { integer.CallStatic<bool>("parseInt", {"1"}); }},
      {"unknown field", [&] { integer.GetStatic<int32_t>("NO_SUCH"); }},
      {"null object", [] { JavaObject().Call("toString"); }},
  };
  for (auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const JavaException& e) {
      ADD_FAILURE() << c.what << ": a Java exception instead of a bridge error: " << e.what();
    } catch (const JavaError&) {
    }
  }
}

TEST_F(JavaBridgeJvm, InstanceCallsFieldsMapsAndNulls) {
  JavaObject activity = JavaClass::Find("com.lumora.host.HostPlayer").GetStatic<JavaObject>("currentActivity");
  ASSERT_FALSE(activity.IsNull());
  EXPECT_EQ(activity.ClassName(), "com.lumora.host.HostActivity");
  // Object result, then an instance field of the returned object.
  JavaObject locale = activity.Call<JavaObject>("getResources").Call<JavaObject>("getConfiguration").Get<JavaObject>("locale");
  EXPECT_EQ(locale.Call<std::string>("getCountry"),
            JavaClass::Find("java.util.Locale").CallStatic<JavaObject>("getDefault").Call<std::string>("getCountry"));
  activity.Call("showCommunity", {int32_t{1}, int32_t{-2}, int32_t{3}, int32_t{4}, "u"});
  JavaClass helper = JavaClass::Find("com.lumora.gamesdk.GameHelper");
  helper.CallStatic("reportException", {"n", "m", "s", JavaStringMap{{"k", "v"}}});
  helper.CallStatic("reportException", {"n", "m", "s", nullptr});
  std::vector<JavaCall> expected = {
      {"getResources", {}},
      {"showCommunity", {"i:1", "i:-2", "i:3", "i:4", "s:u"}},
      {"reportException", {"s:n", "s:m", "s:s", "m:{\"k\":\"v\"}"}},
      {"reportException", {"s:n", "s:m", "s:s", "n"}},
  };
  EXPECT_EQ(TakeJavaCalls(), expected);
}

TEST_F(JavaBridgeJvm, CallsFromOtherThreadsAttachThem) {
  std::vector<int32_t> results(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&results, t] {
      for (int i = 0; i < 200; ++i)
        results[t] += JavaClass::Find("java.lang.Integer").CallStatic<int32_t>("parseInt", {std::to_string(i)});
    });
  for (auto& th : threads) th.join();
  for (int32_t r : results) EXPECT_EQ(r, 199 * 200 / 2);
}

// Receives object messages under a scene-object name.
class Receiver : public Component {
 public:
  void Awake() override {
    ObjectMessages::AddReceiver(this, "OnText", [this](const std::string& s) { texts.push_back(s); });
  }
  std::vector<std::string> texts;
};

TEST_F(JavaBridgeJvm, JavaMessagesReachTheNamedComponentOnTheMainThread) {
  test::RealTimeEngine rt;
  ObjectMessages::Pump pump(rt.engine());
  auto* receiver = SceneObject::Create("Receiver")->AddComponent<Receiver>();
  const std::string text = "h\xC3\xA9llo \xF0\x9F\x98\x80";
  // Sent on the main thread from Java: waits for the frame.
  JavaClass::Find("com.lumora.host.HostPlayer").CallStatic("SendMessage", {"Receiver", "OnText", text});
  EXPECT_TRUE(receiver->texts.empty());
  rt.engine().Step();
  EXPECT_EQ(receiver->texts, std::vector<std::string>{text});
  // Sent from a Java thread: the host's emulated SDK answers initialisation later.
  JavaObject activity = JavaClass::Find("com.lumora.host.HostPlayer").GetStatic<JavaObject>("currentActivity");
  ObjectMessages::AddReceiver(receiver, "KiroNativeBack", [receiver](const std::string& s) { receiver->texts.push_back(s); });
  activity.Call("setSDKListener", {"Receiver"});
  activity.Call("requestInit", {"10", "7", false});
  ASSERT_TRUE(rt.RunUntil([&] { return receiver->texts.size() == 2; }, 10));
  EXPECT_EQ(receiver->texts[1], R"({"event_name":"onInitSuccess"})");
  ObjectMessages::Reset();
}

TEST_F(JavaBridgeJvm, AssetHelperServesDirectoryAndZipPackage) {
  namespace fs = std::filesystem;
  test::TempDir tmp;
  fs::path dir = tmp.path() / "app";
  fs::create_directories(dir / "sub");
  std::string binary;
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
  std::ofstream(dir / "sub" / "data.bin", std::ios::binary) << binary;
  std::ofstream(dir / "stage") << "Develop";
  std::ofstream(dir.parent_path() / "outside.txt") << "secret";

  // The same files packed into a package (below "assets/"), written through the bridge with
  // the JDK's own classes.
  fs::path zip = dir.string() + ".zip";
  {
    JavaObject out = JavaClass::Find("java.util.zip.ZipOutputStream").New({JavaClass::Find("java.io.FileOutputStream").New({zip.string()})});
    for (auto& [name, content] :
         std::vector<std::pair<std::string, std::string>>{{"assets/sub/data.bin", binary}, {"assets/stage", "Develop"}}) {
      out.Call("putNextEntry", {JavaClass::Find("java.util.zip.ZipEntry").New({name})});
      out.Call("write", {std::vector<uint8_t>(content.begin(), content.end())});
      out.Call("closeEntry");
    }
    out.Call("close");
  }

  JavaClass helper = JavaClass::Find("com.lumora.host.AndroidHelper");
  for (const fs::path& root : {dir, zip}) {
    SCOPED_TRACE(root);
    helper.CallStatic("setAssetRoot", {root.string()});
    const std::pair<const char*, bool> exists[] = {{"stage", true},       {"sub/data.bin", true}, {"sub", false},
                                                   {"missing", false},    {"../outside.txt", false},
                                                   {"/etc/passwd", false}, {"", false}};
    for (auto& [path, want] : exists) EXPECT_EQ(helper.CallStatic<bool>("isAssetExists", {path}), want) << path;
    std::vector<uint8_t> bytes = helper.CallStatic<std::vector<uint8_t>>("getAssetBytes", {"sub/data.bin"});
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), binary);
    EXPECT_EQ(helper.CallStatic<std::string>("getAssetString", {"stage"}), "Develop");
    EXPECT_THROW(helper.CallStatic<std::vector<uint8_t>>("getAssetBytes", {"missing"}), JavaException);
  }
}

}  // namespace
}  // namespace shell
