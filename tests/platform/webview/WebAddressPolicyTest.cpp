// Which addresses the web view shows: http(s) with a host, and files inside the document
// area however the address spells them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/webview/WebAddressPolicy.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

TEST(WebAddressPolicy, AllowsWebAddressesAndDocumentFilesOnly) {
  test::TempDir tmp;
  const std::filesystem::path doc = tmp.path() / "doc";
  std::filesystem::create_directories(doc / "help");
  // Its path begins with the same characters as the document area, so the row `d + "2/x.html"`
  // fails if the area is matched as a bare string prefix.
  std::filesystem::create_directories(tmp.path() / "doc2");
  std::ofstream(tmp.path() / "secret.html") << "x";
  // The link itself lies in the area but its target does not, so a check of the spelled path alone
  // would let `/link.html` through.
  std::filesystem::create_symlink(tmp.path() / "secret.html", doc / "link.html");
  // Leads to the parent of `doc`: `/up/secret.html` has no dot segments, yet it ends at the
  // `secret.html` beside the area.
  std::filesystem::create_directory_symlink(tmp.path(), doc / "up");
  // Has no slash at the end, so that rows can append `2/x.html`, a backslash or nothing at all.
  const std::string d = "file://" + doc.string();
  struct Case {
    std::string url;
    bool allowed;
    // A part of the expected reason, compared only for refused addresses; allowed rows leave it
    // empty.
    const char* why;
  } cases[] = {
      {"http://example.com/", true, ""},
      {"https://127.0.0.1:8443/a b?c#d", true, ""},
      {"HTTP://Example.com", true, ""},
      {"  https://x.org/\n", true, ""},
      {d + "/help/notice.html", true, ""},
      {d + "/help/not%20yet%20there.html?x=1#top", true, ""},
      {"file://localhost" + doc.string() + "/help/a.html", true, ""},
      {d + "/help/../help/a.html", true, ""},
      {"http:///path", false, "no host"},
      {"https:x.org", false, "no host"},
      {"ftp://x.org/", false, "scheme 'ftp'"},
      {"javascript:alert(1)", false, "scheme 'javascript'"},
      {"data:text/html,hi", false, "scheme 'data'"},
      {"blob:http://x.org/1", false, "scheme 'blob'"},
      {"about:blank", false, "scheme 'about'"},
      {"chrome://settings", false, "scheme 'chrome'"},
      {"jar:file:///a!/b", false, "scheme 'jar'"},
      {"help/notice.html", false, "not an address"},
      {"", false, "not an address"},
      {"file:///etc/passwd", false, "outside the document area"},
      {d + "/../secret.html", false, "outside"},
      {d + "/%2e%2e/secret.html", false, "outside"},
      {d + "/%2E%2E%2Fsecret.html", false, "outside"},
      {d + "\\..\\secret.html", false, "outside"},
      {d + "/help/../../secret.html", false, "outside"},
      {d + "2/x.html", false, "outside"},
      {d, false, "outside"},
      {d + "/link.html", false, "outside"},
      {d + "/up/secret.html", false, "outside"},
      {"file://otherhost" + doc.string() + "/a.html", false, "not a local file"},
      {d + "/a%00.html", false, "not a local file"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so the reason of an earlier refusal cannot satisfy a later row.
    std::string why;
    EXPECT_EQ(WebAddressPolicy::Allowed(c.url, doc, &why), c.allowed) << c.url;
    if (!c.allowed) {
      EXPECT_NE(why.find(c.why), std::string::npos) << c.url << ": " << why;
    }
  }
  std::string why;
  EXPECT_FALSE(WebAddressPolicy::Allowed(d + "/help/a.html", {}, &why)) << "no document area, no files";
}

TEST(WebAddressPolicy, LocalFileDecodesAndAppliesDotSegments) {
  // `%20` becomes a space, `./` drops out, `d/..` cancels itself, and the query and fragment are
  // cut off.
  EXPECT_EQ(WebAddressPolicy::LocalFile("file:///a/b%20c/./d/../e.html?q#f"), std::filesystem::path("/a/b c/e.html"));
  // Parent segments beyond the root are dropped, so the path stays absolute.
  EXPECT_EQ(WebAddressPolicy::LocalFile("file:///../../x"), std::filesystem::path("/x"));
  // The scheme matches in either case, and a backslash separates like a slash.
  EXPECT_EQ(WebAddressPolicy::LocalFile("FILE:///a\\b"), std::filesystem::path("/a/b"));
  // An empty path is the answer for an address that names no local file.
  EXPECT_EQ(WebAddressPolicy::LocalFile("http://x/a"), std::filesystem::path());
  EXPECT_EQ(WebAddressPolicy::LocalFile("file:relative"), std::filesystem::path());
}

}  // namespace
}  // namespace shell
