// Reading the score as a user sees it in the window, the score image and the print: which
// pixels are the notes' ink, and the print options answered for these pictures.
#pragma once

#include "tests/app/window/user_driver.h"

#include "app/main_globals.h"
#include "dialogs/print_menus.h"
#include "draw/staff_picture.h"
#include "tests/draw/printing/print_support.h"
#include "tests/draw/score/head_reading.h"

#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QPoint>

#include <filesystem>
#include <memory>

namespace window_test {

// The notes are grey to black (a cursor may colour one); the staff lines are grey 100.
inline bool NoteInk(plat::ColorRef c) {
  const int r = plat::GetRValue(c), g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return c != 0x646464 && (r + g + b) / 3 < 160;
}

// A pixel of a picture; white outside it.
inline plat::ColorRef PixelOf(const QImage& image, int x, int y) {
  if (!image.valid(x, y)) return plat::ColorRef{0xFFFFFF};
  const QRgb c = image.pixel(x, y);
  return plat::Rgb(qRed(c), qGreen(c), qBlue(c));
}

// The next print options answered with chord names and lyrics but no title line.
inline void AnswerPrintOptions() {
  WhenShown<CPrintDlg>([](CPrintDlg* p) {
    auto* title = p->findChild<QCheckBox*>(QStringLiteral("1152"));
    if (title->isChecked()) QTest::mouseClick(title, Qt::LeftButton);
    PressSkin(p->findChild<COffScreenControl*>(QStringLiteral("1")));  // OK
  });
}

// How far apart the rows of bars of the score image stand: 10 pixels, 22 with the lyric lines
// (28 pixels high, each under its row).
inline int ScoreImageRowGap(bool lyrics) { return lyrics ? 22 : 10; }
constexpr int kLyricLineHeight = 28;

// Where the cell of song bar `bar` begins in the score image: the headers' column, then the
// page's rows of bars (an image with lyric lines, as window_test::AnswerPrintOptions asks for,
// unless told otherwise).
inline QPoint ScoreImageCellOrigin(int bar, bool lyrics = true) {
  return QPoint(g_scorePicture->RowWidth(g_barsPerPage) +
                    (bar % g_barsPerRow) * g_scorePicture->RowWidth(0),
                (bar / g_barsPerRow) * (g_scorePicture->RowHeight(0) + ScoreImageRowGap(lyrics)));
}

// The score as a user sees it at one moment: the window as it shows, the score image written
// to a file (外部/印刷 → 楽譜画像) and the first page handed to the printer (外部/印刷 →
// 楽譜印刷); each gives the pixels of a bar's row in the row's own coordinates.
struct ScoreViews {
  QImage window;
  QImage image;
  print_test::PrinterLog printed;

  // The row of score cell `cell` on the window.
  score_test::PixelAt OnWindow(CBrevantDlg* dlg, int cell) const {
    const QPoint at = dlg->scoreControls[cell]->mapTo(dlg, QPoint(0, 0));
    return [this, at](int x, int y) { return PixelOf(window, at.x() + x, at.y() + y); };
  }
  // The cell of song bar `bar` in the score image.
  score_test::PixelAt InImage(int bar) const {
    const QPoint origin = ScoreImageCellOrigin(bar);
    return [this, origin](int x, int y) { return PixelOf(image, origin.x() + x, origin.y() + y); };
  }
  // The bar's row on the printed page: everything printed over the place of the page's
  // `index`-th bar row, in the order it was printed, scaled to the row's own pixels. Null when
  // the page has no such row.
  score_test::PixelAt Printed(int index) const {
    const int width = g_scorePicture->RowWidth(index), height = g_scorePicture->RowHeight(index);
    int rows = 0;
    const print_test::PrinterLog::Drawn* mine = nullptr;
    for (const auto& d : printed.drawn) {
      if (d.page != 0 || d.image.width() != width || d.image.height() != height) continue;
      if (rows++ == index) mine = &d;
    }
    if (!mine) return nullptr;
    const QRect target(mine->target.left, mine->target.top, mine->target.Width(),
                       mine->target.Height());
    auto page = std::make_shared<QImage>(target.size(), QImage::Format_RGB32);
    page->fill(Qt::white);
    {
      QPainter painter(page.get());
      for (const auto& d : printed.drawn) {
        const QRect r(d.target.left, d.target.top, d.target.Width(), d.target.Height());
        if (d.page == 0 && r.intersects(target)) {
          painter.drawImage(r.translated(-target.topLeft()), d.image);
        }
      }
    }
    return [page, target, width, height](int x, int y) {
      return PixelOf(*page, static_cast<int>((x + 0.5) * target.width() / width),
                     static_cast<int>((y + 0.5) * target.height() / height));
    };
  }
};

}  // namespace window_test

// The window's tests of what the score shows.
class ScorePicturesTest : public UserDrivenTest {
 protected:
  // The score image saved through the external menu (外部/印刷 → 楽譜画像) to `path`, the print
  // options answered as window_test::AnswerPrintOptions does, and read back.
  QImage SaveScoreImage(const std::filesystem::path& path) {
    dialogs.QueueFile(path);
    window_test::AnswerPrintOptions();
    ExternalMenu(1017);
    window_test::PumpUntil([&] { return std::filesystem::exists(path); });
    const QImage image =
        QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(image.isNull());
    return image;
  }

  // The score printed through the external menu (外部/印刷 → 印刷) to a recording A4 printer at
  // 600 dpi, the print options answered as window_test::AnswerPrintOptions does.
  void PrintThroughMenu(print_test::PrinterLog* log) {
    print_test::ScopedPrinter printer{[log] {
      return std::make_unique<print_test::RecordingPrinter>(log, print_test::A4At600());
    }};
    window_test::AnswerPrintOptions();
    ExternalMenu(1018);
    window_test::PumpUntil([log] { return log->ends > 0; });
  }
};

// A test that looks at the score in all three views.
class ScoreViewsTest : public ScorePicturesTest {
 protected:
  // Captures the three views of the score; the image is written to `imageName` in the tests'
  // folder. The print options are answered with chord names and lyrics but no title line.
  window_test::ScoreViews CaptureScoreViews(const char* imageName) {
    window_test::ScoreViews views;
    g_scorePicture->BlitAll();
    Pump();
    views.window = dlg->grab().toImage().convertToFormat(QImage::Format_RGB32);
    views.image = SaveScoreImage(cantrel_test::TempDir() / imageName);
    PrintThroughMenu(&views.printed);
    return views;
  }
};
