// The octave mark of a bar drawn octaves off, in the three places the score shows: the
// window's page, the printed page and the score image: "15ma" above the upper staff for a bar
// drawn two octaves lower than it sounds (an octave lower would set its highest heads on the
// ledger lines where the mark's line runs), "8vb" below the lower staff for one drawn an octave
// higher, each with its dashed line and hook over the bar. Its ink (text, line and hook) is what
// a song with the bar off draws in the mark's band beyond the same song with the bar's notes
// already where the mark draws them; it must stand whole and clear of the chord names and the lyric
// line of every output, and no stem or beam may run through its letters. The image and
// the print put chord names on the rows, which the window does not: a mark there keeps out of
// their places, and may take a smaller size than on the window.
#include "draw/staff_picture.h"
#include "tests/app/window/window_fixture.h"
#include "tests/draw/printing/print_support.h"
#include "tests/draw/score/head_reading.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using print_test::ScopedPrinter;

// A box of pixels, (left, top)-(right, bottom) with the far edges outside; empty when
// right <= left.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  void Add(int x, int y) {
    if (Empty()) {
      *this = Box{x, y, x + 1, y + 1};
      return;
    }
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x + 1);
    bottom = std::max(bottom, y + 1);
  }
  bool Meets(const Box& o) const {
    return !Empty() && !o.Empty() && left < o.right && o.left < right && top < o.bottom &&
           o.top < bottom;
  }
  std::string Text() const {
    return "(" + std::to_string(left) + "," + std::to_string(top) + ")-(" +
           std::to_string(right) + "," + std::to_string(bottom) + ")";
  }
};

Box BoxOf(const QRect& r) { return Box{r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

// The parts of a mark drawn in a cell at `scale` times the row's size: the box of its letters,
// and its line and hook with `round` pixels of the row round them.
std::vector<Box> MarkParts(const StaffOctaveMark& m, const Box& cell, double scale, int round) {
  std::vector<Box> parts;
  const auto at = [&](const Rect& r, int grow) {
    return Box{cell.left + static_cast<int>(std::floor((r.left - grow) * scale)),
               cell.top + static_cast<int>(std::floor((r.top - grow) * scale)),
               cell.left + static_cast<int>(std::ceil((r.right + grow) * scale)),
               cell.top + static_cast<int>(std::ceil((r.bottom + grow) * scale))};
  };
  parts.push_back(at(m.box, 0));
  if (!m.line.IsEmpty()) parts.push_back(at(m.line, round));
  if (!m.hook.IsEmpty()) parts.push_back(at(m.hook, round));
  return parts;
}

// The box of a mark's whole ink: its text, its dashed line and its hook.
Box WholeMark(const StaffOctaveMark& m) {
  Box b{m.box.left, m.box.top, m.box.right, m.box.bottom};
  for (const Rect& part : {m.line, m.hook}) {
    if (part.IsEmpty()) continue;
    b.Add(part.left, part.top);
    b.Add(part.right - 1, part.bottom - 1);
  }
  return b;
}

bool White(QRgb c) { return qRed(c) > 250 && qGreen(c) > 250 && qBlue(c) > 250; }
// The labels (chord names) are drawn green.
bool Green(QRgb c) { return qGreen(c) > qBlue(c) + 20 && qGreen(c) > qRed(c) + 10; }
bool Ink(QRgb c) { return !White(c) && !Green(c); }

// The ink that `with` has and `without` has not, inside the area.
Box NewInk(const QImage& with, const QImage& without, const Box& area) {
  Box ink;
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, with.height()); ++y) {
    for (int x = std::max(area.left, 0); x < std::min(area.right, with.width()); ++x) {
      if (Ink(with.pixel(x, y)) && White(without.pixel(x, y))) ink.Add(x, y);
    }
  }
  return ink;
}

// Whether any label ink (green) lies in the box.
bool LabelInkIn(const QImage& image, const Box& box) {
  for (int y = std::max(box.top, 0); y < std::min(box.bottom, image.height()); ++y) {
    for (int x = std::max(box.left, 0); x < std::min(box.right, image.width()); ++x) {
      if (Green(image.pixel(x, y))) return true;
    }
  }
  return false;
}

// The green ink inside the area, split at the middle of its height: chord names above, lyrics
// below.
void LabelInk(const QImage& image, const Box& area, Box* chords, Box* lyrics) {
  const int middle = (area.top + area.bottom) / 2;
  for (int y = std::max(area.top, 0); y < std::min(area.bottom, image.height()); ++y) {
    for (int x = std::max(area.left, 0); x < std::min(area.right, image.width()); ++x) {
      if (Green(image.pixel(x, y))) (y < middle ? chords : lyrics)->Add(x, y);
    }
  }
}

// The bars of the song: bar 0 runs above the staff's range (drawn two octaves lower), bar 1
// below it (drawn an octave higher), the others in the range; lyrics on every eighth, a chord
// on every beat.
constexpr int kBars = 8;
constexpr int kHighBar = 0;
constexpr int kLowBar = 1;
const int kHighNotes[8] = {86, 88, 89, 91, 93, 91, 89, 88};
const int kLowNotes[8] = {36, 38, 36, 35, 33, 35, 36, 38};
// How far each bar is drawn from where it sounds, and the mark that says so.
constexpr int kHighShift = 24;
constexpr int kLowShift = 12;
constexpr const char* kHighMark = "15ma";
constexpr const char* kLowMark = "8vb";
const int kMiddleNotes[8] = {60, 62, 64, 65, 67, 65, 64, 62};

struct OctaveCase {
  int layout, scale;
};

class OctaveMark : public WindowTest, public ::testing::WithParamInterface<OctaveCase> {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetScreenSizeOverride(1920, 1200);
    SetDisplayScaleOverride(GetParam().scale / 100.0);
    Start();
    dlg->config.screenLayout = static_cast<int8_t>(GetParam().layout);
    dlg->RebuildLayout();
    ASSERT_EQ(dlg->config.screenLayout, GetParam().layout);
  }
  void TearDown() override {
    SetDisplayScaleOverride(0.0);
    WindowTest::TearDown();
  }
  // The song; `shifted` puts the notes of the first two bars into the staff's range, where the
  // score draws them anyway.
  void FillSong(bool shifted) {
    NewSong(kBars, 4);
    CSongData& s = *dlg->song;
    static const char* const kChords[] = {"C", "Am7", "F", "G7"};
    static const char* const kLyrics[] = {"の", "ら", "す", "た", "き", "は", "な", "み"};
    for (int bar = 0; bar < kBars; ++bar) {
      for (int e = 0; e < 8; ++e) {
        const int cell = s.CellIndex(bar, e);
        int pitch = kMiddleNotes[e];
        if (bar == kHighBar) pitch = kHighNotes[e] - (shifted ? kHighShift : 0);
        if (bar == kLowBar) pitch = kLowNotes[e] + (shifted ? kLowShift : 0);
        s.cells[cell].slot[0] = pitch;
        std::snprintf(s.cells[cell].lyric[0], 8, "%s", kLyrics[(bar + e) % 8]);
      }
      for (int b = 0; b < 4; ++b) std::strcpy(s.chords[bar * 4 + b].first, kChords[(bar + b) % 4]);
    }
    dlg->topRow = 0;
    dlg->ResetCursor();
    dlg->cursorBar = -1;
    dlg->RefreshScore(1);
    Pump();
  }
  // The bar drawn lower carries its mark above its upper staff, the one drawn higher below its
  // lower staff.
  static void ExpectTheBarsMark(int cell) {
    const std::vector<StaffOctaveMark>& marks = g_scorePicture->OctaveMarks(cell);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].text, cell == kHighBar ? kHighMark : kLowMark);
    EXPECT_EQ(score_test::BandOf(*g_scorePicture, cell, marks[0].box),
              cell == kHighBar ? score_test::Band::kAbove : score_test::Band::kBelow);
  }
  QImage RowSurface(int cell) const {
    return g_scorePicture->Surface(cell)->SelectedBitmap()->Image().convertToFormat(
        QImage::Format_RGB32);
  }
  QImage ScoreImage() {
    const fs::path path = cantrel_test::TempDir() / "octave.bmp";
    dialogs.QueueFile(path);
    dlg->SaveScoreImage(1, 1, 0);
    return QImage(QString::fromStdString(path.string())).convertToFormat(QImage::Format_RGB32);
  }
  // The printed sheet as the printer is given it, and the places of its lyric lines.
  QImage PrintedSheet(std::vector<Box>* lyricLines, std::vector<Box>* rows,
                      std::vector<QImage>* rowImages = nullptr) {
    print_test::PrinterLog log;
    plat::PrintSetup setup = print_test::A4At600();
    setup.xResolution = setup.yResolution = 200;
    {
      ScopedPrinter scoped(
          [&] { return std::make_unique<print_test::RecordingPrinter>(&log, setup); });
      dlg->PrintScore(1, 1, 1, 0);
    }
    QImage sheet(static_cast<int>(setup.paperWidth / 254.0 * 200),
                 static_cast<int>(setup.paperLength / 254.0 * 200), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    const int rowHeight = g_scorePicture->RowHeight(0);
    for (const auto& d : log.drawn) {
      const QRect target(d.target.left, d.target.top, d.target.Width(), d.target.Height());
      p.drawImage(target, d.image.convertToFormat(QImage::Format_RGB32));
      if (d.image.height() != rowHeight) {
        lyricLines->push_back(BoxOf(target));
      } else {
        if (rows) rows->push_back(BoxOf(target));
        if (rowImages) rowImages->push_back(d.image.convertToFormat(QImage::Format_RGB32));
      }
    }
    return sheet;
  }
};

// Where the rows of the score image lie: bar k's cell in the image, whose rows of bars stand 22
// pixels apart, a lyric line 28 pixels high under each bar.
Box ImageCell(int bar) {
  const int B = g_barsPerRow;
  const int W = g_scorePicture->RowWidth(0), H = g_scorePicture->RowHeight(0);
  const int left = g_scorePicture->RowWidth(g_barsPerPage) + (bar % B) * W;
  const int top = (bar / B) * (H + 22);
  return Box{left, top, left + W, top + H};
}
Box ImageLyricLine(int bar) {
  const Box cell = ImageCell(bar);
  return Box{cell.left, cell.bottom, cell.right, cell.bottom + 28};
}

// The mark's band of bar k in a cell drawn at `scale` times the row's size: above the upper
// staff's top line for the bar drawn lower, below the lower staff's bottom line for the one
// drawn higher, the line itself included (a mark may reach onto it). The stems of the bar's
// heads may differ between the two songs; they stay out of the band.
Box BandArea(int bar, const Box& cell, double scale) {
  int first = -1, last = -1;
  for (int i = 0; i < g_scorePicture->LineCount(bar); ++i) {
    if (!g_scorePicture->IsDrawnLine(bar, i)) continue;
    if (first < 0) first = g_scorePicture->LineY(bar, i);
    last = g_scorePicture->LineY(bar, i);
  }
  if (bar == kHighBar) {
    return Box{cell.left, cell.top, cell.right,
               cell.top + static_cast<int>(std::ceil((first + 1) * scale))};
  }
  return Box{cell.left, cell.top + static_cast<int>(last * scale), cell.right, cell.bottom};
}

// What of a row's ink inside its mark's box is not the mark's letters: ink (neither white nor
// a label's green) more than a pixel from every pixel of the letters drawn alone in the mark's
// font at its place, off the rows of the staff lines (a mark may stand on its line). A stem,
// flag or beam through the letters shows here; the first such pixel, or empty.
std::string InkThroughTheLetters(const QImage& row, int bar, const StaffOctaveMark& mark) {
  const int W = row.width(), H = row.height();
  plat::Dc letters(W, H);
  letters.FillSolidRect(plat::Rect{0, 0, W, H}, 0xFFFFFF);
  letters.SetBkMode(plat::TRANSPARENT);
  letters.SetTextColor(0);
  letters.SelectFont(mark.font);
  letters.DrawText(mark.text, plat::Rect{mark.at.x, mark.at.y, mark.at.x + W, mark.at.y + H},
                   plat::DT_SINGLELINE);
  const auto letter = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int lx = x + dx, ly = y + dy;
        if (lx >= 0 && ly >= 0 && lx < W && ly < H &&
            (letters.GetPixel(lx, ly) & 0xFFFFFF) != 0xFFFFFF) {
          return true;
        }
      }
    }
    return false;
  };
  std::vector<int> lines;
  for (int i = 0; i < g_scorePicture->LineCount(bar); ++i) {
    if (g_scorePicture->IsDrawnLine(bar, i)) lines.push_back(g_scorePicture->LineY(bar, i));
  }
  for (int y = std::max(mark.box.top, 0); y < std::min(mark.box.bottom, H); ++y) {
    if (std::find(lines.begin(), lines.end(), y) != lines.end()) continue;
    for (int x = std::max(mark.box.left, 0); x < std::min(mark.box.right, W); ++x) {
      if (Ink(row.pixel(x, y)) && !letter(x, y)) {
        return "ink at (" + std::to_string(x) + "," + std::to_string(y) + ") in " + mark.text +
               " at " + Box{mark.box.left, mark.box.top, mark.box.right, mark.box.bottom}.Text();
      }
    }
  }
  return "";
}

TEST_P(OctaveMark, StandsWholeAndClearOfChordNamesAndLyrics) {
  const int H = g_scorePicture->RowHeight(0);
  const int W = g_scorePicture->RowWidth(0);
  const Box row{0, 0, W, H};

  // The window: the marks on the rows, and what of the window lies over them.
  FillSong(true);
  const QImage inRangeHigh = RowSurface(kHighBar), inRangeLow = RowSurface(kLowBar);
  const QImage plainImage = ScoreImage();
  std::vector<Box> plainLyrics;
  const QImage plainSheet = PrintedSheet(&plainLyrics, nullptr);
  FillSong(false);
  for (int k : {kHighBar, kLowBar}) {
    SCOPED_TRACE("window, bar " + std::to_string(k));
    ExpectTheBarsMark(k);
    const Box mark =
        NewInk(RowSurface(k), k == kHighBar ? inRangeHigh : inRangeLow, BandArea(k, row, 1));
    ASSERT_FALSE(mark.Empty());
    // Whole: clear of the row's edges.
    EXPECT_GT(mark.left, 0);
    EXPECT_GT(mark.top, 0);
    EXPECT_LT(mark.right, W);
    EXPECT_LT(mark.bottom, H);
    const QRect at = dlg->scoreControls[k]->geometry();
    const Box onWindow{at.left() + mark.left, at.top() + mark.top, at.left() + mark.right,
                       at.top() + mark.bottom};
    for (const QObject* o : dlg->children()) {
      const auto* other = qobject_cast<const QWidget*>(o);
      if (!other || other == dlg->scoreControls[k] || other->isWindow() || !other->isVisible()) {
        continue;
      }
      EXPECT_FALSE(onWindow.Meets(BoxOf(other->geometry())))
          << onWindow.Text() << " under " << other->objectName().toStdString() << " "
          << BoxOf(other->geometry()).Text();
    }
  }

  // The marks as the rows lay them out with the chord names of the image and the print. (A mark
  // stands in its band before the bar's first head, where the chord name of the bar's first beat
  // has its home too: the name then stands beside or under it, every name shown.)
  StaffOctaveMark laidOut[2];
  const auto labelledMarks = [&](Box* out) {
    dlg->LabelScoreRows(0, 1);
    for (int k : {kHighBar, kLowBar}) {
      ExpectTheBarsMark(k);
      ASSERT_EQ(g_scorePicture->OctaveMarks(k).size(), 1u);
      laidOut[k] = g_scorePicture->OctaveMarks(k)[0];
      out[k] = WholeMark(laidOut[k]);
      for (const StaffPlacedLabel& l : g_scorePicture->PlacedLabels(k)) {
        EXPECT_TRUE(l.shown) << l.text;
        EXPECT_EQ(l.covered, 0) << l.text;
      }
    }
    dlg->LabelScoreRows(0, 0);
  };
  Box imageMarks[2], printMarks[2];
  labelledMarks(imageMarks);
  labelledMarks(printMarks);

  // The score image: the mark as its row lays it out, clear of the bar's chord names and of
  // the lyric line under the row.
  const QImage image = ScoreImage();
  ASSERT_EQ(image.size(), plainImage.size());
  for (int k : {kHighBar, kLowBar}) {
    SCOPED_TRACE("image, bar " + std::to_string(k));
    const Box cell = ImageCell(k);
    const Box mark = NewInk(image, plainImage, BandArea(k, cell, 1));
    ASSERT_FALSE(mark.Empty());
    EXPECT_EQ(mark.left - cell.left, imageMarks[k].left) << mark.Text();
    EXPECT_EQ(mark.top - cell.top, imageMarks[k].top) << mark.Text();
    // (Where the mark reaches onto its staff line, the image's smoothing closes the corner
    // between them: a pixel more.)
    EXPECT_EQ(mark.right - mark.left, imageMarks[k].right - imageMarks[k].left) << mark.Text();
    EXPECT_NEAR(mark.bottom - mark.top, imageMarks[k].bottom - imageMarks[k].top, 1) << mark.Text();
    Box chords, lyrics;
    LabelInk(image, cell, &chords, &lyrics);
    ASSERT_FALSE(chords.Empty());
    // No chord name's ink in the mark's letters' box nor by its line or hook, nor the lyric line.
    for (const Box& part : MarkParts(laidOut[k], cell, 1, 1)) {
      EXPECT_FALSE(LabelInkIn(image, part)) << part.Text() << " chords " << chords.Text();
    }
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    EXPECT_FALSE(NewInk(image, paper, ImageLyricLine(k)).Empty()) << "the bar's syllables under it";
    EXPECT_FALSE(mark.Meets(ImageLyricLine(k))) << mark.Text();
  }

  // The printed sheet: the mark scaled with its row, clear of the chord names on the row and
  // of the lyric line laid over the row's foot.
  std::vector<Box> lyricLines, rows;
  const QImage sheet = PrintedSheet(&lyricLines, &rows);
  ASSERT_EQ(lyricLines.size(), plainLyrics.size());
  // The rows in the order printed: the header of the first row of bars, then its bars.
  ASSERT_GT(rows.size(), 2u);
  for (int k : {kHighBar, kLowBar}) {
    SCOPED_TRACE("print, bar " + std::to_string(k));
    const Box cell = rows[1 + k];
    const double scale = double(cell.right - cell.left) / W;
    const Box mark = NewInk(sheet, plainSheet, BandArea(k, cell, scale));
    ASSERT_FALSE(mark.Empty());
    const Box& laid = printMarks[k];
    EXPECT_NEAR(mark.right - mark.left, (laid.right - laid.left) * scale, scale + 1)
        << mark.Text();
    EXPECT_NEAR(mark.bottom - mark.top, (laid.bottom - laid.top) * scale, scale + 1)
        << mark.Text();
    Box chords, lyrics;
    LabelInk(sheet, cell, &chords, &lyrics);
    ASSERT_FALSE(chords.Empty());
    // (The pixel round its line, kept in the image, may take a name's smoothed edge here.)
    for (const Box& part : MarkParts(laidOut[k], cell, scale, 0)) {
      EXPECT_FALSE(LabelInkIn(sheet, part)) << part.Text() << " chords " << chords.Text();
    }
    for (const Box& line : lyricLines) {
      EXPECT_FALSE(mark.Meets(line)) << mark.Text() << " lyric line " << line.Text();
    }
  }

  // The pictures, for a look.
  if (const char* folder = std::getenv("CANTREL_LAYOUT_SHOTS")) {
    const std::string tag =
        std::to_string(GetParam().layout) + "-" + std::to_string(GetParam().scale);
    dlg->grab().save(QString::fromStdString(
        (fs::path(folder) / ("octave-window-" + tag + ".png")).string()));
    image.save(QString::fromStdString((fs::path(folder) / ("octave-image-" + tag + ".png")).string()));
    sheet.save(QString::fromStdString((fs::path(folder) / ("octave-print-" + tag + ".png")).string()));
  }
}

// The mark's letters read whole: no stem, flag or beam of its bar runs through them, in the
// window, the score image and the print (each row as the printer is given it), with the marks
// laid out as each output lays them out; in the window in the rows' full size.
TEST_P(OctaveMark, NoStemOrBeamRunsThroughTheLetters) {
  FillSong(false);
  for (int k : {kHighBar, kLowBar}) {
    SCOPED_TRACE("window, bar " + std::to_string(k));
    ExpectTheBarsMark(k);
    const StaffOctaveMark& mark = g_scorePicture->OctaveMarks(k)[0];
    EXPECT_EQ(InkThroughTheLetters(RowSurface(k), k, mark), "");
    // With no label on the window's rows, nothing makes the mark smaller than the row's font.
    EXPECT_EQ(mark.font.height, g_scorePicture->Surface(k)->CurrentFont().height) << mark.text;
  }
  // (The image and the print lay their rows out with the same chord names.)
  dlg->LabelScoreRows(0, 1);
  std::vector<StaffOctaveMark> marks;
  for (int k : {kHighBar, kLowBar}) marks.push_back(g_scorePicture->OctaveMarks(k).at(0));
  dlg->LabelScoreRows(0, 0);
  const std::vector<StaffOctaveMark>& imageMarks = marks;
  const std::vector<StaffOctaveMark>& printMarks = marks;

  const QImage image = ScoreImage();
  std::vector<Box> lyricLines;
  std::vector<QImage> printedRows;
  PrintedSheet(&lyricLines, nullptr, &printedRows);
  ASSERT_GT(printedRows.size(), 2u);
  for (int k : {kHighBar, kLowBar}) {
    SCOPED_TRACE("image, bar " + std::to_string(k));
    const Box cell = ImageCell(k);
    const QImage row = image.copy(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top);
    EXPECT_EQ(InkThroughTheLetters(row, k, imageMarks[static_cast<size_t>(k)]), "");
    SCOPED_TRACE("print");
    EXPECT_EQ(InkThroughTheLetters(printedRows[1 + static_cast<size_t>(k)], k,
                                   printMarks[static_cast<size_t>(k)]),
              "");
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, OctaveMark,
                         ::testing::Values(OctaveCase{5, 100}, OctaveCase{5, 150},
                                           OctaveCase{0, 200}, OctaveCase{4, 125},
                                           OctaveCase{1, 175}),
                         [](const auto& info) {
                           return "Layout" + std::to_string(info.param.layout) + "At" +
                                  std::to_string(info.param.scale);
                         });

}  // namespace
