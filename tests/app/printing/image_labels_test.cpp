// The chord names and syllables of the score image and the print on dense bars: 128 bars of
// sixteen sixteenths from three registers, a chord name on every beat, a syllable under every
// eighth, laid on the window's rows page by page as the image and the print lay them. No label
// stands over a head, an accidental or a ledger line as painted on the row.
#include "draw/staff_picture.h"
#include "tests/app/window/window_fixture.h"
#include "util/gne.h"

#include <cstdio>
#include <cstring>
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
    static const char* const kKana[] = {"\x82\xa0", "\x82\xa9", "\x82\xb7", "\x82\xbd"};
    for (int bar = 0; bar < bars; ++bar) {
      for (int e = 0; e < 8; ++e) {
        const int cell = s.CellIndex(bar, e);
        s.cells[cell].slot[0] = RegisterPitch();
        s.cells[cell].slot[1] = RegisterPitch();
        std::snprintf(s.cells[cell].lyric[0], 8, "%s", kKana[GneRandomRange(0, 3)]);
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

TEST_P(ImageLabelsTest, NoChordNameOrSyllableStandsOverANoteOfADenseBar) {
  GneSeedRandomWith(77);
  constexpr int kBars = 128;
  FillDenseSong(kBars);
  const int P = g_barsPerPage;
  int labels = 0;
  for (int first = 0; first < kBars; first += P) {
    dlg->LabelScoreRows(first, 1, 1);
    for (int c = 0; c < P && first + c < kBars; ++c) {
      SCOPED_TRACE("bar " + std::to_string(first + c));
      plat::Dc* dc = g_scorePicture->Surface(c);
      const std::vector<StaffPlacedLabel>& placed = g_scorePicture->PlacedLabels(c);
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
  }
  EXPECT_GT(labels, kBars * 10);
  dlg->LabelScoreRows(0, 0, 0);
}

// The window's bar cells of the layouts: 224 x 96, 208 x 96 (the wide layout) and 240 x 120.
INSTANTIATE_TEST_SUITE_P(Layouts, ImageLabelsTest, ::testing::Values(5, 1, 4),
                         [](const auto& info) { return "Layout" + std::to_string(info.param); });

}  // namespace
