// Resource locations, the file-level resource operations and the file tools as scripts see them.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "resources/KResourceModule.h"
#include "tests/platform/lua/LuaBridgeFixture.h"
#include "tests/support/ResourceAreas.h"

namespace shell::test {
namespace {

using ::testing::HasSubstr;

class ResourcesLua : public LuaBridgeTest {};

TEST_F(ResourcesLua, ResolutionAndReads) {
  Areas areas(PackageKind::Zip, {{"version.txt", "1.0.3"}, {"stage", "Develop"}, {"both.txt", "app"}});
  areas.Doc("both.txt", "doc");
  EXPECT_EQ(Run("KResourceModule.UseDocFiles = false "
                "local t, p = KResourceModule.GetResourceFullPath('both.txt', false, true) "
                "local t2, p2 = KResourceModule.GetResourceFullPath('both.txt', false) "
                "return t == GetResourceFullPathType.InDocument, p == KResourceModule.DocumentPath .. 'both.txt', "
                "  t2 == GetResourceFullPathType.InApp, p2:sub(1, 4)"),
            "true,true,true,jar:");
  EXPECT_EQ(Run("return '[' .. KResourceModule.GetResourceFullPath('none.txt') .. ']', "
                "KResourceModule.BundlesPathRelative, KResourceModule.GetBuildPlatformName()"),
            "[],Bundles/Android/,Android");
  EXPECT_EQ(Run("return ResMgr.LoadFileBytes('both.txt', true), ResMgr.LoadInAppFileBytes('both.txt'), "
                "ResMgr.LoadFileBytes('none.txt', true)"),
            "doc,app,nil");
  EXPECT_THAT(Fail("ResMgr.LoadInAppFileBytes('none.txt')"), HasSubstr("Not exist StreamingAssets path: none.txt"));
  EXPECT_EQ(Run("return ResMgr.IsBiggerThan('1.2.10', '1.2.9'), ResMgr.IsBiggerThan('1.2.9.7', '1.2.9.1'), "
                "ResMgr.GetPackageVersion(), ResMgr.GetLocalStage()"),
            "true,false,1.0.3,Develop");
  EXPECT_EQ(Run("ResMgr.WriteDocFile('x/y.txt', 'written') ResMgr.CopyFile('stage') "
                "return ResMgr.LoadFileBytes('x/y.txt', true), ResMgr.LoadFileBytes('stage', true)"),
            "written,Develop");
  EXPECT_EQ(Run("ResMgr.WriteDocFile('../escape.txt', 'no') return ResMgr.LoadFileBytes('../escape.txt', true)"), "nil");
  EXPECT_FALSE(std::filesystem::exists(areas.root() / "escape.txt"));
}

// Only regular files are read by path: a directory or a FIFO raises at once.
TEST_F(ResourcesLua, ReadAllBytesReadsOnlyRegularFiles) {
  Areas areas(PackageKind::Directory, {{"stage", "Develop"}});
  areas.Doc("file.txt", "bytes");
  std::filesystem::create_directories(areas.doc() / "folder");
  ASSERT_EQ(::mkfifo((areas.doc() / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(Run("return KResourceModule.ReadAllBytes(KResourceModule.DocumentPath .. 'file.txt')"), "bytes");
  EXPECT_THAT(Fail("KResourceModule.ReadAllBytes(KResourceModule.DocumentPath .. 'folder')"), HasSubstr("folder': a directory"));
  EXPECT_THAT(Fail("KResourceModule.ReadAllBytes(KResourceModule.DocumentPath .. 'pipe')"),
              HasSubstr("pipe': not a regular file"));
  EXPECT_THAT(Fail("KResourceModule.ReadAllBytes(KResourceModule.DocumentPath .. 'none')"),
              HasSubstr("Could not find file"));
}

TEST_F(ResourcesLua, FileToolUnderItsNamespace) {
  TempDir dir;
  env().Global().Set("dir", dir.path().string());
  EXPECT_EQ(Run("return Lumora.Utils.FileTool == FileTool, FileTool.CombinePath('a\\\\b', '/c')"), "true,a/b/c");
  EXPECT_EQ(Run("FileTool.CreateFile(dir .. '/', 'n/m/f.txt', 'abc') FileTool.AppendFile(dir .. '/n/', 'g.txt', 'x') "
                "local found = FileTool.FindFile(dir, '*.txt') "
                "return #found, found[1]:match('[^/]+$'), FileTool.ReadFile(dir .. '/n/m/f.txt'), "
                "  FileTool.ReadFile(dir .. '/none'), FileTool.GetFileSize(dir .. '/n/m/f.txt')"),
            "2,f.txt,abc,nil,3");
  EXPECT_EQ(Run("FileTool.CopyFolder(dir .. '/n', dir .. '/copy', '*.txt', SearchOption.AllDirectories) "
                "return FileTool.IsFileExist(dir .. '/copy/m/f.txt'), FileTool.IsFolderExist(dir .. '/copy')"),
            "true,true");
}

}  // namespace
}  // namespace shell::test
