/*
 * Turns the text of a patch index into a map from name, base digest and target digest to the patch
 * that joins them, and fetches that text from the content server. Fetch downloads the gzip body,
 * checks its signature when a public key is set, inflates it and hands it to Parse, which passes
 * the good lines to Add. Find builds the same key as Add. When a step of Fetch fails, the index
 * stays empty, which callers see as having no patches.
 */
#include "launcher/PatchIndex.h"

#include "engine/Log.h"
#include "launcher/BoundedBody.h"
#include "launcher/ListSignature.h"
#include "launcher/VersionListParser.h"

namespace shell {
namespace {

std::string Key(std::string_view name, std::string_view base, std::string_view target) {
  std::string key(name);
  key.append("|").append(base).append("|").append(target);
  return key;
}

// Stops once a sixth field is stored, so a line full of bars costs little: "a|b|c|d|5|x|y" yields
// six fields, the last being "x", and Parse rejects it by the count.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t bar = line.find('|', start);
    fields.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos || fields.size() > 5) return fields;
    start = bar + 1;
  }
}

}  // namespace

PatchIndex::Parsed PatchIndex::Parse(std::string_view text, size_t keepInvalid) {
  Parsed out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const auto f = Fields(line);
    // The count is tested before f[4] is read, and again first in the condition below, so a short
    // line never indexes past its fields.
    const auto size = f.size() == 5 ? VersionListParser::ParseSize(f[4]) : std::nullopt;
    if (f.size() != 5 || !VersionListParser::IsValidName(f[0]) || !VersionListParser::IsValidMD5(f[1]) ||
        !VersionListParser::IsValidMD5(f[2]) || !VersionListParser::IsValidMD5(f[3]) || f[1] == f[2] || !size ||
        *size <= 0) {
      if (out.invalid.size() < keepInvalid) out.invalid.push_back(VersionListParser::Excerpt(line));
      ++out.invalidCount;
      continue;
    }
    // The fields are views into the text, so the entry gets its own copies and may outlive it.
    out.index.Add({std::string(f[0]), std::string(f[1]), std::string(f[2]), std::string(f[3]), *size});
  }
  return out;
}

// The key is built before the entry is moved from. A second entry with the same name, base and
// target replaces the first.
void PatchIndex::Add(PatchEntry entry) {
  std::string key = Key(entry.name, entry.baseMD5, entry.targetMD5);
  entries_[std::move(key)] = std::move(entry);
}

const PatchEntry* PatchIndex::Find(std::string_view name, std::string_view baseMD5, std::string_view targetMD5) const {
  auto it = entries_.find(Key(name, baseMD5, targetMD5));
  return it == entries_.end() ? nullptr : &it->second;
}

Task PatchIndex::Fetch(std::string url, std::string version, PatchIndex& out) {
  out = {};
  BoundedBody::Result body, sig;
  co_await BoundedBody::Get(url, 10, kMaxBytes, "the patch index", body);
  if (!body.ok) {
    // A content server without patches has no index: that is the ordinary case.
    Log::Info("no patch index at {0} ({1}): changed files come whole", url, body.error);
    co_return;
  }
  // The signature is checked against the bytes as downloaded, so this comes before anything is
  // inflated.
  const std::string key = ListSignature::PublicKey();
  if (!key.empty()) {
    const std::string sigUrl = url + ".sig";
    co_await BoundedBody::Get(sigUrl, 10, ListSignature::kMaxSignatureBytes, "the signature", sig);
    const std::string rejected =
        sig.ok ? ListSignature::Check(key, kKind, version, body.body, sig.body) : "no signature (" + sig.error + ")";
    if (!rejected.empty()) {
      Log::Warning("patch index {0} not used: {1}; changed files come whole", url, rejected);
      co_return;
    }
  }
  std::string why;
  auto text = VersionListParser::Gunzip(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.body.data()), body.body.size()), kMaxTextBytes,
      why);
  if (!text) {
    Log::Warning("patch index {0} not used: {1}; changed files come whole", url, why);
    co_return;
  }
  Parsed parsed = Parse(*text);
  for (const auto& line : parsed.invalid) Log::Info("patch index: invalid line: " + line);
  // With 25 malformed lines and the default limit, 20 excerpts are logged and this reports 5 more.
  if (parsed.invalidCount > parsed.invalid.size())
    Log::Info("patch index: and {0} more invalid lines",
              static_cast<int64_t>(parsed.invalidCount - parsed.invalid.size()));
  out = std::move(parsed.index);
  Log::Info("patch index {0}: {1} patches", url, static_cast<int64_t>(out.size()));
}

}  // namespace shell
