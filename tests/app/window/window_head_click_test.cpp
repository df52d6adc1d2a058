// A click on a head on the score takes that head's note, wherever in the head the click falls,
// and the cursor band then lies under the head; what is typed next goes to that note. Bars of
// notes far apart (drawn in octave groups under their marks), bars moved as a whole, dense bars
// of sixteenths and ordinary bars, on the window's bar cells of the usual and the enlarged
// layout. A click beside the heads goes by the bar's columns, the last of them reaching as far as
// the cursor band of the last eighth.
#include "tests/app/window/abc_typing.h"
#include "tests/app/window/user_driver.h"

#include "app/page_geometry.h"
#include "dialogs/melody_panel.h"
#include "draw/main_dialog_helper.h"
#include "draw/staff_layout.h"
#include "draw/staff_picture.h"
#include "platform/qt/qt_text.h"
#include "song/song_data.h"

#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <ostream>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace {

struct ClickBar {
  const char* name;
  const char* tune;  // after its metre: length, key, a bar in the staff and the bar clicked on
  int scale = 100;   // the display scale, in percent
  int layout = 0;    // the screen layout (4: the enlarged one)
  const char* metre = "4/4";
};

void PrintTo(const ClickBar& b, std::ostream* os) {
  *os << b.name << " at " << b.scale << " % in layout " << b.layout;
}

// The cursor band's colour, as the window paints it under the cursor's eighth.
constexpr plat::ColorRef kBand = 0xFFE6D2;

class HeadClickTest : public UserDrivenTest, public ::testing::WithParamInterface<ClickBar> {
 protected:
  void TearDown() override {
    dlg.reset();
    SetDisplayScaleOverride(0.0);
    UserDrivenTest::TearDown();
  }
  // Starts the window at the bar's scale and layout and types its tune; the cell showing the
  // tune's second bar.
  int StartWithTune(const ClickBar& bar) {
    SetDisplayScaleOverride(bar.scale / 100.0);
    Start();
    if (bar.layout != 0) {
      dlg->config.screenLayout = static_cast<int8_t>(bar.layout);
      dlg->RebuildLayout();
      Pump();
    }
    EXPECT_TRUE(window_test::TypeAbcTune(
        dlg.get(), QStringLiteral("X:1\nT:Clicks\nM:") + QString::fromLatin1(bar.metre) +
                       QStringLiteral("\n") + QString::fromLatin1(bar.tune) +
                       QStringLiteral("\n")));
    for (int c = 0; c < g_barsPerPage; ++c) {
      if (dlg->SongBarOfCell(c) == 1) return c;
    }
    return -1;
  }
  void Press(int cell, int x, int y) {
    QTest::mouseClick(dlg->scoreControls[cell], Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    Pump();
  }
  // Whether the cursor band shows in every column of pixels of the box on the window's row
  // (the band fills the row's height; ink covers no column of it whole).
  static bool BandUnder(int cell, const Rect& box) {
    plat::Dc* dc = g_scorePicture->Surface(cell);
    for (int x = box.left; x < box.right; ++x) {
      bool band = false;
      for (int y = 0; y < g_scorePicture->RowHeight(cell) && !band; ++y) {
        band = (dc->GetPixel(x, y) & 0xFFFFFF) == kBand;
      }
      if (!band) return false;
    }
    return true;
  }
};

TEST_P(HeadClickTest, AClickAnywhereOnAHeadTakesItsNoteAndTheBandLiesUnderIt) {
  const ClickBar& bar = GetParam();
  const int cell = StartWithTune(bar);
  ASSERT_GE(cell, 0);
  const int songBar = dlg->SongBarOfCell(cell);
  const std::vector<StaffNote> notes = g_scorePicture->Notes(cell);
  constexpr int kEighth = CCantrelCommon::kTicksPerEighth;
  int heads = 0;
  for (int i = 0; i < static_cast<int>(notes.size()); ++i) {
    Rect head;
    if (notes[i].pitch < 0 || !g_scorePicture->HeadBox(cell, i, &head)) continue;
    ++heads;
    const int eighth = notes[i].start / kEighth;
    const int half = notes[i].start % kEighth >= kEighth / 2 ? 1 : 0;
    // The head's middle, its four edges and its corners, as far as they are the head's own
    // (a neighbour's head of a chord drawn over it aside).
    const int midX = (head.left + head.right) / 2, midY = (head.top + head.bottom) / 2;
    const std::vector<std::pair<int, int>> points = {
        {midX, midY},          {head.left, midY},      {head.right - 1, midY},
        {midX, head.top},      {midX, head.bottom - 1}, {head.left, head.top},
        {head.right - 1, head.bottom - 1}};
    for (const auto& [x, y] : points) {
      if (g_scorePicture->NoteAtPoint(cell, x, y) != i) continue;
      SCOPED_TRACE("note " + std::to_string(i) + " (" + std::to_string(notes[i].pitch) +
                   ") clicked at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
      Press(cell, x, y);
      EXPECT_EQ(dlg->cursorBar, cell);
      EXPECT_EQ(dlg->cursorEighth, eighth);
      EXPECT_EQ(dlg->cursorHalf, half);
      EXPECT_TRUE(BandUnder(cell, head)) << "the band does not lie under the head";
    }
    // What is typed next goes to the note clicked (a head that goes on with a tied note
    // before it starts none).
    if (dlg->song->GetSlotValue(songBar, eighth, half == 1) != notes[i].pitch) continue;
    Press(cell, midX, midY);
    QLineEdit* box = g_melodyPanel->lyricBox;
    ASSERT_TRUE(box->isEnabled());
    const std::string syllable = "\x82\xbd";  // た
    QInputMethodEvent commit;
    commit.setCommitString(plat::ToQString(syllable));
    QCoreApplication::sendEvent(box, &commit);
    QTest::keyClick(box, Qt::Key_Return);
    Pump();
    const int c = dlg->song->CellIndex(songBar, eighth);
    ASSERT_GE(c, 0);
    EXPECT_EQ(std::string(dlg->song->cells[c].lyric[half]), syllable)
        << "note " << i << " (" << notes[i].pitch << ") did not take the syllable typed";
  }
  EXPECT_GE(heads, 3);
}

// Beside the heads a click goes by the columns, each a whole eighth of the row wide; the pixels
// their whole widths leave before the end of the bar's eighths (where the last eighth's cursor
// band lies) take the last eighth, and those past the bar's eighths (in 3/4) the first.
TEST_P(HeadClickTest, AClickBesideTheHeadsTakesTheColumnsEighth) {
  const ClickBar& bar = GetParam();
  const int cell = StartWithTune(bar);
  ASSERT_GE(cell, 0);
  const int width = g_scorePicture->RowWidth(cell);
  const int last = dlg->song->beats_per_bar * 2 - 1;
  const int w = width / 8;
  // Each column's first, middle and last pixel, and every pixel right of the eighth column,
  // along the row's top edge (a head standing there aside).
  std::vector<int> xs;
  for (int k = 0; k < 8; ++k) xs.insert(xs.end(), {k * w + 1, k * w + w / 2, k * w + w});
  for (int x = 8 * w + 1; x < width; ++x) xs.push_back(x);
  for (const int x : xs) {
    if (g_scorePicture->NoteAtPoint(cell, x, 0) >= 0) continue;
    Press(cell, x, 0);
    const int column = (x - 1) / w;
    const int expected = column <= last ? column : x * 8 < (last + 1) * width ? last : 0;
    ASSERT_EQ(dlg->cursorEighth, expected) << "clicked at x " << x << " of " << width;
  }
}

// The heads as painted: the pixels the row's ink map records as a head's, gathered into the
// groups that touch one another (a chord's heads that touch make one group).
std::vector<std::vector<std::pair<int, int>>> PaintedHeads(const staff_layout::InkMap& ink) {
  const int width = ink.Width(), height = ink.Height();
  std::vector<char> seen(static_cast<size_t>(width) * height, 0);
  std::vector<std::vector<std::pair<int, int>>> groups;
  for (int y0 = 0; y0 < height; ++y0) {
    for (int x0 = 0; x0 < width; ++x0) {
      if (seen[y0 * width + x0] || !(ink.At(x0, y0) & staff_layout::kHeadInk)) continue;
      std::vector<std::pair<int, int>> group, open = {{x0, y0}};
      seen[y0 * width + x0] = 1;
      while (!open.empty()) {
        const auto [x, y] = open.back();
        open.pop_back();
        group.push_back({x, y});
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= width || ny >= height || seen[ny * width + nx]) continue;
            if (!(ink.At(nx, ny) & staff_layout::kHeadInk)) continue;
            seen[ny * width + nx] = 1;
            open.push_back({nx, ny});
          }
        }
      }
      groups.push_back(std::move(group));
    }
  }
  return groups;
}

// The box a click on a head selects by is the head as painted, no wider and no narrower: a click
// on any pixel of the head takes its note, a click on the pixel beside it on either side (where
// its accidental or the space before the next head stands) does not, and goes by the columns.
TEST_P(HeadClickTest, TheHeadsBoxIsTheHeadAsPainted) {
  const ClickBar& bar = GetParam();
  const int cell = StartWithTune(bar);
  ASSERT_GE(cell, 0);
  const std::vector<StaffNote> notes = g_scorePicture->Notes(cell);
  const int width = g_scorePicture->RowWidth(cell);
  const int w = width / 8;
  const int last = dlg->song->beats_per_bar * 2 - 1;
  int measured = 0;
  for (const auto& group : PaintedHeads(g_scorePicture->RecordInk(cell))) {
    Rect painted{group[0].first, group[0].second, group[0].first + 1, group[0].second + 1};
    for (const auto& [x, y] : group) {
      painted.left = std::min(painted.left, x);
      painted.top = std::min(painted.top, y);
      painted.right = std::max(painted.right, x + 1);
      painted.bottom = std::max(painted.bottom, y + 1);
    }
    // The note whose head this is: the one clicks on it take. A chord's heads that touch are
    // painted as one, and clicks on it take either note.
    std::set<int> taken;
    for (const auto& [x, y] : group) taken.insert(g_scorePicture->NoteAtPoint(cell, x, y));
    taken.erase(-1);
    ASSERT_FALSE(taken.empty()) << "a head painted at (" << painted.left << ", " << painted.top
                                << ") takes no note";
    if (taken.size() > 1) continue;
    const int i = *taken.begin();
    Rect box;
    ASSERT_TRUE(g_scorePicture->HeadBox(cell, i, &box));
    ++measured;
    SCOPED_TRACE("note " + std::to_string(i) + " (" + std::to_string(notes[i].pitch) + ")");
    EXPECT_EQ(box.left, painted.left);
    EXPECT_EQ(box.right, painted.right);
    EXPECT_EQ(box.top, painted.top);
    EXPECT_EQ(box.bottom, painted.bottom);
    for (const auto& [x, y] : group) {
      ASSERT_EQ(g_scorePicture->NoteAtPoint(cell, x, y), i) << "at (" << x << ", " << y << ")";
    }
    const int y = (painted.top + painted.bottom) / 2;
    for (const int x : {painted.left - 1, painted.right}) {
      const int beside = g_scorePicture->NoteAtPoint(cell, x, y);
      EXPECT_NE(beside, i) << "the pixel at " << x << " beside the head takes it";
      if (beside >= 0 || x <= 0) continue;
      // Clicked there, the cursor goes by the column under the click.
      Press(cell, x, y);
      const int column = (x - 1) / w;
      const int expected = column <= last ? column : x * 8 < (last + 1) * width ? last : 0;
      EXPECT_EQ(dlg->cursorEighth, expected) << "clicked beside the head at x " << x;
    }
  }
  EXPECT_GE(measured, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Bars, HeadClickTest,
    ::testing::Values(
        ClickBar{"EighthsLeapingEveryNote",
                 "L:1/8\nK:C\ncdefgabc|eE,^c'''^d'''F,,B,,,,,^d''^C,,,,,|"},
        ClickBar{"QuartersFromTheBottomToTheTop", "L:1/4\nK:C\ncdef|^G,,,,d'''C=g''''|"},
        ClickBar{"WholeBarAnOctaveDown", "L:1/4\nK:C\nEFBc|efbc'|"},
        ClickBar{"SixteenSixteenthsFromSeveralRegisters",
                 "L:1/16\nK:C\ncdefgabc'cdefgabc'|e''g''^F,,,E,,,CEd'''e'''^G,,,,B,,,,c'd'B,,A,,^c''''^a'''|"},
        ClickBar{"AScaleInEighthsInGFlat", "L:1/8\nK:Gb\nGABcdefg|gfedcBAG|"},
        ClickBar{"ThreeFourWithDottedNotes", "L:1/8\nK:D\nd3ef2|A2>Bc2z/|", 100, 0, "3/4"},
        ClickBar{"EighthsLeapingEveryNoteEnlarged",
                 "L:1/8\nK:C\ncdefgabc|eE,^c'''^d'''F,,B,,,,,^d''^C,,,,,|", 175, 4},
        ClickBar{"SixteenthsEnlarged",
                 "L:1/16\nK:C\ncdefgabc'cdefgabc'|e''g''^F,,,E,,,CEd'''e'''^G,,,,B,,,,c'd'B,,A,,^c''''^a'''|",
                 175, 4}),
    [](const ::testing::TestParamInfo<ClickBar>& info) {
      return std::string(info.param.name);
    });

}  // namespace
