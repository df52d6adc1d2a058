// The syllables of the score image, as a singer reads them: in a line of their own under each row
// of bars, as on the printed page, each starting at its own note's column (before its note's
// head ends and after the head before it begins), whole and clear of the rows, so that no stem,
// beam, octave mark or chord name of a row reaches into its box. Dense bars of sixteenths from
// three registers under a chord name a beat and a syllable an eighth, and songs composed in the
// window (the bar edit's "compose") with lyrics poured over their notes from the lyric panel;
// the image made with the external menu's command, its pixels read bar by bar against the heads
// of the window's rows, the window's page moved over the song with its scroll bar.
#include "tests/app/window/score_pictures.h"

#include "song/song_data.h"
#include "util/gne.h"

#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using window_test::NoteInk;
using window_test::PixelOf;

constexpr int kTicksPerEighth = 120;  // of a bar's 960

struct SyllableCase {
  const char* what;
  int layout;     // the screen layout (5: the default one, 1: the wide one, 4: the enlarged one)
  bool composed;  // a composed song with poured lyrics, else dense bars
};

void PrintTo(const SyllableCase& c, std::ostream* os) { *os << c.what; }

class ImageSyllablesTest : public ScorePicturesTest,
                           public ::testing::WithParamInterface<SyllableCase> {
 protected:
  void SetUp() override {
    ScorePicturesTest::SetUp();
    saved = GneGetRandomState();
    SetScreenSizeOverride(1920, 1200);
    Start();
    dlg->config.screenLayout = static_cast<int8_t>(GetParam().layout);
    dlg->RebuildLayout();
  }
  void TearDown() override {
    GneSetRandomState(saved);
    ScorePicturesTest::TearDown();
  }

  // Bars of sixteen sixteenths, each from one of three registers (far below the staff, in it,
  // far above it), a chord name on every beat and a syllable on every eighth's first note.
  void FillDenseSong(int bars) {
    NewSong(bars, 4);
    CSongData& s = *dlg->song;
    static const char* const kChords[] = {"C#7", "F#m7-5", "Am7", "G7", "Bbmaj7", "E"};
    static const char* const kKana[] = {"い", "に", "な", "ら", "か"};
    const auto registerPitch = [] {
      switch (GneRandomRange(0, 2)) {
        case 0: return GneRandomRange(28, 40);
        case 1: return GneRandomRange(55, 79);
        default: return GneRandomRange(84, 92);
      }
    };
    for (int bar = 0; bar < bars; ++bar) {
      for (int e = 0; e < 8; ++e) {
        const int cell = s.CellIndex(bar, e);
        s.cells[cell].slot[0] = registerPitch();
        s.cells[cell].slot[1] = registerPitch();
        std::snprintf(s.cells[cell].lyric[0], 8, "%s", kKana[GneRandomRange(0, 4)]);
      }
      for (int b = 0; b < 4; ++b) {
        std::strcpy(s.chords[bar * 4 + b].first, kChords[GneRandomRange(0, 5)]);
      }
    }
    dlg->topRow = 0;
    dlg->RefreshScore(1);
    Pump();
  }

  // A song composed as the user composes one: a new song, the second row of the style list,
  // the bar edit composing melody and chords over bars 1 to 16, and a syllable poured over
  // every note from the lyric panel.
  void ComposeSong() {
    FreshSong();
    window_test::ChooseInList(dlg->styleList, 1);
    Pump();
    EditRange(14, 1, 16);
    ASSERT_EQ(Boxes(), std::vector<std::string>{});
    ASSERT_EQ(dlg->song->bar_count, 16);
    std::string text;
    static const char* const kKana[] = {"に", "な", "の", "ら", "り", "か", "ぎゃ", "あ"};
    for (int i = 0; i < 200; ++i) text += std::string(i ? " " : "") + kKana[i % 8];
    PourLyrics(text.c_str());
    ASSERT_EQ(Boxes(), std::vector<std::string>{});
  }

  // What the image's bar holds under its row: its eighths with a syllable, or the first fault
  // (and the line that names it in the list of faults left, without its pixels).
  struct Bar {
    int syllables = 0;
    std::string fault;
    std::string listed;
  };

  // The syllables of song bar `bar`, shown by the window's cell `cell`, in the image.
  Bar ReadBar(const QImage& image, int bar, int cell) {
    Bar seen;
    const CSongData& song = *dlg->song;
    const QPoint origin = window_test::ScoreImageCellOrigin(bar);
    const int W = g_scorePicture->RowWidth(cell), H = g_scorePicture->RowHeight(cell);
    // The lyric line's rows of pixels: from the row's foot to the next row of bars.
    const int lineTop = origin.y() + H;
    const int lineBottom = std::min(lineTop + window_test::ScoreImageRowGap(true), image.height());
    struct DrawnHead {
      int tick;
      Rect box;
    };
    std::vector<DrawnHead> heads;
    const std::vector<StaffNote>& notes = g_scorePicture->Notes(cell);
    for (size_t i = 0; i < notes.size(); ++i) {
      Rect box;
      if (notes[i].pitch < 0 || !g_scorePicture->HeadBox(cell, static_cast<int>(i), &box)) continue;
      // The image's cell shows the head as the window's row does.
      int ink = 0;
      for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
          ink += NoteInk(PixelOf(image, origin.x() + x, origin.y() + y)) ? 1 : 0;
        }
      }
      if (ink == 0) {
        seen.fault = "the image shows no head of note " + std::to_string(i) + " of bar " +
                     std::to_string(bar) + " at its place on the window's row";
        return seen;
      }
      heads.push_back(DrawnHead{notes[i].start, box});
    }
    // The syllables of the bar's eighths, as the song holds them.
    std::vector<std::string> texts(8);
    for (int e = 0; e < 8; ++e) {
      const int c = song.CellIndex(bar, e);
      if (c < 0) continue;
      for (const char* lyric : song.cells[c].lyric) texts[e].append(lyric, strnlen(lyric, 7));
    }
    // The first head of an eighth (the leftmost of a chord).
    const auto firstOf = [&heads](int e) {
      const DrawnHead* first = nullptr;
      for (const DrawnHead& h : heads) {
        if (h.tick >= e * kTicksPerEighth && h.tick < (e + 1) * kTicksPerEighth &&
            (!first || h.tick < first->tick ||
             (h.tick == first->tick && h.box.left < first->box.left))) {
          first = &h;
        }
      }
      return first;
    };
    int tail = 0;  // where the ink of the syllable before ends
    for (int e = 0; e < 8; ++e) {
      if (texts[e].empty()) continue;
      const std::string where = "bar " + std::to_string(bar) + ", eighth " + std::to_string(e) +
                                " (" + texts[e] + ")";
      const std::string key = "bar " + std::to_string(bar) + ", eighth " + std::to_string(e);
      // Its note: the first head of the eighth (the leftmost of a chord); the head before it:
      // the rightmost of the last tick before.
      const DrawnHead* own = firstOf(e);
      const DrawnHead* before = nullptr;
      if (!own) {
        seen.listed = key + ": a syllable with no note";
        seen.fault = where + ": a syllable with no note";
        return seen;
      }
      for (const DrawnHead& h : heads) {
        if (h.tick < own->tick && (!before || h.tick > before->tick ||
                                   (h.tick == before->tick && h.box.left > before->box.left))) {
          before = &h;
        }
      }
      // Its ink: what the lyric line holds from its eighth's column to where the next syllable
      // starts, under its own note's head (or at its eighth's column, if that lies further on).
      int next = W;
      for (int k = e + 1; k < 8; ++k) {
        if (!texts[k].empty()) {
          next = k * W / 8;
          if (const DrawnHead* head = firstOf(k)) next = std::max(next, head->box.left);
          break;
        }
      }
      // (Ink running on without a blank column from before its eighth's column is the tail of
      // the syllable before, whose note stood further right. Running on to where this syllable
      // starts, under its own head, the two syllables touch.)
      const auto inked = [&](int x) {
        for (int y = lineTop; y < lineBottom; ++y) {
          if (qGray(image.pixel(origin.x() + x, y)) < 160) return true;
        }
        return false;
      };
      // (The syllable before, read up to where this one starts, may run on past this eighth's
      // column with a blank column inside a glyph (the two strokes of "い"): its ink is its own.)
      int from = std::max(e * W / 8, tail);
      if (from > 0 && inked(from - 1)) {
        while (from < next && inked(from)) ++from;
        if (from > std::max(e * W / 8, own->box.left)) {
          seen.listed = key + ": touches the syllable before";
          seen.fault = where + ": touches the syllable before, its ink running on to x " +
                       std::to_string(from) + ", its head at " + std::to_string(own->box.left);
          return seen;
        }
      }
      Rect ink{W, lineBottom, -1, -1};
      for (int y = lineTop; y < lineBottom; ++y) {
        for (int x = from; x < next; ++x) {
          if (qGray(image.pixel(origin.x() + x, y)) >= 160) continue;
          ink.left = std::min(ink.left, x);
          ink.right = std::max(ink.right, x + 1);
          ink.top = std::min(ink.top, y);
          ink.bottom = std::max(ink.bottom, y + 1);
        }
      }
      if (ink.right < 0) {
        seen.listed = key + ": no syllable under it";
        seen.fault = where + ": no syllable under it";
        return seen;
      }
      const std::string at = " at x " + std::to_string(ink.left) + ".." +
                             std::to_string(ink.right) + ", its head at " +
                             std::to_string(own->box.left) + ".." + std::to_string(own->box.right);
      // Under its own note: starting before its head ends, past the head before it.
      if (ink.left >= own->box.right) {
        seen.listed = key + ": starts past its note's head";
        seen.fault = where + ": starts past its note's head" + at;
        return seen;
      }
      if (before && ink.left <= before->box.left) {
        seen.listed = key + ": starts under the note before";
        seen.fault = where + ": starts under the note before" + at + ", the head before at " +
                     std::to_string(before->box.left);
        return seen;
      }
      // Whole in its line, a pixel clear of the row above and the row below: nothing of a row
      // (a stem, a beam, a mark, a chord name) runs into it.
      if (ink.top <= lineTop || ink.bottom >= lineBottom) {
        seen.listed = key + ": its ink meets a row of bars";
        seen.fault = where + ": its ink meets a row of bars, y " + std::to_string(ink.top) +
                     ".." + std::to_string(ink.bottom) + " in the line " +
                     std::to_string(lineTop) + ".." + std::to_string(lineBottom);
        return seen;
      }
      tail = ink.right;
      ++seen.syllables;
    }
    return seen;
  }

  // Every bar of the song in the image, the window's page moved down the song a page at a time
  // with the scroll bar so that each bar is read against its own row. The syllables checked:
  // the number read in the bars read whole, and each bar's first fault (as `listed` names it)
  // in `faults`, the bars at fault in `faulty`.
  int ExpectEverySyllableUnderItsNote(const QImage& image, std::set<std::string>* faults,
                                      std::set<int>* faulty) {
    std::set<int> read;
    int syllables = 0;
    const int bars = dlg->song->bar_count;
    for (int step = 0; step <= bars && static_cast<int>(read.size()) < bars; ++step) {
      // The rows as the image drew them, with their chord names.
      dlg->LabelScoreRows(dlg->SongBarOfCell(0), 1);
      for (int c = 0; c < g_barsPerPage; ++c) {
        const int bar = dlg->SongBarOfCell(c);
        if (bar < 0 || bar >= bars || !read.insert(bar).second) continue;
        const Bar seen = ReadBar(image, bar, c);
        if (!seen.fault.empty()) {
          faults->insert(seen.listed.empty() ? seen.fault : seen.listed);
          faulty->insert(bar);
          std::printf("%s\n", seen.fault.c_str());
          continue;
        }
        syllables += seen.syllables;
      }
      dlg->scrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      Pump();
    }
    dlg->LabelScoreRows(dlg->SongBarOfCell(0), 0);
    EXPECT_EQ(static_cast<int>(read.size()), bars) << "the page never showed every bar";
    return syllables;
  }

  uint32_t saved = 0;
};

TEST_P(ImageSyllablesTest, EverySyllableStandsUnderItsOwnNoteClearOfTheRows) {
  GneSeedRandomWith(83);
  if (GetParam().composed) {
    ComposeSong();
  } else {
    FillDenseSong(24);
  }
  if (HasFatalFailure()) return;
  std::vector<int> sung(static_cast<size_t>(dlg->song->bar_count), 0);
  int all = 0;
  for (int bar = 0; bar < dlg->song->bar_count; ++bar) {
    for (int e = 0; e < 8; ++e) {
      const int c = dlg->song->CellIndex(bar, e);
      if (c < 0) continue;
      bool any = false;
      for (const char* lyric : dlg->song->cells[c].lyric) any = any || lyric[0] != 0;
      sung[static_cast<size_t>(bar)] += any ? 1 : 0;
      all += any ? 1 : 0;
    }
  }
  ASSERT_GT(all, dlg->song->bar_count * 2) << "the song's eighths with a syllable";
  const QImage image = SaveScoreImage(cantrel_test::TempDir() / "syllables.bmp");
  ASSERT_FALSE(image.isNull());
  std::set<std::string> faults;
  std::set<int> faulty;
  const int read = ExpectEverySyllableUnderItsNote(image, &faults, &faulty);
  int whole = 0;
  for (int bar = 0; bar < dlg->song->bar_count; ++bar) {
    whole += faulty.count(bar) ? 0 : sung[static_cast<size_t>(bar)];
  }
  EXPECT_EQ(read, whole);
  // The faults left: those the list beside this test gives for this song and layout, no more
  // and no fewer.
  const std::string name = std::string(GetParam().composed ? "Composed" : "Dense") + "Layout" +
                           std::to_string(GetParam().layout);
  std::set<std::string> listed;
  std::ifstream list(cantrel_test::SourceDir() / "tests/app/printing/image_syllables_faults.txt");
  ASSERT_TRUE(list.good()) << "the list of faults left";
  for (std::string line; std::getline(list, line);) {
    if (line.rfind(name + " ", 0) == 0) listed.insert(line.substr(name.size() + 1));
  }
  for (const std::string& f : faults) EXPECT_TRUE(listed.count(f)) << "a fault not on the list: " << f;
  for (const std::string& f : listed) EXPECT_TRUE(faults.count(f)) << "a listed fault is gone: " << f;
}

INSTANTIATE_TEST_SUITE_P(
    Songs, ImageSyllablesTest,
    ::testing::Values(SyllableCase{"dense bars in the default layout", 5, false},
                      SyllableCase{"dense bars in the wide layout", 1, false},
                      SyllableCase{"dense bars in the enlarged layout", 4, false},
                      SyllableCase{"a composed song in the default layout", 5, true},
                      SyllableCase{"a composed song in the wide layout", 1, true}),
    [](const auto& info) {
      return std::string(info.param.composed ? "Composed" : "Dense") + "Layout" +
             std::to_string(info.param.layout);
    });

}  // namespace
