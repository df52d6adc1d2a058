// The main window's lists and boxes, and those of the panels it opens, show each of their texts
// whole at every display scale: every key, metre, category and style of the top line, both ends
// of the tempo and bar-count boxes, every row of the panels' lists.
#include "app/page_geometry.h"
#include "dialogs/dialog_skeleton.h"
#include "tests/app/window/window_fixture.h"
#include "tests/support/whole_texts.h"

#include <QSpinBox>

#include <string>
#include <vector>

namespace {

using cantrel_test::CutTexts;

class WholeTextsTest : public WindowTest {
 protected:
  void TearDown() override {
    SetDisplayScaleOverride(0.0);
    WindowTest::TearDown();
  }
  // The window started at the display scale, on a screen that takes every layout.
  void StartAt(int scale) {
    dlg.reset();
    SetScreenSizeOverride(1920, 1200);
    SetDisplayScaleOverride(scale / 100.0);
    Start();
    ASSERT_EQ(g_displayScale, scale);
  }
  static void Expect(const std::vector<std::string>& cut, const std::string& where) {
    for (const std::string& c : cut) ADD_FAILURE() << where << ": " << c;
  }
};

std::string At(int scale, int mode) {
  return std::to_string(scale) + "% mode " + std::to_string(mode);
}

// The top line in every layout at every quarter step from 100 to 300 %: each row of the key,
// metre and category lists, the styles of every category as the category list brings them,
// and the ends of the tempo and bar-count boxes, in the metre that allows the most bars.
TEST_F(WholeTextsTest, TheTopLineShowsEveryRowWhole) {
  for (int scale = 100; scale <= 300; scale += 25) {
    StartAt(scale);
    for (int mode = 0; mode < kScreenModeCount; ++mode) {
      if (FittingScreenMode(mode, scale, 1920, 1200, 1920, 1200) != mode) continue;
      dlg->config.screenLayout = static_cast<int8_t>(mode);
      dlg->RebuildLayout();
      Pump();
      Expect(CutTexts(dlg.get()), At(scale, mode));
      // The styles of each category, the category chosen as the user chooses it.
      QComboBox* categories = dlg->categoryList;
      for (int row = 0; row < categories->count(); ++row) {
        window_test::ChooseInList(categories, row);
        ASSERT_TRUE(window_test::PumpUntil([&] { return categories->currentIndex() == row; }));
        std::vector<std::string> cut;
        cantrel_test::CheckList(dlg->styleList, &cut);
        Expect(cut, At(scale, mode) + " category " + std::to_string(row));
      }
    }
  }
}

// The panels the window makes, at each scale: the melody and chord panels' lists (every key,
// mode, root, chord type and bass, every length, register and note name), the lyric panel,
// the guitar and triplet panels and the import tool.
TEST_F(WholeTextsTest, ThePanelsShowEveryRowWhole) {
  for (int scale = 100; scale <= 300; scale += 25) {
    StartAt(scale);
    for (CDialogSkeleton* panel : dlg->findChildren<CDialogSkeleton*>()) {
      Expect(CutTexts(panel), std::to_string(scale) + "% " + panel->metaObject()->className());
    }
  }
}

}  // namespace
