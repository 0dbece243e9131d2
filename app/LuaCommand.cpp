// `lumora-shell lua`: runs a script in a full Lua environment on the frame loop, and
// `lumora-shell lua-api`: writes (or checks) the generated Lua API reference.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/ShellSession.h"
#include "engine/LuaModule.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaApiDoc.h"
#include "platform/scene/Engine.h"

namespace shell::app {
namespace {

// Prints an uncaught Lua error the way the standalone interpreter does.
void PrintError(const lua::Error& e) {
  std::fprintf(stderr, "lumora-shell lua: %s\n", e.message().c_str());
  if (!e.traceback().empty()) std::fprintf(stderr, "%s\n", e.traceback().c_str());
}

}  // namespace

int LuaCommand(int argc, char** argv) {
  CommonOptions options;
  std::vector<std::filesystem::path> luaPaths;
  int i = 0;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--lua-path") {
      if (i + 1 >= argc) throw UsageError("option --lua-path needs a value");
      luaPaths.emplace_back(argv[++i]);
    } else if (a == "--") {
      ++i;
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      if (!ParseCommonOption(argc, argv, i, options, /*allowFast=*/true))
        throw UsageError("unknown option '" + a + "' for lua");
    } else {
      break;
    }
  }
  if (i >= argc) throw UsageError("lua needs a script file");
  std::filesystem::path file = argv[i++];
  std::vector<std::string> args(argv + i, argv + argc);
  if (options.frames >= 0 && options.seconds >= 0) throw UsageError("give --frames or --seconds, not both");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) throw UsageError("script '" + file.string() + "' does not exist");

  // Script output goes to the terminal: the live UI view only when asked for.
  if (options.ui.view == UiOutputOptions::View::Auto) options.ui.view = UiOutputOptions::View::Off;
  ShellSession session(options);
  LuaModule& host = LuaModule::Instance();
  host.InitEnv();
  lua::LuaEnv& env = *host.luaEnv();
  env.AddSearchPath(std::filesystem::absolute(file, ec).parent_path());
  for (const auto& p : luaPaths) env.AddSearchPath(std::filesystem::absolute(p, ec));

  int status = 0;
  try {
    lua::LuaFunction chunk = env.LoadFile(file);
    lua::LuaTable arg = env.NewTable();
    arg.Set(0, file.string());
    for (size_t k = 0; k < args.size(); ++k) arg.Set(static_cast<int64_t>(k + 1), args[k]);
    env.Global().Set("arg", arg);

    Engine& engine = session.engine();
    bool failed = false;
    auto guard = [&](auto&& fn) {
      if (failed) return;
      try {
        fn();
      } catch (const lua::Error& e) {
        failed = true;
        PrintError(e);
        engine.RequestQuit(1);
      }
    };
    // The script runs on the first frame; every frame then calls LuaModule.Instance:OnUpdate().
    engine.Post([&] { guard([&] { chunk.Call(lua::Spread<std::string>{args}); }); });
    int hook = engine.AddFrameHook(Engine::HookPhase::PostUpdate, [&] { guard([&] { host.OnUpdate(); }); });
    status = session.Run();
    engine.RemoveFrameHook(hook);
    if (failed) status = 1;
  } catch (const lua::Error& e) {
    PrintError(e);
    status = 1;
  }
  return status;  // the session's end destroys the scene, then ends the environment
}

int LuaApiCommand(int argc, char** argv) {
  bool check = false;
  std::filesystem::path dir;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--check") check = true;
    else if (!a.empty() && a[0] == '-') throw UsageError("unknown option '" + a + "' for lua-api");
    else if (dir.empty()) dir = a;
    else throw UsageError("lua-api takes one directory");
  }
  if (dir.empty()) throw UsageError("lua-api needs the output directory (docs/lua-api)");
  int differences = lua::WriteApiDocs(dir, check, std::cerr);
  int problems = lua::CheckApiStubs(dir, std::cerr);
  if (check && differences > 0)
    std::cerr << "lumora-shell lua-api: " << differences
              << " files differ from the bindings; regenerate with: lumora-shell lua-api " << dir.string() << "\n";
  if (problems > 0)
    std::cerr << "lumora-shell lua-api: " << problems << " problems in the stubs a Lua language server reads\n";
  if ((check && differences > 0) || problems > 0) return 1;
  return 0;
}

}  // namespace shell::app
