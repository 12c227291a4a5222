// What every backend shares: the entry that runs the game (game thread, timer, flush), the idle
// points of a backend that adds nothing (the null backend), and the BIOS codes of the named keys.
#include <gtest/gtest.h>

#include <thread>

#include "freshpc.h"
#include "platform/conio.h"
#include "platform/null/null_backend.h"
#include "platform/uclock.h"
#include "platform/vpc.h"

namespace {

class Backend : public FreshPc {};

std::thread::id game_ran_on;
bool timer_ran_during_game = false;
int sample_game() {
  game_ran_on = std::this_thread::get_id();
  timer_ran_during_game = vpc::timer_running();
  // A busy wait on the clock is an idle point: on the virtual clock it moves the clock on.
  const uclock_t until = uclock() + vpc::kTicksPerSecond / 10;
  while (uclock() < until) {
  }
  return 7;
}

TEST_F(Backend, RunGameRunsTheGameOnTheCallingThreadWithTheTimerBeside) {
  ASSERT_FALSE(vpc::timer_running());
  EXPECT_EQ(vpc_null_run(sample_game), 7);
  EXPECT_EQ(game_ran_on, std::this_thread::get_id());
  EXPECT_TRUE(timer_ran_during_game);
  EXPECT_FALSE(vpc::timer_running()) << "the timer stops with the game";
  EXPECT_EQ(vpc::backend(), &vpc_null_backend);
  EXPECT_GE(vpc::now(), vpc::kTicksPerSecond / 10);
}

// The null backend's entries are the machine's own behaviour without a backend: getch waits for a
// key pushed from another thread.
TEST_F(Backend, NullBackendWaitsForAKeyFromAnotherThread) {
  std::thread typist([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    vpc::key_push(uint8_t('k'));
    vpc::key_notify();
  });
  EXPECT_EQ(getch(), 'k');
  typist.join();
}

TEST(BiosKeys, EveryNameOfAKeyGivesItsCode) {
  struct Case {
    const char* name;
    int code;
    bool extended;
  };
  const Case cases[] = {
      {"esc", 27, false},     {"Escape", 27, false},    {"ENTER", 13, false},   {"Return", 13, false},
      {"Keypad Enter", 13, false}, {"space", 32, false}, {"tab", 9, false},     {"Backspace", 8, false},
      {"f1", 59, true},       {"F10", 68, true},        {"F11", 133, true},     {"f12", 134, true},
      {"up", 72, true},       {"ArrowUp", 72, true},    {"Down", 80, true},     {"ArrowLeft", 75, true},
      {"right", 77, true},    {"Home", 71, true},       {"End", 79, true},      {"PageUp", 73, true},
      {"pagedown", 81, true}, {"Insert", 82, true},     {"Delete", 83, true},
  };
  for (const Case& c : cases) {
    const vpc::BiosKey* k = vpc::bios_key(c.name);
    ASSERT_NE(k, nullptr) << c.name;
    EXPECT_EQ(k->code, c.code) << c.name;
    EXPECT_EQ(k->extended, c.extended) << c.name;
  }
  for (const char* unknown : std::initializer_list<const char*>{"", "a", "f13", "Left Shift", "Keypad 8", "escape ", nullptr})
    EXPECT_EQ(vpc::bios_key(unknown), nullptr) << (unknown ? unknown : "null");
  EXPECT_TRUE(vpc::bios_key("space")->printable());
  EXPECT_FALSE(vpc::bios_key("esc")->printable());
  EXPECT_FALSE(vpc::bios_key("f1")->printable());
}

TEST_F(Backend, ANamedKeyArrivesAsTheBiosDeliversIt) {
  vpc::key_push(*vpc::bios_key("F10"));
  vpc::key_push(*vpc::bios_key("Escape"));
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 68);
  EXPECT_EQ(getch(), 27);
}

}  // namespace
