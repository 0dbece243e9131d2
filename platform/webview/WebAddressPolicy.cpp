/*
 * Decides whether a web view may open an address, and turns file addresses into plain paths. Both
 * entry points first run the text through Clean and Scheme, so they judge it in the form the
 * browser would use. Allowed accepts http and https when a host is present; for file addresses it
 * takes the path from LocalFile, resolves it and the document area on disk, and compares them with
 * Within. Other schemes are refused.
 */
#include "platform/webview/WebAddressPolicy.h"

#include <vector>

#include "platform/base/Text.h"

namespace shell {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The address as the browser reads it: leading and trailing controls and blanks dropped,
// tabs and line breaks inside removed.
std::string Clean(std::string_view url) {
  // The casts to unsigned char keep bytes from 0x80 up, as in UTF-8 text, from counting as
  // negative and being trimmed.
  size_t b = 0, e = url.size();
  while (b < e && static_cast<unsigned char>(url[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(url[e - 1]) <= 0x20) --e;
  std::string out;
  for (char c : url.substr(b, e - b))
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  return out;
}

// The scheme in lower case ("" when the address has none).
std::string Scheme(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // The first character must be a letter; digits, "+", "-" and "." may follow. So "a/b:c" has no
    // scheme, because "/" comes before the colon.
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return {};
  }
  return text::Lower(url.substr(0, colon));
}

// Compares whole names, not text: with the root /srv/docs, /srv/docs/a.html is inside and
// /srv/docs2/a.html is not. The root itself does not count as inside.
bool Within(const std::filesystem::path& file, const std::filesystem::path& root) {
  auto f = file.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (r->empty()) continue;  // the empty name after a trailing "/"
    if (f == file.end() || *f != *r) return false;
  }
  return f != file.end();
}

}  // namespace

std::filesystem::path WebAddressPolicy::LocalFile(std::string_view raw) {
  const std::string url = Clean(raw);
  if (Scheme(url) != "file") return {};
  std::string rest = url.substr(5);
  for (char& c : rest)
    if (c == '\\') c = '/';
  if (!rest.starts_with("//")) return {};
  rest.erase(0, 2);
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return {};
  const std::string host = text::Lower(rest.substr(0, slash));
  if (!host.empty() && host != "localhost") return {};
  std::string path = rest.substr(slash);
  // The query and fragment are cut before decoding, so an encoded "%3F" stays part of the file
  // name.
  path = path.substr(0, path.find_first_of("?#"));
  std::string decoded;
  for (size_t i = 0; i < path.size(); ++i) {
    // A "%" without two hex digits after it is kept as it is. Decoding runs once: "%2541" becomes
    // "%41", not "A".
    if (path[i] == '%' && i + 2 < path.size() && HexValue(path[i + 1]) >= 0 && HexValue(path[i + 2]) >= 0) {
      const char c = static_cast<char>(HexValue(path[i + 1]) * 16 + HexValue(path[i + 2]));
      // System calls end a path at a NUL, so the file opened would differ from the one checked.
      if (c == '\0') return {};
      decoded += c;
      i += 2;
    } else {
      decoded += path[i];
    }
  }
  // Repeated after decoding because "%5C" has only now become a backslash. Decoded slashes and
  // dots likewise take part in the splitting below.
  for (char& c : decoded)
    if (c == '\\') c = '/';
  // "." and ".." applied as the browser does: ".." at the root stays at the root.
  std::vector<std::string> parts;
  // The path begins with "/", so the first name starts at 1. "/a/../../b" ends as "/b": the second
  // ".." finds nothing left to remove.
  size_t start = 1;
  while (start <= decoded.size()) {
    size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    std::string part = decoded.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::filesystem::path file("/");
  for (const auto& p : parts) file /= p;
  return file;
}

bool WebAddressPolicy::Allowed(std::string_view raw, const std::filesystem::path& documentRoot, std::string* why) {
  // `why` is written only on refusal; when the address is allowed it keeps its old content.
  auto refuse = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  const std::string url = Clean(raw);
  const std::string scheme = Scheme(url);
  if (scheme == "http" || scheme == "https") {
    std::string rest = url.substr(scheme.size() + 1);
    for (char& c : rest)
      if (c == '\\') c = '/';
    if (!rest.starts_with("//")) return refuse("no host in the address");
    const size_t end = rest.find_first_of("/?#", 2);
    if (rest.substr(2, end == std::string::npos ? std::string::npos : end - 2).empty())
      return refuse("no host in the address");
    return true;
  }
  if (scheme != "file") return refuse(scheme.empty() ? "not an address" : "the scheme '" + scheme + "' is not allowed");
  const std::filesystem::path file = LocalFile(url);
  if (file.empty()) return refuse("not a local file address");
  if (documentRoot.empty()) return refuse("there is no document area");
  std::error_code ec;
  // Symbolic links are resolved on both sides, so a link inside the document area that points
  // elsewhere is judged by its target. Names that do not exist yet cause no error here.
  const std::filesystem::path root = std::filesystem::weakly_canonical(documentRoot, ec);
  if (ec) return refuse("the document area cannot be resolved");
  const std::filesystem::path real = std::filesystem::weakly_canonical(file, ec);
  if (ec || !Within(real, root)) return refuse("the file is outside the document area");
  return true;
}

}  // namespace shell
