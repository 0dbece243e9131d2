#pragma once
// The Lua API reference: annotation stubs a Lua language server reads, generated from the
// bindings' metadata (one file per class or enumeration, plus the math value types).
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace shell::lua {

// File name -> content, for every declared binding.
std::map<std::string, std::string> GenerateApiDocs();

// Writes the stubs into `dir` (removing stale ones), or with `check` only compares.
// Stubs written by hand for the native modules ("---@meta <module>" and a second line
// "-- Written by hand: ...") are kept and checked with CheckNativeStub. Reports each
// differing file on `report`; returns the number of differences.
int WriteApiDocs(const std::filesystem::path& dir, bool check, std::ostream& report);

// Compares a hand-written stub of a native module with the module: the functions and
// fields its module class declares with the module table's, the methods of its other
// classes with the __index of the registry metatable of that name, when there is one.
// Returns the differences, "" when there are none.
std::string CheckNativeStub(const std::string& stub);

// What a Lua language server would stumble over in a set of stubs (file name -> text): a
// file that does not compile as Lua, an annotation it cannot read, a parameter without a
// name of its own ("p1"), a type no stub defines. One "<file>[:<line>]: <problem>" each.
std::vector<std::string> StubProblems(const std::map<std::string, std::string>& stubs);

// StubProblems of every stub in `dir`, each reported on `report`; returns their number.
int CheckApiStubs(const std::filesystem::path& dir, std::ostream& report);

}  // namespace shell::lua
