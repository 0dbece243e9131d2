// The services' owner: bring-up in order, the end newest first (services that register
// themselves later included, also while the owner ends), single services ended and brought
// up again in their place, a failing end that keeps the others ending.
#include "platform/scene/Services.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

namespace shell {
namespace {

TEST(ServicesTest, EndsNewestFirstIncludingLateRegistrationsAndRestartsInPlace) {
  std::vector<std::string> log;
  test::LogCapture errors;
  auto up = [&](const char* name) { return [&log, name] { log.push_back(std::string("up ") + name); }; };
  auto down = [&](const char* name) { return [&log, name] { log.push_back(std::string("down ") + name); }; };
  {
    Services owner;
    EXPECT_EQ(Services::Current(), &owner);
    EXPECT_THROW(Services second, std::logic_error);
    owner.Add("a", up("a"), down("a"));
    owner.Add("b", up("b"), down("b"));
    owner.Add("a", up("again"), down("again"));  // known: keeps its place, starts nothing
    Services::Register("late", down("late"));    // a service that came up on first use
    owner.Add("c", nullptr, [&] {
      log.push_back("down c");
      Services::Register("during the end", down("during the end"));
      throw std::runtime_error("c's end failed");
    });
    EXPECT_EQ(owner.Names(), (std::vector<std::string>{"a", "b", "late", "c"}));

    owner.End("b");
    owner.End("b");  // not up: nothing
    EXPECT_FALSE(owner.IsUp("b"));
    EXPECT_EQ(owner.Names(), (std::vector<std::string>{"a", "late", "c"}));
    owner.Start("b");
    owner.Start("b");  // up: nothing
    owner.Start("unknown");
    EXPECT_EQ(owner.Names(), (std::vector<std::string>{"a", "b", "late", "c"}));
    log.push_back("--");
  }  // the owner's end
  EXPECT_EQ(Services::Current(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"up a", "up b", "down b", "up b", "--", "down c", "down during the end",
                                           "down late", "down b", "down a"}));
  EXPECT_EQ(errors.Matching("ending the service 'c' failed: c's end failed").size(), 1u);
  Services::Register("no owner", [] { FAIL() << "nothing registers without an owner"; });
}

}  // namespace
}  // namespace shell
