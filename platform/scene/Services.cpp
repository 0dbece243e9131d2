#include "platform/scene/Services.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/base/EngineLog.h"

namespace shell {
namespace {
Services* g_current = nullptr;
}  // namespace

Services::Services() {
  if (g_current) throw std::logic_error("only one service owner may be current at a time");
  g_current = this;
}

Services::~Services() {
  // Ending a service may register another (a last callback bringing something up): the
  // newest entry is taken each time, until none is left.
  while (!entries_.empty()) {
    Entry entry = std::move(entries_.back());
    entries_.pop_back();
    if (entry.up) RunEnd(entry.name, entry.end);
  }
  g_current = nullptr;
}

Services* Services::Current() { return g_current; }

void Services::Add(std::string name, std::function<void()> start, std::function<void()> end) {
  if (Find(name)) return;
  if (start) start();
  entries_.push_back({std::move(name), std::move(start), std::move(end), true});
}

void Services::Register(std::string name, std::function<void()> end) {
  if (g_current) g_current->Add(std::move(name), nullptr, std::move(end));
}

void Services::RunEnd(const std::string& name, const std::function<void()>& end) {
  if (!end) return;
  // The end of one service must not keep the others from ending.
  try {
    end();
  } catch (const std::exception& e) {
    EngineLog::Write(LogType::Error, "ending the service '" + name + "' failed: " + e.what());
  }
}

void Services::End(std::string_view name) {
  Entry* e = Find(name);
  if (!e || !e->up) return;
  e->up = false;
  // Copies: the end may register services, which moves the entries.
  RunEnd(std::string(e->name), std::function<void()>(e->end));
}

void Services::Start(std::string_view name) {
  Entry* e = Find(name);
  if (!e || e->up) return;
  if (e->start) {
    const std::function<void()> start = e->start;
    start();
  }
  // Found again: a start may register further services, which moves the entries.
  if (Entry* again = Find(name)) again->up = true;
}

bool Services::IsUp(std::string_view name) const {
  const Entry* e = Find(name);
  return e && e->up;
}

std::vector<std::string> Services::Names() const {
  std::vector<std::string> out;
  for (const Entry& e : entries_)
    if (e.up) out.push_back(e.name);
  return out;
}

Services::Entry* Services::Find(std::string_view name) {
  for (Entry& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

const Services::Entry* Services::Find(std::string_view name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace shell
