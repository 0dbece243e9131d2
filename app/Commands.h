#pragma once
// The lumora-shell subcommands. Each takes the arguments after its name and returns the
// process exit status; a UsageError (app/ShellSession.h) becomes status 2.

namespace shell::app {

int RunCommand(int argc, char** argv);
int DevCommand(int argc, char** argv);
int LuaCommand(int argc, char** argv);
int LuaApiCommand(int argc, char** argv);

}  // namespace shell::app
