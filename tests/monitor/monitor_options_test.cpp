/*
 * Checks how the monitor's command line becomes a MonitorOptions. Without a target it lists the
 * nodes, and with a node number or a socket path it attaches. The detach key is held both as the
 * control character and as the name shown for it, and bad input ends in a MonitorOptionError.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/monitor_options.h"

namespace vinylorn {
namespace {

// The arguments go in without a program name in front.
MonitorOptions parse(std::vector<const char*> args) { return parseMonitorOptions(args); }

TEST(MonitorOptions, NoNodeListsAndANodeOrSocketAttaches) {
  MonitorOptions listing = parse({});
  EXPECT_TRUE(listing.target.empty());
  EXPECT_EQ(listing.folder, "monitor");
  EXPECT_EQ(listing.detachKey, '\x1d');
  EXPECT_EQ(listing.detachKeyName, "Ctrl-]");

  MonitorOptions json = parse({"--json", "--monitor-dir=/run/vinylorn"});
  EXPECT_TRUE(json.json);
  EXPECT_EQ(json.folder, "/run/vinylorn");

  // The folder may follow as an argument of its own as well as after an equals sign; the 7 after
  // it is still the target.
  MonitorOptions node = parse({"--monitor-dir", "/run/vinylorn", "7"});
  EXPECT_EQ(node.target, "7");
  EXPECT_TRUE(isNodeNumber(node.target));
  EXPECT_FALSE(isNodeNumber("monitor/node7.sock"));
  EXPECT_FALSE(isNodeNumber("7a"));
  EXPECT_TRUE(isNodeNumber("7-2"));  // the second door of node 7, as the listing names it
  for (const char* odd : {"7-", "-2", "7-2-3", "7-x"}) EXPECT_FALSE(isNodeNumber(odd)) << odd;
  // After a bare -- the next argument is the target, even if it looks like an option.
  EXPECT_EQ(parse({"--", "--odd-name.sock"}).target, "--odd-name.sock");
}

TEST(MonitorOptions, TheDetachKeyIsAControlKeyThatIsNoSysopKey) {
  struct Case {
    const char* text;
    char key;  // 0: refused
    const char* name;
  };
  // A control key is the low five bits of its character: ] is 0x5d and gives 0x1d, while a is 0x61
  // and gives 0x01. The refused ones include Backspace (^H), Enter (^M) and Escape (^[).
  const Case cases[] = {
      {"^]", '\x1d', "Ctrl-]"},
      {"^a", '\x01', "Ctrl-A"},
      {"Ctrl-Q", '\x11', "Ctrl-Q"},
      {"C-\\", '\x1c', "Ctrl-\\"},
      {"^_", '\x1f', "Ctrl-_"},
      {"^H", 0, ""},
      {"^M", 0, ""},
      {"^J", 0, ""},
      {"^[", 0, ""},
      {"^@", 0, ""},
      {"q", 0, ""},
      {"^ab", 0, ""},
      {"^", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.key == 0) {
      EXPECT_THROW(parse({"--detach-key", c.text, "1"}), MonitorOptionError);
      continue;
    }
    const MonitorOptions options = parse({"--detach-key", c.text, "1"});
    EXPECT_EQ(options.detachKey, c.key);
    EXPECT_EQ(options.detachKeyName, c.name);
  }
}

TEST(MonitorOptions, BadCommandLinesAreToldWhy) {
  // Among these, --json goes with the listing and so takes no node, and only one target is
  // allowed.
  const std::vector<std::vector<const char*>> cases = {
      {"--json", "3"}, {"1", "2"}, {"--monitor-dir"}, {"--monitor-dir="}, {"--json=yes"}, {"--frobnicate"}, {"-x"},
  };
  for (const auto& args : cases) EXPECT_THROW(parse(args), MonitorOptionError) << args[0];
}

}  // namespace
}  // namespace vinylorn
