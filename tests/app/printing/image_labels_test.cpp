// The chord names of the score image and the print on dense bars: 128 bars of sixteen sixteenths
// from three registers, a chord name on every beat, laid on the window's rows page by page as
// the image and the print lay them, the window's page moved down the song with its scroll bar so
// that each bar's names lie over its own notes. No name stands over a head, an accidental or a
// ledger line as painted on the row.
#include "draw/staff_picture.h"
#include "tests/app/window/window_fixture.h"
#include "util/gne.h"

#include <QScrollBar>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

bool Inside(int x, int y, const Rect& b) {
  return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
}

class ImageLabelsTest : public WindowTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    saved = GneGetRandomState();
    SetScreenSizeOverride(1920, 1200);
    Start();
    dlg->config.screenLayout = static_cast<int8_t>(GetParam());
    dlg->RebuildLayout();
  }
  void TearDown() override {
    GneSetRandomState(saved);
    WindowTest::TearDown();
  }
  static int RegisterPitch() {
    switch (GneRandomRange(0, 2)) {
      case 0: return GneRandomRange(28, 40);
      case 1: return GneRandomRange(55, 79);
      default: return GneRandomRange(84, 92);
    }
  }
  void FillDenseSong(int bars) {
    NewSong(bars, 4);
    CSongData& s = *dlg->song;
    static const char* const kChords[] = {"C#7", "F#m7-5", "Am7", "G7", "Bbmaj7", "E"};
    for (int bar = 0; bar < bars; ++bar) {
      for (int e = 0; e < 8; ++e) {
        const int cell = s.CellIndex(bar, e);
        s.cells[cell].slot[0] = RegisterPitch();
        s.cells[cell].slot[1] = RegisterPitch();
      }
      for (int b = 0; b < 4; ++b) {
        std::strcpy(s.chords[bar * 4 + b].first, kChords[GneRandomRange(0, 5)]);
      }
    }
    dlg->topRow = 0;
    dlg->cursorBar = -1;
    dlg->RefreshScore(1);
    Pump();
  }
  uint32_t saved = 0;
};

TEST_P(ImageLabelsTest, NoChordNameStandsOverANoteOfADenseBar) {
  GneSeedRandomWith(77);
  constexpr int kBars = 128;
  FillDenseSong(kBars);
  const CSongData& song = *dlg->song;
  int labels = 0;
  std::set<int> read;
  for (int page = 0; page <= kBars && static_cast<int>(read.size()) < kBars; ++page) {
    const int first = dlg->SongBarOfCell(0);
    dlg->LabelScoreRows(first, 1);
    for (int c = 0; c < g_barsPerPage; ++c) {
      const int bar = first + c;
      if (bar >= kBars || !read.insert(bar).second) continue;
      SCOPED_TRACE("bar " + std::to_string(bar));
      // The row holds the bar's own notes...
      std::vector<int> written, held;
      for (const StaffNote& n : g_scorePicture->Notes(c)) {
        if (n.pitch >= 0) written.push_back(n.pitch);
      }
      for (int e = 0; e < 8; ++e) {
        const NoteCell& cell = song.cells[song.CellIndex(bar, e)];
        held.push_back(cell.slot[0]);
        held.push_back(cell.slot[1]);
      }
      ASSERT_EQ(written, held);
      // ...and a name for each change of chord in it.
      size_t names = 0;
      std::string previous;
      for (int b = 0; b < 4; ++b) {
        const std::string name = song.chords[bar * 4 + b].first;
        names += name != previous ? 1 : 0;
        previous = name;
      }
      plat::Dc* dc = g_scorePicture->Surface(c);
      const std::vector<StaffPlacedLabel>& placed = g_scorePicture->PlacedLabels(c);
      ASSERT_EQ(placed.size(), names);
      std::vector<Rect> heads;
      for (size_t i = 0; i < g_scorePicture->Notes(c).size(); ++i) {
        Rect head;
        if (g_scorePicture->HeadBox(c, static_cast<int>(i), &head)) heads.push_back(head);
      }
      const staff_layout::InkMap ink = g_scorePicture->RecordInk(c);
      for (const StaffPlacedLabel& l : placed) {
        EXPECT_TRUE(l.shown) << l.text << " left out";
        EXPECT_EQ(l.covered, 0) << l.text;
        if (!l.shown) continue;
        ++labels;
        // The notes' ink as painted in the label's box: dark pixels of a head, a sign or a
        // ledger line.
        for (int y = l.box.top; y < l.box.bottom; ++y) {
          for (int x = l.box.left; x < l.box.right; ++x) {
            const plat::ColorRef p = dc->GetPixel(x, y) & 0xFFFFFF;
            if (p == 0xFFFFFF || p == CLongStaffPicture::kLabelColour || p == 0x646464) continue;
            bool head = false;
            for (const Rect& h : heads) head = head || Inside(x, y, h);
            const bool sign = ink.At(x, y) & (staff_layout::kAccidentalInk | staff_layout::kLedgerInk);
            EXPECT_FALSE(head || sign) << l.text << " over a " << (head ? "head" : "sign or ledger line")
                                       << " at " << x << "," << y;
          }
        }
      }
      if (HasFailure()) return;
    }
    // The next page, as the scroll bar's page-down gives it.
    dlg->scrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    Pump();
  }
  EXPECT_EQ(static_cast<int>(read.size()), kBars) << "the page never showed every bar";
  EXPECT_GT(labels, kBars * 3);
  dlg->LabelScoreRows(dlg->SongBarOfCell(0), 0);
}

// The window's bar cells of the layouts: 224 x 96, 208 x 96 (the wide layout) and 240 x 120.
INSTANTIATE_TEST_SUITE_P(Layouts, ImageLabelsTest, ::testing::Values(5, 1, 4),
                         [](const auto& info) { return "Layout" + std::to_string(info.param); });

}  // namespace
