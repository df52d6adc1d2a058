// Tunes typed into the ABC import, read from the ink alone as a user sees them, bar after bar in
// reading order (see tests/draw/score/ink_reader.h): on the window's bar cells at 100, 175 (the
// enlarged layout) and 300 % display scale, in the score image and on the printed page. Every
// pitch of the window's range reads as typed; an eight-bar tune whose marked bars stand before
// bars at pitch, which inherit their marks, reads with the faults its list keeps
// (tests/data/ink_reading/window.txt).
#include "tests/app/window/abc_typing.h"
#include "tests/app/window/score_pictures.h"

#include "app/page_geometry.h"
#include "draw/staff_picture.h"
#include "tests/draw/score/ink_corpora.h"
#include "tests/draw/score/ink_lists.h"
#include "tests/draw/score/ink_reader.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Reading {
  const char* name;
  const char* tune;  // after its metre
  int bars;
  int scale;       // the display scale, in percent
  int layout = 0;  // the screen layout (4: the enlarged one, with taller rows)
};

void PrintTo(const Reading& r, std::ostream* os) { *os << r.name; }

class WindowInkTest : public ScoreViewsTest, public ::testing::WithParamInterface<Reading> {
 protected:
  void TearDown() override {
    dlg.reset();
    SetDisplayScaleOverride(0.0);
    ScoreViewsTest::TearDown();
  }
};

// Each view's bars read one after another, a mark with no line carried on into the bars after it.
TEST_P(WindowInkTest, EveryBarReadsFromItsInkOnTheWindowTheImageAndThePrintAsListed) {
  const Reading& reading = GetParam();
  SetDisplayScaleOverride(reading.scale / 100.0);
  Start();
  ASSERT_EQ(g_displayScale, reading.scale);
  if (reading.layout != 0) {
    dlg->config.screenLayout = static_cast<int8_t>(reading.layout);
    dlg->RebuildLayout();
    ASSERT_EQ(dlg->config.screenLayout, reading.layout);
    Pump();
  }
  ASSERT_TRUE(window_test::TypeAbcTune(
      dlg.get(), QStringLiteral("X:1\nT:Ink\nM:4/4\n") + QString::fromLatin1(reading.tune) +
                     QStringLiteral("\n")));
  Pump();
  ASSERT_GE(g_barsPerPage, reading.bars);
  std::vector<int> cells;
  for (int bar = 0; bar < reading.bars; ++bar) {
    int cell = -1;
    for (int c = 0; c < g_barsPerPage; ++c) {
      if (dlg->SongBarOfCell(c) == bar) cell = c;
    }
    ASSERT_GE(cell, 0) << "bar " << bar + 1;
    cells.push_back(cell);
  }
  const window_test::ScoreViews views = CaptureScoreViews("ink_reading.bmp");
  ASSERT_FALSE(views.image.isNull());
  const std::string name = std::to_string(reading.scale) + " %, " + reading.name;
  std::vector<std::string> faults;
  for (const char* view : {"window", "image", "print"}) {
    std::vector<ink_reader::RowToRead> rows;
    for (int bar = 0; bar < reading.bars; ++bar) {
      ink_reader::RowToRead row{cells[static_cast<size_t>(bar)], name + ", " + view + ", bar " + std::to_string(bar + 1), {}};
      if (std::string(view) == "window") {
        row.pixel = views.OnWindow(dlg.get(), row.row);
      } else if (std::string(view) == "image") {
        row.row = bar % g_barsPerPage;
        row.pixel = views.InImage(bar);
      } else {
        row.row = bar % g_barsPerPage;
        row.pixel = views.Printed(row.row);
        ASSERT_TRUE(row.pixel != nullptr) << "bar " << bar + 1 << " not printed";
      }
      rows.push_back(row);
    }
    ink_reader::Carried carried;
    ink_reader::Measures measures;
    for (const std::string& f : ink_reader::ReadRows(*g_scorePicture, rows, {}, &carried, &measures)) {
      faults.push_back(f);
    }
    std::printf("ink measures, %s, %s: %s\n", name.c_str(), view, ink_reader::Describe(measures).c_str());
  }
  ink_lists::ExpectAsListed(faults, "window", [&name](const std::string& line) {
    return line.rfind(name + ", ", 0) == 0;
  });
}

// Every pitch of the window's range (40..83) a quarter each, the black keys sharpened; and a
// tune whose bars 2 and 4 stand at pitch after bars under "8vb".
constexpr const char* kRange =
    "L:1/4\nK:C\nE,,F,,^F,,G,,|^G,,A,,^A,,B,,|C,^C,D,^D,|E,F,^F,G,|^G,A,^A,B,|C^CD^D|EF^FG|^GA^AB|"
    "c^cd^d|ef^fg|^ga^ab|";
constexpr const char* kTune =
    "L:1/4\nK:C\nC,,D,,E,,F,,|G,A,B,C|C,,D,,E,,F,,|G,,A,,B,,C,|c'''d'''e'''f'''|c'd'e'f'|"
    "c''d''e''f''|g'a'b'c''|";

INSTANTIATE_TEST_SUITE_P(
    Tunes, WindowInkTest,
    ::testing::Values(Reading{"range", kRange, 11, 100}, Reading{"range", kRange, 11, 175, 4},
                      Reading{"range", kRange, 11, 300}, Reading{"tune", kTune, 8, 100},
                      Reading{"tune", kTune, 8, 175, 4}, Reading{"tune", kTune, 8, 300}),
    [](const ::testing::TestParamInfo<Reading>& info) {
      return std::string(info.param.name) + "At" + std::to_string(info.param.scale);
    });

// The corpora read rows of the sizes the window gives its cells at each scale they are read at,
// in the layout it takes on a screen of 1280 x 1024 or in the enlarged one.
TEST(WindowInkCellsTest, TheCorporaReadRowsOfTheWindowsCells) {
  constexpr int kEnlarged = 4;  // the enlarged layout's screen mode
  for (const auto& [scale, enlarged] : std::vector<std::pair<int, bool>>{{100, false}, {175, true}, {300, false}}) {
    const int wanted = enlarged ? kEnlarged : DefaultScreenModeFor(1280, 1024);
    PageLayout layout;
    ComputePageLayout(FittingScreenMode(wanted, scale, 1280, 1024, 1280, 1024), scale, 1280, 1024,
                      &layout);
    const PageRect& cell = layout.scoreRows[0];
    const ink_corpora::Surface read = ink_corpora::WindowCells(scale, enlarged);
    EXPECT_EQ(read.width, cell.right - cell.left) << scale << " %";
    EXPECT_EQ(read.height, cell.bottom - cell.top) << scale << " %";
  }
}

}  // namespace
