// The part settings driven through their lists, spins and close button: what each shows of the
// song's style, what the button stores, and that Enter and Escape store nothing.
#include "dialogs/part_settings_dialogs.h"
#include "draw/button_picture.h"
#include "platform/qt/qt_text.h"
#include "style/choice_lists.h"
#include "tests/dialogs/song_info/dialog_test_util.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

namespace {

// Opens the dialogs on a song with known style values and reads the result back from that song.
// The dialogs are given raw pointers to the owner and the song, so TearDown destroys them while
// both still exist.
class PartSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CButtonPicture3::ResetState();
    song = MakeSong();
    StyleRecord& s = song->style;
    for (int c = 0; c < 12; ++c) {
      s.octave[c] = 0;
      s.density[c] = 100;
    }
    for (int c = 0; c < 16; ++c) s.mixer[c].volume = 90;
    // The two accompaniment codes differ although both parts choose from the same list, so a
    // dialog that reads the wrong field shows the wrong name.
    s.accompaniment = 13;
    s.subharmony_accompaniment = 4;
    s.drum_pattern = 2;
    s.bass_pattern = 8;
  }
  void TearDown() override {
    harmony.reset();
    mdy.reset();
    CButtonPicture3::ResetState();
  }
  // The owner and part are set before Create, and show returns at once, so the test can work the
  // controls itself. Tests that open several dialogs mostly reset the pointer first; otherwise the
  // new dialog is built before the old one is destroyed.
  void OpenHarmony(int channel) {
    harmony = std::make_unique<CHarmonyDlg>();
    harmony->SetOwner(&owner);
    harmony->SetPart(song.get(), channel);
    harmony->Create();
    harmony->show();
  }
  void OpenMdy(int channel) {
    mdy = std::make_unique<CMdyDlg>();
    mdy->SetOwner(&owner);
    mdy->SetPart(song.get(), channel);
    mdy->Create();
    mdy->show();
  }
  // The whole song as bytes, so a comparison also catches a change to a field that the dialog does
  // not show.
  std::vector<uint8_t> Image() { return song->SerializeToVector(); }

  InfoOwner owner;
  std::unique_ptr<CSongData> song;
  std::unique_ptr<CHarmonyDlg> harmony;
  std::unique_ptr<CMdyDlg> mdy;
};

TEST_F(PartSettingsTest, EachChannelShowsItsCaptionListAndStoredValues) {
  song->style.octave[3] = 1;
  song->style.density[7] = 140;
  song->style.mixer[2].volume = 77;
  const struct {
    int channel;
    const char* caption;
    const ChoiceList* list;
    std::string shownPattern;
    // The row is not the stored octave: octave 0 is row 0, while octave 1, set above for channel
    // 3, is row 3.
    int octaveRow;
    bool octaveShown;
    int octaveRows;  // the bass alone offers the two unison rows
  } cases[] = {
      {2, "ベース", &BassPatternChoiceList, "ｳｫｰｷﾝｸﾞﾍﾞｰｽ", 0, true, 6},
      {3, "ハーモニー", &AccompanimentChoiceList, "アルペジオ", 3, true, 4},
      {7, "ハーモニー", &AccompanimentChoiceList, "ポップス風", 0, true, 4},
      {9, "ドラム", &DrumPatternChoiceList, "16ビート", 0, false, 4},
  };
  for (const auto& c : cases) {
    OpenHarmony(c.channel);
    EXPECT_EQ(plat::FromQString(harmony->windowTitle()), c.caption);
    EXPECT_EQ(plat::FromQString(harmony->octaveLabel->text()), "音域");
    EXPECT_EQ(plat::FromQString(harmony->patternLabel->text()), "パターン");
    ASSERT_EQ(harmony->patternList->count(), static_cast<int>(c.list->count)) << c.channel;
    EXPECT_EQ(plat::FromQString(harmony->patternList->currentText()), c.shownPattern) << c.channel;
    EXPECT_EQ(harmony->octaveList->count(), c.octaveRows) << c.channel;
    EXPECT_EQ(harmony->octaveList->currentIndex(), c.octaveRow) << c.channel;
    // isHidden reports whether the control itself was hidden, which is what differs for the drums.
    EXPECT_EQ(!harmony->octaveList->isHidden(), c.octaveShown);
    EXPECT_EQ(!harmony->octaveLabel->isHidden(), c.octaveShown);
    EXPECT_EQ(harmony->density->value(), song->style.density[c.channel]);
    EXPECT_EQ(harmony->density->minimum(), 20);
    EXPECT_EQ(harmony->density->maximum(), 160);
    EXPECT_EQ(harmony->volume->value(), song->style.mixer[c.channel].volume);
    harmony.reset();
  }
  // The lists hold the tables in display order.
  EXPECT_STREQ(BassPatternChoiceList.entries[0].name, "通奏低音");
  EXPECT_EQ(BassPatternChoiceList.count, 23u);
  EXPECT_EQ(DrumPatternChoiceList.count, 40u);
  EXPECT_STREQ(DrumPatternChoiceList.entries[39].name, "カスタム");
  EXPECT_EQ(AccompanimentChoiceList.count, 61u);
}

TEST_F(PartSettingsTest, TheButtonStandsLowerAtLargerScales) {
  const struct {
    // From 100 to 200 the button moves down 2 pixels for each percent: 150 gives 160 + 50 * 2 =
    // 260. At 250 that no longer holds and it stands at 160 again.
    int scale, y;
  } cases[] = {{100, 160}, {125, 210}, {150, 260}, {175, 310}, {200, 360}, {250, 160}};
  for (const auto& c : cases) {
    owner.scale = c.scale;
    OpenHarmony(3);
    EXPECT_EQ(harmony->closeHost->geometry(), QRect(150, c.y, 88, 30)) << c.scale;
    EXPECT_EQ(CButtonPicture3::Caption(0), "　閉じる");
    harmony.reset();
  }
  // The scale is still 250 from the last case above.
  OpenMdy(1);
  EXPECT_EQ(mdy->closeHost->geometry(), QRect(120, 180, 88, 30));
}

TEST_F(PartSettingsTest, APatternTheListLacksShowsNoChoiceAndIsKept) {
  // No row carries the code 99, so the list has no current row. Closing must then leave the field
  // alone instead of storing a code for row -1.
  song->style.bass_pattern = 99;
  OpenHarmony(2);
  EXPECT_EQ(harmony->patternList->currentIndex(), -1);
  PressSkin(harmony->closeHost);
  EXPECT_FALSE(harmony->isVisible());
  EXPECT_EQ(song->style.bass_pattern, 99);
}

TEST_F(PartSettingsTest, TheFixedPatternIsStoredAs46AndShownAsItsFirstRow) {
  OpenHarmony(3);
  // The row is found by its text because its place in the list is not its code.
  harmony->patternList->setCurrentIndex(harmony->patternList->findText(plat::ToQString("固定パターン")));
  // Row 3 stands for octave 1, the value expected in the song below.
  harmony->octaveList->setCurrentIndex(3);
  harmony->density->setValue(160);
  harmony->volume->setValue(127);
  PressSkin(harmony->closeHost);
  EXPECT_EQ(song->style.accompaniment, 46);
  EXPECT_EQ(song->style.octave[3], 1);
  EXPECT_EQ(song->style.density[3], 160);
  EXPECT_EQ(song->style.mixer[3].volume, 127);
  harmony.reset();
  OpenHarmony(3);
  // Two rows share the code 46. Only the code is stored, so the reopened dialog cannot tell which
  // was chosen and shows the one that comes first.
  EXPECT_EQ(plat::FromQString(harmony->patternList->currentText()), "長めの固定リフ");
}

// What the song holds and no row or span offers (a song file of another writer) is shown as it
// is, or as no choice, and the button keeps it: the drums' hidden octave, a harmony's unison
// code, a density outside the usual span.
TEST_F(PartSettingsTest, AStoredValueNoRowOffersIsKept) {
  const struct {
    // Densities 10 and 300 lie outside the usual span of 20 to 160, and a spin box clamps to its
    // range, so the dialog has to widen the range to show them. In the last case the density of 20
    // is within the span and only the octave has no row.
    int channel, octave, density;
  } cases[] = {{9, 55, 100}, {3, 99, 10}, {7, 101, 300}, {2, -3, 20}};
  for (const auto& c : cases) {
    song->style.octave[c.channel] = c.octave;
    song->style.density[c.channel] = c.density;
    // Taken after the odd values are set, so the comparison proves that the button wrote them back
    // unchanged.
    const std::vector<uint8_t> before = Image();
    OpenHarmony(c.channel);
    EXPECT_EQ(harmony->octaveList->currentIndex(), -1) << c.channel;
    EXPECT_EQ(harmony->density->value(), c.density) << c.channel;
    PressSkin(harmony->closeHost);
    EXPECT_FALSE(harmony->isVisible());
    EXPECT_EQ(Image(), before) << c.channel;
    harmony.reset();
  }
  // A chosen row stores its code, also on the drums.
  OpenHarmony(9);
  // The drums' octave list is hidden but can still be set from code. Row 2 stands for octave -2,
  // which replaces the 55 left by the first case.
  harmony->octaveList->setCurrentIndex(2);
  PressSkin(harmony->closeHost);
  EXPECT_EQ(song->style.octave[9], -2);
}

TEST_F(PartSettingsTest, EnterAndEscapeLeaveTheSongAsItWas) {
  // With the melody an octave up, the layered notes spin is shown too, so leaving must not store
  // its value either.
  song->style.octave[1] = 1;
  const std::vector<uint8_t> before = Image();
  // Enter, Escape, and (key 0) the close box.
  auto leave = [](QWidget* d, int key) {
    if (key == 0) {
      d->close();
    } else {
      QTest::keyClick(d, static_cast<Qt::Key>(key));
    }
  };
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape), 0}) {
    OpenHarmony(7);
    // The volume moves from 90 to 3 before leaving, so any store on the way out would show in the
    // image.
    harmony->volume->setValue(3);
    harmony->patternList->setCurrentIndex(0);
    leave(harmony.get(), key);
    EXPECT_FALSE(harmony->isVisible());
    OpenMdy(1);
    mdy->volume->setValue(3);
    leave(mdy.get(), key);
    EXPECT_FALSE(mdy->isVisible());
    EXPECT_EQ(Image(), before) << key;
  }
}

TEST_F(PartSettingsTest, TheMelodyPlayedAnOctaveUpShowsItsLayeredNotes) {
  const struct {
    int octave, stored;
    bool shown;
    // The value shown when the spin is visible and, in every case, the one stored by the button. A
    // stored 0 becomes 38 only while the spin is shown; with the spin hidden, 0 stays 0 and 5
    // stays 5.
    int value;
  } cases[] = {{1, 0, true, 38}, {1, 70, true, 70}, {0, 0, false, 0}, {-1, 5, false, 5}};
  for (const auto& c : cases) {
    song->style.octave[1] = c.octave;
    song->style.unison_velocity = c.stored;
    OpenMdy(1);
    EXPECT_EQ(!mdy->layered->isHidden(), c.shown);
    // Checked before the button is pressed: at this point the spin may show 38 while the song
    // still holds 0.
    EXPECT_EQ(song->style.unison_velocity, c.stored) << "nothing written on opening";
    if (c.shown) {
      EXPECT_EQ(mdy->layered->value(), c.value);
      // 0 plays as 38 and would show as 38: the spin does not offer it.
      EXPECT_EQ(mdy->layered->minimum(), 1);
      EXPECT_EQ(mdy->layered->maximum(), 127);
    }
    PressSkin(mdy->closeHost);
    EXPECT_EQ(song->style.unison_velocity, c.value);
    mdy.reset();
  }
}

TEST_F(PartSettingsTest, TheSoloCannotBeSilencedTheVocalCan) {
  for (int channel : {1, 15}) {
    OpenMdy(channel);
    mdy->volume->setValue(0);
    PressSkin(mdy->closeHost);
    // A volume of 0 is stored as 1 on channel 15 and as 0 on channel 1.
    EXPECT_EQ(song->style.mixer[channel].volume, channel == 15 ? 1 : 0);
    mdy.reset();
  }
}

}  // namespace
