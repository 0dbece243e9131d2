// Util as scripts see it.
#include <gmock/gmock.h>

#include "engine/Util.h"
#include "tests/platform/lua/LuaBridgeFixture.h"
#include "tests/support/ResourceAreas.h"

namespace shell::test {
namespace {

using ::testing::HasSubstr;

class UtilLua : public LuaBridgeTest {};

TEST_F(UtilLua, ConversionsTextAndHashes) {
  EXPECT_EQ(Run("return Util.Int(2.5), Util.Int('42'), Util.Long('-9'), Util.Float(0.375)"), "2,42,-9,0.37999999523163");
  EXPECT_EQ(Run("return Util.Uid('1001_2002_3003'), Util.GetBaseVersion('1.0.1009008000')"), "3003,1.0");
  EXPECT_EQ(Run("return Util.GetGBLength('中文字ab'), Util.GetStringByLimit('中文', 3)"), "8,中?");
  EXPECT_EQ(Run("return Util.md5(''), Util.md5str('abc'), Util.md5bytes(nil)"),
            "d41d8cd98f00b204e9800998ecf8427e,900150983cd24fb0d6963f7d28e17f72,");
  EXPECT_EQ(Run("local p = Util.SinglePattern('{name:a|b}') return #p, p[1], p[3], Util.SinglePattern('x')"),
            "3,name,b,nil");
  EXPECT_EQ(Run("local near = string.rep('{a:b', 262144) local p = Util.SinglePattern(near .. '|c}') "
                "return Util.SinglePattern(near), #p, p[#p]"),
            "nil,262146,c");
  EXPECT_THAT(Fail("Util.Int('3.5')"), HasSubstr("Input string was not in a correct format."));
}

TEST_F(UtilLua, RandomKeepsItsRangeRules) {
  EXPECT_EQ(Run("for i = 1, 200 do local r = Util.Random(3, 5) "
                "  if r ~= 3 and r ~= 4 then return r end end "
                "for i = 1, 200 do local f = Util.Random(1.0, 1.5) "
                "  if f < 1.0 or f > 1.5 then return f end end return 'ok'"),
            "ok");
}

TEST_F(UtilLua, GzipFilesAndPreferences) {
  TempDir dir;
  env().Global().Set("dir", dir.path().string());
  EXPECT_EQ(Run("local z = Util.Zip('hello') return Util.Unzip(z), Util.UnzipBytes(z)"), "hello,hello");
  EXPECT_EQ(Run("Util.WriteTextFile(dir .. '/a/t.gz', 'packed', true) "
                "return Util.Unzip(Util.GetFileText(dir .. '/a/t.gz')), Util.fileSize(dir .. '/a/t.gz') > 0"),
            "packed,true");
  EXPECT_THAT(Fail("Util.DirectoryCopy(dir .. '/none', dir .. '/x', {})"),
              HasSubstr("Source directory does not exist or could not be found: "));
  EXPECT_EQ(Run("Util.SetPlayerData('SDK_LANGUAGE', 'zh') return Util.GetPlayerData('SDK_LANGUAGE'), Util.GetLanguageCode()"),
            "zh,zh");
  EXPECT_EQ(Run("Util.CleanPlayerData() return Util.GetPlayerData('SDK_LANGUAGE')"), "");
  EXPECT_EQ(Run("return Util.Strip(Util.Escape('abc')), Util.FromBase64String('aGk=')"), "abc,hi");
}

TEST_F(UtilLua, PlatformAnswersAndLanguageTable) {
  EXPECT_EQ(Run("return Util.IsAndroid(), Util.IsIos(), Util.GetPlatformStr(), Util.GetDeviceOS(), Util.ModeInfo()"),
            "true,false,ANDROID,Android,");
  EXPECT_EQ(Run("return type(Util.GetLocalIP(0)), Util.GetProcessorCount() >= 1"), "string,true");
  EXPECT_EQ(Run("return Util.languages.French, Util.languages.German"), "fr,gr");
  EXPECT_EQ(Run("local t = Util.languages t.Klingon = 'tlh' Util.languages = t return Util.languages.Klingon"), "tlh");
  Util::languages().pop_back();
  EXPECT_EQ(Run("Debugger.LuaDebugEnable = true return Debugger.LuaDebugEnable, Debugger.ConnectType"), "false,0");
}

TEST_F(UtilLua, TexturesFromNativeCode) {
  Texture2D tex(40, 20);
  tex.Fill({0, 255, 0, 255});
  env().Global().Set("tex", &tex);
  EXPECT_EQ(Run("return tex.width, tex.height"), "40,20");
  EXPECT_EQ(Run("local png = Util.FromBase64String(Util.Tex2Base64(tex)) return png:sub(2, 4)"), "PNG");
  env().Global().Set("tex", nullptr);
}

}  // namespace
}  // namespace shell::test
