-- The SDK records' dictionaries and the record information, as scripts reach them.
local SDK = Lumora.SDK
local account = SDK.AccountData('{"account_id": 12, "channel": "google", "bind_infos": null}')
local byName, byMember = account.JsonDict, account.MemberJsonDict
assert(byName.AccountId == 12 and byName.Channel == "google" and byName.Sign == nil, "keyed by property names")
assert(byMember.account_id == 12 and byMember.channel == "google" and byMember.m_gameId == 0, "keyed by member names")

local result = SDK.KiroBaseResult()
result:Fill('{"code": 3, "data": {"account_id": 7}}')
assert(result.MemberJsonDict.data.account_id == 7 and result.JsonDict.Data.AccountId == 7, "nested records")

local fields = SDK.JsonInfo.GetInfo(account)
assert(#fields == 7 and fields[1].Name == "AccountId" and fields[1].JsonName == "account_id")
local lists = 0
for _, f in ipairs(fields) do if f.IsList then lists = lists + 1 end end
assert(lists == 0, "AccountData has no list attribute")
assert(#SDK.JsonInfo.GetInfo(result) == 3 and #SDK.JsonInfo.GetInfo("text") == 0, "a value that is no record")

local made = SDK.JsonInfo.InstantiateType(SDK.AccountData, {account_id = 5, channel = "vk"})
assert(made.AccountId == 5 and made.Channel == "vk", "built from a table")
assert(SDK.JsonInfo.InstantiateType(SDK.AccountData, '{"account_id": 6}').AccountId == 6, "built from JSON text")
assert(SDK.JsonInfo.InstantiateType(SDK.KiroBaseResult, {}) == nil, "no one-value constructor")
assert(SDK.JsonInfo.InstantiateType(ByteBuffer, {}) == nil, "not a record class")
local deep = {}
local t = deep
for _ = 1, 300 do t.x = {} t = t.x end
assert(not pcall(SDK.JsonInfo.InstantiateType, SDK.AccountData, deep), "nesting beyond the limit is refused")
Application.Quit(0)
