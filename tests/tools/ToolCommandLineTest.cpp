// The four programs as command-line tools: --help and --version, usage errors on stderr
// with status 2, help texts that name only files that exist; the dev servers' refusals,
// access log, content types and ports.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Command.h"
#include "tests/support/PackTool.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

struct Tool {
  std::string name;
  std::string path;
};

std::vector<Tool> AllTools() {
  return {{"lumora-shell", test::ShellPath()},
          {"lumora-pack", test::ToolPath("lumora-pack")},
          {"lumora-devserver", test::ToolPath("lumora-devserver")},
          {"lumora-netdev", test::ToolPath("lumora-netdev")}};
}

size_t LineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

TEST(ToolCommandLineTest, HelpVersionAndUsageErrors) {
  for (const Tool& tool : AllTools()) {
    SCOPED_TRACE(tool.name);
    test::CommandResult help = test::RunCommand({tool.path, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: " + tool.name, 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    test::CommandResult version = test::RunCommand({tool.path, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex(tool.name + " [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--bogus"}, {"--version-x", "1"}}) {
      std::vector<std::string> argv{tool.path};
      argv.insert(argv.end(), bad.begin(), bad.end());
      test::CommandResult r = test::RunCommand(argv);
      EXPECT_EQ(r.status, 2) << bad[0];
      EXPECT_EQ(r.out, "") << bad[0];
      EXPECT_EQ(LineCount(r.err), 1u) << r.err;
      EXPECT_EQ(r.err.rfind(tool.name + ": ", 0), 0u) << r.err;
    }
  }
  // Those that need arguments say so in one line.
  for (const Tool& tool : AllTools()) {
    if (tool.name == "lumora-netdev") continue;  // runs with none
    test::CommandResult r = test::RunCommand({tool.path});
    EXPECT_EQ(r.status, 2) << tool.name;
    EXPECT_EQ(LineCount(r.err), 1u) << tool.name << ": " << r.err;
  }
}

TEST(ToolCommandLineTest, HelpTextsNameOnlyFilesThatExist) {
  const fs::path source = LUMORA_SOURCE_DIR;
  const std::regex file(R"((docs|sample|scripts|tests)/[A-Za-z0-9_./-]*[A-Za-z0-9_])");
  size_t named = 0;
  for (const Tool& tool : AllTools()) {
    std::string help = test::RunCommand({tool.path, "--help"}).out;
    for (std::sregex_iterator it(help.begin(), help.end(), file), end; it != end; ++it, ++named)
      EXPECT_TRUE(fs::exists(source / it->str())) << tool.name << " names " << it->str();
  }
  EXPECT_GT(named, 2u) << "the help texts point at the docs";
}

class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = tmp_.path() / "content";
    release_ = tmp_.path() / "release.txt";
    test::WriteFile(release_, "update_type = 0\ntarget = 1.0.0\n");
    test::WriteFile(content_ / "help" / "notice.html", "<html><body>notice</body></html>");
    test::WriteFile(content_ / "help" / "notice.js", "window.x = 1;");
    test::WriteFile(content_ / "help" / "notice.css", "body{}");
    test::WriteFile(content_ / "help" / "logo.png", "\x89PNG....");
    test::WriteFile(content_ / "help" / "photo.JPG", "\xff\xd8\xff....");
    test::WriteFile(content_ / "1.0" / "version_list", std::string(100, 'v'));
  }
  test::TempDir tmp_;
  fs::path content_, release_;
};

TEST_F(DevServerTest, RefusesBadOptionsAndMissingFiles) {
  const std::string server = test::ToolPath("lumora-devserver");
  const std::string release = release_.string(), content = content_.string();
  struct Row {
    std::vector<std::string> args;
    const char* says;
  } rows[] = {
      {{"--release", release, "--content", content, "--port", "70000"}, "--port needs a whole number from 0 to 65535"},
      {{"--release", release, "--content", content, "--port", "-1"}, "--port needs"},
      {{"--release", release, "--content", content, "--port", "80x"}, "--port needs"},
      {{"--release", release, "--content", content, "--seconds", "0"}, "--seconds needs"},
      {{"--release", release, "--content", content, "--gate-500", "many"}, "--gate-500 needs a whole number"},
      {{"--release", (tmp_.path() / "none.txt").string(), "--content", content}, "release file"},
      {{"--release", release, "--content", (tmp_.path() / "none").string()}, "content folder"},
      {{"--release", release}, "needs --release FILE and --content DIR"},
      {{"--release", release, "--content"}, "option --content needs a value"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv{server};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    test::CommandResult r = test::RunCommand(argv, std::chrono::seconds(10));
    EXPECT_EQ(r.status, 2) << row.says;
    EXPECT_EQ(LineCount(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
  }
}

TEST_F(DevServerTest, ServesPagesWithTheirTypesAndLogsEachRequest) {
  test::BackgroundProcess server({test::ToolPath("lumora-devserver"), "--release", release_.string(), "--content",
                                  content_.string(), "--seconds", "60"});
  int port = 0;
  ASSERT_TRUE(
      server.WaitFor([&](const std::string& out) { return std::sscanf(out.c_str(), "devserver %d", &port) == 1; }));
  httplib::Client client("127.0.0.1", port);
  struct Row {
    const char* path;
    const char* type;
  } rows[] = {
      {"/help/notice.html", "text/html; charset=utf-8"},
      {"/help/notice.js", "text/javascript; charset=utf-8"},
      {"/help/notice.css", "text/css; charset=utf-8"},
      {"/help/logo.png", "image/png"},
      {"/help/photo.JPG", "image/jpeg"},
      {"/1.0/version_list", "application/octet-stream"},
  };
  for (const Row& row : rows) {
    auto res = client.Get(row.path);
    ASSERT_TRUE(res) << row.path;
    EXPECT_EQ(res->status, 200) << row.path;
    EXPECT_EQ(res->get_header_value("Content-Type"), row.type) << row.path;
  }
  auto missing = client.Get("/help/none.html");
  ASSERT_TRUE(missing);
  auto check = client.Post("/auth/checkupdate", "{}", "application/json");
  ASSERT_TRUE(check);
  // One line per request: time, method, path, status, body bytes (each written once its
  // answer is sent, so the last lines may come after the client has its answers).
  ASSERT_TRUE(server.WaitFor([&](const std::string&) { return LineCount(server.Err()) >= std::size(rows) + 2; },
                             std::chrono::seconds(10)))
      << server.Err();
  const std::string log = server.Err();
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d GET /1\.0/version_list 200 100\n)"))) << log;
  EXPECT_NE(log.find("GET /help/notice.html 200 32\n"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /help/none.html 404"), std::string::npos) << log;
  EXPECT_EQ(LineCount(log), std::size(rows) + 2) << log;
  EXPECT_EQ(server.Out(), "devserver " + std::to_string(port) + "\n") << "the port line stays alone on stdout";
}

// A port that was free a moment ago (the OS hands out a fresh one for port 0).
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

TEST(NetDevTest, ListensOnTheGivenPorts) {
  const int game = FreePort(), http = FreePort();
  ASSERT_GT(game, 0);
  test::BackgroundProcess netdev({test::ToolPath("lumora-netdev"), "--port", std::to_string(game), "--http-port",
                                  std::to_string(http), "--seconds", "20"});
  const std::string expected = "game " + std::to_string(game) + "\nhttp " + std::to_string(http) + "\n";
  ASSERT_TRUE(netdev.WaitFor([&](const std::string& out) { return out.find("http ") != std::string::npos; }))
      << netdev.Err();
  EXPECT_EQ(netdev.Out(), expected);
  httplib::Client client("127.0.0.1", http);
  auto res = client.Get("/hello");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "hello");
  // The same port again is in use: the second server says so and fails.
  test::CommandResult second =
      test::RunCommand({test::ToolPath("lumora-netdev"), "--port", std::to_string(game)}, std::chrono::seconds(10));
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("lumora-netdev: "), std::string::npos);
  for (const char* bad : {"65536", "x"}) {
    test::CommandResult r = test::RunCommand({test::ToolPath("lumora-netdev"), "--port", bad});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--port needs a whole number from 0 to 65535"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace shell
