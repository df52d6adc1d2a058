// Tunes down at the foot of the score rows' range, a lyric typed under their lowest notes in the
// melody panel: every head stands whole where the row's marks say, on the window (clear of the
// chord cells of the bars below), on the printed page (clear of the lyric line) and in the
// score image (clear of the lyrics).
#include "tests/app/window/score_pictures.h"
#include "tests/app/window/abc_typing.h"

#include "dialogs/melody_panel.h"
#include "dialogs/print_menus.h"
#include "draw/staff_picture.h"
#include "platform/qt/qt_text.h"
#include "tests/draw/printing/print_support.h"
#include "tests/draw/score/head_reading.h"

#include <QCheckBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using window_test::AnswerPrintOptions;
using window_test::NoteInk;
using window_test::PixelOf;

// The lyrics a score row draws are green.
bool LyricInk(plat::ColorRef c) {
  const int g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return g > b + 20;
}

class LowNotesTest : public ScorePicturesTest {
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
      written.push_back(score_test::ReadWrittenPitch(*g_scorePicture, row, n, pixel, NoteInk));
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

    // The window as it shows: the row's pixels among the controls around it.
    g_scorePicture->BlitAll();
    Pump();
    const QImage window = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = dlg->scoreControls[cell]->mapTo(dlg.get(), QPoint(0, 0));
    seen.onWindow = Read(cell, [&](int x, int y) { return PixelOf(window, at.x() + x, at.y() + y); });

    // The score image: the bar's cell of it.
    const QImage image = SaveScoreImage(cantrel_test::TempDir() / imageName);
    const QPoint origin = window_test::ScoreImageCellOrigin(bar);
    const int imageCell = bar % g_barsPerPage;
    const score_test::PixelAt inImage = [&](int x, int y) {
      return PixelOf(image, origin.x() + x, origin.y() + y);
    };
    seen.inImage = Read(imageCell, inImage);
    seen.lyricOnHeadsInImage = LyricOnHeads(imageCell, seen.inImage, inImage);

    // The printed page: everything handed to the printer that falls on the bar's row, in the
    // order it was printed, scaled to the row's own pixels.
    print_test::PrinterLog log;
    {
      print_test::ScopedPrinter printer{[&log] {
        return std::make_unique<print_test::RecordingPrinter>(&log, print_test::A4At600());
      }};
      AnswerPrintOptions();
      ExternalMenu(1018);
      window_test::PumpUntil([&] { return log.ends > 0; });
    }
    const int width = g_scorePicture->RowWidth(imageCell);
    const int height = g_scorePicture->RowHeight(imageCell);
    int rows = 0;
    const print_test::PrinterLog::Drawn* mine = nullptr;
    for (const auto& d : log.drawn) {
      if (d.page != 0 || d.image.width() != width || d.image.height() != height) continue;
      if (rows++ == imageCell) mine = &d;
    }
    EXPECT_NE(mine, nullptr);
    if (!mine) return seen;
    const QRect target(mine->target.left, mine->target.top, mine->target.Width(),
                       mine->target.Height());
    QImage page(target.size(), QImage::Format_RGB32);
    page.fill(Qt::white);
    {
      QPainter painter(&page);
      for (const auto& d : log.drawn) {
        const QRect r(d.target.left, d.target.top, d.target.Width(), d.target.Height());
        if (d.page == 0 && r.intersects(target)) {
          painter.drawImage(r.translated(-target.topLeft()), d.image);
        }
      }
    }
    seen.printed = Read(imageCell, [&](int x, int y) {
      return PixelOf(page, static_cast<int>((x + 0.5) * target.width() / width),
                     static_cast<int>((y + 0.5) * target.height() / height));
    });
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
      {"a MIDI melody from far below, drawn octaves up under its mark",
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

}  // namespace
