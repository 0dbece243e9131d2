// lumora-shell: the headless client shell.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "app/Commands.h"
#include "app/ShellSession.h"
#include "platform/scene/Application.h"

namespace {

struct Command {
  const char* name;
  int (*fn)(int, char**);
  const char* summary;
};

const Command kCommands[] = {
    {"run", shell::app::RunCommand, "start the engine and run the frame loop"},
    {"dev", shell::app::DevCommand, "pack a source folder, serve it and run the game; repack and restart on change"},
    {"lua", shell::app::LuaCommand, "run a Lua script in a full environment on the frame loop"},
    {"lua-api", shell::app::LuaApiCommand, "write (or --check) the Lua API reference stubs"},
};

void PrintHelp() {
  std::printf(
      "usage: lumora-shell <command> [options]\n"
      "       lumora-shell --help | --version\n\n"
      "commands:\n");
  for (const Command& c : kCommands) std::printf("  %-10s %s\n", c.name, c.summary);
  std::printf(
      "\noptions of run:\n"
      "  --app PATH         in-app area (a directory or a package file)\n"
      "  --data DIR         document area (default $XDG_DATA_HOME/lumora-shell)\n"
      "  --log-level LEVEL  All, Trace, Debug, Info, Warning or Error (lowest level shown)\n"
      "  --log-format FORM  the console's lines: full (as in the log file) or compact (time,\n"
      "                     level, message; one line each)\n"
      "  --frames N         stop after N frames\n"
      "  --seconds S        stop after S seconds\n"
      "  --fast             do not wait for the frame rate between frames\n"
      "  --set KEY=VALUE    override a setting\n"
      "  --audio-out FILE   write everything mixed to FILE (48 kHz stereo float WAV)\n"
      "  --virtual-time     each frame advances time by exactly 1/frame rate (reproducible runs)\n"
      "  --touch-replay FILE  play finger events from FILE (docs/TOUCH_REPLAY.md) from the first frame\n"
      "  --screenshot FILE  write the UI as a PNG picture when the run ends\n"
      "  --screenshot-frame N  ... at frame N instead\n"
      "  --answer TITLE     press the shown dialog button TITLE after 3 seconds (a warning\n"
      "                     names the shown buttons when none is TITLE)\n"
      "  --view, --no-view  live terminal view of the UI instead of the log on screen\n"
      "                     (default: on when stdin and stdout are terminals)\n"
      "  --quit-in-game N   (run only) stop N frames after the launcher handed over to the game\n"
      "  --stop-on-script-error  (run only) stop at the first uncaught script error\n"
      "With an app area holding version.txt, run starts the launcher: update check against\n"
      "the gate of config.json, hot update into the document area, then the game.\n"
      "run's exit status: the game's Application.Quit code, 0 at the frame or time limit, 1 when\n"
      "a requested screenshot could not be written, 2 bad command line, 3 when it would be 0\n"
      "but a script error went uncaught (scripts' errors are logged and the game goes on).\n"
      "\ndev [--work DIR] [options of run] SOURCE_DIR:\n"
      "  packs SOURCE_DIR (pack.json's version) into WORK/app (default WORK: .lumora-dev),\n"
      "  starts lumora-devserver (gate and content server) and lumora-netdev (game server) on\n"
      "  free loopback ports, points the packed config.json at them (and gives its stage section\n"
      "  \"GameServer\" and \"DevLoop\") and runs the game (document area WORK/doc unless --data;\n"
      "  console lines compact unless --log-format full). A saved change in SOURCE_DIR is packed\n"
      "  as the next version, the gate offers it and the game restarts into it (the soft restart,\n"
      "  after the game's DevLoop.OnNewVersion(version) if it has one); a change that does not\n"
      "  pack is logged with its file and line and the game keeps its version. Script errors\n"
      "  are logged and the game goes on.\n"
      "\nlua [--lua-path DIR]... [options of run] FILE [ARGS...]:\n"
      "  runs FILE on the first frame (arg[0] = FILE, arg[1...] = ARGS) with FILE's folder and\n"
      "  every --lua-path on the module path, then calls LuaModule.Instance:OnUpdate() every\n"
      "  frame until Application.Quit(code) (status code), the limit (status 0) or an\n"
      "  uncaught Lua error (status 1)\n"
      "\nlua-api [--check] DIR: the Lua API reference stubs (docs/lua-api)\n");
}

// True when the command's own options (those before its first operand or "--") ask for
// help; arguments meant for a script are not looked at.
bool AsksForHelp(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") return true;
    if (a == "--" || a.empty() || a[0] != '-') return false;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  shell::Application::SetVersion(LUMORA_VERSION);
  if (argc < 2) {
    std::fprintf(stderr, "lumora-shell: needs a command (see --help)\n");
    return 2;
  }
  std::string_view first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    PrintHelp();
    return 0;
  }
  if (first == "--version") {
    std::printf("lumora-shell %s\n", LUMORA_VERSION);
    return 0;
  }
  for (const Command& c : kCommands) {
    if (first != c.name) continue;
    if (AsksForHelp(argc - 2, argv + 2)) {
      PrintHelp();
      return 0;
    }
    try {
      return c.fn(argc - 2, argv + 2);
    } catch (const shell::app::UsageError& e) {
      std::fprintf(stderr, "lumora-shell: %s\n", e.what());
      return 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "lumora-shell: %s\n", e.what());
      return 1;
    }
  }
  std::fprintf(stderr, "lumora-shell: unknown command '%s' (see --help)\n", argv[1]);
  return 2;
}
