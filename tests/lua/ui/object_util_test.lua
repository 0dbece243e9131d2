-- Scene object helpers and collection helpers as game scripts call them.
local OU = Lumora.ObjectUtil
local TE = Lumora.Extend.ToolExtensions

local root = SceneObject("root")
local a = SceneObject("A")
local a1 = SceneObject("A1")
local b = SceneObject("B")
OU.SetParent(a, root)
OU.SetParent(a1.transform, a.transform)
OU.SetParent(b, root)
for _, o in ipairs({a, a1, b}) do o:AddComponent(MeshRenderer) end
local r, order = OU.Set3DUIOrder(root.transform, 10), nil
assert(r == 13, r)
assert(a1:GetComponent(MeshRenderer).sortingOrder == 11 and b:GetComponent(MeshRenderer).sortingOrder == 12)

OU.SetObjectTransform(a, 1, 2, 3)
local x, y, z = OU.GetLocalPosition(a.transform)
assert(x == 1 and y == 2 and z == 3)
OU.SetScale(a, 2)
assert(a.transform.localScale.y == 2)
OU.SetActive(a.transform, false)
assert(not OU.GetObjectActive(a1), "inactive in the hierarchy")
OU.SetObjectLayerMaskInChildren(root, 9)
assert(a1.layer == 9)

local m = SceneObject("mesh")
local filter = m:AddComponent(MeshFilter)
OU.UpdateMesh(filter.mesh, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {0, 0, 1, 0, 0, 1}, {1, 0, 0, 0, 1, 0}, false)
assert(filter.mesh.vertexCount == 3 and filter.mesh.triangleCount == 1)
assert(not pcall(OU.UpdateMesh, filter.mesh, {0, 0, 0}, {0, 5, 1}, {}), "a triangle past the vertices is refused")
local ok, err = pcall(OU.SetTexture, m, nil)
assert(not ok and tostring(err):find("SpriteRenderer"), err)
local sr = m:AddComponent(SpriteRenderer)
OU.ReSetSpriteRendererColor(sr, 0.5, 0.5, 0.5, 1)
OU.ReSetSpriteRendererAlpha(sr, 0.25)
assert(sr.color.r == 0.5 and sr.color.a == 0.25)

local cam = SceneObject("cam"):AddComponent(Camera)
cam.isMain = true
cam.orthographic = true
cam.transform.position = {x = 0, y = 0, z = -10}
assert(OU.GetCameraTran() == cam.transform)
local sx, sy = OU.WorldToScreenPos(cam, 0, 0, 0)
assert(sx == Screen.width / 2 and sy == Screen.height / 2, sx .. "," .. sy)

local last = TE.KLast({1, 2, 3, 4, 5}, 2)
assert(#last == 2 and last[1] == 4 and last[2] == 5)
assert(#TE.KFirst(nil, 3) == 0 and TE.KFirstOrDefault({}) == nil)
local u = TE.KUnion({1, 2}, {2, 3})
assert(#u == 3 and u[3] == 3)
local odd = TE.KFilter({1, 2, 3, 4, 5}, function(v) return v % 2 == 1 end)
assert(#odd == 3 and odd[3] == 5)
local set = {[1] = true}
assert(TE.AddRange(set, {1, 2}) == false and set[2] == true)
assert(TE.KJoin({"", "a", "b"}, "/") == "a/b")
assert(TE.SearchCharIndex("a/b/c", 2, "/") == 3 and TE.SearchCharIndex("a/b/c", 3, "/") == -1)
assert(TE.KContains({"x", "y"}, "y") and not TE.KContains({"x"}, "z"))
local t = {}
for i = 1, 50 do t[i] = i end
TE.Shuffle(t)
local seen = {}
for _, v in ipairs(t) do seen[v] = true end
assert(#t == 50 and #TE.KFilter(t, function(v) return seen[v] end) == 50, "a permutation")
assert(not pcall(TE.SubArray, {1, 2}, 1, 5), "out of range")

Application.Quit(0)
