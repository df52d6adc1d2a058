// A song with lyrics printed through "外部/印刷" and "楽譜印刷": each bar's lyric line goes below
// its score row, and the next row of bars down the page leaves every lyric line's ink whole.
#include "tests/app/window/score_pictures.h"
#include "tests/app/window/abc_typing.h"

#include "app/lyric_edits.h"
#include "tests/draw/printing/print_support.h"

#include <string>
#include <vector>

namespace {

// A pixel of a printed picture that is not paper.
bool Ink(const QImage& image, int x, int y) {
  const QRgb c = image.pixel(x, y);
  return qRed(c) < 250 || qGreen(c) < 250 || qBlue(c) < 250;
}

class PrintedLyricsTest : public ScorePicturesTest {};

// Every printed lyric line of the page: its ink pixels that an item printed after it covers
// (the next row of bars, its header, a lyric line further down) are lost from the paper.
TEST_F(PrintedLyricsTest, TheNextRowOfBarsLeavesEveryLyricLineWhole) {
  Start();
  FreshSong();
  // Eight bars of quarter notes down to the foot of the rows' range, a syllable on each:
  // Latin ones with descenders and kana, whose ink reaches lowest in the line.
  ASSERT_TRUE(window_test::TypeAbcTune(
      dlg.get(), QStringLiteral("X:1\nL:1/4\nK:C\nE,,F,,G,,A,,|cdef|gfed|C,D,E,F,|"
                                "E,,F,,G,,A,,|cdef|gfed|C,D,E,F,|\n")));
  std::string text;
  const char* syllables[] = {"gy", "pj", "ぎゃ", "qy", "あ", "jog", "ぴ", "yp"};
  for (int i = 0; i < 32; ++i) text += std::string(i ? " " : "") + syllables[i % 8];
  PourLyrics(text.c_str());
  for (int bar = 0; bar < 8; ++bar) {
    for (int eighth = 0; eighth < 8; eighth += 2) {
      ASSERT_FALSE(lyric_edit::LyricAt(*dlg->song, dlg->song->CellIndex(bar, eighth), 0).empty())
          << "bar " << bar << ", eighth " << eighth;
    }
  }

  print_test::PrinterLog log;
  PrintThroughMenu(&log);
  ASSERT_EQ(log.ends, 1);

  // The lyric lines: as wide as a bar's score row, lower than it.
  const int rowWidth = g_scorePicture->RowWidth(0);
  const int rowHeight = g_scorePicture->RowHeight(0);
  int inked = 0;
  for (size_t k = 0; k < log.drawn.size(); ++k) {
    const auto& line = log.drawn[k];
    if (line.image.width() != rowWidth || line.image.height() >= rowHeight) continue;
    const QImage image = line.image.convertToFormat(QImage::Format_RGB32);
    const plat::Rect& at = line.target;
    int ink = 0, covered = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (!Ink(image, x, y)) continue;
        ++ink;
        // Where the pixel lands on the paper, and whether anything printed later lies there.
        const int px = at.left + (2 * x + 1) * at.Width() / (2 * image.width());
        const int py = at.top + (2 * y + 1) * at.Height() / (2 * image.height());
        for (size_t later = k + 1; later < log.drawn.size(); ++later) {
          const auto& d = log.drawn[later];
          if (d.page == line.page && px >= d.target.left && px < d.target.right &&
              py >= d.target.top && py < d.target.bottom) {
            ++covered;
            break;
          }
        }
      }
    }
    if (ink > 0) ++inked;
    EXPECT_EQ(covered, 0) << "lyric line " << k << " at (" << at.left << "," << at.top
                          << ")-(" << at.right << "," << at.bottom << "): " << covered
                          << " of its " << ink << " ink pixels printed over";
  }
  // One line for each of the song's eight bars carries its syllables.
  EXPECT_EQ(inked, 8);
}

}  // namespace
