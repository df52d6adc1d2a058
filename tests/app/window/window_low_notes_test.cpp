// Tunes down at the foot of the score rows' range, a lyric typed under their lowest notes in the
// melody panel: every head stands whole where the row's marks say, on the window (clear of the
// chord cells of the bars below), on the printed page (clear of the lyric line) and in the
// score image (clear of the lyrics).
#include "tests/app/window/score_pictures.h"
#include "tests/app/window/abc_typing.h"

#include "dialogs/melody_panel.h"
#include "draw/staff_picture.h"
#include "platform/qt/qt_text.h"
#include "tests/draw/score/head_reading.h"

#include <QInputMethodEvent>
#include <QLineEdit>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using window_test::NoteInk;

// The lyrics a score row draws are green.
bool LyricInk(plat::ColorRef c) {
  const int g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return g > b + 20;
}

class LowNotesTest : public ScoreViewsTest {
 protected:
  // A syllable typed on the note at an eighth of a bar cell, in the melody panel, and Enter.
  void TypeLyric(int cell, int eighth, const char* syllable) {
    ClickScoreRow(cell, eighth);
    QLineEdit* box = g_melodyPanel->lyricBox;
    ASSERT_TRUE(box->isEnabled());
    QInputMethodEvent commit;
    commit.setCommitString(plat::ToQString(syllable));
    QCoreApplication::sendEvent(box, &commit);
    QTest::keyClick(box, Qt::Key_Return);
    Pump();
  }
  // The written pitches a reader finds the row's notes at, in the order of the row's notes
  // (-1 for a note whose head is not whole where a mark of the row says).
  static std::vector<int> Read(int row, const score_test::PixelAt& pixel) {
    std::vector<int> written;
    for (const StaffNote& n : g_scorePicture->Notes(row)) {
      if (n.pitch < 0) continue;
      written.push_back(score_test::ReadByMarks(*g_scorePicture, row, n, pixel, NoteInk));
    }
    return written;
  }
  // The pixels of the heads' rectangles that are lyric ink.
  static int LyricOnHeads(int row, const std::vector<int>& written,
                          const score_test::PixelAt& pixel) {
    int covered = 0;
    size_t k = 0;
    for (const StaffNote& n : g_scorePicture->Notes(row)) {
      if (n.pitch < 0) continue;
      StaffPosition pos;
      if (k < written.size() && written[k] >= 0 &&
          g_scorePicture->Position(row, written[k], g_scorePicture->Spelling(row), &pos)) {
        const int left = score_test::HeadLeft(*g_scorePicture, row, n.start);
        const int s = static_cast<int>(g_scorePicture->Spacing(row));
        for (int y = pos.top; y < pos.top + s; ++y) {
          for (int x = left; x < left + s; ++x) covered += LyricInk(pixel(x, y)) ? 1 : 0;
        }
      }
      ++k;
    }
    return covered;
  }
  // What a reader finds of the bar in each picture.
  struct Seen {
    std::vector<int> onWindow, inImage, printed;
    int lyricOnHeadsInImage = 0;
  };
  Seen ReadBar(int bar, const char* imageName) {
    Seen seen;
    int cell = -1;
    for (int c = 0; c < g_barsPerPage; ++c) {
      if (dlg->SongBarOfCell(c) == bar) cell = c;
    }
    EXPECT_GE(cell, 0);
    if (cell < 0) return seen;
    const window_test::ScoreViews views = CaptureScoreViews(imageName);
    EXPECT_FALSE(views.image.isNull());
    seen.onWindow = Read(cell, views.OnWindow(dlg.get(), cell));
    const int imageCell = bar % g_barsPerPage;
    const score_test::PixelAt inImage = views.InImage(bar);
    seen.inImage = Read(imageCell, inImage);
    seen.lyricOnHeadsInImage = LyricOnHeads(imageCell, seen.inImage, inImage);
    const score_test::PixelAt printed = views.Printed(imageCell);
    EXPECT_TRUE(printed != nullptr);
    if (printed) seen.printed = Read(imageCell, printed);
    return seen;
  }
};

TEST_F(LowNotesTest, TheLowestHeadsStandWholeWithTheirLyricsOnTheWindowThePrintAndTheImage) {
  struct Case {
    const char* what;
    std::function<void()> bringIn;
    int bar;                     // the song's bar read
    std::vector<int> lyricEighths;  // where a syllable goes on it
    std::vector<int> written;    // where a reader finds the bar's heads
  };
  const std::vector<Case> cases = {
      {"the lowest notes of the range, typed in ABC",
       [this] {
         EXPECT_TRUE(window_test::TypeAbcTune(dlg.get(),
                                              QStringLiteral("X:1\nL:1/4\nK:C\nfgab|E,,F,,G,,A,,|\n")));
       },
       1, {0, 2, 4, 6}, {40, 41, 43, 45}},
      {"flats and a sharp at the foot of the range, in F",
       [this] {
         EXPECT_TRUE(window_test::TypeAbcTune(
             dlg.get(), QStringLiteral("X:1\nL:1/4\nK:F\nfgab|E,,_G,,^F,,_A,,|\n")));
       },
       1, {0, 2, 4, 6}, {40, 42, 42, 44}},
      // (Beyond a piano's keys: each head the fewest octaves up onto the row, three, with a
      // sign of its own.)
      {"a MIDI melody from far below, drawn octaves up with signs of their own",
       [this] {
         const fs::path mid = cantrel_test::TempDir() / "low.mid";
         window_test::WriteMelodyMidi(mid, 5);
         TakeTheProposedChannelWhenAsked();
         ImportThroughTheMenu(mid);
       },
       0, {0, 2}, {41, 42, 43, 44}},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshSong();
    c.bringIn();
    Pump();
    int cell = -1;
    for (int k = 0; k < g_barsPerPage; ++k) {
      if (dlg->SongBarOfCell(k) == c.bar) cell = k;
    }
    ASSERT_GE(cell, 0);
    for (size_t k = 0; k < c.lyricEighths.size(); ++k) {
      TypeLyric(cell, c.lyricEighths[k], k % 2 == 0 ? "あ" : "い");
    }
    const Seen seen = ReadBar(c.bar, "low_notes.bmp");
    EXPECT_EQ(seen.onWindow, c.written);
    EXPECT_EQ(seen.inImage, c.written);
    EXPECT_EQ(seen.printed, c.written);
    EXPECT_EQ(seen.lyricOnHeadsInImage, 0);
  }
}

// A bar below the range typed with Ctrl+A is drawn an octave up under "8vb" below the lower
// staff, which a player reads an octave down: 36 38 40 41 as they sound, on the window, in the
// image (with its chord names and lyrics) and in print, the bars in the range as they are.
TEST_F(LowNotesTest, ABarBelowTheRangeReadsAnOctaveDownByItsMarkBelowTheLowerStaff) {
  Start();
  FreshSong();
  ASSERT_TRUE(window_test::TypeAbcTune(
      dlg.get(), QStringLiteral("X:1\nL:1/4\nK:C\nE,,F,,G,,A,,|c4|C,,D,,E,,F,,|c4|\n")));
  Pump();
  int cell = -1;
  for (int k = 0; k < g_barsPerPage; ++k) {
    if (dlg->SongBarOfCell(k) == 2) cell = k;
  }
  ASSERT_GE(cell, 0);
  std::vector<int> pitches;
  for (const StaffNote& n : g_scorePicture->Notes(cell)) pitches.push_back(n.pitch);
  ASSERT_EQ(pitches, (std::vector<int>{36, 38, 40, 41}));
  auto expectMark = [](int row) {
    const std::vector<StaffOctaveMark>& marks = g_scorePicture->OctaveMarks(row);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].text, "8vb");
    EXPECT_EQ(score_test::BandOf(*g_scorePicture, row, marks[0].box), score_test::Band::kBelow);
  };
  expectMark(cell);
  // (The image lays the row out with its chord names.)
  dlg->LabelScoreRows(dlg->SongBarOfCell(0), 1);
  expectMark(cell);
  dlg->LabelScoreRows(dlg->SongBarOfCell(0), 0);
  // Written an octave up, under "8vb": heard as the notes are.
  const std::vector<int> written = {48, 50, 52, 53};
  const Seen seen = ReadBar(2, "low_bar.bmp");
  EXPECT_EQ(seen.onWindow, written);
  EXPECT_EQ(seen.inImage, written);
  EXPECT_EQ(seen.printed, written);
  // The first bar lies in the range: as it is, under no mark.
  for (int k = 0; k < g_barsPerPage; ++k) {
    if (dlg->SongBarOfCell(k) == 0) {
      EXPECT_TRUE(g_scorePicture->OctaveMarks(k).empty());
    }
  }
}

}  // namespace
