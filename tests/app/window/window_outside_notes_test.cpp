// Every note the song holds, clicked on the score as a user clicks it, shows in the melody panel
// as the note it is: a note outside the panel's four registers is named by its own octave, its
// lyric box takes a syllable, a length chosen keeps its pitch, and Ctrl+S writes both.
#include "tests/app/window/user_driver.h"

#include "dialogs/dialog_skeleton.h"
#include "dialogs/melody_panel.h"
#include "platform/qt/qt_text.h"
#include "song/song_data.h"
#include "tests/app/window/saved_song.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class OutsideNotesTest : public UserDrivenTest {
 protected:
  static std::string Shown(const QComboBox* list) { return plat::FromQString(list->currentText()); }
  std::string Lyric(int eighth) const {
    char text[8] = {};
    dlg->song->GetSlotLyric(0, eighth, text, false);
    return text;
  }
};

TEST_F(OutsideNotesTest, ThePanelShowsEveryNoteAndWhatItEntersKeepsThePitch) {
  struct Case {
    int pitch;
    const char* type;  // the type list's row shown
    const char* name;  // the name list's row shown
  };
  const std::vector<Case> cases = {
      {5, "ｵｸﾀｰﾌﾞ0", "ﾌｧ"},  {20, "ｵｸﾀｰﾌﾞ1", "ｿ#"},   {96, "ｵｸﾀｰﾌﾞ8", "ﾄﾞ"},
      {110, "ｵｸﾀｰﾌﾞ9", "ﾚ"}, {127, "ｵｸﾀｰﾌﾞ10", "ｿ"},
      // Notes inside the four registers, as they always showed.
      {48, "低音域", "ﾄﾞ"},   {60, "中音域", "ﾄﾞ"},     {95, "最高音域", "ｼ"},
  };
  Start();
  const fs::path file = cantrel_test::TempDir() / "outside" / "notes.mwd";
  fs::create_directories(file.parent_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    FreshSong();
    // b' first, then the note, then a note to go on to.
    const int values[3] = {83, c.pitch, 62};
    for (int e = 0; e < 3; ++e) {
      dlg->song->SetNote(0, e, values[e], CSongData::NoteValueIndex(1), false);
    }
    const std::vector<uint8_t> held = ShowAndSave(file);
    ASSERT_EQ(held.size(), kSongImageSize);

    ClickScoreRow(0, 0);
    ASSERT_EQ(Shown(g_melodyPanel->typeList), "高音域");
    ClickScoreRow(0, 1);
    const bool outside = c.pitch < 48 || c.pitch > 95;
    EXPECT_EQ(Shown(g_melodyPanel->typeList), c.type);
    EXPECT_EQ(Shown(g_melodyPanel->nameList), c.name);
    EXPECT_EQ(g_melodyPanel->typeList->count(), outside ? 7 : 6)
        << "the own octave's row is there only while its note is";
    EXPECT_TRUE(g_melodyPanel->nameList->isEnabled());
    QLineEdit* box = g_melodyPanel->lyricBox;
    ASSERT_TRUE(box->isEnabled()) << "the note takes a lyric";

    // A syllable and Enter: it lands on the note, and the cursor goes on.
    QInputMethodEvent commit;
    commit.setCommitString(plat::ToQString("ら"));
    QCoreApplication::sendEvent(box, &commit);
    QTest::keyClick(box, Qt::Key_Return);
    Pump();
    EXPECT_EQ(Lyric(1), "ら");
    EXPECT_EQ(dlg->melodyFields.cursorEighth, 2);

    // Back on the note, a sixteenth chosen from the length list: the pitch stays.
    ClickScoreRow(0, 1);
    EXPECT_EQ(plat::FromQString(box->text()), "ら");
    window_test::ChooseInList(g_melodyPanel->lengthList, 0);
    Pump();
    EXPECT_EQ(dlg->song->GetSlotValue(0, 1, false), c.pitch);
    EXPECT_EQ(dlg->song->GetNoteLength(0, 1), 0.5);
    EXPECT_EQ(Shown(g_melodyPanel->typeList), c.type);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});

    // Ctrl+S writes the held song with the syllable and the length, the pitch as it was.
    CtrlS();
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_TRUE(window_test::SameFileBytes(
        cantrel_test::ReadFileBytes(file),
        window_test::SavedWithChange(
            held,
            [&c](CSongData& s) {
              s.SetLyric(0, 1, "ら", false);
              s.SetNote(0, 1, c.pitch, CSongData::NoteValueIndex(0.5), false);
            },
            file.parent_path() / "expected.mwd")));
  }
}

// Clicked one after another, notes outside the four registers each show their own octave in the
// type list, whole, the open list included: straight from one outside note to the next, and back
// into a register.
TEST_F(OutsideNotesTest, EachNoteClickedNamesItsOwnOctave) {
  struct Step {
    int pitch;
    const char* type;  // the type list's row shown
    const char* name;  // the name list's row shown
  };
  const std::vector<Step> walk = {
      {5, "ｵｸﾀｰﾌﾞ0", "ﾌｧ"}, {110, "ｵｸﾀｰﾌﾞ9", "ﾚ"}, {127, "ｵｸﾀｰﾌﾞ10", "ｿ"},
      {20, "ｵｸﾀｰﾌﾞ1", "ｿ#"}, {60, "中音域", "ﾄﾞ"},  {120, "ｵｸﾀｰﾌﾞ10", "ﾄﾞ"},
      {89, "最高音域", "ﾌｧ"},
  };
  Start();
  FreshSong();
  for (size_t e = 0; e < walk.size(); ++e) {
    dlg->song->SetNote(0, static_cast<int>(e), walk[e].pitch, CSongData::NoteValueIndex(1), false);
  }
  dlg->RefreshScore(1);
  for (size_t e = 0; e < walk.size(); ++e) {
    const Step& s = walk[e];
    SCOPED_TRACE(s.pitch);
    ClickScoreRow(0, static_cast<int>(e));
    QComboBox* types = g_melodyPanel->typeList;
    EXPECT_EQ(Shown(types), s.type);
    EXPECT_EQ(Shown(g_melodyPanel->nameList), s.name);
    // Shown whole: the closed list leaves room for the row's whole text.
    EXPECT_LE(types->fontMetrics().horizontalAdvance(types->currentText()),
              CDialogSkeleton::ListTextRoom(types));
    const bool outside = s.pitch < 48 || s.pitch > 95;
    ASSERT_EQ(types->count(), outside ? 7 : 6);
    if (outside) {
      EXPECT_EQ(plat::FromQString(types->itemText(CMelodyDlg::kOwnOctaveRow)), s.type)
          << "the open list names the same octave";
    }
    EXPECT_EQ(dlg->song->GetSlotValue(0, static_cast<int>(e), false), s.pitch) << "a click enters nothing";
  }
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// A name chosen in the own octave's row keeps the octave; one past the highest note is refused
// and the note keeps its own.
TEST_F(OutsideNotesTest, ANameChosenInTheOwnOctaveKeepsTheOctave) {
  Start();
  FreshSong();
  dlg->song->SetNote(0, 0, 123, CSongData::NoteValueIndex(1), false);
  dlg->RefreshScore(1);
  ClickScoreRow(0, 0);
  ASSERT_EQ(Shown(g_melodyPanel->typeList), "ｵｸﾀｰﾌﾞ10");
  window_test::ChooseInList(g_melodyPanel->nameList, 5);  // ﾌｧ
  Pump();
  EXPECT_EQ(dlg->song->GetSlotValue(0, 0, false), 125);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  window_test::ChooseInList(g_melodyPanel->nameList, 9);  // ﾗ: 129
  Pump();
  EXPECT_EQ(Boxes(), std::vector<std::string>{"音域外の音です。"});
  EXPECT_EQ(dlg->song->GetSlotValue(0, 0, false), 125);
  EXPECT_EQ(Shown(g_melodyPanel->nameList), "ﾌｧ");
  // A register chosen moves the note into it; the own octave's row brings it back.
  window_test::ChooseInList(g_melodyPanel->typeList, 4);  // 最高音域
  Pump();
  EXPECT_EQ(dlg->song->GetSlotValue(0, 0, false), 89);
  window_test::ChooseInList(g_melodyPanel->typeList, CMelodyDlg::kOwnOctaveRow);
  Pump();
  EXPECT_EQ(dlg->song->GetSlotValue(0, 0, false), 125);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

}  // namespace
