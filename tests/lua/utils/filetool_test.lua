-- File tools over a scratch directory.
local FileTool = Lumora.Utils.FileTool
local dir = os.tmpname()
os.remove(dir)
FileTool.CreateDirectory(dir)

assert(FileTool.CombinePath("a\\b", "/c") == "a/b/c" and FileTool.CombinePath("a/", "c") == "a/c")
assert(FileTool.CreateFile(dir .. "/", "n/m/f.txt", "abc"), "CreateFile makes the sub-directories")
assert(FileTool.AppendFile(dir .. "/n/", "g.txt", "x") and FileTool.AppendFile(dir .. "/n/", "g.txt", "y"))
assert(FileTool.ReadFile(dir .. "/n/g.txt") == "xy" and FileTool.ReadFile(dir .. "/none") == nil)

local found = FileTool.FindFile(dir, "*.txt")
assert(#found == 2 and found[1]:sub(-5) == "f.txt" and found[2]:sub(-5) == "g.txt", "nested folders first")

FileTool.CopyFolder(dir .. "/n", dir .. "/copy", "*.txt", SearchOption.AllDirectories)
assert(FileTool.IsFileExist(dir .. "/copy/m/f.txt"))
FileTool.MoveFile(dir .. "/copy/g.txt", dir .. "/moved/g.txt")
assert(FileTool.IsFileExist(dir .. "/moved/g.txt") and not FileTool.IsFileExist(dir .. "/copy/g.txt"))

Util.WriteTextFile(dir .. "/z/t.gz", "packed", true)
assert(Util.Unzip(Util.GetFileText(dir .. "/z/t.gz")) == "packed")

FileTool.DeleteFolder(dir)
assert(not FileTool.IsFolderExist(dir))
Application.Quit(0)
