#pragma once
// Persistent preferences: string, int and float values by key, stored in a SQLite file in
// the document area. Values set are in memory at once and on disk after Save(), on Close(),
// and at most one second after being set (Tick() flushes; the frame loop calls it).
// A crash or kill never corrupts the file (write-ahead log, one transaction per flush).
// Main thread only.
#include <filesystem>
#include <string>
#include <string_view>

namespace shell {

class Preferences {
 public:
  // Opens (creating it and its directory when missing) the store at `file`; closes a store
  // already open. A damaged file is renamed to "<file>.damaged" (".damaged.2", ...) and an
  // empty store started in its place, with an error logged. Returns false, with an error
  // logged, when the file cannot be opened; values then live in memory only and each Save
  // logs that they were not saved. Getters return the default for a key of another kind.
  static bool Open(const std::filesystem::path& file);
  // Flushes and closes; later calls work in memory only until the next Open.
  static void Close();
  static bool IsOpen();

  static std::string GetString(std::string_view key, std::string_view defaultValue = {});
  static int GetInt(std::string_view key, int defaultValue = 0);
  static float GetFloat(std::string_view key, float defaultValue = 0.0f);
  static void SetString(std::string_view key, std::string_view value);
  static void SetInt(std::string_view key, int value);
  static void SetFloat(std::string_view key, float value);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();
  // Writes pending changes to disk now.
  static void Save();
  // Flushes pending changes once the oldest is 0.5 s old, its age counted from the first
  // Tick that saw it (the frame loop ticks every frame). `realTime` in seconds.
  static void Tick(double realTime);
};

}  // namespace shell
