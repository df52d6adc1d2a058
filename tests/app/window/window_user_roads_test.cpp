// Roads a new user takes through the main window, driven as the user drives them: skin buttons
// pressed with the mouse, clicks on the score, wheel notches, keys typed into the focused widget,
// the bar menu opened with a right click and an item chosen in it, and the bar-range edit dialog
// filled in and confirmed.
#include "tests/app/window/user_driver.h"

#include "app/bar_commands.h"
#include "dialogs/bar_edit_dialog.h"
#include "dialogs/melody_panel.h"
#include "draw/counter_picture.h"
#include "draw/offscreen_control.h"
#include "platform/qt/qt_text.h"
#include "util/gne.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

class UserRoadsTest : public UserDrivenTest {
 protected:
  // An eighth note (or, -1, an eighth rest) on each eighth of a bar, from a list.
  void WriteEighths(int bar, const std::vector<int>& values) {
    for (size_t e = 0; e < values.size(); ++e) {
      dlg->song->SetNote(bar, static_cast<int>(e), values[e], CSongData::NoteValueIndex(1), false);
    }
  }

  std::string Lyric(int bar, int eighth) const {
    char text[8] = {};
    dlg->song->GetSlotLyric(bar, eighth, text, false);
    return text;
  }

  int SpinBars() const { return dlg->barCountSpin->value(); }

  // The notes, lyrics and chords of bars first..last, as bytes.
  std::string BarsContent(int first, int last) const {
    const CSongData& s = *dlg->song;
    const int beats = s.beats_per_bar;
    std::string out;
    out.append(reinterpret_cast<const char*>(&s.chords[first * beats]),
               sizeof(ChordCell) * (last - first + 1) * beats);
    out.append(reinterpret_cast<const char*>(&s.cells[s.CellIndex(first, 0)]),
               sizeof(NoteCell) * (last - first + 1) * beats * 2);
    return out;
  }

  // The bar count a save writes (the working song saved and read back).
  int SavedBars() {
    const fs::path path = cantrel_test::TempDir() / "saved.mwd";
    EXPECT_TRUE(dlg->SaveSong(path));
    int bars = 0, beats = 4, key = 0, metre = 1;
    bool read = false;
    const std::unique_ptr<CSongData> back =
        CSongData::LoadFromFile(path, &bars, &beats, &key, &metre, &read);
    EXPECT_TRUE(read);
    return back ? back->bar_count : -1;
  }
};

// Scroll past the song with the wheel, then type a note: it lands in the song's last bar, the
// cursor walks on inside the song and the song keeps its eight bars.
TEST_F(UserRoadsTest, ANoteTypedAfterTheWheelLandsInTheSongWhichKeepsItsBars) {
  Start();
  FreshSong();
  EditRange(14, 1, 8);
  ASSERT_EQ(Boxes(), std::vector<std::string>{});
  ASSERT_EQ(dlg->song->bar_count, 8);
  ClickScoreRow(0);
  PressButton(11);
  ASSERT_EQ(dlg->config.inputMode, 0);
  for (int i = 0; i < 4; ++i) Wheel(true);
  ASSERT_GT(dlg->SongBarOfCell(0), 7) << "the page shows bars past the song only";
  EXPECT_EQ(dlg->melodyFields.position, "008-01") << "the panel stays on the last bar";
  EXPECT_EQ(g_melodyPanel->windowTitle().toStdString(), "008-01");
  Type(Qt::Key_F);
  Type(Qt::Key_4);
  EXPECT_EQ(dlg->song->bar_count, 8);
  EXPECT_EQ(SpinBars(), 8);
  EXPECT_EQ(dlg->song->GetSlotValue(7, 0, false), 60);
  EXPECT_EQ(dlg->song->GetNoteLength(7, 0), 2.0) << "a quarter note of F";
  // The cursor walked on to the next note of bar 8, and the page came back to show it.
  EXPECT_EQ(dlg->melodyFields.cursorBar, 7);
  EXPECT_EQ(dlg->melodyFields.cursorEighth, 2);
  EXPECT_EQ(dlg->SongBarOfCell(dlg->cursorBar), 7);
  EXPECT_EQ(SavedBars(), 8);
}

// A notch that leaves the cursor's cell past the song's end while the page still shows the last
// bar puts the cursor on that bar; inside the song the cursor's cell goes with the page.
TEST_F(UserRoadsTest, AfterANotchTheCursorStaysOnTheSongsBars) {
  Start();
  FreshSong();
  ASSERT_EQ(g_barsPerRow, 4);
  struct Case {
    int cell;     // clicked on the first page
    bool down;    // notch
    int bar;      // the cursor's song bar afterwards
  } cases[] = {
      {7, true, 7},   // bar 8 is now the fourth cell: the cursor goes there
      {2, true, 6},   // bar 3's cell now shows bar 7, inside the song
  };
  for (const Case& c : cases) {
    ClickScoreRow(c.cell);
    Wheel(c.down);
    EXPECT_EQ(dlg->SongBarOfCell(dlg->cursorBar), c.bar) << c.cell;
    EXPECT_EQ(dlg->melodyFields.cursorBar, c.bar) << c.cell;
    EXPECT_EQ(dlg->song->bar_count, 8);
    Wheel(!c.down);
  }
}

// Roads that reach past the song's end grow it, and the bar-count spin (which saving and
// exporting read) follows every time.
TEST_F(UserRoadsTest, EveryRoadThatGrowsTheSongMovesTheBarCountSpin) {
  Start();
  FreshSong();
  // A click on a cell past the end: the song grows to hold its bar.
  ClickScoreRow(12);
  EXPECT_EQ(dlg->song->bar_count, 13);
  EXPECT_EQ(SpinBars(), 13);
  // A chord cell past the end.
  {
    QWidget* cells = dlg->chordCellControls[14];
    QTest::mouseClick(cells, Qt::LeftButton, Qt::NoModifier, QPoint(4, cells->height() / 2));
    Pump();
  }
  EXPECT_EQ(dlg->song->bar_count, 15);
  EXPECT_EQ(SpinBars(), 15);
  // The bar menu's melody and chords on a bar past the end.
  ASSERT_TRUE(ChooseFromBarMenu(15, bar_command::kComposeBoth));
  EXPECT_EQ(dlg->song->bar_count, 16);
  EXPECT_EQ(SpinBars(), 16);
  // A whole note typed on the second sixteenth of the last eighth of a 3/4 song reaches two bars
  // on.
  cantrel_test::Sink().QueueAnswer(plat::kIdOk);
  cantrel_test::Sink().QueueAnswer(plat::kIdCancel);
  window_test::ChooseInList(dlg->metreList, 1);  // 3/4
  Pump();
  ASSERT_EQ(dlg->song->beats_per_bar, 3);
  ASSERT_EQ(dlg->song->bar_count, 8);
  dlg->song->cells[dlg->song->CellIndex(7, 5)] = NoteCell{{60, 62, NoteSlotVacant}, {}};
  window_test::ClickScoreEighth(dlg->scoreControls[7], 5, true);
  Pump();
  ASSERT_EQ(dlg->melodyFields.secondSixteenth, 1);
  window_test::ChooseInList(g_melodyPanel->lengthList, 10);
  Pump();
  EXPECT_EQ(dlg->song->bar_count, 10);
  EXPECT_EQ(SpinBars(), 10);
  EXPECT_EQ(SavedBars(), 10);
  Boxes();
}

// Lyrics typed one after another keep going into the notes after the cursor stepped over a
// rest: the lyric box comes back on the next note.
TEST_F(UserRoadsTest, LyricsTypedAfterTheCursorPassesARestAreKept) {
  Start();
  FreshSong();
  ASSERT_EQ(dlg->config.inputMode, 1);
  WriteEighths(0, {60, 62, -1, 64, 65, 67, 69, 71});
  ClickScoreRow(0);
  ASSERT_EQ(Focused(), g_melodyPanel->lyricBox);
  const char* syllables[] = {"さく", "ら", "が", "さい"};
  for (const char* s : syllables) {
    TypeText(s);
    Type(Qt::Key_Return);
  }
  EXPECT_EQ(Lyric(0, 0), "さく");
  EXPECT_EQ(Lyric(0, 1), "ら");
  EXPECT_EQ(Lyric(0, 2), "");
  EXPECT_EQ(Lyric(0, 3), "が");
  EXPECT_EQ(Lyric(0, 4), "さい");
  EXPECT_TRUE(g_melodyPanel->lyricBox->isEnabled());
  EXPECT_EQ(Focused(), g_melodyPanel->lyricBox);
  EXPECT_EQ(dlg->melodyFields.cursorEighth, 5);
  // On a rest the box is grey (a rest takes no lyric); on a rap note it takes one.
  ClickScoreRow(0, 2);
  EXPECT_FALSE(g_melodyPanel->lyricBox->isEnabled());
  dlg->song->SetNote(0, 6, NoteSlotRap, CSongData::NoteValueIndex(1), false);
  ClickScoreRow(0, 6);
  EXPECT_TRUE(g_melodyPanel->lyricBox->isEnabled());
  // In the note mode the PC keys make notes: a sung note leaves the box grey.
  PressButton(11);
  ClickScoreRow(0, 3);
  EXPECT_FALSE(g_melodyPanel->lyricBox->isEnabled());
}

// A lyric, then two bar-menu edits, then undo: only the last edit is taken back, and the bar
// count shown, saved and exported is the song's.
TEST_F(UserRoadsTest, UndoAfterABarMenuEditTakesBackThatEditOnly) {
  Start();
  FreshSong();
  for (int bar = 0; bar < 8; ++bar) WriteEighths(bar, {60, 62, 64, 65, 67, 69, 71, 72});
  ClickScoreRow(0, 1);
  TypeText("ら");
  ASSERT_EQ(Lyric(0, 1), "ら");
  ASSERT_TRUE(ChooseFromBarMenu(2, bar_command::kSetLyricsFromBar, true));
  ASSERT_EQ(Lyric(2, 0), "-");
  ASSERT_TRUE(ChooseFromBarMenu(4, bar_command::kInsertBar));
  ASSERT_EQ(dlg->song->bar_count, 9);
  ASSERT_EQ(SpinBars(), 9);
  ASSERT_TRUE(ChooseFromBarMenu(0, bar_command::kUndo));
  EXPECT_EQ(dlg->song->bar_count, 8);
  EXPECT_EQ(SpinBars(), 8);
  EXPECT_EQ(Lyric(0, 1), "ら");
  EXPECT_EQ(Lyric(2, 0), "-");
  EXPECT_EQ(Lyric(7, 7), "-");
  EXPECT_EQ(SavedBars(), 8);
  // Ctrl+Z after deleting a bar brings it back, and the spin with it.
  ASSERT_TRUE(ChooseFromBarMenu(3, bar_command::kDeleteBar));
  ASSERT_EQ(SpinBars(), 7);
  g_melodyPanel->lyricBox->setFocus();
  Type(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(dlg->song->bar_count, 8);
  EXPECT_EQ(SpinBars(), 8);
}

// Every bar-menu command that changes the song leaves an undo image of the song as it was just
// before it; one that changes nothing leaves the image it found.
TEST_F(UserRoadsTest, EveryBarMenuEditCanBeTakenBack) {
  using namespace bar_command;
  Start();
  struct Case {
    int command;
    bool ctrl;
    bool range;
  } cases[] = {
      {kClearBarLyrics, false, false},   {kClearLyricsFromBar, false, false},
      {kSetBarLyrics, true, false},      {kSetLyricsFromBar, true, false},
      {kShiftLyricsLater, true, false},  {kShiftLyricsEarlier, true, false},
      {kDeleteBar, false, false},        {kDeleteEighth, false, false},
      {kInsertBar, false, false},        {kBarOctaveUp, false, false},
      {kRemoveSkipBeats, true, false},   {kSongOctaveDown, true, false},
      {kSongOctaveUp, true, false},      {kComposeChords, false, false},
      {kComposeMelody, false, false},    {kComposeBoth, false, false},
      {kRangeCopyInsert, false, true},   {kRangeOverwrite, false, true},
      {kRangeMove, false, true},         {kRangeDelete, false, true},
      {kRangeClearNotes, false, true},   {kLyricNotesOctaveDown, false, true},
      {kRangeToTriplets, false, true},   {kSixteenthsToTriplet, false, true},
      {kGlissandoUp, false, false},      {kGlissandoDown, false, false},
      {kTrillBar, false, false},
  };
  // A fresh song with notes, lyrics, a split cell, a foreign chord and a "Skip" beat, then a
  // lyric typed on bar 3: the earlier edit the undo must not reach back to. Gives the song.
  auto prepare = [this] {
    FreshSong();
    for (int bar = 0; bar < 8; ++bar) WriteEighths(bar, {60, 62, 64, 65, 67, 69, 71, 72});
    for (int e = 0; e < 8; e += 2) dlg->song->SetLyric(1, e, "la", false);
    dlg->song->SetNote(2, 4, 64, CSongData::NoteValueIndex(0.5), false);
    dlg->song->SetNote(2, 4, 66, CSongData::NoteValueIndex(0.5), true);
    // A chord that composing never keeps, and a beat to leave out.
    dlg->song->SetChord(2, 0, 1, 0, 4, 0, false);
    std::memcpy(dlg->song->chords[6 * 4 + 3].first, "Skip\0\0\0", 8);
    ClickScoreRow(2, 2);
    TypeText("ra");
    return dlg->song->SerializeToVector();
  };
  // The undo image the typing left is not the song itself: after a right click and a command
  // that changes nothing, an undo takes the lyric back. So each command below is taken back
  // by an image of its own.
  {
    const std::vector<uint8_t> before = prepare();
    ASSERT_EQ(Lyric(2, 2), "ra");
    ASSERT_TRUE(ChooseFromBarMenu(2, kPlayRange));
    ASSERT_EQ(dlg->song->SerializeToVector(), before);
    ASSERT_TRUE(ChooseFromBarMenu(0, kUndo));
    EXPECT_NE(dlg->song->SerializeToVector(), before);
    EXPECT_NE(Lyric(2, 2), "ra");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command));
    const std::vector<uint8_t> before = prepare();
    if (c.range) {
      ASSERT_TRUE(ChooseFromBarMenu(1, kRangeFirst));
      ASSERT_TRUE(ChooseFromBarMenu(2, kRangeLast));
    }
    ASSERT_TRUE(ChooseFromBarMenu(c.range ? 5 : 2, c.command, c.ctrl));
    EXPECT_NE(dlg->song->SerializeToVector(), before) << "the command changed the song";
    EXPECT_EQ(SpinBars(), dlg->song->bar_count);
    ASSERT_TRUE(ChooseFromBarMenu(0, kUndo));
    EXPECT_EQ(dlg->song->SerializeToVector(), before);
    EXPECT_EQ(SpinBars(), dlg->song->bar_count);
    Boxes();
  }
}

// Typing a bar count over the box's text cuts the song only when the typing ends, and then one
// undo brings the cut bars back whole; the box shows the song's count at every step.
TEST_F(UserRoadsTest, ABarCountTypedIntoTheBoxCountsWhenTheTypingEnds) {
  Start();
  FreshSong();
  EditRange(14, 1, 16);
  ASSERT_EQ(Boxes(), std::vector<std::string>{});
  ASSERT_EQ(dlg->song->bar_count, 16);
  ASSERT_TRUE(ChooseFromBarMenu(0, bar_command::kSetLyricsFromBar, true));
  ASSERT_GT(dlg->song->CountNotes(0, 15), 0);
  const std::vector<uint8_t> composed = dlg->song->SerializeToVector();
  const std::string kept = BarsContent(0, 11);
  const std::string keptNine = BarsContent(0, 8);
  SelectBarCountText();
  for (Qt::Key digit : {Qt::Key_1, Qt::Key_2}) {
    Type(digit);
    EXPECT_EQ(dlg->song->bar_count, 16) << "the typing has not ended";
    EXPECT_EQ(SpinBars(), 16);
  }
  EXPECT_EQ(dlg->barCountSpin->text(), "12");
  Type(Qt::Key_Return);
  EXPECT_EQ(dlg->song->bar_count, 12);
  EXPECT_EQ(SpinBars(), 12);
  EXPECT_EQ(dlg->barCountSpin->text(), "12");
  EXPECT_TRUE(BarsContent(0, 11) == kept);
  EXPECT_FALSE(ArrangementStarted()) << "Enter in the box does not play the song";
  EXPECT_EQ(SavedBars(), 12);
  // Ctrl+Z in the box gives the composed song back.
  ASSERT_EQ(Focused(), dlg->barCountSpin);
  Type(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(dlg->song->SerializeToVector() == composed);
  EXPECT_EQ(SpinBars(), 16);
  EXPECT_EQ(dlg->barCountSpin->text(), "16");
  // The undo button after a count typed and left with a click elsewhere: the box's focus loss
  // ends the typing.
  SelectBarCountText();
  Type(Qt::Key_9);
  EXPECT_EQ(dlg->song->bar_count, 16);
  ClickScoreRow(0);
  EXPECT_NE(Focused(), dlg->barCountSpin);
  EXPECT_EQ(dlg->song->bar_count, 9);
  EXPECT_EQ(SpinBars(), 9);
  EXPECT_TRUE(BarsContent(0, 8) == keptNine);
  PressButton(5);
  EXPECT_TRUE(dlg->song->SerializeToVector() == composed);
  EXPECT_EQ(SpinBars(), 16);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The box's arrow keys and the wheel over it change the bar count at once; a step that takes
// a bar away is taken back whole by one undo.
TEST_F(UserRoadsTest, TheBarCountBoxsArrowsAndWheelActAtOnce) {
  Start();
  FreshSong();
  EditRange(13, 1, 8);
  ASSERT_EQ(Boxes(), std::vector<std::string>{});
  const std::vector<uint8_t> composed = dlg->song->SerializeToVector();
  const std::string kept = BarsContent(0, 6);
  QSpinBox* box = dlg->barCountSpin;
  struct Case {
    const char* how;
    std::function<void()> step;
    int bars;
  } cases[] = {
      {"Down", [] { Type(Qt::Key_Down); }, 7},
      {"Up", [] { Type(Qt::Key_Up); }, 9},
      {"wheel down", [box] { WheelOver(box, true); }, 7},
      {"wheel up", [box] { WheelOver(box, false); }, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    SelectBarCountText();
    c.step();
    EXPECT_EQ(dlg->song->bar_count, c.bars);
    EXPECT_EQ(SpinBars(), c.bars);
    EXPECT_EQ(box->text(), QString::number(c.bars));
    EXPECT_TRUE(BarsContent(0, 6) == kept);
    // Undo gives the composed song back: the bar taken away whole, the bar added gone.
    Type(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(dlg->song->SerializeToVector() == composed);
    EXPECT_EQ(SpinBars(), 8);
  }
  // A run of steps down and up (8 -> 5 -> 6 -> 4) is taken back whole by one undo; an edit in
  // between ends the run, and the undo then gives the song as that edit left it.
  struct Run {
    const char* how;
    std::function<void()> step;
  } runs[] = {
      {"arrows", [] { Type(Qt::Key_Down); }},
      {"wheel", [box] { WheelOver(box, true); }},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.how);
    SelectBarCountText();
    for (int i = 0; i < 3; ++i) r.step();
    Type(Qt::Key_Up);
    Type(Qt::Key_Down);
    Type(Qt::Key_Down);
    EXPECT_EQ(dlg->song->bar_count, 4);
    EXPECT_EQ(SpinBars(), 4);
    Type(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(dlg->song->SerializeToVector() == composed);
    EXPECT_EQ(SpinBars(), 8);
  }
  SelectBarCountText();
  Type(Qt::Key_Down);
  const std::vector<uint8_t> cut = dlg->song->SerializeToVector();
  EditRange(14, 1, 1);  // bar 1 composed again: an edit of its own
  const std::vector<uint8_t> edited = dlg->song->SerializeToVector();
  ASSERT_FALSE(edited == cut);
  SelectBarCountText();
  Type(Qt::Key_Down);
  Type(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(dlg->song->SerializeToVector() == edited);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// A range selected by double clicks keeps to the song's bars when the bar-count box cuts the song:
// shortened while it reaches into the song, gone once it lies past the end; undo keeps it so.
TEST_F(UserRoadsTest, ACutOfTheBarCountKeepsTheRangeInTheSong) {
  Start();
  FreshSong();
  EditRange(13, 1, 8);
  ASSERT_EQ(dlg->SongBarOfCell(0), 0);
  for (int cell : {4, 7}) {
    QWidget* row = dlg->scoreControls[cell];
    QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(4, row->height() / 2));
    Pump();
  }
  ASSERT_EQ(std::make_pair(dlg->rangeFirst, dlg->rangeLast), std::make_pair(4, 7));
  SelectBarCountText();
  Type(Qt::Key_Down);
  Type(Qt::Key_Down);
  EXPECT_EQ(std::make_pair(dlg->rangeFirst, dlg->rangeLast), std::make_pair(4, 5));
  Type(Qt::Key_Down);
  Type(Qt::Key_Down);
  EXPECT_EQ(std::make_pair(dlg->rangeFirst, dlg->rangeLast), std::make_pair(-1, -1));
  EXPECT_EQ(dlg->song->bar_count, 4);
  Type(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(dlg->song->bar_count, 8);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The song keeps at least one bar: the bar menu's deletion of the only bar and of a range over
// every bar are refused with a box saying so, and the file Ctrl+S writes stays as it was.
TEST_F(UserRoadsTest, NoBarMenuEditDeletesEveryBar) {
  using namespace bar_command;
  Start();
  const std::vector<std::string> said = {
      "すべての小節は削除できません（曲には1小節以上が必要です）。"};
  struct Case {
    const char* what;
    int bars;
    bool range;
    int command;
  } cases[] = {
      {"the range of every bar deleted", 8, true, kRangeDelete},
      {"the only bar deleted", 1, false, kDeleteBar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshSong();
    if (c.bars != 8) {
      SelectBarCountText();
      Type(Qt::Key(Qt::Key_0 + c.bars));
      Type(Qt::Key_Return);
      ASSERT_EQ(dlg->song->bar_count, c.bars);
    }
    WriteEighths(0, {60, 62, 64, 65, 67, 69, 71, 72});
    if (c.range) {
      ASSERT_TRUE(ChooseFromBarMenu(0, kRangeFirst));
      ASSERT_TRUE(ChooseFromBarMenu(c.bars - 1, kRangeLast));
    }
    const fs::path path = cantrel_test::TempDir() / "every_bar.mwd";
    ASSERT_TRUE(dlg->SaveSong(path));
    const std::vector<uint8_t> before = cantrel_test::ReadFileBytes(path);
    Boxes();
    ASSERT_TRUE(ChooseFromBarMenu(0, c.command));
    EXPECT_EQ(Boxes(), said);
    EXPECT_EQ(dlg->song->bar_count, c.bars);
    EXPECT_EQ(SpinBars(), c.bars);
    ASSERT_TRUE(dlg->SaveSong(path));
    EXPECT_EQ(cantrel_test::ReadFileBytes(path), before);
  }
}

// An undo that takes away the bars of the cursor leaves the cursor, the bar counter and the
// melody panel on the song's last bar, the page going back to it when it showed none of the
// song's bars.
TEST_F(UserRoadsTest, AfterAnUndoTheCursorAndTheCounterStayInTheSong) {
  Start();
  ASSERT_EQ(g_barsPerRow, 4);
  struct Case {
    int lastComposed;  // bars 9.. this one (1-based) composed
    int notches;       // wheel notches down before the click
    int cell;          // clicked after the compose
  } cases[] = {
      {9, 0, 8},    // the page shows bar 8
      {24, 3, 7},   // the page shows bars 13-28 only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastComposed);
    FreshSong();
    EditRange(14, 9, c.lastComposed);
    ASSERT_EQ(Boxes(), std::vector<std::string>{});
    ASSERT_EQ(dlg->song->bar_count, c.lastComposed);
    for (int i = 0; i < c.notches; ++i) Wheel(true);
    ClickScoreRow(c.cell);
    ASSERT_GE(dlg->SongBarOfCell(dlg->cursorBar), 8);
    ASSERT_EQ(CCounterPicture::GetValue(0), dlg->SongBarOfCell(dlg->cursorBar) + 1);
    Type(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(dlg->song->bar_count, 8);
    EXPECT_EQ(SpinBars(), 8);
    EXPECT_EQ(dlg->SongBarOfCell(dlg->cursorBar), 7);
    EXPECT_EQ(CCounterPicture::GetValue(0), 8);
    EXPECT_EQ(dlg->melodyFields.cursorBar, 7);
    EXPECT_EQ(g_melodyPanel->windowTitle().toStdString(), "008-01");
    EXPECT_LE(dlg->SongBarOfCell(0), 7) << "the page shows the cursor's bar";
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    while (dlg->topRow > 0) Wheel(false);
  }
}

// The edit dialog's compose operations proposed for the bar after the song compose it, the song
// grows to it and the spin follows; past the song's limit they are still refused.
TEST_F(UserRoadsTest, TheEditDialogComposesPastTheSongsEnd) {
  Start();
  // At the start (no cursor yet) the dialog offers the whole song, and for composing the bar
  // after it.
  ASSERT_EQ(dlg->song->bar_count, 8);
  ASSERT_EQ(dlg->cursorBar, -1);
  std::pair<int, int> proposed;
  EditRange(14, 0, 0, &proposed);
  EXPECT_EQ(proposed, std::make_pair(9, 9));
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  EXPECT_EQ(dlg->song->bar_count, 9);
  EXPECT_EQ(SpinBars(), 9);
  for (int operation : {12, 13, 14}) {
    SCOPED_TRACE(operation);
    FreshSong();
    EditRange(operation, 9, 9);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(dlg->song->bar_count, 9);
    EXPECT_EQ(SpinBars(), 9);
    if (operation != 12) {
      EXPECT_GT(dlg->song->CountNotes(8, 8), 0);
    }
    EXPECT_EQ(SavedBars(), 9);
  }
  // A range from the bar after the song to several bars on.
  FreshSong();
  EditRange(14, 9, 12);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  EXPECT_EQ(dlg->song->bar_count, 12);
  EXPECT_EQ(SpinBars(), 12);
  EXPECT_GT(dlg->song->CountNotes(8, 11), 0);
  // A range that leaves a gap after the song's end is refused.
  const std::vector<uint8_t> image = dlg->song->SerializeToVector();
  EditRange(13, 14, 14);
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "開始小節「小節目から」は1〜13で指定してください（曲は12小節です）。"});
  EXPECT_EQ(dlg->song->SerializeToVector(), image);
}

}  // namespace
