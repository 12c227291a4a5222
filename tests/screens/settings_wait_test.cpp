// The release wait of save and load: the screens fill it in with their own release wait, which
// on the virtual mouse driver polls until the left button is let go, and not at all when it is
// not held.
#include <gtest/gtest.h>

#include "child.h"
#include "scratch.h"
#include "input/mouse.h"
#include "platform/headless/headless.h"
#include "rules/savegame.h"
#include "screens/modalpics.h"

namespace {

// Lets go of the button after a number of polls, counting them.
struct Releaser : HeadlessAgent {
  int polls = 0, releaseafter = 0;
  void idle(vpc::Idle why) override {
    if (why != vpc::Idle::mouse_poll && why != vpc::Idle::mouse_wait) return;
    if (++polls == releaseafter) vpc::mouse_set_buttons(0);
  }
};
Releaser agent;
int result = -1;

int savewithbuttonheld() {
  vpc::mouse_set_buttons(1);
  getmousestat(&mousex, &mousey, &mouseb);
  agent.polls = 0;
  ScratchDir dir;
  savegame();
  result = mouseb;
  return 0;
}

TEST(ReleaseWait, SaveAndLoadWaitAsTheModalScreensDo) { EXPECT_EQ(settings_releasewait, releasewait); }

TEST(ReleaseWait, PollsUntilTheLeftButtonIsReleased) {
  agent.releaseafter = 5;
  char arg0[] = "test";
  char* argv[] = {arg0, nullptr};
  ASSERT_EQ(headless_run(1, argv, &agent, savewithbuttonheld), 0);
  EXPECT_EQ(result, 0);
  EXPECT_GE(agent.polls, 5);
}

TEST(ReleaseWait, OtherButtonsDoNotHold) {
  headless_install();
  ScratchDir dir;
  vpc::mouse_set_buttons(2);
  getmousestat(&mousex, &mousey, &mouseb);  // the frame's poll sees the right button
  ASSERT_EQ(mouseb, 2);
  loadgame();
  EXPECT_EQ(mouseb, 2);
  vpc::mouse_set_buttons(0);
  mouseb = 1;  // left as of the last poll, but already released
  loadgame();
  EXPECT_EQ(mouseb, 0);
}

}  // namespace
