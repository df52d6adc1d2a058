// The song information driven through its controls, skin buttons and double click: where its
// buttons stand, what it shows of the song, which names it refuses, what OK, Escape and the
// language switch store, the buttons to the sub-dialogs, and the fields at their file offsets
// after a save and a reload.
#include "dialogs/lyric_panel.h"
#include "dialogs/part_settings_dialogs.h"
#include "dialogs/song_detail_dialogs.h"
#include "dialogs/song_info_dialog.h"
#include "draw/button_picture.h"
#include "draw/keyboard_picture.h"
#include "draw/text_limits.h"
#include "platform/core/files.h"
#include "platform/qt/qt_text.h"
#include "style/engine_services.h"
#include "tests/dialogs/song_info/dialog_test_util.h"
#include "tests/support/sample_song_info.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <cstring>

namespace {

// Opens the song information on a song filled with sample data, which is where expected texts such
// as ふるさと and Furusato come from. Tests act on the dialog's public controls and hosts, then look
// at the song, the message sink or what the owner was posted. Host 0 is the OK button, and the
// other hosts open the sub-dialogs.
class SongInfoTest : public ::testing::Test {
 protected:
  // Both kinds of button picture are reset, as well as the keyboards, since their state is shared
  // by the program and the sub-dialogs opened from here draw with them too.
  void SetUp() override {
    CButtonPicture2::ResetState();
    CButtonPicture3::ResetState();
    CKeyboardPicture::ResetState();
    cantrel_test::Sink().Clear();
    song = MakeSong();
    cantrel_test::FillSampleSongInfo(*song);
  }
  // The dialog is destroyed before the picture state its buttons use is reset.
  void TearDown() override {
    dlg.reset();
    CButtonPicture2::ResetState();
    CButtonPicture3::ResetState();
    CKeyboardPicture::ResetState();
  }
  void Open() {
    dlg = std::make_unique<CSongInfoDlg>();
    dlg->SetOwner(&owner);
    dlg->SetSong(song.get(), nullptr);
    dlg->Create();
    dlg->show();
  }
  // Labels are found by their control number, which is their object name. The number stays the
  // same when the language changes the text, and the result is null if no label has it.
  QLabel* Label(int id) { return dlg->findChild<QLabel*>(QString::number(id)); }
  std::vector<uint8_t> Image() { return song->SerializeToVector(); }

  InfoOwner owner;
  std::unique_ptr<CSongData> song;
  std::unique_ptr<CSongInfoDlg> dlg;
};

TEST_F(SongInfoTest, ButtonsStandInTheirRowAndBesideTheirLists) {
  // The leading spaces place the caption on its button: two at these scales, except one at 110.
  const struct {
    int scale, y;
    const char* close;
  } cases[] = {{100, 390, "  閉じる"}, {110, 470, " 閉じる"}, {125, 470, "  閉じる"},
               {150, 550, "  閉じる"}, {175, 700, "  閉じる"}, {200, 800, "  閉じる"}};
  for (const auto& c : cases) {
    owner.scale = c.scale;
    Open();
    // Host 0 is 88 wide and stands to the right of the four others, which are 53 wide with a gap
    // of 2: 10 to 63, 65 to 118 and so on. The row is therefore not in the order of the host
    // numbers.
    const int lefts[5] = {230, 10, 65, 120, 175};
    const int rights[5] = {318, 63, 118, 173, 228};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(dlg->hosts[i]->geometry(), QRect(lefts[i], c.y, rights[i] - lefts[i], 30)) << c.scale << " " << i;
    }
    EXPECT_EQ(CButtonPicture2::Caption(0), c.close) << c.scale;
    // The list belonging to each of hosts 5 to 10. The numbers do not simply rise: hosts 7 and 8
    // go with 1091 and 1090, and hosts 9 and 10 with 1086 and 1087.
    const int lists[6] = {1088, 1089, 1091, 1090, 1086, 1087};
    for (int b = 5; b <= 10; ++b) {
      const QRect list = dlg->findChild<QWidget*>(QString::number(lists[b - 5]))->geometry();
      // QRect's right() is the last column inside the rectangle, so 1 is added to reach the edge
      // and 5 more for the gap.
      EXPECT_EQ(dlg->hosts[b]->geometry(),
                QRect(list.right() + 1 + 5, list.y() - 2, 53, 30)) << b;
      // The lists must end above the row of buttons, or the two would overlap.
      EXPECT_LT(list.bottom(), c.y) << b;
    }
    dlg.reset();
  }
}

TEST_F(SongInfoTest, ShowsTheSongAndHidesThePartsThatAreOff) {
  // 50 bars of 4 beats make 200 beats; 200 * 60 / 96 is 125 seconds, the 02:05 in the title.
  song->info.SetInt(SongInfoBlock::kTempo, 96);
  song->SetBarCount(50);  // 200 beats at 96 a minute
  // 256 marks a part as turned off. The list has no row for it, so the list, its label and its
  // button are all hidden.
  song->info.SetInt(SongInfoBlock::kAccompProgram, 256);
  // The same mark in the style's entry 9 hides the rhythm button, host 8.
  song->style.instrument[9] = 256;
  song->SetExtraText(8, "Furusato");
  song->SetDivisionMode(2);
  Open();
  EXPECT_EQ(plat::FromQString(dlg->windowTitle()), "曲情報 [02:05]");
  EXPECT_EQ(plat::FromQString(dlg->title->text()), "ふるさと");
  EXPECT_EQ(plat::FromQString(dlg->composer->text()), "岡野貞一");
  EXPECT_EQ(plat::FromQString(dlg->lyricist->text()), "高野辰之");
  EXPECT_EQ(dlg->original->text(), "Furusato");
  EXPECT_EQ(plat::FromQString(Label(1074)->text()), "歌");
  EXPECT_EQ(dlg->vocal->count(), 128);
  // One row more than the vocal list: the last, 128, is なし, for a song without a solo.
  EXPECT_EQ(dlg->solo->count(), 129);
  EXPECT_EQ(plat::FromQString(dlg->solo->itemText(128)), "なし");
  EXPECT_EQ(plat::FromQString(dlg->vocal->itemText(127)), InstrumentNameTable[127]);
  EXPECT_EQ(dlg->vocal->currentIndex(), 73);
  EXPECT_EQ(dlg->solo->currentIndex(), 40);
  EXPECT_EQ(dlg->subHarmony->currentIndex(), 48);
  EXPECT_EQ(dlg->bass->currentIndex(), 33);
  EXPECT_EQ(dlg->division->currentIndex(), 2);
  EXPECT_EQ(dlg->harmony->currentIndex(), -1);
  EXPECT_TRUE(dlg->harmony->isHidden());
  EXPECT_TRUE(Label(1076)->isHidden());
  EXPECT_TRUE(dlg->hosts[5]->isHidden());
  EXPECT_TRUE(dlg->hosts[8]->isHidden()) << "drums off: no rhythm settings";
  // The parts that still sound keep their controls, so hiding is decided part by part.
  EXPECT_FALSE(dlg->subHarmony->isHidden());
  EXPECT_FALSE(dlg->hosts[7]->isHidden());
  // OK keeps the part off.
  PressSkin(dlg->hosts[0]);
  EXPECT_FALSE(dlg->isVisible());
  // The hidden list has no choice, and its -1 must not be written over the 256.
  EXPECT_EQ(song->info.GetInt(SongInfoBlock::kAccompProgram), 256);
}

TEST_F(SongInfoTest, NamesLongerThanTheirFieldAreRefusedWholeAndTheDialogStays) {
  const std::string kana32(32, '\xB1');  // 32 half-width katakana bytes
  // The Japanese fields are read with 33 bytes and the English ones with 31, one of them for the
  // terminator, so 32 and 30 bytes are the longest that fit. Bytes count, not characters: 16
  // full-width characters and 32 half-width ones both come to 32.
  const struct {
    bool english;
    std::string title;
    bool stored;
  } cases[] = {
      {false, "あいうえおかきくけこさしすせそた", true},   // 32 bytes
      {false, "あいうえおかきくけこさしすせそたa", false},  // 33
      {false, kana32, true},
      {true, std::string(30, 'T'), true},
      {true, std::string(31, 'T'), false},
  };
  for (const auto& c : cases) {
    // Every value is set again, because an accepted case before this one has overwritten some of
    // them.
    song->info.SetText(SongInfoBlock::kTitle, 33, "ふるさと");
    song->info.SetText(SongInfoBlock::kAltTitle, 31, "Furusato");
    song->info.SetText(SongInfoBlock::kComposer, 33, "岡野貞一");
    song->info.SetText(SongInfoBlock::kAltComposer, 31, "");
    song->info.SetInt(SongInfoBlock::kMelodyProgram, 73);
    Open();
    // Switched before anything is typed, since a switch stores the texts in the boxes and then
    // shows the other language's.
    if (c.english) dlg->ToggleLanguage();
    ASSERT_EQ(dlg->Language(), c.english ? 1 : 0);
    cantrel_test::Sink().Clear();
    dlg->title->setText(plat::ToQString(c.title));
    // A composer and an instrument that would be fine by themselves: when the title is refused,
    // neither may reach the song, so the check has to come before the first store.
    dlg->composer->setText(plat::ToQString("someone"));
    dlg->vocal->setCurrentIndex(5);
    PressSkin(dlg->hosts[0]);
    EXPECT_EQ(dlg->isVisible(), !c.stored) << c.title;
    // The same two boxes write to different fields depending on the language shown.
    const size_t at = c.english ? SongInfoBlock::kAltTitle : SongInfoBlock::kTitle;
    const size_t composerAt = c.english ? SongInfoBlock::kAltComposer : SongInfoBlock::kComposer;
    if (c.stored) {
      EXPECT_TRUE(cantrel_test::Sink().Texts().empty());
      EXPECT_EQ(song->info.GetText(at, c.english ? 31 : 33), c.title);
      EXPECT_EQ(song->info.GetText(composerAt, c.english ? 31 : 33), "someone");
      EXPECT_EQ(song->info.GetInt(SongInfoBlock::kMelodyProgram), 5);
    } else {
      EXPECT_EQ(cantrel_test::Sink().Texts(), std::vector<std::string>{"入力された文字列が長すぎます。"});
      EXPECT_EQ(song->info.GetText(at, c.english ? 31 : 33), c.english ? "Furusato" : "ふるさと");
      EXPECT_NE(song->info.GetText(composerAt, 33), "someone");
      EXPECT_EQ(song->info.GetInt(SongInfoBlock::kMelodyProgram), 73) << "nothing stored";
    }
    dlg.reset();
  }
}

TEST_F(SongInfoTest, ACharacterTheSongCannotHoldIsNamedAndNothingIsStored) {
  Open();
  const std::vector<uint8_t> before = Image();
  // The emoji has no form in the song's encoding, although the text is short enough for the field.
  dlg->keyword->setText(QStringLiteral("caf") + QString::fromUcs4(U"\U0001F600"));
  // A title that could be stored, so the unchanged image proves that one bad field holds back the
  // good ones too.
  dlg->title->setText(plat::ToQString("新しい題"));
  PressSkin(dlg->hosts[0]);
  EXPECT_TRUE(dlg->isVisible());
  // The message begins with the name of the field at fault, here the keyword.
  EXPECT_EQ(cantrel_test::Sink().Texts(), std::vector<std::string>{"キーワードに使えない文字があります。"});
  EXPECT_EQ(Image(), before);
  // A language switch refused the same way does not switch.
  dlg->ToggleLanguage();
  // The switch has to store the shown texts first, so a text that cannot be stored keeps the
  // dialog in Japanese.
  EXPECT_EQ(dlg->Language(), 0);
}

// The lyrics text and its terminator come first in their area: the alias and the keyword the
// song keeps are shown and taken while the text ends before their fields (1535 and 1791 bytes);
// a field the lyrics run over is theirs: its box is grey and empty, and OK leaves it as it is.
TEST_F(SongInfoTest, LongLyricsKeepTheirTailAndGreyTheFieldsTheyRunOver) {
  // The alias starts at byte 1536 and the keyword at 1792. A text of 1535 bytes has its terminator
  // at 1535, just before the alias; with 1536 bytes the terminator would fall on the alias's first
  // byte. The same holds for 1791 and 1792 with the keyword.
  const struct {
    size_t lyrics;
    bool alias, keyword;  // shown and taken
  } cases[] = {{1535, true, true}, {1536, false, true}, {1791, false, true}, {1792, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lyrics);
    std::memset(song->lyrics_area, 0, sizeof song->lyrics_area);
    // Written before the lyrics, so longer lyrics overwrite them. With 1536 bytes no zero follows,
    // and the text reads straight on into the alias.
    std::strcpy(song->lyrics_area + 1536, "別の名");
    std::strcpy(song->lyrics_area + 1792, "hills");
    for (size_t i = 0; i < c.lyrics; ++i) song->lyrics_area[i] = static_cast<char>('a' + i % 26);
    Open();
    EXPECT_EQ(dlg->alias->isEnabled(), c.alias);
    EXPECT_EQ(dlg->keyword->isEnabled(), c.keyword);
    EXPECT_EQ(plat::FromQString(dlg->alias->text()), c.alias ? "別の名" : "");
    EXPECT_EQ(plat::FromQString(dlg->keyword->text()), c.keyword ? "hills" : "");
    // The last 512 bytes of the 2048, both fields together, taken by length so that bytes after a
    // zero are compared as well.
    const std::string tail(song->lyrics_area + 1536, 512);
    // A real change, which shows that OK did store while it left the tail alone.
    dlg->title->setText(QStringLiteral("x"));
    dlg->accept();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(std::string(song->lyrics_area + 1536, 512), tail);
    EXPECT_EQ(song->info.GetText(SongInfoBlock::kTitle, 33), "x");
    dlg.reset();
  }
}

TEST_F(SongInfoTest, ListsStoreTheirRowsAndAListWithoutAChoiceKeepsWhatTheSongHolds) {
  // Instrument groups of a style (guitars, pianos) have no row: their lists show no choice.
  song->info.SetInt(SongInfoBlock::kAccomp2Program, 137);
  song->style.instrument[2] = 136;
  Open();
  EXPECT_EQ(dlg->subHarmony->currentIndex(), -1);
  EXPECT_EQ(dlg->bass->currentIndex(), -1);
  EXPECT_FALSE(dlg->bass->isHidden()) << "a sounding bass";
  // Row 128, なし, is stored as 128.
  dlg->solo->setCurrentIndex(128);
  // Clearing the choice must not write -1: the song's 73 stays.
  dlg->vocal->setCurrentIndex(-1);
  dlg->harmony->setCurrentIndex(38);
  dlg->division->setCurrentIndex(1);
  // Return in a text box acts as OK.
  QTest::keyClick(dlg->title, Qt::Key_Return);
  EXPECT_FALSE(dlg->isVisible());
  const SongInfoBlock& info = song->info;
  EXPECT_EQ(info.GetInt(SongInfoBlock::kSoloProgram), 128);
  EXPECT_EQ(info.GetInt(SongInfoBlock::kMelodyProgram), 73);
  EXPECT_EQ(info.GetInt(SongInfoBlock::kAccompProgram), 38);
  EXPECT_EQ(info.GetInt(SongInfoBlock::kAccomp2Program), 137) << "not turned off";
  EXPECT_EQ(song->style.instrument[2], 136) << "not turned off";
  EXPECT_EQ(song->GetDivisionMode(), 1);
}

TEST_F(SongInfoTest, EscapeStoresNothingButAnEarlierLanguageSwitchKeepsItsTexts) {
  // Each cancelled round is compared with this one image, although title, solo and division were
  // all changed.
  const std::vector<uint8_t> before = Image();
  for (Cancel how : kCancelWays) {
    Open();
    dlg->title->setText(QStringLiteral("changed"));
    dlg->solo->setCurrentIndex(1);
    dlg->division->setCurrentIndex(2);
    CancelBy(dlg.get(), how);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(Image(), before);
  }

  Open();
  // The double click stores this as the Japanese title before it shows the English one, so it is
  // there again after the second switch.
  dlg->title->setText(plat::ToQString("新題"));
  QTest::mouseDClick(dlg.get(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  EXPECT_EQ(dlg->Language(), 1);
  EXPECT_EQ(Label(1071)->text(), "Title");
  EXPECT_EQ(Label(1080)->text(), "Basic Rhythm");
  EXPECT_EQ(dlg->title->text(), "Furusato");
  dlg->title->setText(QStringLiteral("Old Home"));
  QTest::mouseDClick(dlg.get(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  EXPECT_EQ(dlg->Language(), 0);
  EXPECT_EQ(plat::FromQString(Label(1074)->text()), "歌の設定");
  EXPECT_EQ(plat::FromQString(dlg->title->text()), "新題");
  // Escape drops only what was typed since the last switch; both titles were stored by the
  // switches and remain.
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  EXPECT_EQ(song->info.GetText(SongInfoBlock::kTitle, 33), "新題");
  EXPECT_EQ(song->info.GetText(SongInfoBlock::kAltTitle, 31), "Old Home");
}

TEST_F(SongInfoTest, EachButtonOpensItsDialogOnTheSong) {
  Open();
  // Hosts 5, 7 and 8 open the same dialog class, so the title tells whether it was opened for
  // harmony, bass or drums.
  const struct {
    int code;
    std::function<void(bool*)> expect;
  } cases[] = {
      {2, [](bool* o) { WhenModal<CGroupDlg>([](CGroupDlg* d) { d->reject(); }, o); }},
      {3, [](bool* o) { WhenModal<CRangeDlg>([](CRangeDlg* d) { d->reject(); }, o); }},
      {4, [](bool* o) { WhenModal<CExtraInfoDlg>([](CExtraInfoDlg* d) { d->reject(); }, o); }},
      {5, [](bool* o) { WhenModal<CHarmonyDlg>([](CHarmonyDlg* d) {
             EXPECT_EQ(d->windowTitle(), plat::ToQString("ハーモニー")); d->reject(); }, o); }},
      {7, [](bool* o) { WhenModal<CHarmonyDlg>([](CHarmonyDlg* d) {
             EXPECT_EQ(d->windowTitle(), plat::ToQString("ベース")); d->reject(); }, o); }},
      {8, [](bool* o) { WhenModal<CHarmonyDlg>([](CHarmonyDlg* d) {
             EXPECT_EQ(d->windowTitle(), plat::ToQString("ドラム")); d->reject(); }, o); }},
      {10, [](bool* o) { WhenModal<CMdyDlg>([](CMdyDlg* d) {
             EXPECT_EQ(d->volume->minimum(), 1) << "the solo's volume"; d->reject(); }, o); }},
  };
  for (const auto& c : cases) {
    bool opened = false;
    // Set up before the press, because the press does not return until the sub-dialog has closed.
    // The callback has to end the dialog, or the test would wait forever.
    c.expect(&opened);
    PressSkin(dlg->hosts[c.code]);
    EXPECT_TRUE(opened) << c.code;
  }
  // The lyrics: the playing song stops first, then the lyric dialog runs on the song.
  bool opened = false;
  WhenModal<CLyricDlg>([](CLyricDlg* d) { d->reject(); }, &opened);
  PressSkin(dlg->hosts[1]);
  EXPECT_TRUE(opened);
  ASSERT_FALSE(owner.posted.empty());
  EXPECT_EQ(std::get<0>(owner.posted.back()), 32791u);
  // Closing the lyric dialog leads back to the song information, which must still be open.
  EXPECT_TRUE(dlg->isVisible());
}

// The lyric text shares the song's lyrics area with the alias and keyword: what the lyric
// dialog stores decides which of them may be edited, a text that would run over one the song
// keeps is refused there, and a short text leaves them in place.
TEST_F(SongInfoTest, TheLyricDialogsTextDecidesOverAliasAndKeyword) {
  // With an alias in the song, 1535 bytes still fit and 1536 are refused. Without one, the text
  // may use the alias's space up to 1791 bytes, which then greys the alias. 1792 would reach the
  // keyword the song keeps, so it is refused, and as nothing was stored both boxes stay editable.
  const struct {
    const char* alias;  // kept by the song ("" none)
    size_t lyricBytes;
    bool taken;                           // 歌詞 takes the text
    bool aliasEditable, keywordEditable;  // then
  } cases[] = {{"別の名", 1535, true, true, true}, {"別の名", 1536, false, true, true},
               {"", 1536, true, false, true},     {"", 1791, true, false, true},
               {"", 1792, false, true, true},     {"別の名", 10, true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.alias) + " " + std::to_string(c.lyricBytes));
    std::memset(song->lyrics_area, 0, sizeof song->lyrics_area);
    std::strcpy(song->lyrics_area + 1536, c.alias);
    std::strcpy(song->lyrics_area + 1792, "hills");
    Open();
    bool opened = false;
    const std::string text(c.lyricBytes, 'a');
    WhenModal<CLyricDlg>(
        [text](CLyricDlg* d) {
          d->lyricBox->setPlainText(QString::fromLatin1(text.c_str()));
          d->OnButton(0);
          // A refused text leaves the lyric dialog open, so it is cancelled here to let the button
          // press return.
          if (d->isVisible()) d->reject();
        },
        &opened);
    PressSkin(dlg->hosts[1]);
    ASSERT_TRUE(opened);
    EXPECT_EQ(cantrel_test::Sink().Count(), c.taken ? 0u : 1u);
    cantrel_test::Sink().Clear();
    // The area was cleared at the start of the round, so a refused text leaves it reading as
    // empty.
    EXPECT_EQ(SlotText(song->lyrics_area, 2048), c.taken ? text : "");
    // Read on the dialog that was open all along: it has to bring its boxes up to date when the
    // lyric dialog returns.
    EXPECT_EQ(dlg->alias->isEnabled(), c.aliasEditable);
    EXPECT_EQ(dlg->keyword->isEnabled(), c.keywordEditable);
    // Untouched by the lyrics in every case, and then still editable, as the new keyword stored
    // below shows.
    EXPECT_STREQ(song->lyrics_area + 1792, "hills");
    dlg->keyword->setText(QStringLiteral("valleys"));
    PressSkin(dlg->hosts[0]);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_STREQ(song->lyrics_area + 1792, "valleys");
    dlg.reset();
  }
}

TEST_F(SongInfoTest, EditedFieldsLieAtTheirFileOffsetsAfterSaveAndReload) {
  Open();
  dlg->title->setText(plat::ToQString("故郷"));
  dlg->composer->setText(plat::ToQString("作曲"));
  dlg->lyricist->setText(plat::ToQString("作詞"));
  dlg->original->setText(QStringLiteral("Home"));
  dlg->alias->setText(plat::ToQString("別の名"));
  dlg->keyword->setText(QStringLiteral("hills"));
  // Four different numbers, so two fields written in each other's place would be noticed.
  dlg->vocal->setCurrentIndex(11);
  dlg->solo->setCurrentIndex(12);
  dlg->harmony->setCurrentIndex(13);
  dlg->subHarmony->setCurrentIndex(14);
  PressSkin(dlg->hosts[0]);
  const std::filesystem::path file = cantrel_test::TempDir() / "info.mwd";
  ASSERT_TRUE(song->SaveAs(4, 0, &file, 1));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plat::ReadWholeFile(file, bytes));
  // From here the file is read as plain bytes with literal offsets and not through the song's own
  // constants, so a field that moved would fail even if saving and loading still agreed with each
  // other.
  const uint8_t* info = bytes.data() + kImageInfoOffset;
  auto text = [info](size_t at) { return std::string(reinterpret_cast<const char*>(info + at)); };
  // The numbers lie in the file with their lowest byte first.
  auto int32 = [info](size_t at) { return info[at] | info[at + 1] << 8 | info[at + 2] << 16 | info[at + 3] << 24; };
  EXPECT_EQ(text(256), "故郷");
  EXPECT_EQ(text(0), "作曲");
  EXPECT_EQ(text(64), "作詞");
  EXPECT_EQ(int32(204), 11);
  EXPECT_EQ(int32(212), 12);
  EXPECT_EQ(int32(216), 13);
  EXPECT_EQ(int32(220), 14);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + kImageLyricsOffset + 1536)), "別の名");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + kImageLyricsOffset + 1792)), "hills");
  int bars = 0, beats = 0, key = 0;
  // The second half of the check: the loader has to find the same texts. The original title is
  // looked at only here, not by offset.
  auto again = CSongData::LoadFromFile(file, &bars, &beats, &key, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->ExtraText(8), "Home");
  EXPECT_EQ(again->info.GetText(SongInfoBlock::kTitle, 33), "故郷");
}

}  // namespace
