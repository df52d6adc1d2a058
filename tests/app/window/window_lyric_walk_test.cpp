// Lyrics typed into the melody panel's lyric box one syllable at a time, each ended with Enter, as
// a user types them: the first note clicked on the score, the lyric box clicked, then a syllable
// from the input method and the Enter key, again and again. The cursor goes on to the next note
// over any run of rests, empty bars and bar ends, and the lyric box keeps the focus there.
#include "tests/app/window/window_fixture.h"

#include "tests/dialogs/song_info/dialog_test_util.h"

#include "app/bar_commands.h"
#include "dialogs/melody_panel.h"
#include "draw/offscreen_control.h"
#include "platform/qt/qt_text.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// An eighth of a bar: its first slot, and its second when the eighth is split into sixteenths
// (a note or rest start, -1 a rest, -2 held, -4 a rap note).
struct Eighth {
  int first;
  int second = NoteSlotHold;
};
using Bar = std::vector<Eighth>;

// A song to type lyrics on: its metre, its bar count and the bars that are not empty (an empty
// bar is one whole rest).
struct SongCase {
  const char* name;
  int beats;
  int bars;
  std::vector<std::pair<int, Bar>> written;
};

// A place that starts a note: bar, eighth, second sixteenth.
struct NotePlace {
  int bar, eighth, second;
};

bool IsNoteValue(int v) { return v >= 0 || v == NoteSlotRap; }

class LyricWalkTest : public WindowTest {
 protected:
  void Write(const SongCase& c) {
    NewSong(c.bars, c.beats);
    for (const auto& [bar, eighths] : c.written) {
      ASSERT_EQ(static_cast<int>(eighths.size()), c.beats * 2) << c.name << " bar " << bar;
      for (size_t e = 0; e < eighths.size(); ++e) {
        dlg->song->cells[dlg->song->CellIndex(bar, static_cast<int>(e))] =
            NoteCell{{eighths[e].first, eighths[e].second, NoteSlotVacant}, {}};
      }
    }
    dlg->ShowBarCount();
    dlg->RefreshScore(1);
    dlg->RefreshMelodyBox(1);
  }
  // The song's notes in the order the cursor meets them.
  std::vector<NotePlace> Notes() const {
    std::vector<NotePlace> out;
    const CSongData& s = *dlg->song;
    for (int bar = 0; bar < s.bar_count; ++bar) {
      for (int e = 0; e < s.beats_per_bar * 2; ++e) {
        const NoteCell& cell = s.cells[s.CellIndex(bar, e)];
        if (IsNoteValue(cell.slot[0])) out.push_back({bar, e, 0});
        if (cell.slot[1] != NoteSlotHold && IsNoteValue(cell.slot[1])) out.push_back({bar, e, 1});
      }
    }
    return out;
  }
  std::string Lyric(const NotePlace& p) const {
    char text[8] = {};
    dlg->song->GetSlotLyric(p.bar, p.eighth, text, p.second == 1);
    return text;
  }
  // The slots (cell.slot) that hold a lyric where no note starts: rests and held slots.
  std::vector<std::string> LyricsOffNotes() const {
    std::vector<std::string> out;
    const CSongData& s = *dlg->song;
    for (int c = 0; c < s.SongCells(); ++c) {
      for (int slot = 0; slot < 3; ++slot) {
        if (!IsNoteValue(s.cells[c].slot[slot]) && s.cells[c].lyric[slot][0] != 0) {
          out.push_back(std::to_string(c) + "." + std::to_string(slot));
        }
      }
    }
    return out;
  }
  bool PanelOn(const NotePlace& p) const {
    const MelodyPanelFields& m = dlg->melodyFields;
    return m.cursorBar == p.bar && m.cursorEighth == p.eighth && m.secondSixteenth == p.second &&
           dlg->SongBarOfCell(dlg->cursorBar) == p.bar;
  }
  static std::string Position(const NotePlace& p) {
    char text[16];
    std::snprintf(text, sizeof text, p.second ? "%03d-%02d.5" : "%03d-%02d", p.bar + 1,
                  p.eighth + 1);
    return text;
  }

  // What has the keyboard focus (the melody panel when nothing has).
  static QWidget* Focused() {
    QWidget* target = QApplication::focusWidget();
    return target ? target : g_melodyPanel;
  }
  // A syllable handed over by the input method to whatever has the focus (CP932 literal).
  static void Commit(const char* syllable) {
    QInputMethodEvent commit;
    commit.setCommitString(plat::ToQString(syllable));
    QCoreApplication::sendEvent(Focused(), &commit);
  }
  // A click on the lyric box; its window comes to the front first, as the desktop brings it.
  static void ClickLyricBox() {
    QLineEdit* box = g_melodyPanel->lyricBox;
    g_melodyPanel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(g_melodyPanel));
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
  }
  // The page scrolled back to its top with the wheel, as the user turns it.
  void WheelToTop() {
    QWidget* score = dlg->scoreControls[0];
    const QPoint at(score->width() / 2, score->height() / 2);
    for (int guard = 0; guard < 300 && dlg->topRow > 0; ++guard) {
      QWheelEvent event(at, score->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QSpontaneKeyEvent::setSpontaneous(&event);
      qApp->notify(score, &event);
      Pump();
    }
  }

  // Types one syllable per note, each ended with Enter, from the song's first note; then Enter
  // and one more syllable after the last note.
  void TypeLyrics(const SongCase& c) {
    SCOPED_TRACE(c.name);
    WheelToTop();
    ASSERT_EQ(dlg->topRow, 0);
    Write(c);
    const std::vector<NotePlace> notes = Notes();
    ASSERT_GE(notes.size(), 2u);
    static const char* const kSyllables[] = {"あ", "い", "う", "え", "お", "か", "き", "く"};
    ASSERT_LE(notes.size(), std::size(kSyllables));
    // The first note clicked on its score row, then the lyric box.
    window_test::ClickScoreEighth(dlg->scoreControls[notes[0].bar], notes[0].eighth,
                                  notes[0].second == 1);
    window_test::PumpUntil([&] { return PanelOn(notes[0]); });
    ASSERT_TRUE(PanelOn(notes[0]));
    QLineEdit* box = g_melodyPanel->lyricBox;
    ClickLyricBox();
    window_test::PumpUntil([&] { return Focused() == box; });
    ASSERT_EQ(Focused(), box);
    const int beeps = dlg->beepCount;
    for (size_t i = 0; i < notes.size(); ++i) {
      SCOPED_TRACE("syllable " + std::to_string(i));
      Commit(kSyllables[i]);
      window_test::PumpUntil([&] { return Lyric(notes[i]) == kSyllables[i]; });
      EXPECT_EQ(Lyric(notes[i]), kSyllables[i]);
      QTest::keyClick(Focused(), Qt::Key_Return);
      if (i + 1 == notes.size()) break;
      window_test::PumpUntil([&] { return PanelOn(notes[i + 1]); });
      ASSERT_TRUE(PanelOn(notes[i + 1]))
          << "panel on " << dlg->melodyFields.position << ", next note " << Position(notes[i + 1]);
      EXPECT_EQ(g_melodyPanel->windowTitle().toStdString(), Position(notes[i + 1]));
      EXPECT_TRUE(box->isEnabled());
      EXPECT_EQ(Focused(), box);
      EXPECT_TRUE(dlg->cursorBar >= 0 && dlg->cursorBar < g_barsPerPage) << "the page shows it";
    }
    EXPECT_EQ(dlg->topRow > 0, notes.back().bar >= g_barsPerPage) << "the page followed";
    // Past the last note there is no note to go to: the window beeps and the cursor, the box
    // and its focus stay on the last note, which takes what is typed next.
    window_test::PumpUntil([&] { return dlg->beepCount > beeps; });
    EXPECT_EQ(dlg->beepCount, beeps + 1);
    EXPECT_TRUE(PanelOn(notes.back()));
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(Focused(), box);
    const std::string last = kSyllables[notes.size() - 1];
    Commit("n");
    window_test::PumpUntil([&] { return Lyric(notes.back()) != last; });
    EXPECT_EQ(Lyric(notes.back()), last + "n");
    for (size_t i = 0; i + 1 < notes.size(); ++i) {
      EXPECT_EQ(Lyric(notes[i]), kSyllables[i]) << Position(notes[i]);
    }
    EXPECT_EQ(LyricsOffNotes(), std::vector<std::string>{});
    EXPECT_EQ(dlg->song->bar_count, c.bars);
    EXPECT_EQ(dlg->barCountSpin->value(), c.bars);
  }

  // A skin button of the toolbar or of a panel, pressed and let go with the mouse.
  void PressButton(int code) {
    PressSkin(dlg->toolbarControls[code]);
    Pump();
  }
};

constexpr int R = NoteSlotRest;
constexpr int H = NoteSlotHold;

TEST_F(LyricWalkTest, EnterInTheLyricBoxGoesOnToTheNextNoteOverAnyRests) {
  Start();
  ASSERT_EQ(dlg->config.inputMode, 1);
  const int P = g_barsPerPage;
  ASSERT_GE(P, 3);
  const std::vector<SongCase> cases = {
      {"an empty bar between half notes", 4, 8,
       {{0, {{60}, {H}, {H}, {H}, {62}, {H}, {H}, {H}}},
        {2, {{64}, {H}, {H}, {H}, {65}, {H}, {H}, {H}}}}},
      {"a bar-end rest, then an empty bar", 4, 8,
       {{0, {{60}, {H}, {62}, {H}, {R}, {H}, {H}, {H}}},
        {2, {{64}, {H}, {65}, {H}, {R}, {H}, {H}, {H}}}}},
      {"rests in a row: sixteenth, eighth, then four eighths past an empty bar", 4, 8,
       {{0, {{60, R}, {R}, {62}, {H}, {64}, {H}, {H}, {H}}},
        {2, {{R}, {R}, {R}, {R}, {65}, {H}, {67, R}, {R}}}}},
      {"a bar-end rest followed by a rest", 4, 8,
       {{0, {{60}, {H}, {62}, {H}, {64}, {H}, {R}, {H}}},
        {1, {{R}, {H}, {65}, {H}, {67}, {H}, {H}, {H}}}}},
      {"a 3/4 song", 3, 8,
       {{0, {{60}, {H}, {62}, {H}, {R}, {H}}},
        {1, {{R}, {H}, {H}, {H}, {64}, {H}}},
        {3, {{65}, {H}, {R}, {R}, {NoteSlotRap}, {H}}}}},
      {"a note at the end of a page row, the next one on a later page", 4, P + 3,
       {{0, {{60}, {H}, {H}, {H}, {H}, {H}, {H}, {H}}},
        {P - 1, {{R}, {H}, {H}, {H}, {H}, {H}, {H}, {62}}},
        {P + 1, {{64}, {H}, {H}, {H}, {H}, {H}, {H}, {H}}}}},
      {"the last note ends the song", 4, 8,
       {{6, {{60}, {H}, {H}, {H}, {62}, {H}, {H}, {H}}},
        {7, {{64}, {H}, {H}, {H}, {65}, {H}, {H}, {H}}}}},
      {"notes left in the cells past the song's end", 4, 6,
       {{4, {{60}, {H}, {62}, {H}, {R}, {H}, {H}, {H}}},
        {5, {{64}, {H}, {65}, {H}, {R}, {H}, {H}, {H}}},
        {7, {{67}, {H}, {H}, {H}, {69}, {H}, {H}, {H}}}}},
  };
  for (const SongCase& c : cases) TypeLyrics(c);
}

// Where the panel shows a rest in the lyric mode the lyric box is grey and what is typed is stored
// nowhere; an edit that leaves a rest under the panel shows it there at once.
TEST_F(LyricWalkTest, NothingTypedIsStoredWhereNoNoteStarts) {
  Start();
  QLineEdit* box = g_melodyPanel->lyricBox;
  struct Road {
    const char* name;
    std::function<void()> act;
    std::function<bool()> done;
    bool boxGrey;
  };
  const std::vector<Road> roads = {
      {"the note made a rest in the type list",
       [] { window_test::ChooseInList(g_melodyPanel->typeList, 0); },
       [this] { return dlg->song->GetSlotValue(0, 2, false) == NoteSlotRest; }, true},
      {"the lyric mode taken back on a rest",
       [this] {
         PressButton(11);
         window_test::ClickScoreEighth(dlg->scoreControls[2], 0);
         Pump();
         PressButton(11);
       },
       [this] {
         return dlg->config.inputMode == 1 && dlg->melodyFields.cursorBar == 2 &&
                dlg->melodyFields.cursorEighth == 0;
       },
       true},
      {"the bar under the panel deleted from the bar menu",
       [this] { window_test::ChooseFromBarMenu(dlg->scoreControls[0], bar_command::kDeleteBar); },
       [this] { return dlg->song->bar_count == 7; }, true},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    Write({road.name, 4, 8,
           {{0, {{60}, {H}, {62}, {H}, {64}, {H}, {65}, {H}}},
            {1, {{R}, {H}, {H}, {H}, {67}, {H}, {H}, {H}}}}});
    ASSERT_EQ(dlg->config.inputMode, 1);
    window_test::ClickScoreEighth(dlg->scoreControls[0], 2);
    window_test::PumpUntil([&] { return PanelOn({0, 2, 0}); });
    ClickLyricBox();
    window_test::PumpUntil([&] { return Focused() == box; });
    ASSERT_EQ(Focused(), box);
    road.act();
    window_test::PumpUntil(road.done);
    ASSERT_TRUE(road.done());
    if (road.boxGrey) {
      EXPECT_FALSE(box->isEnabled());
    }
    // The user clicks the box and types a syllable all the same.
    ClickLyricBox();
    Commit("あ");
    Pump();
    EXPECT_EQ(LyricsOffNotes(), std::vector<std::string>{});
  }
}

}  // namespace
