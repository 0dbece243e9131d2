#pragma once
// The owner of the shell's services for one session: the session builds them in order when
// it starts (preferences, transfers, engine, mixer, UI, ...), and services that come up later
// on first use (the download managers, the notification store, the Lua environment) register
// themselves with the current owner when they do. The owner ends them in the reverse order,
// the newest first, so a service never outlives what it depends on nor calls one that is
// gone. A soft restart ends single services and brings them up again in their place.
// Without an owner (tools, unit tests) a service that registers itself ends with the process.
// Main thread only.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class Services {
 public:
  // Becomes the current owner. Throws std::logic_error while another one is current.
  Services();
  // Ends every service that is up, the newest first (services registered meanwhile too).
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The current owner, or null.
  static Services* Current();

  // Brings a service up now (`start`, which may be empty for a service that is up already)
  // and registers `end` to take it down. A name registered already keeps its place and its
  // functions, and nothing is started. Errors of `start` propagate (nothing is registered).
  void Add(std::string name, std::function<void()> start, std::function<void()> end);
  // Registers a service that has just come up with the current owner, if there is one.
  static void Register(std::string name, std::function<void()> end);

  // Ends one service now; it keeps its place, for Start. No-op when it is not up.
  void End(std::string_view name);
  // Brings an ended service up again in its place. No-op when it is up or unknown.
  void Start(std::string_view name);
  bool IsUp(std::string_view name) const;
  // The services that are up, in bring-up order.
  std::vector<std::string> Names() const;

 private:
  struct Entry {
    std::string name;
    std::function<void()> start, end;
    bool up = false;
  };
  static void RunEnd(const std::string& name, const std::function<void()>& end);
  Entry* Find(std::string_view name);
  const Entry* Find(std::string_view name) const;

  std::vector<Entry> entries_;
};

}  // namespace shell
