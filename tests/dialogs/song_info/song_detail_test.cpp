// The classification, extended information and note range, driven through their controls and
// close buttons: what each stores, which codes it warns of, which notes it shows.
#include "dialogs/song_detail_dialogs.h"
#include "draw/button_picture.h"
#include "draw/keyboard_picture.h"
#include "platform/qt/qt_text.h"
#include "tests/dialogs/song_info/dialog_test_util.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstring>

namespace {

// Keeps one song and an owner for the tests, with a slot for each of the three dialogs. A test
// opens a dialog through a helper, drives its controls, then reads the song or the message sink to
// see what was stored or said. The dialogs get bare pointers to the owner and the song, so both
// are declared before them and outlive them.
class SongDetailTest : public ::testing::Test {
 protected:
  // The button and keyboard pictures and the message sink hold state shared by the whole program,
  // so what an earlier test left is cleared before the song is made.
  void SetUp() override {
    CButtonPicture3::ResetState();
    CKeyboardPicture::ResetState();
    cantrel_test::Sink().Clear();
    song = MakeSong();
  }
  // The dialogs go first, while the picture state their buttons and keyboard use is still there;
  // only then is that state reset.
  void TearDown() override {
    group.reset();
    extra.reset();
    range.reset();
    CButtonPicture3::ResetState();
    CKeyboardPicture::ResetState();
  }
  // The owner and song are handed over before Create. Assigning to the pointer builds the new
  // dialog before it destroys an earlier one, so tests that need the old one gone first call reset
  // themselves.
  void OpenGroup() {
    group = std::make_unique<CGroupDlg>();
    group->SetOwner(&owner);
    group->SetSong(song.get());
    group->Create();
    group->show();
  }
  void OpenExtra() {
    extra = std::make_unique<CExtraInfoDlg>();
    extra->SetOwner(&owner);
    extra->SetSong(song.get());
    extra->Create();
    extra->show();
  }
  // The song in its serialized form, so one comparison covers everything that is written out.
  std::vector<uint8_t> Image() { return song->SerializeToVector(); }

  InfoOwner owner;
  std::unique_ptr<CSongData> song;
  std::unique_ptr<CGroupDlg> group;
  std::unique_ptr<CExtraInfoDlg> extra;
  std::unique_ptr<CRangeDlg> range;
};

// The initial keeps two bytes; a longer one is said and stays in its box, the song unchanged.
TEST_F(SongDetailTest, TheReadingInitialKeepsTwoBytesAndALongerOneIsSaid) {
  const std::string before("ZZ", 2);
  const std::string kSaid = "読みの頭文字が長すぎます。入力できるのは2バイトまでです。";
  // Lengths are in bytes of the song's encoding: "ふ" alone fills both bytes, "aふ" makes three, and
  // "ｱｲ" is two half-width characters of one byte each. The stored strings are built with a length
  // because they hold a zero byte, and no accepted case may be empty, since empty marks a refusal.
  const struct {
    const char* typed;
    std::string stored;  // empty: refused
  } cases[] = {
      {"", std::string("\0 ", 2)}, {"a", std::string("a\0", 2)}, {"abc", ""},
      {"ふ", "ふ"},                  {"aふ", ""},                     {"ｱｲｳ", ""},
      {"ｱｲ", "ｱｲ"},
  };
  for (const auto& c : cases) {
    // Refilled each round, so that "ZZ" still being there shows a refusal and not a leftover of
    // the case before.
    std::memcpy(song->info.Field(SongInfoBlock::kShortText), before.data(), 2);
    OpenGroup();
    cantrel_test::Sink().Clear();
    group->initial->setText(plat::ToQString(c.typed));
    group->accept();
    const bool refused = c.stored.empty();
    EXPECT_EQ(group->isVisible(), refused) << c.typed;
    EXPECT_EQ(cantrel_test::Sink().Texts(),
              refused ? std::vector<std::string>{kSaid} : std::vector<std::string>{})
        << c.typed;
    // Read by length and not as a C string, because an accepted value may start with or contain a
    // zero byte.
    EXPECT_EQ(std::string(song->info.Field(SongInfoBlock::kShortText), 2),
              refused ? before : c.stored)
        << c.typed;
    EXPECT_EQ(plat::FromQString(group->initial->text()), c.typed);
    group.reset();
  }
}

// The popularity is neither shown nor stored here: its box takes no typing.
TEST_F(SongDetailTest, ThePopularityBoxIsGrey) {
  // A value other than zero, so the empty box shows that the number is held back and not merely
  // missing.
  song->info.SetU16(SongInfoBlock::kPopularity, 420);
  OpenGroup();
  EXPECT_FALSE(group->popularity->isEnabled());
  EXPECT_EQ(group->popularity->text(), QString());
}

TEST_F(SongDetailTest, TheCountryIsStoredByCodeAndAnUnknownOneAs255) {
  // Code 200 has no row: the list opens without a choice, and accepting it like that replaces the
  // 200 by 255.
  song->info.bytes[SongInfoBlock::kListItem] = 200;
  OpenGroup();
  EXPECT_EQ(group->countryList->count(), 68);
  EXPECT_EQ(group->countryList->currentIndex(), -1);
  group->accept();
  EXPECT_EQ(song->info.bytes[SongInfoBlock::kListItem], 255);
  group.reset();
  song->info.bytes[SongInfoBlock::kListItem] = 67;
  OpenGroup();
  EXPECT_EQ(plat::FromQString(group->countryList->currentText()), "沖縄・奄美");
  // Row 1 stores code 3, so a row number must not be written as if it were the code.
  group->countryList->setCurrentIndex(1);
  group->accept();
  EXPECT_EQ(song->info.bytes[SongInfoBlock::kListItem], 3) << "日本";
}

TEST_F(SongDetailTest, FlagsFollowTheBoxesAndTheHiddenRemarksPassThrough) {
  // 0x8421 has bits 0, 5, 10 and 15 set. Turning on bit 4 gives 0x8431, and turning off bit 15
  // leaves the 0x0431 expected below.
  song->info.SetU16(SongInfoBlock::kFlags1, 0x8421);
  song->info.bytes[SongInfoBlock::kFlags2] = 0xCC;  // bits 2, 3, 6, 7
  OpenGroup();
  EXPECT_EQ(plat::FromQString(group->findChild<QLabel*>("1079")->text()), "知名度指数");
  EXPECT_TRUE(group->popularity->text().isEmpty());
  for (int i = 0; i < 16; ++i) {
    // The table gives the bit of each box, so the order of the boxes need not be the order of the
    // bits.
    EXPECT_EQ(group->genre[i]->isChecked(), ((0x8421 >> GenreFlagTable[i].bit) & 1) != 0) << i;
  }
  EXPECT_TRUE(group->findChild<QCheckBox*>("1105")->isHidden());
  EXPECT_TRUE(group->findChild<QCheckBox*>("1103")->isHidden());
  group->findChild<QCheckBox*>("1100")->click();  // rock on (bit 4)
  group->findChild<QCheckBox*>("1114")->click();  // dance off (bit 15)
  group->findChild<QCheckBox*>("1106")->click();  // lullaby on (bit 5)
  PressSkin(group->closeHost);
  EXPECT_TRUE(group->isVisible()) << "the pressed button is seen first";
  // This dialog closes a little after the press, so the flags are read only once it has gone.
  EXPECT_TRUE(HiddenWithin(group.get()));
  EXPECT_EQ(song->info.GetU16(SongInfoBlock::kFlags1), 0x0431);
  // From 0xCC, bits 2 and 3 stay, bit 5 is added by the click, and bits 6 and 7 come out clear:
  // 0x2C.
  EXPECT_EQ(song->info.bytes[SongInfoBlock::kFlags2], 0x2C);
}

TEST_F(SongDetailTest, EscapeLeavesTheSongAsItWas) {
  // Taken once before the loop, so a change leaking from one way of cancelling would also show in
  // the rounds after it.
  const std::vector<uint8_t> before = Image();
  for (Cancel how : kCancelWays) {
    OpenGroup();
    group->initial->setText(QStringLiteral("zz"));
    group->genre[3]->click();
    CancelBy(group.get(), how);
    EXPECT_FALSE(group->isVisible());
    OpenExtra();
    extra->edits[0]->setText(QStringLiteral("zz"));
    CancelBy(extra.get(), how);
    EXPECT_FALSE(extra->isVisible());
    EXPECT_EQ(Image(), before);
  }
}

TEST_F(SongDetailTest, ManagementCodesOfAnUnknownFormWarnButAreStored) {
  // Three, four and one characters joined by hyphens pass, as digits or as letters; one more at
  // the end fails, and so do ten digits without hyphens. An empty code counts as known, so a song
  // without one gives no warning.
  const struct {
    const char* code;
    bool known;
  } cases[] = {{"", true},           {"123-4567-8", true}, {"123-4567-89", false},
               {"elicense-42", true}, {"N0001", true},      {"abc-defg-h", true},
               {"1234567890", false}, {"x", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(CExtraInfoDlg::IsManagementCode(c.code), c.known) << c.code;
    OpenExtra();
    cantrel_test::Sink().Clear();
    extra->edits[0]->setText(QString::fromLatin1(c.code));
    PressSkin(extra->closeHost);
    // Hidden right after the press, unlike the classification dialog, and also for an unknown
    // code: the warning does not hold the dialog open.
    EXPECT_FALSE(extra->isVisible());
    EXPECT_EQ(song->ExtraText(0), c.code);
    EXPECT_EQ(cantrel_test::Sink().Texts(),
              c.known ? std::vector<std::string>{}
                      : std::vector<std::string>{"JASRACコードに異常があります。"});
    extra.reset();
  }
}

// A text keeps 2047 bytes, its line breaks counted as stored (CR LF): one that fits is taken
// whole, a longer one is said and stays in its box, the song keeping its texts.
TEST_F(SongDetailTest, TextsAreTakenWholeWithTheirLineBreaksAndALongerOneIsSaid) {
  const auto repeat = [](const QString& part, int n) {
    QString s;
    for (int i = 0; i < n; ++i) s += part;
    return s;
  };
  const struct {
    int text;
    QString typed;
    std::string stored;  // empty: refused, named so
    // The name of the field, with which the refusal message begins.
    const char* label;
  } cases[] = {
      {1, QString(2047, 'v'), std::string(2047, 'v'), ""},
      {1, QString(2048, 'v'), "", "動画コード"},
      // 1023 double-byte characters are 2046 bytes; one more passes the field.
      {5, repeat(QString(QChar(0x3042)), 1023), plat::FromQString(repeat(QString(QChar(0x3042)), 1023)), ""},
      {5, repeat(QString(QChar(0x3042)), 1024), "", "アーティスト"},
      {6, QStringLiteral("a\nb\n"), "a\r\nb\r\n", ""},
      // 2000 characters in the box, 3000 bytes stored.
      {6, repeat(QStringLiteral("a\n"), 1000), "", "コメント"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A known old text, so a refusal can be told from a shortened or emptied store.
    song->SetExtraText(c.text, "before");
    OpenExtra();
    cantrel_test::Sink().Clear();
    // Text 6 has the multi-line box; the other texts used here are in the single-line edits.
    if (c.text == 6) {
      extra->comment->setPlainText(c.typed);
    } else {
      extra->edits[c.text]->setText(c.typed);
    }
    extra->accept();
    const bool refused = c.stored.empty();
    EXPECT_EQ(extra->isVisible(), refused);
    EXPECT_EQ(song->ExtraText(c.text), refused ? "before" : c.stored);
    EXPECT_EQ(cantrel_test::Sink().Texts(),
              refused ? std::vector<std::string>{std::string(c.label) +
                                                 "が長すぎます。入力できるのは2047バイトまでです。"}
                      : std::vector<std::string>{});
    // The box still has the typed text with plain line feeds, whether it was stored or refused;
    // the CR LF form exists only in the song.
    EXPECT_EQ(c.text == 6 ? extra->comment->toPlainText() : extra->edits[c.text]->text(), c.typed);
    EXPECT_EQ(plat::FromQString(extra->windowTitle()), "拡張情報");
    extra.reset();
  }
  // The way back: a stored CR LF must show as one line break.
  song->SetExtraText(6, "first\r\nsecond");
  OpenExtra();
  EXPECT_EQ(extra->comment->toPlainText(), "first\nsecond");
}

TEST_F(SongDetailTest, TheCloseButtonStandsByScale) {
  const struct {
    int scale, x, y;
  } cases[] = {{100, 460, 240}, {125, 520, 300}, {150, 550, 380}, {175, 550, 420}, {200, 550, 500}};
  for (const auto& c : cases) {
    // Set before opening, since the dialogs take their layout from the owner's scale as they are
    // created.
    owner.scale = c.scale;
    OpenExtra();
    EXPECT_EQ(extra->closeHost->geometry(), QRect(c.x, c.y, 88, 30)) << c.scale;
    extra.reset();
    OpenGroup();
    EXPECT_EQ(group->closeHost->geometry().y(), CGroupDlg::ButtonTop(c.scale));
    group.reset();
  }
  // The loop compares the dialog with this same function, so fixed numbers are needed to pin the
  // function itself.
  EXPECT_EQ(CGroupDlg::ButtonTop(100), 200);
  EXPECT_EQ(CGroupDlg::ButtonTop(150), 300);
  EXPECT_EQ(CGroupDlg::ButtonTop(250), 400);
}

TEST_F(SongDetailTest, EveryFlagCaptionFitsItsBoxWithinTheDialog) {
  OpenGroup();
  for (QCheckBox* box : group->findChildren<QCheckBox*>()) {
    // Hidden boxes are never seen, so their captions need not fit.
    if (box->isHidden()) continue;
    EXPECT_GE(box->width(), box->sizeHint().width()) << box->objectName().toStdString();
    EXPECT_LE(box->geometry().right(), group->width()) << box->objectName().toStdString();
  }
}

TEST_F(SongDetailTest, TheRangeShowsTheUsedNotesWithinItsKeyboard) {
  // A shared keyboard picture with one keyboard already on it, as the melody panel has.
  COffScreenControl panelHost;
  const int panelRange[2] = {48, 83};
  CKeyboardPicture shared(&panelHost, plat::Rect{0, 0, 400, 90}, panelRange, [](int) {});
  // 40 and 90 lie outside the dialog's keyboard and must not show. 48, 60 and 84 lie inside, each
  // in a different slot, so all three slots are looked through. 84 is above the shared panel's top
  // note of 83, which shows that the dialog uses its own range.
  song->cells[0].slot[0] = 40;
  song->cells[1].slot[0] = 60;
  song->cells[2].slot[1] = 84;
  song->cells[3].slot[0] = 90;
  song->cells[4].slot[2] = 48;
  for (bool empty : {true, false}) {
    // The empty song lives for this round only; the dialog pointing to it is reset before the
    // round ends.
    auto s = empty ? MakeSong() : nullptr;
    range = std::make_unique<CRangeDlg>();
    range->SetOwner(&owner);
    range->SetSong(&shared, empty ? s.get() : song.get());
    range->Create();
    // Keyboard 0 is the panel's, so the dialog's own must be 1; the queries below rely on that
    // number.
    ASSERT_EQ(range->Keyboard(), 1);
    EXPECT_EQ(range->keyboardHost->geometry(), QRect(10, 10, 300, 70));
    EXPECT_EQ(CKeyboardPicture::Lowest(1), 48);
    std::vector<int> pressed;
    for (int note = 0; note < 128; ++note) {
      if (CKeyboardPicture::IsKeyPressed(note, 1)) pressed.push_back(note);
    }
    EXPECT_EQ(pressed, empty ? std::vector<int>{} : (std::vector<int>{48, 60, 84}));
    PressSkin(range->closeHost);
    EXPECT_FALSE(range->isVisible());
    range.reset();
    // Back to the panel's keyboard alone. If one stayed behind, the next round's dialog would not
    // get number 1.
    EXPECT_EQ(CKeyboardPicture::Count(), 1) << "its keyboard goes with it";
  }
}

}  // namespace
