// A rest takes no syllable: the song file keeps none there (it packs the extra texts into those
// fields, and a load drops what it finds past them). Every road that could put one on a rest,
// driven as the user drives it, either refuses it aloud ("休符に歌詞は入力できません。", as the
// melody panel does) or lets a note made a rest go with its syllable. The melody box and the step
// list never show a syllable on a rest; Ctrl+S writes, byte for byte, the held song with the
// road's change, and the file opened again gives the same song and the same file.
#include "tests/app/window/user_driver.h"

#include "app/main_globals.h"
#include "dialogs/lyric_panel.h"
#include "dialogs/melody_panel.h"
#include "platform/core/folders.h"
#include "platform/qt/qt_text.h"
#include "song/song_data.h"
#include "tests/app/window/saved_song.h"
#include "tests/app/window/sung_syllables.h"

#include <QPushButton>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using window_test::BoxTexts;
using window_test::SungTexts;
using window_test::UnsungSyllables;

// Bar 1: eighth notes from c' up, each with its syllable, but a rest on its third eighth; bar 2:
// a quarter note (CP932 literals).
constexpr const char* kSung[] = {"か1", "か2", "", "か4", "か5", "か6", "か7", "か8"};
constexpr int kRestEighth = 2;
// The step list's rows: the second eighth's first slot (a note) and the rest's.
constexpr int kNoteRow = 3;
constexpr int kRestRow = kRestEighth * 3;
// The editor's value list: the 128 pitches, "～", then "休符".
constexpr int kRestValueRow = 129;
constexpr const char* kNoRestSyllable = "休符に歌詞は入力できません。";

void WriteBarOne(CSongData& song) {
  for (int e = 0; e < 8; ++e) {
    song.SetNote(0, e, e == kRestEighth ? NoteSlotRest : 60 + e, CSongData::NoteValueIndex(1),
                 false);
    song.SetLyric(0, e, kSung[e], false);
  }
  song.SetNote(1, 0, 72, CSongData::NoteValueIndex(2), false);
}

// The held file with a syllable on the rest, as an older save left it: the rest's field lies past
// the packed extra texts (the first twelve bytes of the fields of slots without a note), where a
// reader finds it.
std::vector<uint8_t> WithRestSyllable(std::vector<uint8_t> file) {
  const std::string syllable = "た";
  const size_t at = kImageCellsOffset + kRestEighth * sizeof(NoteCell) + 12;
  std::memcpy(&file[at], syllable.data(), syllable.size());
  return file;
}

struct Road {
  const char* what;
  std::function<void()> take;                // the road, as the user takes it
  std::vector<std::string> said;             // the boxes it brings
  std::function<void(CSongData&)> expected;  // the change it makes in the held song
};

class RestLyricTest : public UserDrivenTest {
 protected:
  void TearDown() override {
    std::error_code error;
    fs::remove(WorkingSong(), error);
    UserDrivenTest::TearDown();
  }
  static fs::path WorkingSong() { return plat::UserDataFolder() / "data_kv.dat"; }

  // The melody box in its lyric mode (the toolbar's input button).
  void LyricMode() {
    if (dlg->config.inputMode != 1) PressButton(11);
    ASSERT_EQ(dlg->config.inputMode, 1);
  }

  // The song, the melody box and the file Ctrl+S writes hold no syllable on a slot without a
  // note; the file opened again gives the same syllables, shown, and Ctrl+S the same file.
  void ExpectOnlyNotesSung(const fs::path& file) {
    EXPECT_EQ(UnsungSyllables(*dlg->song), std::vector<std::string>{}) << "in the song";
    EXPECT_EQ(BoxTexts(), SungTexts(*dlg->song)) << "the melody box shows the notes' syllables";
    CtrlS();
    const std::vector<uint8_t> saved = cantrel_test::ReadFileBytes(file);
    EXPECT_EQ(UnsungSyllables(saved), std::vector<std::string>{}) << "in the file";
    const std::vector<std::string> sung = SungTexts(*dlg->song);
    dialogs.QueueFile(file);
    PressButton(2);  // open
    EXPECT_EQ(SungTexts(*dlg->song), sung) << "opened again";
    EXPECT_EQ(BoxTexts(), sung);
    CtrlS();
    EXPECT_TRUE(window_test::SameFileBytes(cantrel_test::ReadFileBytes(file), saved))
        << "the file opened again saves as it was";
  }

  // The Ctrl+L lyric panel over the rest, and one of its cell buttons clicked.
  void CellButtonOnTheRest(int button) {
    ClickScoreRow(0, kRestEighth);
    LyricPanelCellButton(button);
    if (g_lyricInputPanel) g_lyricInputPanel->hide();
  }

  std::vector<Road> Roads() {
    const auto noteMadeRest = [](CSongData& s) {
      s.SetSlotValue(1, 0, NoteSlotRest);
      s.RestartRestsAtBeats();
    };
    const auto unchanged = [](CSongData&) {};
    const QString typed = QString::fromUtf16(u"た");
    const QString restRow = plat::ToQString("休符  ");
    return {
        {"the step editor: a note made a rest with a syllable typed on it",
         [this, typed, restRow] {
           QString row;
           StepEdit(kNoteRow, kRestValueRow, typed, &row);
           EXPECT_TRUE(row.endsWith(restRow)) << row.toStdString();
         },
         {kNoRestSyllable}, noteMadeRest},
        {"the step editor: a syllable typed on a rest",
         [this, typed, restRow] {
           QString row;
           StepEdit(kRestRow, -1, typed, &row);
           EXPECT_TRUE(row.endsWith(restRow)) << row.toStdString();
         },
         {kNoRestSyllable}, unchanged},
        {"the step editor: a note made a rest goes with its syllable",
         [this, restRow] {
           QString row;
           StepEdit(kNoteRow, kRestValueRow, QString(), &row);
           EXPECT_TRUE(row.endsWith(restRow)) << row.toStdString();
         },
         {}, noteMadeRest},
        {"the step editor's note made a rest, taken back with Ctrl+Z: the note has its syllable",
         [this] {
           StepEdit(kNoteRow, kRestValueRow);
           CtrlZ();
         },
         {}, unchanged},
        {"the step list's rest button on a note",
         [this] { StepListButton(kNoteRow, 1); },  // "休 符"
         {}, noteMadeRest},
        {"the lyric panel's 次のセルの先頭を取り出して結合 on the rest",
         [this] { CellButtonOnTheRest(3); }, {kNoRestSyllable}, unchanged},
        {"the lyric panel's 次のセルの先頭を結合して順次前に送る on the rest",
         [this] { CellButtonOnTheRest(2); }, {kNoRestSyllable}, unchanged},
        {"Ctrl+, on the rest: the next syllable would join it",
         [this] {
           ClickScoreRow(0, kRestEighth);
           QTest::keyClick(dlg.get(), Qt::Key_Comma, Qt::ControlModifier);
           Pump();
         },
         {kNoRestSyllable}, unchanged},
        {"the melody panel: a note's type made a rest while its syllable stands",
         [this] {
           ClickScoreRow(0, 1);
           ASSERT_TRUE(g_melodyPanel->isVisible());
           window_test::ChooseInList(g_melodyPanel->typeList, 0);  // "休符"
           Pump();
         },
         {kNoRestSyllable}, unchanged},
        {"the melody panel's eighth rest button on a note: the syllable goes with it",
         [this] {
           ClickScoreRow(0, 1);
           ASSERT_TRUE(g_melodyPanel->isVisible());
           ClickGridButton(g_melodyPanel->lengthHost, 2, 10, 1, 8);  // the eighth rest
         },
         {},
         [](CSongData& s) {
           s.SetLyric(0, 1, "", false);
           s.SetNote(0, 1, NoteSlotRest, CSongData::NoteValueIndex(1), false);
         }},
    };
  }
};

TEST_F(RestLyricTest, ASyllableOnARestIsRefusedOrGoesWithItsNote) {
  Start();
  LyricMode();
  const fs::path file = cantrel_test::TempDir() / "rest_lyric" / "song.mwd";
  fs::create_directories(file.parent_path());
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.what);
    FreshSong();
    WriteBarOne(*dlg->song);
    const std::vector<uint8_t> held = ShowAndSave(file);
    ASSERT_EQ(held.size(), kSongImageSize);
    Boxes();

    road.take();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Boxes(), road.said);
    const std::vector<uint8_t> expected =
        window_test::SavedWithChange(held, road.expected, file.parent_path() / "expected.mwd");
    CtrlS();
    EXPECT_TRUE(window_test::SameFileBytes(cantrel_test::ReadFileBytes(file), expected));
    ExpectOnlyNotesSung(file);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
  }
}

// A file an older save wrote with a syllable on a rest, opened with the open button or found as
// the working song at the start: the rest shows none, and Ctrl+S writes none.
TEST_F(RestLyricTest, ASyllableAnOlderSaveLeftOnARestIsNotRead) {
  const fs::path file = cantrel_test::TempDir() / "rest_lyric" / "older.mwd";
  fs::create_directories(file.parent_path());
  Start();
  LyricMode();
  FreshSong();
  WriteBarOne(*dlg->song);
  const std::vector<uint8_t> older = WithRestSyllable(ShowAndSave(file));
  ASSERT_EQ(UnsungSyllables(older), std::vector<std::string>{std::to_string(kRestEighth) + ".0"});
  const std::vector<std::string> sung(std::begin(kSung), std::end(kSung));
  {
    SCOPED_TRACE("the open button");
    cantrel_test::WriteFileBytes(file, older);
    dialogs.QueueFile(file);
    PressButton(2);
    EXPECT_EQ(SungTexts(*dlg->song), sung);
    ExpectOnlyNotesSung(file);
  }
  {
    SCOPED_TRACE("the working song at the start");
    CloseWindow();
    cantrel_test::WriteFileBytes(WorkingSong(), older);
    Start();
    LyricMode();
    EXPECT_EQ(SungTexts(*dlg->song), sung);
    EXPECT_EQ(UnsungSyllables(*dlg->song), std::vector<std::string>{});
    EXPECT_EQ(BoxTexts(), sung);
  }
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

}  // namespace
