-- The bench message: a player's state with 100 items, 8 heroes, maps, a oneof, int64,
-- sint/fixed kinds and bytes (about 5 KB encoded as game.PlayerState).
return function()
  local items, heroes = {}, {}
  for i = 1, 100 do
    items[i] = { id = i, count = i * 1000003, kind = (i % 3 == 0) and "KIND_HERO" or "KIND_TROOP",
                 name = "item_" .. i, attrs = { i, i + 1, -i } }
  end
  for h = 1, 8 do
    local eq = {}
    for k = 1, 4 do eq[k] = { id = h * 10 + k, count = k, kind = 2, name = "eq" .. k, attrs = { k } } end
    heroes[h] = { uid = 9000000000 + h, name = "hero_" .. h, level = h * 3, power = h * 1.5, exp = h * 12345.678,
                  equips = eq, stats = { atk = h * 10, def = h * 7, hp = h * 100 }, marching = h,
                  pos = { x = -h, y = h }, locked = (h % 2 == 0), created = 1700000000 + h, delta = -h,
                  blob = string.rep("\1\2\3", h) }
  end
  local flags = {}
  for i = 1, 20 do flags[i] = "flag" .. i end
  local unlocked = {}
  for i = 1, 50 do unlocked[i] = i * 7 end
  return { player_id = 123456789012, nickname = "Commander", server_id = 17, base_level = 25,
           items = items, heroes = heroes, flags = flags, unlocked = unlocked, city = { x = 512, y = -300 },
           alliance = "Northern Wolves", gold = 99999999, food = 123456, wood = 654321, stone = 111111,
           vip = 7, tags = { "a", "bb", "ccc" } }
end
