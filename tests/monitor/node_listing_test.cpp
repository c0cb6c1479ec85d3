/*
 * Follows the list of running nodes from the folder to what is printed: listNodes() reads the
 * sockets and status files, and listingText() and listingJson() turn the result into a table and
 * into JSON. An open BoundSocket stands for a running door, and one whose descriptor was closed
 * for a dead one. The formatting functions are handed the present time, so call lengths and
 * minutes left can be compared exactly.
 */
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "core/failure.h"
#include "monitor/node_listing.h"
#include "testkit/temp_dir.h"

namespace vinylorn {
namespace {

constexpr long long now = 1'700'000'000;

NodeStatus statusOf(int node, std::string caller, int minutesLeft, std::string activity) {
  NodeStatus status;
  status.node = node;
  status.callerName = std::move(caller);
  status.minutesLeft = minutesLeft;
  status.activity = std::move(activity);
  status.pid = 99;
  status.folder = "/bbs/doors/vinylorn";
  // 312 seconds are 5 * 60 + 12, which the table shows as 0:05:12.
  status.startedAt = now - 312;
  // now lies 20 seconds into its minute (1,700,000,000 % 60), so this falls at second 10 of the
  // same minute and the minutes left are shown undiminished.
  status.writtenAt = now - 10;
  return status;
}

TEST(NodeListing, LiveNodesWithTheirStatusAndNothingOfDeadOnes) {
  testing::TempDir dir;
  const MonitorFolder folder(dir / "monitor");
  folder.create();
  // Node 2 is bound before node 1, yet BOB of node 1 has to come ahead of ANN: the list is sorted,
  // not in order of binding.
  const BoundSocket two = folder.bindNode(2);
  const BoundSocket one = folder.bindNode(1);
  const BoundSocket starting = folder.bindNode(3);
  folder.writeStatus(two.path, statusOf(2, "ANN", 40, "trivia"));
  folder.writeStatus(one.path, statusOf(1, "BOB", 30, "main menu"));
  BoundSocket dead = folder.bindNode(4);
  folder.writeStatus(dead.path, statusOf(4, "GONE", 1, "a search"));
  // Only the descriptor goes. Both files stay on disk until listNodes() finds that nobody listens
  // and removes them.
  dead.descriptor = FileDescriptor();

  const std::vector<ListedNode> nodes = listNodes(folder);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_FALSE(nodes[0].status);  // node 3 between its socket and its first status
  EXPECT_EQ(nodes[1].status->callerName, "BOB");
  EXPECT_EQ(nodes[2].status->callerName, "ANN");
  EXPECT_FALSE(dir.exists("monitor/node4.sock"));
  EXPECT_FALSE(dir.exists("monitor/node4.status"));
  EXPECT_EQ(socketsOfNode(nodes, 2), std::vector<std::filesystem::path>{two.path});
  EXPECT_TRUE(socketsOfNode(nodes, 4).empty());
}

TEST(NodeListing, NoFolderIsAFailureThatNamesTheFolder) {
  testing::TempDir dir;
  try {
    // create() was not called, so the folder does not exist, and looking at it as a monitor must
    // fail instead of creating it or giving an empty list.
    listNodes(MonitorFolder(dir / "monitor", FolderUser::Monitor));
    FAIL() << "listed";
  } catch (const Failure& failure) {
    EXPECT_NE(failure.detail.find("no monitor folder " + (dir / "monitor").string()), std::string::npos)
        << failure.detail;
  }
}

TEST(NodeListing, TwoDoorsOfOneNodeAreToldApartByName) {
  testing::TempDir dir;
  const MonitorFolder folder(dir / "monitor");
  folder.create();
  const BoundSocket first = folder.bindNode(1);
  const BoundSocket second = folder.bindNode(1);
  folder.writeStatus(first.path, statusOf(1, "ANN", 40, "trivia"));
  folder.writeStatus(second.path, statusOf(1, "BOB", 30, "main menu"));

  const std::vector<ListedNode> nodes = listNodes(MonitorFolder(dir / "monitor", FolderUser::Monitor));
  ASSERT_EQ(nodes.size(), 2u);
  const std::string text = listingText(nodes, now);
  // The leading newline ties the match to the start of a line, and the spaces check that names are
  // set flush right in four columns.
  EXPECT_NE(text.find("\n   1  ANN "), std::string::npos) << text;
  EXPECT_NE(text.find("\n 1-2  BOB "), std::string::npos) << text;
  const nlohmann::json json = nlohmann::json::parse(listingJson(nodes, now));
  EXPECT_EQ(json[0]["name"], "1");
  EXPECT_EQ(json[1]["name"], "1-2");
  // The number stays 1 although the name is 1-2, which is why socketsOfNode() finds both doors
  // under node 1.
  EXPECT_EQ(json[1]["node"], 1);
  EXPECT_EQ(socketsOfNode(nodes, 1).size(), 2u);
}

TEST(NodeListing, MinutesLeftGoDownWithTheMinutesSinceTheDoorWroteThem) {
  struct Case {
    long long writtenAgo;
    int minutesLeft;
    int shown;
  };
  const long long minuteStart = now - now % 60;
  // Seen from second 30 of a minute, 59 seconds ago lies in the minute before, so 55 becomes 54.
  // 600 seconds take off ten minutes, and 6000 would take 100 from 5, where the result stops at 0.
  for (Case c : {Case{0, 55, 55}, Case{59, 55, 54}, Case{600, 55, 45}, Case{6000, 5, 0}}) {
    NodeStatus status = statusOf(1, "BOB", c.minutesLeft, "main menu");
    status.writtenAt = minuteStart + 30 - c.writtenAgo;
    EXPECT_EQ(minutesLeftAt(status, minuteStart + 30), c.shown) << c.writtenAgo;
  }
}

TEST(NodeListing, TheTableAndTheJsonSayTheSame) {
  // No such sockets exist; the formatting works on the list alone and never touches the paths.
  const std::vector<ListedNode> nodes = {
      {"monitor/node1.sock", statusOf(1, "J\u00e9R\u00d6ME", 55, "browsing record 12")},
      {"monitor/node12.sock", statusOf(12, "ANN", 1234, "chat")},
  };
  const std::string text = listingText(nodes, now);
  // The first caller's name is 6 characters but 8 bytes in UTF-8. Padding by bytes would shift the
  // rest of that row two columns to the left.
  EXPECT_EQ(text,
            "NODE  CALLER                        LEFT  WHERE                   CALL\n"
            "   1  J\u00e9R\u00d6ME                      55 min  browsing record 12      0:05:12\n"
            "  12  ANN                       1234 min  chat                    0:05:12\n");
  EXPECT_EQ(listingText({}, now), "No node is running.\n");

  const nlohmann::json json = nlohmann::json::parse(listingJson(nodes, now));
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0]["node"], 1);
  EXPECT_EQ(json[0]["caller"], "J\u00e9R\u00d6ME");
  EXPECT_EQ(json[0]["minutes_left"], 55);
  EXPECT_EQ(json[0]["where"], "browsing record 12");
  EXPECT_EQ(json[0]["call_seconds"], 312);
  EXPECT_EQ(json[0]["socket"], "monitor/node1.sock");
  EXPECT_EQ(json[1]["minutes_left"], 1234);
  EXPECT_EQ(nlohmann::json::parse(listingJson({}, now)), nlohmann::json::array());
}

}  // namespace
}  // namespace vinylorn
