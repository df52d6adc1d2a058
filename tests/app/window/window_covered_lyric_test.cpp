// A note lengthened, tied or folded over the notes after it takes their places whole: a note it
// covers goes with its syllable, as with its pitch, and a note that only moves keeps its own.
// Each road is driven as the user drives it; the whole file Ctrl+S writes is the expected song,
// no hold carries a syllable in the song or in the file, and one Ctrl+Z gives every note and
// syllable back (the file Ctrl+S then writes is the one before the road).
#include "tests/app/window/user_driver.h"

#include "app/bar_commands.h"
#include "app/melody_box.h"
#include "dialogs/melody_panel.h"
#include "dialogs/step_dialog.h"
#include "dialogs/triplet_guitar_panels.h"
#include "song/song_data.h"
#include "tests/app/window/saved_song.h"
#include "tests/app/window/sung_syllables.h"

#include <QListWidget>

#include <cstring>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bar_command;
using window_test::BoxTexts;
using window_test::SungTexts;
using window_test::UnsungSyllables;

// The syllables of bar 1's eighth notes (CP932 literals).
constexpr const char* kSung[] = {"か1", "か2", "か3", "か4", "か5", "か6", "か7", "か8"};

struct Road {
  const char* what;
  std::function<void()> take;                // the road, as the user takes it
  std::function<void(CSongData&)> expected;  // the change it makes in the held song
};

class CoveredLyricTest : public UserDrivenTest {
 protected:
  std::vector<Road> Roads() {
    const auto clickFirstNote = [this] {
      ClickScoreRow(0, 0);
      ASSERT_TRUE(g_melodyPanel->isVisible());
    };
    return {
        {"the melody panel's length list: a dotted quarter on the first note",
         [this, clickFirstNote] {
           clickFirstNote();
           window_test::ChooseInList(g_melodyPanel->lengthList, CSongData::NoteValueIndex(3));
           Pump();
         },
         [](CSongData& s) {
           s.SetNote(0, 0, 60, CSongData::NoteValueIndex(3), false);
           s.SetLyric(0, 1, "", false);
           s.SetLyric(0, 2, "", false);
         }},
        {"the melody panel's length button: a half note on the first note",
         [this, clickFirstNote] {
           clickFirstNote();
           ClickGridButton(g_melodyPanel->lengthHost, 2, 10, 0, 3);  // half note
         },
         [](CSongData& s) {
           s.SetNote(0, 0, 60, CSongData::NoteValueIndex(4), false);
           for (int e = 1; e < 4; ++e) s.SetLyric(0, e, "", false);
         }},
        {"the melody panel's length list: a dotted eighth on the first note",
         [this, clickFirstNote] {
           clickFirstNote();
           window_test::ChooseInList(g_melodyPanel->lengthList, CSongData::NoteValueIndex(1.5));
           Pump();
         },
         [](CSongData& s) {
           s.SetNote(0, 0, 60, CSongData::NoteValueIndex(1.5), false);
           s.SetLyric(0, 1, "", false);
         }},
        {"the step editor: the second note made a hold of the first",
         [this] { StepEdit(3, 128); },  // "～" follows the 128 pitches
         [](CSongData& s) {
           s.SetSlotValue(1, 0, NoteSlotHold);
           s.RestartRestsAtBeats();
         }},
        {"the step editor: a hold with a syllable typed on it (refused aloud)",
         [this] {
           StepEdit(3, 128, QString::fromUtf16(u"た"));
           EXPECT_EQ(Boxes(), std::vector<std::string>{"この位置には歌詞を入力できません。"});
         },
         [](CSongData& s) {
           s.SetSlotValue(1, 0, NoteSlotHold);
           s.RestartRestsAtBeats();
         }},
        {"the triplet panel: three quarter triplets from the first note",
         [this, clickFirstNote] {
           clickFirstNote();
           Click(g_melodyPanel->findChild<COffScreenControl*>(QStringLiteral("1052")));
           CTripletDlg* panel = dlg->tripletPanel;
           ASSERT_TRUE(panel && panel->isVisible());
           ClickGridButton(panel->gridHost, 2, 3, 0, 0);
         },
         [](CSongData& s) {
           // 60, 61 and 63 become the triplets, each with its syllable; 62 is covered.
           const NoteCell run[4] = {
               {{60, NoteSlotHold, NoteSlotHold}, {"か1"}},
               {{NoteSlotHold, 61, NoteSlotHold}, {"", "か2"}},
               {{NoteSlotHold, NoteSlotHold, 63}, {"", "", "か4"}},
               {{NoteSlotHold, NoteSlotHold, NoteSlotHold}, {}},
           };
           for (int c = 0; c < 4; ++c) s.cells[c] = run[c];
         },
        },
        {"the bar menu: the selected bar made triplets",
         [this] {
           ASSERT_TRUE(ChooseFromBarMenu(0, kRangeFirst));
           ASSERT_TRUE(ChooseFromBarMenu(0, kRangeLast));
           ASSERT_TRUE(ChooseFromBarMenu(0, kRangeToTriplets));
         },
         [](CSongData& s) {
           // Each beat's first note holds on over a third, and the second moves to the beat's
           // middle third with its syllable.
           for (int beat = 0; beat < 4; ++beat) {
             NoteCell& a = s.cells[2 * beat];
             NoteCell& b = s.cells[2 * beat + 1];
             a.slot[2] = NoteSlotHold;
             b.slot[1] = b.slot[0];
             b.slot[0] = NoteSlotHold;
             b.slot[2] = NoteSlotHold;
             std::memcpy(b.lyric[1], b.lyric[0], 8);
             std::memset(b.lyric[0], 0, 8);
           }
         }},
    };
  }
};

TEST_F(CoveredLyricTest, ACoveredNoteGoesWithItsSyllableAndCtrlZGivesBothBack) {
  Start();
  // The melody box shows the syllables (the lyric mode of the toolbar's input button).
  if (dlg->config.inputMode != 1) PressButton(11);
  ASSERT_EQ(dlg->config.inputMode, 1);
  const fs::path file = cantrel_test::TempDir() / "covered" / "song.mwd";
  fs::create_directories(file.parent_path());
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.what);
    FreshSong();
    // Bar 1: eighth notes from c' up, each with its syllable; bar 2: a quarter note.
    for (int e = 0; e < 8; ++e) {
      dlg->song->SetNote(0, e, 60 + e, CSongData::NoteValueIndex(1), false);
      dlg->song->SetLyric(0, e, kSung[e], false);
    }
    dlg->song->SetNote(1, 0, 72, CSongData::NoteValueIndex(2), false);
    const std::vector<uint8_t> held = ShowAndSave(file);
    ASSERT_EQ(held.size(), kSongImageSize);
    Boxes();

    road.take();
    if (HasFatalFailure()) return;
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(UnsungSyllables(*dlg->song), std::vector<std::string>{}) << "in the song";
    EXPECT_EQ(BoxTexts(), SungTexts(*dlg->song)) << "the melody box shows the notes' syllables only";

    CtrlS();
    const std::vector<uint8_t> saved = cantrel_test::ReadFileBytes(file);
    EXPECT_EQ(UnsungSyllables(saved), std::vector<std::string>{}) << "in the file";
    EXPECT_TRUE(window_test::SameFileBytes(
        saved, window_test::SavedWithChange(held, road.expected,
                                            file.parent_path() / "expected.mwd")));

    CtrlZ();
    CtrlS();
    EXPECT_TRUE(window_test::SameFileBytes(cantrel_test::ReadFileBytes(file), held))
        << "Ctrl+Z gives the notes and their syllables back";
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
  }
}

}  // namespace
