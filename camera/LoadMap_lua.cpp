#include "camera/LoadMap.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaMapProxy.h"

namespace shell {
namespace {

// Lists of records and of asset handles as array tables (copies: assign a whole array to
// change one).
template <class V>
lua::LuaValue ArrayOf(lua_State* L, const V& list) {
  lua::MapValue<V>::Push(L, list);
  lua::LuaValue v = lua::LuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  return v;
}
template <class V>
V ArrayFrom(lua_State* L, const lua::LuaValue& value) {
  value.Push(L);
  const int at = lua_gettop(L);
  try {
    V list = lua::MapValue<V>::Get(L, at);
    lua_settop(L, at - 1);
    return list;
  } catch (...) {
    lua_settop(L, at - 1);
    throw;
  }
}

// colorPoint as an array of {key = red x 255, points = {id, ...}} in first-seen order.
lua::LuaValue ColorPoints(lua_State* L, const LoadMap& m) {
  lua_createtable(L, static_cast<int>(m.colorPoint().size()), 0);
  lua_Integer i = 0;
  for (const auto& [key, points] : m.colorPoint()) {
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, key);
    lua_setfield(L, -2, "key");
    lua::Stack<std::vector<int32_t>>::Push(L, points);
    lua_setfield(L, -2, "points");
    lua_rawseti(L, -2, ++i);
  }
  lua::LuaValue v = lua::LuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  return v;
}

}  // namespace

LUMORA_LUA_BINDING(LoadMap) {
  lua::Class<ConinentInfo>("ConinentInfo", "A continent of the world map: the points of one mask colour")
      .Constructor<>()
      .Field("Id", &ConinentInfo::Id)
      .Field("Name", &ConinentInfo::Name)
      .Field("color", &ConinentInfo::color)
      .Field("OwnPoint", &ConinentInfo::OwnPoint, "Point ids x * 10000 + y")
      .Field("CountryId", &ConinentInfo::CountryId);
  lua::Class<Country>("Country", "A country of the world map")
      .Constructor<>()
      .Field("Id", &Country::Id)
      .Field("Name", &Country::Name)
      .Field("color", &Country::color)
      .Field("OwnPoint", &Country::OwnPoint);
  lua::Class<MapData>("MapData", "The world map's data asset, filled by LoadMap")
      .Static("Named", &MapData::Named, "(name) The asset of that name, made on first use")
      .Static("Find", &MapData::Find, "(name) The asset of that name, or nil")
      .Property("name", [](const MapData& d) { return d.name; })
      .Property(
          "coninentInfoList", [](const MapData& d, lua_State* L) { return ArrayOf(L, d.coninentInfoList); },
          [](MapData& d, lua_State* L, lua::LuaValue v) {
            d.coninentInfoList = ArrayFrom<std::vector<ConinentInfo>>(L, v);
          },
          "ConinentInfo[] (a copy; assign an array to replace the list)")
      .Property(
          "countryInfoList", [](const MapData& d, lua_State* L) { return ArrayOf(L, d.countryInfoList); },
          [](MapData& d, lua_State* L, lua::LuaValue v) { d.countryInfoList = ArrayFrom<std::vector<Country>>(L, v); },
          "Country[] (a copy; assign an array to replace the list)");
  lua::Class<LoadMap>("LoadMap", "Builds the world map's tiles and continents from mask textures when it starts")
      .Field("width", &LoadMap::width)
      .Field("height", &LoadMap::height)
      .Property(
          "tileMap", [](const LoadMap& m) { return m.tileMap.Get(); }, [](LoadMap& m, Tilemap* t) { m.tileMap = t; })
      .Property(
          "mapData", [](const LoadMap& m) { return m.mapData.Get(); }, [](LoadMap& m, MapData* d) { m.mapData = d; })
      .Property(
          "sourceTexs", [](const LoadMap& m, lua_State* L) { return ArrayOf(L, m.sourceTexs); },
          [](LoadMap& m, lua_State* L, lua::LuaValue v) {
            m.sourceTexs = ArrayFrom<std::vector<Ref<Texture2D>>>(L, v);
          },
          "Texture2D[] 1500 x 1500 masks, one per tile")
      .Property(
          "tileBaseList", [](const LoadMap& m, lua_State* L) { return ArrayOf(L, m.tileBaseList); },
          [](LoadMap& m, lua_State* L, lua::LuaValue v) {
            m.tileBaseList = ArrayFrom<std::vector<Ref<TileBase>>>(L, v);
          },
          "TileBase[] the tile of each mask")
      .Property(
          "colorPoint", [](const LoadMap& m, lua_State* L) { return ColorPoints(L, m); },
          "{key, points}[] point ids per red value x 255, in first-seen order")
      .Method("Build", &LoadMap::Build, "Builds now (the start does it once)");
  lua::Class<CityNightMgr>("CityNightMgr", "Publishes the day-to-night blend to all shaders as \"_DayToNight\"")
      .Property(
          "DayToNight", [](const CityNightMgr& n) { return n.DayToNight; }, &CityNightMgr::SetDayToNight,
          "An edit publishes at once when it moved by 0.001 or more")
      .Property("oldValue", [](const CityNightMgr& n) { return n.oldValue; });
  lua::Class<FogMaskBlur>("FogMaskBlur", "Blurs its camera's image with a two-pass material after the camera rendered")
      .Property(
          "PostprocessMaterial", [](const FogMaskBlur& f) { return f.PostprocessMaterial.Get(); },
          [](FogMaskBlur& f, Material* m) { f.PostprocessMaterial = m; });
}

}  // namespace shell
