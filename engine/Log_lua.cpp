#include "engine/Log.h"

#include "platform/lua/Lua.h"

namespace shell {
namespace {

enum class Channel { Trace, Debug, Info, Console, Warning, LogWarning, Error, LogError };

// A script position on the Lua stack (level 1: the Lua function that called the binding;
// 0: the binding itself). A level beyond the deepest frame is clamped to it.
SourceLocation ScriptLocation(lua_State* L, int level = 1) {
  SourceLocation where;
  lua_Debug ar;
  if (level < 0) level = 0;
  while (level > 0 && !lua_getstack(L, level, &ar)) --level;
  if (lua_getstack(L, level, &ar) && lua_getinfo(L, "Sln", &ar)) {
    where.file = ar.short_src;
    where.line = ar.currentline;
    where.function = ar.name ? ar.name : (*ar.what == 'm' ? "main chunk" : "?");
  }
  return where;
}

// Arguments 2..n as format arguments; other values than nil, booleans, numbers and
// strings must already be replaced by their text.
std::vector<FormatArg> ArgsFrom(lua_State* L) {
  std::vector<FormatArg> args;
  for (int i = 2; i <= lua_gettop(L); ++i) {
    switch (lua_type(L, i)) {
      case LUA_TNIL: args.emplace_back(); break;
      case LUA_TBOOLEAN: args.emplace_back(lua_toboolean(L, i) != 0); break;
      case LUA_TNUMBER:
        if (lua_isinteger(L, i)) args.emplace_back(static_cast<int64_t>(lua_tointeger(L, i)));
        else args.emplace_back(static_cast<double>(lua_tonumber(L, i)));
        break;
      default: {
        size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        args.emplace_back(std::string_view(s, n));
      }
    }
  }
  return args;
}

// Replaces tables, functions and userdata among the arguments by tostring() (which may
// run script code, so it happens before any C++ object exists).
void ArgsToText(lua_State* L, int first) {
  for (int i = first; i <= lua_gettop(L); ++i) {
    int t = lua_type(L, i);
    if (t == LUA_TNIL || t == LUA_TBOOLEAN || t == LUA_TNUMBER || t == LUA_TSTRING) continue;
    luaL_tolstring(L, i, nullptr);
    lua_replace(L, i);
  }
}

bool Write(lua_State* L, Channel channel) noexcept {
  try {
    size_t n = 0;
    const char* s = lua_tolstring(L, 1, &n);
    std::string_view text(s, n);
    bool formatted = lua_gettop(L) > 1;
    std::vector<FormatArg> args = formatted ? ArgsFrom(L) : std::vector<FormatArg>();
    std::span<const FormatArg> list(args);
    switch (channel) {
      case Channel::Trace: formatted ? Log::Trace(text, list) : Log::Trace(text); break;
      case Channel::Debug: formatted ? Log::Debug(text, list) : Log::Debug(text); break;
      case Channel::Info: formatted ? Log::Info(text, list) : Log::Info(text); break;
      case Channel::Console: formatted ? Log::LogConsole_MultiThread(text, list) : Log::LogConsole_MultiThread(text); break;
      case Channel::Warning: formatted ? Log::Warning(text, list) : Log::Warning(text); break;
      case Channel::LogWarning: formatted ? Log::LogWarning(text, list) : Log::LogWarning(text); break;
      case Channel::Error:
      case Channel::LogError:
        Log::ErrorAt(ScriptLocation(L), formatted ? Format(text, list) : std::string(text));
        break;
    }
    return true;
  } catch (const std::exception& e) {
    lua::detail::SetPending(e.what(), true);
  }
  return false;
}

template <Channel C>
int LogAt(lua_State* L) {
  luaL_checkstring(L, 1);
  ArgsToText(L, 2);
  if (!Write(L, C)) return lua::detail::RaisePending(L);
  return 0;
}

// Assert(v): false, nil and 0 fail with "Assertion Failed!" at the script's position and
// raise the error "Assert".
int Assert(lua_State* L) {
  bool ok = lua_toboolean(L, 1) && !(lua_type(L, 1) == LUA_TNUMBER && lua_tonumber(L, 1) == 0);
  if (ok) return 0;
  try {
    Log::ErrorAt(ScriptLocation(L), "Assertion Failed!");
  } catch (...) {
  }
  lua_pushliteral(L, "Assert");
  return lua_error(L);
}

// Check(obj, formatStr, ...): an error "[!!!]" + text when obj is nil.
int Check(lua_State* L) {
  bool null = lua_isnoneornil(L, 1);
  if (!null) return 0;
  const char* fmt = luaL_optstring(L, 2, "");
  lua_remove(L, 1);  // format text at 1, its arguments after it
  ArgsToText(L, 2);
  bool ok = false;
  try {
    std::vector<FormatArg> args = ArgsFrom(L);
    Log::Check(nullptr, fmt, args);
    ok = true;
  } catch (const std::exception& e) {
    lua::detail::SetPending(e.what(), true);
  }
  if (!ok) return lua::detail::RaisePending(L);
  return 0;
}

// LogErrorWithStack(err, depth): the error at the frame `depth` levels up, counted as for
// native callers: 1 is LogErrorWithStack itself, 2 the script that called it.
int ErrorWithStack(lua_State* L) {
  size_t n = 0;
  const char* err = luaL_checklstring(L, 1, &n);
  lua_Integer depth = luaL_checkinteger(L, 2);
  if (depth < 1) depth = 1;
  if (depth > 1000) depth = 1000;
  bool ok = false;
  try {
    Log::ErrorAt(ScriptLocation(L, static_cast<int>(depth - 1)), std::string_view(err, n));
    ok = true;
  } catch (const std::exception& e) {
    lua::detail::SetPending(e.what(), true);
  }
  if (!ok) return lua::detail::RaisePending(L);
  return 0;
}

// LogException(e): "Exception: " + the error (its InnerException field too when it is a
// table that has one) + " , " + the script's traceback, at the caller's position.
int LogException(lua_State* L) {
  luaL_checkany(L, 1);
  luaL_tolstring(L, 1, nullptr);  // may run __tostring: before any C++ object exists
  bool hasInner = false;
  if (lua_type(L, 1) == LUA_TTABLE && lua_getfield(L, 1, "InnerException") != LUA_TNIL) {
    luaL_tolstring(L, -1, nullptr);
    lua_remove(L, -2);
    hasInner = true;
  } else if (lua_type(L, 1) == LUA_TTABLE) {
    lua_pop(L, 1);
  }
  luaL_traceback(L, L, nullptr, 1);
  bool ok = false;
  try {
    const int top = lua_gettop(L);
    std::string text = "Exception: " + std::string(lua_tostring(L, hasInner ? top - 2 : top - 1));
    if (hasInner) text += " InnerException: " + std::string(lua_tostring(L, top - 1));
    text += " , ";
    text += lua_tostring(L, top);
    Log::ErrorAt(ScriptLocation(L), text);
    ok = true;
  } catch (const std::exception& e) {
    lua::detail::SetPending(e.what(), true);
  }
  if (!ok) return lua::detail::RaisePending(L);
  return 0;
}

}  // namespace

LUMORA_LUA_BINDING(Log) {
  lua::Enum<LogLevel>("LogLevel", "Lowest level a log line needs to be written")
      .Value("All", LogLevel::All)
      .Value("Trace", LogLevel::Trace)
      .Value("Debug", LogLevel::Debug)
      .Value("Info", LogLevel::Info)
      .Value("Warning", LogLevel::Warning)
      .Value("Error", LogLevel::Error);

  lua::Class<Log>("Log", "The logging facade")
      .StaticProperty("LogLevel", &Log::GetLogLevel, &Log::SetLogLevel, "Lowest level written")
      .StaticProperty("IsProduction", &Log::IsProduction)
      .RawStatic("Trace", &LogAt<Channel::Trace>, "(log: string, ...: any) Level 1, warning channel")
      .RawStatic("Debug", &LogAt<Channel::Debug>, "(log: string, ...: any) Level 2")
      .RawStatic("Info", &LogAt<Channel::Info>, "(log: string, ...: any) Level 3; with arguments the text is formatted")
      .RawStatic("LogConsole_MultiThread", &LogAt<Channel::Console>, "(log: string, ...: any) Level 3")
      .RawStatic("Warning", &LogAt<Channel::Warning>, "(err: string, ...: any) Level 4")
      .RawStatic("LogWarning", &LogAt<Channel::LogWarning>, "(err: string, ...: any) Level 4")
      .RawStatic("Error", &LogAt<Channel::Error>, "(err: string, ...: any) Level 5 with the script's file and line")
      .RawStatic("LogError", &LogAt<Channel::LogError>, "(err: string, ...: any) Level 5 with the script's file and line")
      .Static("Logs", [](const std::vector<std::string>& logs) { Log::Logs(logs); }, "(logs) Joined with \", \"")
      .RawStatic("LogException", &LogException,
                 "(e: any) Error \"Exception: \" .. e, the script's traceback and position")
      .RawStatic("LogErrorWithStack", &ErrorWithStack,
                 "(err: string, depth: integer) Error at the frame depth levels up (2: the calling script)")
      .RawStatic("Check", &Check, "(obj: any, formatStr?: string, ...: any) Error \"[!!!]\" + text when obj is nil")
      .RawStatic("Assert", &Assert, "(result: any) false, nil or 0: \"Assertion Failed!\" and the error \"Assert\"")
      .StaticProperty("IsLogFile", &Log::IsLogFile, &Log::SetIsLogFile, "Mirrors the engine log into a daily file")
      .Static("HasLogFile", &Log::HasLogFile)
      .Static("GetLogPath", static_cast<std::string (*)()>(&Log::GetLogPath), "Today's log file")
      .Static("LogToFile", static_cast<bool (*)(std::string_view)>(&Log::LogToFile), "(szMsg) Appends to today's file")
      .Static("LogToFile", static_cast<bool (*)(std::string_view, bool)>(&Log::LogToFile), "(szMsg, append)");
}

}  // namespace shell
