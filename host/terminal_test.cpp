// The terminal screen over a fake driver that records what it was asked to
// draw: the first frame whole, then only the cells that changed; the cursor
// and bells; the size message and the keys while it shows; a redraw; and
// what starting and stopping ask of the driver.
#include "host/terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Records each request: cells in `cells` ("row,col char attr"), everything
// else in `ops`; serves `inputs` in order.
class FakeDriver final : public TerminalDriver {
 public:
  bool Open(bool colours, std::string* error) override {
    ops.push_back(colours ? "open colours" : "open mono");
    if (!open_error.empty()) *error = open_error;
    return open_error.empty();
  }
  void Close(bool clear_normal) override { ops.push_back(clear_normal ? "close clear" : "close"); }
  void Size(int* r, int* c) override {
    *r = rows;
    *c = cols;
  }
  void Resync() override { ops.push_back("resync"); }
  void Erase() override { ops.push_back("erase"); }
  void DrawCell(int row, int col, const ConsoleCell& cell) override {
    char attr[3];
    std::snprintf(attr, sizeof attr, "%02x", cell.attr);
    cells.push_back(std::to_string(row) + "," + std::to_string(col) + " " +
                    std::string(1, static_cast<char>(cell.ch)) + " " + attr);
  }
  void DrawText(int row, std::string_view text) override {
    ops.push_back("text " + std::to_string(row) + " " + std::string(text));
  }
  void SetCursorShape(CursorShape shape) override {
    ops.push_back(shape == CursorShape::kHidden  ? "cursor hidden"
                  : shape == CursorShape::kBlock ? "cursor block"
                                                 : "cursor underline");
  }
  void PlaceCursor(int row, int col) override {
    ops.push_back("place " + std::to_string(row) + "," + std::to_string(col));
  }
  void Bell() override { ops.push_back("bell"); }
  void Flush() override { ops.push_back("flush"); }
  ConsoleInput ReadInput(bool wait) override {
    if (inputs.empty()) {
      if (wait) throw KeysExhausted();
      return {};
    }
    ConsoleInput input = inputs.front();
    inputs.pop_front();
    return input;
  }

  void Forget() {
    ops.clear();
    cells.clear();
  }

  int rows = ConsoleModel::kRows;
  int cols = ConsoleModel::kCols;
  std::string open_error;
  std::vector<std::string> ops;
  std::vector<std::string> cells;
  std::deque<ConsoleInput> inputs;
};

using Lines = std::vector<std::string>;
constexpr size_t kAllCells = ConsoleModel::kRows * ConsoleModel::kCols;

TEST(TerminalScreen, FirstFrameDrawsEveryCellOnABlankTerminal) {
  FakeDriver driver;
  ConsoleModel model;
  model.Write("A", false);
  TerminalScreen screen(&driver, model);
  screen.Present(model);
  ASSERT_EQ(driver.cells.size(), kAllCells);
  EXPECT_EQ(driver.cells.front(), "1,1 A 07");
  EXPECT_EQ(driver.cells.back(), "25,80   07");
  EXPECT_EQ(driver.ops, (Lines{"erase", "cursor hidden", "place 1,2", "flush"}));
}

struct FrameCase {
  const char* name;
  std::function<void(ConsoleModel&)> act;
  Lines cells;  // the cells the next frame draws
  Lines ops;    // and the rest it asks for
};

TEST(TerminalScreen, LaterFramesDrawOnlyWhatChanged) {
  const FrameCase cases[] = {
      {"nothing", [](ConsoleModel&) {}, {}, {"place 1,1", "flush"}},
      {"one byte", [](ConsoleModel& m) { m.PutCell(3, 5, 'A'); }, {"3,5 A 07"},
       {"place 1,1", "flush"}},
      {"the same byte in other colours",
       [](ConsoleModel& m) {
         m.SetColours(0, 7);
         m.PutCell(25, 80, ' ');
       },
       {"25,80   70"}, {"place 1,1", "flush"}},
      {"a cell changed and put back", [](ConsoleModel& m) {
         m.PutCell(2, 2, 'x');
         m.PutCell(2, 2, ' ');
       },
       {}, {"place 1,1", "flush"}},
      {"a row that scrolled up",
       [](ConsoleModel& m) {
         m.Move(24, 1);
         m.Write("ab", true);
       },
       {"23,1 a 07", "23,2 b 07"}, {"place 24,1", "flush"}},
      {"an underline cursor", [](ConsoleModel& m) { m.SetCursor(true, 6, 7); }, {},
       {"cursor underline", "place 1,1", "flush"}},
      {"a block cursor", [](ConsoleModel& m) { m.SetCursor(true, 0, 7); }, {},
       {"cursor block", "place 1,1", "flush"}},
      {"a shape that wraps round the cell is a block",
       [](ConsoleModel& m) { m.SetCursor(true, 7, 0); }, {},
       {"cursor block", "place 1,1", "flush"}},
      {"after column 80 the cursor shows in column 80",
       [](ConsoleModel& m) {
         m.Move(5, 80);
         m.Write("x", false);
       },
       {"5,80 x 07"}, {"place 5,80", "flush"}},
      {"bells, at most eight a frame",
       [](ConsoleModel& m) {
         for (int i = 0; i < 10; ++i) m.RingBell();
       },
       {}, {"place 1,1", "bell", "bell", "bell", "bell", "bell", "bell", "bell", "bell", "flush"}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDriver driver;
    ConsoleModel model;
    TerminalScreen screen(&driver, model);
    screen.Present(model);
    driver.Forget();
    c.act(model);
    screen.Present(model);
    EXPECT_EQ(driver.cells, c.cells);
    EXPECT_EQ(driver.ops, c.ops);
  }
}

TEST(TerminalScreen, BellsCountedBeforeTheScreenAreNotSounded) {
  FakeDriver driver;
  ConsoleModel model;
  model.RingBell();
  TerminalScreen screen(&driver, model);
  screen.Present(model);
  EXPECT_EQ(driver.ops, (Lines{"erase", "cursor hidden", "place 1,1", "flush"}));
}

struct SmallCase {
  int rows, cols;
  const char* leave_note;  // nullptr: the menu's
  Lines message;           // one line a row; a size never broken across rows
};

TEST(TerminalScreen, ATerminalTooSmallShowsTheSizeItNeeds) {
  const char* live = "Keys still reach the program; Ctrl-] stops it.";
  const SmallCase cases[] = {
      {24, 80, nullptr,
       {"qx needs a terminal of at least 80 x 25; this one is 80 x 24.", "Esc leaves."}},
      {25, 79, nullptr,
       {"qx needs a terminal of at least 80 x 25; this one is 79 x 25.", "Esc leaves."}},
      {20, 30, nullptr,
       {"qx needs a terminal of at", "least 80 x 25; this one is", "30 x 20.", "Esc leaves."}},
      {3, 20, nullptr, {"qx needs a terminal", "of at least 80 x 25;", "this one is 20 x 3."}},
      {24, 80, live,
       {"qx needs a terminal of at least 80 x 25; this one is 80 x 24.",
        "Keys still reach the program; Ctrl-] stops it."}},
      {20, 30, live,
       {"qx needs a terminal of at", "least 80 x 25; this one is", "30 x 20.",
        "Keys still reach the program;", "Ctrl-] stops it."}},
  };
  for (const SmallCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows) + " " +
                 (c.leave_note ? c.leave_note : "menu"));
    FakeDriver driver;
    driver.rows = c.rows;
    driver.cols = c.cols;
    ConsoleModel model;
    TerminalScreen screen(&driver, model, c.leave_note ? c.leave_note : kMenuLeaveNote);
    screen.Present(model);
    Lines expected{"erase"};
    for (size_t i = 0; i < c.message.size(); ++i)
      expected.push_back("text " + std::to_string(i + 1) + " " + c.message[i]);
    expected.insert(expected.end(), {"cursor hidden", "flush"});
    EXPECT_EQ(driver.ops, expected);
    EXPECT_EQ(driver.cells, Lines{});
    EXPECT_TRUE(screen.too_small());
  }
}

TEST(TerminalScreen, TheMessageStaysUntilTheTerminalGrowsThenTheModelReturnsWhole) {
  FakeDriver driver;
  ConsoleModel model;
  TerminalScreen screen(&driver, model);
  screen.Present(model);
  driver.cols = 70;
  screen.Present(model);
  driver.Forget();
  // Changes and bells while the message shows: nothing is drawn or sounded.
  model.Write("hidden", false);
  model.RingBell();
  screen.Present(model);
  EXPECT_EQ(driver.ops, Lines{});
  EXPECT_EQ(driver.cells, Lines{});

  driver.cols = 80;
  screen.Present(model);
  EXPECT_FALSE(screen.too_small());
  ASSERT_EQ(driver.cells.size(), kAllCells);
  EXPECT_EQ(driver.cells.front(), "1,1 h 07");
  EXPECT_EQ(driver.ops, (Lines{"erase", "cursor hidden", "place 1,7", "flush"}));
}

TEST(TerminalScreen, RedrawResyncsAndDrawsTheLastModelWhole) {
  FakeDriver driver;
  ConsoleModel model;
  TerminalScreen screen(&driver, model);
  screen.Redraw();  // nothing presented yet: nothing to draw
  EXPECT_EQ(driver.ops, Lines{"resync"});
  model.SetCursor(true, 6, 7);
  screen.Present(model);
  driver.Forget();
  screen.Redraw();
  EXPECT_EQ(driver.cells.size(), kAllCells);
  EXPECT_EQ(driver.ops, (Lines{"resync", "erase", "cursor underline", "place 1,1", "flush"}));

  // After a stop the backend showed the cursor: the message hides it again.
  driver.rows = 24;
  screen.Present(model);
  driver.Forget();
  screen.Redraw();
  EXPECT_EQ(driver.ops.back(), "flush");
  EXPECT_EQ(driver.ops.end()[-2], "cursor hidden");
}

ConsoleInput Key(const char* text) { return ConsoleInput{text, {}}; }
ConsoleInput Click() {
  ConsoleInput input;
  input.mouse.kind = MouseEvent::Kind::kClick;
  input.mouse.row = 3;
  input.mouse.col = 4;
  return input;
}

struct InputCase {
  const char* name;
  bool too_small;
  bool wait;
  std::vector<ConsoleInput> inputs;
  std::string key;  // what ReadInput gives
  bool mouse;       // and whether it is the mouse event
  size_t left;      // inputs not read
};

TEST(TerminalScreen, WhileTheMessageShowsOnlyEscAndCtrlCCount) {
  const InputCase cases[] = {
      {"a key on a screen that fits", false, true, {Key("a")}, "a", false, 0},
      {"a click on a screen that fits", false, true, {Click()}, "", true, 0},
      {"too small: keys and clicks pass by until Esc", true, true,
       {Key("a"), Click(), Key("\r"), Key("\x1b"), Key("b")}, "\x1b", false, 1},
      {"too small, not waiting: a key is nothing", true, false, {Key("a"), Key("\x1b")}, "", false,
       1},
      {"too small, not waiting: Esc", true, false, {Key("\x1b")}, "\x1b", false, 0},
      {"too small: Ctrl-C leaves as Esc does", true, true, {Key("a"), Key("\x03")}, "\x03", false,
       0},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDriver driver;
    driver.cols = c.too_small ? 79 : 80;
    ConsoleModel model;
    TerminalScreen screen(&driver, model);
    screen.Present(model);
    driver.inputs.assign(c.inputs.begin(), c.inputs.end());
    ConsoleInput got = screen.ReadInput(c.wait);
    EXPECT_EQ(got.key, c.key);
    EXPECT_EQ(got.mouse.kind != MouseEvent::Kind::kNone, c.mouse);
    EXPECT_EQ(driver.inputs.size(), c.left);
  }
}

TEST(TerminalScreen, ReadKeyWaitsPastMouseEventsForAKey) {
  FakeDriver driver;
  ConsoleModel model;
  TerminalScreen screen(&driver, model);
  driver.inputs = {Click(), Key("x")};
  EXPECT_EQ(screen.ReadKey(true), "x");
}

struct StartCase {
  const char* name;
  const char* no_color;  // nullptr: unset
  const char* written;   // on the console before the stop
  Lines ops;
};

TEST(Terminal, StartAndStopAskTheDriverForColoursAndTheClearedScreen) {
  const StartCase cases[] = {
      {"colours, a menu left on screen", nullptr, "menu", {"open colours", "close"}},
      {"NO_COLOR empty is not set", "", "menu", {"open colours", "close"}},
      {"NO_COLOR set: no colours", "1", "menu", {"open mono", "close"}},
      {"a blank console clears the normal screen too", nullptr, "", {"open colours", "close clear"}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedUnsetEnv unset("NO_COLOR");
    std::unique_ptr<ScopedEnv> set;
    if (c.no_color != nullptr) set = std::make_unique<ScopedEnv>("NO_COLOR", c.no_color);
    TheConsole().Clear();
    FakeDriver driver;
    std::string error;
    ASSERT_TRUE(StartTerminal(&driver, &error));
    const std::string opened = driver.ops.front();
    EXPECT_NE(CurrentConsoleBackend(), nullptr);
    WriteText(c.written);
    StopTerminal();
    StopTerminal();  // twice is once
    EXPECT_EQ(CurrentConsoleBackend(), nullptr);
    EXPECT_EQ((Lines{opened, driver.ops.back()}), c.ops);
    EXPECT_EQ(std::count_if(driver.ops.begin(), driver.ops.end(),
                            [](const std::string& op) { return op.starts_with("close"); }),
              1);
  }
  TheConsole().Clear();
}

TEST(Terminal, ADriverThatCannotOpenLeavesNoBackend) {
  ScopedUnsetEnv unset("NO_COLOR");
  FakeDriver driver;
  driver.open_error = "the terminal type \"dumb\" cannot place the cursor";
  std::string error;
  EXPECT_FALSE(StartTerminal(&driver, &error));
  EXPECT_EQ(error, driver.open_error);
  EXPECT_EQ(CurrentConsoleBackend(), nullptr);
  StopTerminal();  // nothing to give back
  EXPECT_EQ(driver.ops, Lines{"open colours"});
}

}  // namespace
