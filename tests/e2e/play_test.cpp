// Playing through the mouse as a player does: moves and the computer's answers, refused drops,
// crowning, save and load, screenshots, the end of a game, and leaving through the closing screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "e2e.h"

namespace {
using namespace e2e;

// A script that loads `pos` from Save.csg through the menu, then runs `rest`.
std::string loaded(const std::string& rest) { return std::string(kStarted) + click(kLoad) + rest; }

// Applies a white move to a saved position (no crowning: callers choose moves that need none).
Bytes moved(Bytes b, int fx, int fy, int tx, int ty) {
  b[8 * tx + ty] = b[8 * fx + fy];
  b[8 * fx + fy] = 0;
  if (fx - tx == 2 || tx - fx == 2) b[8 * ((fx + tx) / 2) + (fy + ty) / 2] = 0;
  return b;
}

// What checkers-engine plays for black in `pos` at the game's start-up settings.
Bytes engine_answer(const Game& g, const Bytes& pos) {
  const std::string in = g.cap("engine-in.csg"), out = g.cap("engine-out.csg");
  writebytes(in, pos);
  const std::string cmd = shellquote(bin("checkers-engine")) + " --skill 2 --type 0 --write " + shellquote(out) +
                          " " + shellquote(in) + " >/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  return readbytes(out);
}

bool grey(const unsigned char* p) { return p[0] == p[1] && p[1] == p[2]; }

TEST(Play, ComputerAnswersWithTheEnginesMove) {
  struct Case {
    Bytes pos;  // white to move
    int fx, fy, tx, ty;
  };
  const Case cases[] = {
      {start_position(), 5, 1, 4, 2},
      {start_position(), 5, 7, 4, 6},
      {position({{1, 1, 1}, {2, 4, 11}, {1, 5, 1}, {4, 2, 2}, {6, 6, 12}, {5, 3, 2}}), 4, 2, 3, 1},
      // A capture; black answers with one of its own.
      {position({{1, 1, 1}, {3, 3, 1}, {4, 4, 2}, {6, 6, 2}, {1, 5, 1}}), 4, 4, 2, 2},
  };
  for (const Case& c : cases) {
    Game g;
    writebytes(g.run("Save.csg"), c.pos);
    Result r = g.play(loaded(drag(c.fx, c.fy, c.tx, c.ty) + click(kSave)));
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes expect = engine_answer(g, moved(c.pos, c.fx, c.fy, c.tx, c.ty));
    ASSERT_EQ(expect.size(), 64u);
    EXPECT_EQ(readbytes(g.run("Save.csg")), expect) << c.fx << c.fy << c.tx << c.ty;
  }
}

TEST(Play, IllegalDropsAndRefusedStepsChangeNothing) {
  // White can capture with (5, 5) over (4, 4); every step is refused meanwhile.
  const Bytes pos = position({{4, 4, 1}, {5, 5, 2}, {6, 2, 2}, {3, 1, 12}, {0, 0, 1}, {0, 6, 1}});
  Game g;
  writebytes(g.run("Save.csg"), pos);
  std::string s = drag(6, 2, 5, 1)     // a step while a capture exists
                  + drag(3, 1, 2, 0)   // a king's step too
                  + drag(5, 5, 4, 6)   // the capturing man stepping instead
                  + drag(6, 2, 6, 2)   // back on its own square
                  + drag(6, 2, 5, 2)   // onto a light square
                  + drag(5, 5, 4, 4)   // onto an occupied square
                  + drag(6, 2, 7, 3)   // a man toward column 7
                  + drag(3, 1, 1, 3)   // a king two squares without a capture
                  + drag(4, 4, 3, 3)   // a black piece cannot be dragged
                  + click(kSave);
  Result r = g.play(loaded(s));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readbytes(g.run("Save.csg")), pos);
  // The capture itself is accepted and answered.
  Game c;
  writebytes(c.run("Save.csg"), pos);
  r = c.play(loaded(drag(5, 5, 3, 3) + click(kSave)));
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes after = readbytes(c.run("Save.csg"));
  ASSERT_EQ(after.size(), 64u);
  EXPECT_EQ(after[8 * 4 + 4], 0);
  EXPECT_EQ(after[8 * 5 + 5], 0);
  EXPECT_EQ(after, engine_answer(c, moved(pos, 5, 5, 3, 3)));
}

TEST(Play, MenReachingColumnZeroAreCrowned) {
  // A man stepping onto column 0 is a king before the computer answers; one loaded on column 0
  // is crowned at the next frame without a move.
  const Bytes pos = position({{1, 1, 2}, {0, 6, 2}, {6, 6, 1}, {7, 1, 11}});
  Game g;
  writebytes(g.run("Save.csg"), pos);
  Result r = g.play(loaded(click(kSave)));
  ASSERT_EQ(r.status, 0) << r.err;
  Bytes after = readbytes(g.run("Save.csg"));
  ASSERT_EQ(after.size(), 64u);
  EXPECT_EQ(after[8 * 0 + 6], 12);
  EXPECT_EQ(after[8 * 1 + 1], 2);

  Game m;
  writebytes(m.run("Save.csg"), pos);
  r = m.play(loaded(drag(1, 1, 0, 2) + click(kSave)));
  ASSERT_EQ(r.status, 0) << r.err;
  after = readbytes(m.run("Save.csg"));
  ASSERT_EQ(after.size(), 64u);
  EXPECT_EQ(after[8 * 0 + 2], 12);
  EXPECT_EQ(after[8 * 1 + 1], 0);
  Bytes crowned = moved(pos, 1, 1, 0, 2);
  crowned[8 * 0 + 2] = 12;
  crowned[8 * 0 + 6] = 12;
  EXPECT_EQ(after, engine_answer(m, crowned));
}

TEST(Play, SaveAndLoadThroughTheMenu) {
  Game g;
  // The starting position, column by column.
  Result r = g.play(std::string(kStarted) + click(kSave));
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes want = {1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 2, 0, 2, 2, 0, 2, 0, 2, 0, 2, 0, 0, 2,
                      0, 2, 0, 2, 0, 2};
  EXPECT_EQ(readbytes(g.run("Save.csg")), want);

  // A loaded position is shown and saved back unchanged; a played move then saves differently.
  const Bytes pos = position({{2, 2, 1}, {0, 4, 11}, {6, 6, 2}, {5, 1, 12}});
  writebytes(g.run("Save.csg"), pos);
  r = g.play(loaded("capture shown\n" + click(kSave)));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readbytes(g.run("Save.csg")), pos);
  const Picture shown = g.capture("shown");
  ASSERT_TRUE(shown.valid());
  // Square (2, 3) now empty shows marble; (2, 2) shows the black man's dark centre.
  const unsigned char* man = shown.at(2 * 60 + 30, 2 * 60 + 30);
  EXPECT_LT(man[0] + man[1] + man[2], 3 * 90);

  // Load with no saved game leaves the game as it is.
  fs::remove(g.run("Save.csg"));
  r = g.play(std::string(kStarted) + click(kLoad) + click(kSave));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readbytes(g.run("Save.csg")), want);
}

// A key typed while a man is held: the drag reads no keys, so the script goes on to the release
// after a while instead of waiting for ever (the time limit turns a hang into a failure).
TEST(Play, AKeyDuringADragDoesNotHoldTheScript) {
  Game g;
  const Result r = g.play("wait 8000\nmove 330 90\nframes 2\ndown left\nframes 2\nkey a\nup left\nframes 5\nquit\n",
                          "--clock real --time-limit 120");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("script line 6: the game has not read the key"), std::string::npos) << r.err;
}

// A hand that presses both buttons presses one a moment before the other; when both go down
// within one frame the game reads both (3), which is no click: over save nothing is written,
// over a man nothing is lifted, in either order.
TEST(Play, BothButtonsPressedWithinOneFrameDoNotAct) {
  for (const char* press : {"down left right\n", "down right left\n"}) {
    Game g;
    Result r = g.play(std::string(kStarted) + "move " + kSave + "\nframes 2\n" + press + "frames 3\nup all\nframes 3\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(g.run("Save.csg"))) << press;

    // Over the man of (5, 1), 20 pixels off its centre: a lifted man would be drawn under the
    // pointer, off its square, and its square would show bare marble. The board stays as it
    // was in every frame, and after a move and the release the man is still there.
    Game h;
    r = h.play(std::string(kStarted) + "move 310 70\nframes 2\ncapture before\n" + press +
               "capture a\nframes 1\ncapture b\nframes 1\ncapture c\nmove 270 150\nframes 3\nup all\nframes 3\n" +
               click(kSave));
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture before = h.capture("before");
    ASSERT_TRUE(before.valid());
    for (const char* name : {"a", "b", "c"}) {
      const Picture p = h.capture(name);
      ASSERT_TRUE(p.valid()) << name;
      int differ = 0;
      for (int y = 0; y < 480; y++)
        for (int x = 0; x < 480; x++) {
          const bool cursor = x >= 310 && x < 342 && y >= 70 && y < 102;
          if (!cursor && std::memcmp(p.at(x, y), before.at(x, y), 3) != 0) differ++;
        }
      EXPECT_EQ(differ, 0) << press << "frame " << name;
    }
    EXPECT_EQ(readbytes(h.run("Save.csg")), start_position()) << press;
  }
}

TEST(Play, F10WritesNumberedScreenshots) {
  Game g;
  Result r = g.play(std::string(kStarted) + "key f10\nframes 2\nkey x\nframes 2\nkey f10\nframes 2\nkey f1\nframes 2\n");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"check0.bmp", "check1.bmp"}) {
    const Bytes b = readbytes(g.run(name));
    ASSERT_EQ(b.size(), 921654u) << name;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(b[28], 24);  // bits per pixel
  }
  EXPECT_FALSE(fs::exists(g.run("check2.bmp")));
  // The screenshot is the game screen: the blue of its bottom-left pixel is the board's.
  const Bytes b = readbytes(g.run("check0.bmp"));
  EXPECT_NE(b[54] + b[55] + b[56], 0);
}

TEST(Play, AGameEndsWithTheFadeAndItsMessage) {
  struct Case {
    const char* message;
    Bytes pos;
    std::string moves;
  };
  // Two moves from the end: the black man's one step is forced, then white takes it.
  const Case cases[] = {
      {"YOU WIN", position({{0, 0, 1}, {3, 3, 2}}), drag(3, 3, 2, 2) + drag(2, 2, 0, 0)},
      // White steps into the capture black must make.
      {"YOU LOOSE", position({{3, 3, 1}, {5, 5, 2}}), drag(5, 5, 4, 4)},
  };
  for (const Case& c : cases) {
    Game g;
    writebytes(g.run("Save.csg"), c.pos);
    // The pointer parks on the menu column so that it is not over the message.
    Result r = g.play(loaded(c.moves + "move 630 10\nframes 2\ncapture end\nwait 4400\nframes 2\ncapture grey\n"));
    ASSERT_EQ(r.status, 0) << c.message << ": " << r.err;
    const Picture end = g.capture("end"), grey_frame = g.capture("grey");
    ASSERT_TRUE(end.valid() && grey_frame.valid()) << c.message;
    // At the end the board is still in colour; 4.4 s later every pixel outside the message is
    // grey, and the message itself is white with its black shadow.
    int coloured = 0;
    for (int y = 0; y < 480; y += 7)
      for (int x = 0; x < 480; x += 7) coloured += grey(end.at(x, y)) ? 0 : 1;
    EXPECT_GT(coloured, 100) << c.message;
    int white = 0, nongrey = 0, whiteleft = 0;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) {
        const unsigned char* p = grey_frame.at(x, y);
        const bool text_box = x >= 190 && x <= 290 && y >= 230 && y <= 250;
        if (!grey(p) && !text_box) nongrey++;
        if (text_box && p[0] == 255 && p[1] == 255 && p[2] == 255) {
          white++;
          if (x < 205) whiteleft++;
        }
      }
    EXPECT_EQ(nongrey, 0) << c.message;
    EXPECT_GT(white, 40) << c.message;
    // "YOU LOOSE" is two characters wider than "YOU WIN": it starts 10 pixels further left.
    if (std::string(c.message) == "YOU WIN") {
      EXPECT_EQ(whiteleft, 0);
    } else {
      EXPECT_GT(whiteleft, 0);
    }
  }
}

TEST(Play, EscAndTheClosingScreen) {
  Game g;
  // Esc leaves the game; clicks outside the marked area or with the right button do nothing;
  // a left click inside it ends the program.
  Result r = g.play(std::string(kStarted) +
                    "key esc\nframes 3\ncapture closing\n"
                    "click 400 300\nframes 3\nclick 63 300\nframes 3\nclick 385 300\nframes 3\n"
                    "click 200 263\nframes 3\n"
                    "move 64 264\nframes 2\ndown right\nframes 2\nup right\nframes 2\ncapture still\n"
                    "click 384 447\nframes 3\ncapture gone\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const Picture closing = g.capture("closing");
  ASSERT_TRUE(closing.valid());
  EXPECT_TRUE(g.capture("still").valid());
  EXPECT_FALSE(g.capture("gone").valid());
  // The closing screen shows its own picture, not the board: compare with the game screen.
  Game h;
  r = h.play(std::string(kStarted) + "capture game\nkey esc\nframes 3\ncapture closing\nkey esc\nframes 3\ncapture gone\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const Picture game = h.capture("game"), closing2 = h.capture("closing");
  ASSERT_TRUE(game.valid() && closing2.valid());
  EXPECT_NE(game.rgb, closing2.rgb);
  EXPECT_FALSE(h.capture("gone").valid());
  // The menu's exit button leaves the game too.
  Game e;
  r = e.play(std::string(kStarted) + "click 520 460\nframes 3\nkey esc\nframes 3\ncapture gone\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(e.capture("gone").valid());
}
}  // namespace
