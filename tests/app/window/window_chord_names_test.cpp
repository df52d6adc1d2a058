// Chord names on the score image: a bar of notes whose stems reach up into the chord names'
// band pushes its names right; the names of two bars side by side still read as two (a clear
// gap on both sides of the bar line), each stays before the next beat's place, and each is in
// a size whose letters read.
#include "tests/app/window/score_pictures.h"
#include "tests/app/window/abc_typing.h"

#include "app/page_geometry.h"
#include "draw/staff_layout.h"
#include "draw/staff_picture.h"
#include "tests/draw/score/head_reading.h"

#include <QImage>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using window_test::PixelOf;

class ChordNamesTest : public ScorePicturesTest {};

TEST_F(ChordNamesTest, NamesOfNeighbouringBarsKeepApartAndNearTheirBeats) {
  Start();
  // Eighths on A above middle C (stems up to the row's top) under a chord name on every beat.
  const QString bar = QStringLiteral("\"Am7\"AA\"Dm7\"AA\"G7\"AA\"C#7\"AA|");
  ASSERT_TRUE(window_test::TypeAbcTune(
      dlg.get(), QStringLiteral("X:1\nT:Names\nM:4/4\nL:1/8\nK:C\n") + bar + bar + bar + bar +
                     QStringLiteral("\n")));
  ASSERT_GE(dlg->song->bar_count, 4);
  const QImage image = SaveScoreImage(cantrel_test::TempDir() / "chord_names.bmp");
  ASSERT_FALSE(image.isNull());
  // The rows as the image drew them: their labels put back as the image put them.
  dlg->LabelScoreRows(dlg->SongBarOfCell(0), 1);
  std::map<int, std::vector<StaffPlacedLabel>> names;  // per song bar on the page's first row
  for (int c = 0; c < g_barsPerRow; ++c) {
    for (const StaffPlacedLabel& l : g_scorePicture->PlacedLabels(c)) {
      if (l.home.top == 0) names[dlg->SongBarOfCell(c)].push_back(l);
    }
  }
  const int width = g_scorePicture->RowWidth(0);
  const int gap = staff_layout::MarkGap(g_scorePicture->Spacing(0));
  dlg->LabelScoreRows(dlg->SongBarOfCell(0), 0);
  ASSERT_GE(names.size(), 2u);
  for (const auto& [songBar, labels] : names) {
    EXPECT_EQ(labels.size(), 4u) << "bar " << songBar;
    for (const StaffPlacedLabel& l : labels) {
      SCOPED_TRACE(l.text + " in bar " + std::to_string(songBar));
      EXPECT_TRUE(score_test::LettersReadApart(l.font)) << "too small to read";
      EXPECT_GE(l.box.left, 1 + gap);
      EXPECT_LE(l.box.right, width - 1 - gap);
      EXPECT_LT(l.box.left, l.home.left + width / 4) << "past the next beat's place";
    }
  }
  // In the image: the chord names' ink of two bars side by side, the last name of one and the
  // first of the next, with a clear gap on both sides of the bar line between them.
  for (int songBar = 0; songBar + 1 < g_barsPerRow && songBar + 1 < dlg->song->bar_count;
       ++songBar) {
    const QPoint left = window_test::ScoreImageCellOrigin(songBar);
    const QPoint right = window_test::ScoreImageCellOrigin(songBar + 1);
    int lastInk = -1, firstInk = -1;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < width; ++x) {
        if (PixelOf(image, left.x() + x, left.y() + y) == CLongStaffPicture::kLabelColour) {
          lastInk = std::max(lastInk, left.x() + x);
        }
        if (PixelOf(image, right.x() + x, right.y() + y) == CLongStaffPicture::kLabelColour &&
            (firstInk < 0 || right.x() + x < firstInk)) {
          firstInk = right.x() + x;
        }
      }
    }
    SCOPED_TRACE("bars " + std::to_string(songBar + 1) + " and " + std::to_string(songBar + 2));
    ASSERT_GE(lastInk, 0);
    ASSERT_GE(firstInk, 0);
    EXPECT_GE(firstInk - lastInk - 1, 2 * gap) << "the names run together";
  }
}

}  // namespace
