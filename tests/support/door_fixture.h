// A Door on fakes: a recording connection, a fake clock, no sysop terminal,
// and a temporary folder as the door's folder.
#pragma once

#include <memory>

#include "door/door.h"
#include "testkit/temp_dir.h"
#include "tests/support/fakes.h"

namespace vinylorn::testing {

struct DoorFixture {
  // An ANSI colour caller on the line, local display on.
  explicit DoorFixture(bool ansi = true) {
    door = std::make_unique<Door>(DoorPlatform{clock, console, processes, environment,
                                               [](const CallerRecord&) { return std::unique_ptr<Port>(); }, dir.path(),
                                               false, &monitors});
    auto fake = std::make_unique<FakePort>();
    port = fake.get();
    door->line().use(std::move(fake));
    CallerRecord& c = door->caller;
    c.callerName = "JOHN DOE";
    c.firstName = "JOHN";
    c.bbsName = "Test BBS";
    c.connectSpeed = "38400";
    c.comPort = 1;
    c.nodeNumber = 1;
    c.minutesLeftOnEntry = 60;
    c.minutesLeft = 60;
    c.logonTime = "13:40";
    c.logonMinute = 13 * 60 + 40;
    c.doorStartMinute = 13 * 60 + 45;
    c.ansiMode = ansi;
    c.colourMode = ansi;
    c.localDisplay = true;
    c.localMode = false;
    c.dropFileType = DropFileType::DoorSys;
    c.doorTitle = "Marrowick's Vinylorn ";
    c.doorVersion = "1.0";
    door->output().placeCursor(1, 1);
  }

  FakeClock clock;
  FakeMonotonicClock monotonicClock;
  FakeConsole console;
  FakeProcessRunner processes;
  FakeMonitorEndpoint monitors;
  MapEnvironment environment;
  TempDir dir;
  FakePort* port = nullptr;
  std::unique_ptr<Door> door;
};

}  // namespace vinylorn::testing
