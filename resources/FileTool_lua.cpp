#include "platform/lua/Lua.h"
#include "resources/FileTool.h"

namespace shell::Lumora::Utils {

LUMORA_LUA_BINDING(FileTool) {
  using F = FileTool;
  lua::Enum<SearchOption>("SearchOption")
      .Value("TopDirectoryOnly", SearchOption::TopDirectoryOnly)
      .Value("AllDirectories", SearchOption::AllDirectories);
  lua::Class<F>("FileTool", "Directory, copy, move and file helpers over full paths")
      .Namespace("Lumora.Utils")
      .Static("CreateEmptyPath", &F::CreateEmptyPath, "(path)")
      .Static("CleanFolder", &F::CleanFolder, "(path)")
      .Static("DeletePathFiles", &F::DeletePathFiles, "(path)")
      .Static("CreateFileDirectory", &F::CreateFileDirectory, "(filePath)")
      .Static("CreateDirectory", &F::CreateDirectory, "(directory)")
      .Static("EnsureDirExist", &F::EnsureDirExist, "(path)")
      .Static("GetFileSize", &F::GetFileSize, "(filePath)")
      .Static("CombinePath", &F::CombinePath, "(path1, path2)")
      .Static("AppendFile", &F::AppendFile, "(str, fileName, array)")
      .Static("CreateFile", &F::CreateFile, "(str, fileName, array)")
      .Static("ReadFile", &F::ReadFile, "(filePath) Bytes, or nil")
      .Static("CopyFileOrDirectory", &F::CopyFileOrDirectory, "(srcPath, dstPath)")
      .Static("CopyFile", &F::CopyFile, "(sourceFile, targetFile)")
      .Static("CopyFolder", &F::CopyFolder, "(source, dest, searchPattern, option)")
      .Static("CopyFloder2", &F::CopyFloder2, "(source, dest)")
      .Static("MoveFile", &F::MoveFile, "(srcPath, dstPath)")
      .Static("FindFile", &F::FindFile, "(FoldPath, filter)")
      .Static("SafeDeleteFile", &F::SafeDeleteFile, "(filePath)")
      .Static("DeleteFile", &F::DeleteFile, "(filePath)")
      .Static("DeleteFolder", &F::DeleteFolder, "(path)")
      .Static("IsFileExist", &F::IsFileExist, "(path)")
      .Static("IsFolderExist", &F::IsFolderExist, "(path)")
      .Static("Base64ToImg",
              static_cast<std::optional<std::string> (*)(std::string_view, const std::string&)>(&F::Base64ToImg),
              "(data, imgFileName) Full path of the written avatar, or nil")
      .Static("Base64ToImg", static_cast<std::optional<std::string> (*)(std::string_view)>(&F::Base64ToImg),
              "(data) MD5 name of the written avatar, or nil");
}

}  // namespace shell::Lumora::Utils
