// The archive dialog over real song files: listing under the popularity filter, the searches
// through the search dialog, the chosen song and its transposition, and closing while a scan
// runs.
#include "tests/support/event_wait.h"
#include "dialogs/archive_dialog.h"

#include "draw/button_picture.h"
#include "draw/keyboard_picture.h"
#include "platform/qt/qt_text.h"
#include "tests/dialogs/song_info/dialog_test_util.h"
#include "tests/song/archive/archive_files.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

namespace fs = std::filesystem;
using archive_test::SaveSong;
using archive_test::WriteBareSong;

namespace {

// Stands in for the web side without any network. It counts or records what the dialog asks for,
// and a test sets fetching itself to play the state of the first fetch.
class FakeWebHalf : public CArchiveWebHalf {
 public:
  void Prepare(CArchiveDlg*) override { ++prepared; }
  bool FirstFetchRunning() const override { return fetching; }
  void OpenPreviewPage() override { calls.push_back("preview"); }
  void RunWebSearch() override { calls.push_back("search"); }
  void Close() override { ++closed; }
  bool fetching = false;
  int prepared = 0;
  int closed = 0;
  std::vector<std::string> calls;
};

std::string Text(const QLabel* label) { return plat::FromQString(label->text()); }

// The dialog works with raw pointers to the owner, the config, the web half and the song, so the
// fixture owns them and TearDown destroys the dialog first. The picture classes keep static state,
// which is reset before and after each test.
class ArchiveDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CButtonPicture2::ResetState();
    CButtonPicture3::ResetState();
    CKeyboardPicture::ResetState();
    base = cantrel_test::TempDir();
    folder = base / "Archive";
    config.archiveFilter = 0;
  }
  void TearDown() override {
    dlg.reset();
    CButtonPicture2::ResetState();
    CButtonPicture3::ResetState();
    CKeyboardPicture::ResetState();
  }
  // Everything is handed over before Create, and the helper returns once the first scan is over.
  // The song is null unless the test has set current beforehand. A failed ASSERT leaves only this
  // helper, not the test that called it.
  void Open() {
    dlg = std::make_unique<CArchiveDlg>();
    dlg->SetOwner(&owner);
    dlg->SetFolders(base, base);
    dlg->SetConfig(&config);
    dlg->SetSong(current.get());
    dlg->SetWebHalf(&web);
    dlg->Create();
    dlg->show();
    ASSERT_TRUE(WaitScan());
  }
  bool WaitScan() {
    // Events have to be processed while waiting, because the scan reports to the dialog through
    // posted messages.
    return cantrel_test::PumpUntil([this] { return !dlg->Scanning(); });
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    for (int i = 0; i < dlg->personalList->count(); ++i) {
      out.push_back(plat::FromQString(dlg->personalList->item(i)->text()));
    }
    return out;
  }
  // Runs a search as the search dialog would end with `fill` applied.
  void Search(std::function<void(CSearchDlg&)> fill, bool ok = true) {
    // The runner takes the place of the modal run: it builds the real search dialog, fills it and
    // presses OK. If OnOK refuses the input, result() is still 0 and the archive dialog sees a
    // search that was not accepted. The lambda holds copies because the dialog keeps the runner
    // after this function returns.
    dlg->SetSearchRunner([fill, ok](CSearchDlg& s) {
      s.Create();
      fill(s);
      if (!ok) return static_cast<int>(QDialog::Rejected);
      s.OnOK();
      return s.result();
    });
    dlg->RunSearch();
    ASSERT_TRUE(WaitScan());
  }

  InfoOwner owner;
  ConfigData config{};
  FakeWebHalf web;
  fs::path base, folder;
  // Declared before dlg, so that even by member order the song outlives the dialog that points to
  // it.
  std::unique_ptr<CSongData> current;
  std::unique_ptr<CArchiveDlg> dlg;
};

TEST_F(ArchiveDialogTest, EmptyArchiveIsMadeAndListsNothingWithoutAdvice) {
  Open();
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(dlg->personalList->count(), 0);
  EXPECT_EQ(Text(dlg->personalCount), " 0 / 0");
  EXPECT_EQ(Text(dlg->conditionLabel), " 全て表示 / 絞り込みなし");
  EXPECT_EQ(plat::FromQString(dlg->windowTitle()), "アーカイブ");
  // Under filter 0 an empty list brings no advice. The next test shows the advice that appears
  // when a stricter filter leaves nothing.
  EXPECT_TRUE(cantrel_test::Sink().Texts().empty());
  EXPECT_EQ(web.prepared, 1);
  EXPECT_EQ(dlg->filterList->count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(CButtonPicture2::IsButtonEnabled(i)) << i;
  EXPECT_TRUE(dlg->personalList->isEnabled());
  EXPECT_EQ(dlg->hosts[1]->geometry(), QRect(510, 443, 88, 30));
  EXPECT_EQ(CButtonPicture2::Caption(3), "リセット");
}

TEST_F(ArchiveDialogTest, FilterChangeRelistsAndClearsTheConditionAndAdvisesWhenEmpty) {
  // The two numbers lie on either side of the filter steps: 399 passes filter 1 but not 2, and 500
  // passes filter 2 but not 3.
  WriteBareSong(folder / "a.mwd", "中くらい", 399);
  WriteBareSong(folder / "b.mwd", "有名", 500);
  config.archiveFilter = 1;
  Open();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"中くらい", "有名"}));
  Search([](CSearchDlg& s) {
    s.typeList->setCurrentIndex(0);
    s.keywordEdit->setText(plat::ToQString("有名"));
  });
  EXPECT_EQ(Listed(), std::vector<std::string>{"有名"});
  EXPECT_EQ(Text(dlg->conditionLabel), " 知名度低いものも表示 / 有名");
  // Changing the selection is enough to start a new scan. It also stores the filter in the config
  // and drops the keyword from the condition line.
  dlg->filterList->setCurrentIndex(2);
  ASSERT_TRUE(WaitScan());
  EXPECT_EQ(config.archiveFilter, 2);
  EXPECT_EQ(Listed(), std::vector<std::string>{"有名"});
  EXPECT_EQ(Text(dlg->conditionLabel), " 有名曲のみ表示 / 絞り込みなし");
  // Listed entries over the entries looked at: the filter hides one of the two songs.
  EXPECT_EQ(Text(dlg->personalCount), " 1 / 2");
  // Cleared so that the single message checked below belongs to the change to filter 3.
  cantrel_test::Sink().Clear();
  dlg->filterList->setCurrentIndex(3);
  ASSERT_TRUE(WaitScan());
  EXPECT_EQ(Listed(), std::vector<std::string>{});
  ASSERT_EQ(cantrel_test::Sink().Texts().size(), 1u);
  EXPECT_EQ(cantrel_test::Sink().Texts()[0],
            "「超有名曲のみ表示」の条件を「全て表示」等の条件に緩めて再度検索してください。");
}

TEST_F(ArchiveDialogTest, NotesSearchGivesTheChosenEntrysTransposition) {
  // The first song uses C, D and E. Against the chosen keys C D E F G A it fits as it stands and
  // five semitones up (F G A), hence two entries. The second song's notes are 40 semitones apart,
  // wider than the nine the keys span, so it fits in no transposition.
  SaveSong(folder / "c.mwd", {"ハ長調", 0, 0, 0, 4, {60, 62, 64, 60, 62, 64}});
  SaveSong(folder / "d.mwd", {"広い", 0, 0, 0, 4, {40, 80}});
  Open();
  Search([](CSearchDlg& s) {
    s.typeList->setCurrentIndex(4);
    for (int n : {60, 62, 64, 65, 67, 69}) s.OnKey(n);
  });
  EXPECT_EQ(Listed(), (std::vector<std::string>{"ハ長調<C>", "ハ長調<F>"}));
  // Two songs tried in twelve transpositions each make 24 candidates.
  EXPECT_EQ(Text(dlg->personalCount), " 2 / 24");
  EXPECT_EQ(Text(dlg->conditionLabel), " 全て表示 / 使用音検索");
  dlg->personalList->setCurrentRow(1);
  dlg->OnOK();
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_EQ(dlg->ChosenFile(), "c.mwd");
  // The entry marked <F> lies five semitones above C and is reported as 7, which is 12 - 5.
  EXPECT_EQ(dlg->ChosenTransposition(), 7);
  EXPECT_GE(web.closed, 1);
}

TEST_F(ArchiveDialogTest, PhraseSearchComparesWithACopyOfTheOpenSong) {
  // This is the open song's phrase two semitones higher (60 becomes 62, 62 becomes 64 and so on),
  // so a match of 90 per cent shows that the comparison does not depend on the key.
  SaveSong(folder / "same.mwd", {"同じ", 0, 0, 0, 4, {62, 64, 66, 67, 69, 67, 66, 64}});
  SaveSong(folder / "other.mwd", {"別", 0, 0, 0, 4, {60, 48, 72, 50, 71, 49, 70, 55}});
  // Has to be set before Open, which passes the pointer on to the dialog.
  current = archive_test::MakeSong({"今", 0, 0, 0, 4, {60, 62, 64, 65, 67, 65, 64, 62}});
  Open();
  Search([](CSearchDlg& s) {
    s.typeList->setCurrentIndex(2);
    s.firstSpin->setValue(1);
    // First and last bar are both 1, so a single bar is compared.
    s.lastSpin->setValue(1);
    s.similaritySpin->setValue(90);
  });
  EXPECT_EQ(Listed(), std::vector<std::string>{"同じ"});
  EXPECT_EQ(Text(dlg->conditionLabel), " 全て表示 / フレーズ検索");
}

TEST_F(ArchiveDialogTest, RefusedAndCancelledSearchesLeaveTheList) {
  WriteBareSong(folder / "a.mwd", "歌", 0);
  Open();
  // A lyric search without a keyword: error 3.
  Search([](CSearchDlg& s) { s.typeList->setCurrentIndex(3); });
  EXPECT_EQ(Listed(), std::vector<std::string>{"歌"});
  // Exactly one message since the test began, so opening the dialog showed none either.
  ASSERT_EQ(cantrel_test::Sink().Texts().size(), 1u);
  EXPECT_EQ(cantrel_test::Sink().Texts()[0], "検索語が指定されていませんでした。");
  // Cancelled: nothing changes.
  Search([](CSearchDlg& s) {
    s.typeList->setCurrentIndex(0);
    s.keywordEdit->setText("x");
  }, false);
  EXPECT_EQ(Listed(), std::vector<std::string>{"歌"});
  EXPECT_EQ(Text(dlg->conditionLabel), " 全て表示 / 絞り込みなし");
  // An empty title keyword lists everything again.
  Search([](CSearchDlg& s) { s.typeList->setCurrentIndex(0); });
  // The same empty keyword that the lyric search refused is accepted for a title search and simply
  // narrows nothing.
  EXPECT_EQ(Listed(), std::vector<std::string>{"歌"});
}

TEST_F(ArchiveDialogTest, OkWithoutAnEntryAndButtonsDuringTheFirstFetch) {
  WriteBareSong(folder / "a.mwd", "歌", 0);
  Open();
  cantrel_test::Sink().Clear();
  dlg->OnOK();
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(cantrel_test::Sink().Texts(), std::vector<std::string>{"曲が選択されていません。"});
  // From here the fake reports a running fetch. A valid row is selected below, so the refusal of
  // OK is due to the fetch, and Escape is refused with the same message.
  web.fetching = true;
  cantrel_test::Sink().Clear();
  dlg->personalList->setCurrentRow(0);
  dlg->OnOK();
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(cantrel_test::Sink().Texts(),
            (std::vector<std::string>{"インターネット接続中は操作できません。",
                                      "インターネット接続中は操作できません。"}));
  // Buttons 4 and 5 go straight to the web half and work even while the fetch is running.
  dlg->OnButton(4);
  dlg->OnButton(5);
  EXPECT_EQ(web.calls, (std::vector<std::string>{"preview", "search"}));
  web.fetching = false;
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  EXPECT_FALSE(dlg->isVisible());
  // Row 0 is still selected, but leaving by Escape must not hand its file to the caller.
  EXPECT_TRUE(dlg->ChosenFile().empty());
}

TEST_F(ArchiveDialogTest, EscapeWhileListingStopsTheScan) {
  // Enough files to keep the scan busy until the checks after show(). Open is not used here
  // because it would wait for the scan to finish.
  for (int i = 0; i < 2000; ++i) {
    WriteBareSong(folder / (std::to_string(10000 + i) + ".mwd"), "x", 0);
  }
  dlg = std::make_unique<CArchiveDlg>();
  dlg->SetOwner(&owner);
  dlg->SetFolders(base, base);
  dlg->SetConfig(&config);
  dlg->Create();
  dlg->show();
  EXPECT_TRUE(dlg->Scanning());
  EXPECT_FALSE(CButtonPicture2::IsButtonEnabled(0));
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  EXPECT_FALSE(dlg->isVisible());
  // Checked without processing further events: the scan must have stopped by the time the key
  // press returns.
  EXPECT_FALSE(dlg->Scanning());
  // The stopped scan was joined: a message it posted waits in the queue and finds nothing to do.
  QCoreApplication::sendPostedEvents();
  dlg.reset();
}

TEST_F(ArchiveDialogTest, ListingCountsInTheCaptionAndReportsTooManyFiles) {
  // The loop includes 3000 and so writes 3001 files, one more than the list takes. The surplus
  // brings one message and the first 3000 are still listed.
  for (int i = 0; i <= 3000; ++i) {
    WriteBareSong(folder / (std::to_string(10000 + i) + ".mwd"), "x", 0);
  }
  std::vector<std::string> captions;
  dlg = std::make_unique<CArchiveDlg>();
  dlg->SetOwner(&owner);
  dlg->SetFolders(base, base);
  dlg->SetConfig(&config);
  // Connected before Create, so that the first caption change of the scan is not missed.
  QObject::connect(dlg.get(), &QWidget::windowTitleChanged,
                   [&](const QString& t) { captions.push_back(plat::FromQString(t)); });
  dlg->Create();
  dlg->show();
  ASSERT_TRUE(WaitScan());
  EXPECT_EQ(dlg->personalList->count(), 3000);
  EXPECT_EQ(cantrel_test::Sink().Texts(),
            std::vector<std::string>{"アーカイブに登録されている曲数が最大に達しています。"});
  ASSERT_GE(captions.size(), 2u);
  // A match at position 0 means the caption starts with the title and a space, with the running
  // count behind it. The last caption is the bare title again.
  EXPECT_EQ(captions.front().rfind("アーカイブ ", 0), 0u) << captions.front();
  EXPECT_EQ(captions.back(), "アーカイブ");
}

// ----------------------------------------------------------------------------- the search dialog

class SearchDialogTest : public ArchiveDialogTest {};

// The phrase's bar boxes take the song's bars, no more (a bar past the song's end is their own
// refusal); a reversed range beeps, and the dialog stays.
TEST_F(SearchDialogTest, PhraseRangesTakeTheSongsBarsAndAReversedOneBeepsAndStays) {
  struct Case {
    int first, last;  // as the spins show them (1-based)
    bool accepted;
  };
  // With eight bars set, the rows cover a reversed range, the whole song and a single bar. Equal
  // first and last bars are valid.
  const Case cases[] = {{2, 1, false}, {1, 8, true}, {3, 3, true}};
  for (const Case& c : cases) {
    CSearchDlg s;
    s.SetOwner(&owner);
    s.SetSongBars(8);
    s.Create();
    EXPECT_EQ(s.firstSpin->maximum(), 8);
    EXPECT_EQ(s.lastSpin->maximum(), 8);
    s.typeList->setCurrentIndex(2);
    s.firstSpin->setValue(c.first);
    s.lastSpin->setValue(c.last);
    s.similaritySpin->setValue(75);
    s.OnOK();
    EXPECT_EQ(s.beepCount, c.accepted ? 0 : 1) << c.first << "-" << c.last;
    EXPECT_EQ(s.result(), c.accepted ? QDialog::Accepted : 0) << c.first << "-" << c.last;
    if (c.accepted) {
      // The boxes count bars from 1, the results from 0: 1 to 8 is stored as 0 to 7. The
      // similarity goes from per cent to a fraction, 75 to 0.75.
      EXPECT_EQ(s.firstBar, c.first - 1);
      EXPECT_EQ(s.lastBar, c.last - 1);
      EXPECT_DOUBLE_EQ(s.threshold, 0.75);
      EXPECT_EQ(s.keyword, "フレーズ検索");
    }
  }
}

TEST_F(SearchDialogTest, StartsAfreshAndShowsOnlyTheTypesInputs) {
  // Takes the first place among the keyboards, so the dialog's own is the second: the count
  // becomes 2 and its number, counted from 0, is 1. The inner block destroys the dialog before the
  // count is checked again.
  CKeyboardPicture melody(nullptr, plat::Rect{0, 0, 100, 40}, std::array<int, 2>{48, 83}.data(),
                          nullptr);
  {
    CSearchDlg s;
    s.SetOwner(&owner);
    s.SetKeyboardPicture(&melody);
    s.Create();
    EXPECT_EQ(s.typeList->currentIndex(), 0);
    EXPECT_EQ(s.firstSpin->value(), 1);
    EXPECT_EQ(s.lastSpin->value(), 2);
    EXPECT_EQ(s.similaritySpin->value(), 60);
    EXPECT_EQ(s.countryList->count(), 68);
    EXPECT_EQ(s.countryList->currentData().toInt(), 0);
    EXPECT_EQ(CKeyboardPicture::Count(), 2);
    EXPECT_EQ(s.KeyboardNumber(), 1);
    struct Visible {
      int type;
      bool keyword, country, bars, keys;
      const char* hint;
    };
    const Visible rows[] = {
        {0, true, false, false, false, "キーワードを入力してください。複合検索はできません。"},
        {1, false, true, false, false, "国を選択してください。"},
        {2, false, false, true, false, "フレーズの開始小節と終了小節を指定してください。"},
        {3, true, false, false, false, "キーワードを入力してください。複合検索はできません。"},
        {4, false, false, false, true, "音符を選択してください。"},
    };
    // Qt reports a child as visible only while its window is shown, so the rows below need this
    // call.
    s.show();
    for (const Visible& v : rows) {
      // For the first row the index is already 0 and nothing changes, so that row checks the
      // inputs as Create left them.
      s.typeList->setCurrentIndex(v.type);
      EXPECT_EQ(s.type, v.type);
      EXPECT_EQ(s.keywordEdit->isVisible(), v.keyword) << v.type;
      EXPECT_EQ(s.countryList->isVisible(), v.country) << v.type;
      EXPECT_EQ(s.firstSpin->isVisible(), v.bars) << v.type;
      EXPECT_EQ(s.similarityLabel->isVisible(), v.bars) << v.type;
      EXPECT_EQ(s.keyboardHost->isVisible(), v.keys) << v.type;
      EXPECT_EQ(Text(s.hint), v.hint) << v.type;
    }
    cantrel_test::Sink().Clear();
    // 5 is one past the last search type and is answered with an error message.
    s.ShowTypeControls(5);
    EXPECT_EQ(cantrel_test::Sink().Texts(), std::vector<std::string>{"CSearchDlg::ErrorMsg"});
    // Pressed high key first; the result comes back in ascending order, 50 before 61.
    s.OnKey(61);
    s.OnKey(50);
    // The list still stands on type 4, yet the country is read as well. It is the code stored with
    // the entry, 3, not the entry's index, 1.
    s.countryList->setCurrentIndex(1);  // "日本", code 3
    s.OnOK();
    EXPECT_EQ(s.notes, (std::vector<int>{50, 61}));
    EXPECT_EQ(s.country, 3);
    EXPECT_EQ(s.keyword, "使用音検索");
  }
  EXPECT_EQ(CKeyboardPicture::Count(), 1) << "the dialog's keyboard goes with it";
}

TEST_F(SearchDialogTest, EveryHintIsShownWholeInTheDialogsFont) {
  CSearchDlg s;
  s.SetOwner(&owner);
  s.Create();
  s.show();
  for (int type = 0; type < 5; ++type) {
    s.typeList->setCurrentIndex(type);
    const QFontMetrics metrics(s.hint->font());
    // The text's width in the label's own font must fit the area inside its margins, otherwise the
    // end of the hint would be cut off.
    EXPECT_LE(metrics.horizontalAdvance(s.hint->text()), s.hint->contentsRect().width())
        << Text(s.hint);
    EXPECT_TRUE(s.rect().contains(s.hint->geometry())) << Text(s.hint);
  }
  // The places laid out stay: the hint under the type list, the inputs and the button below.
  EXPECT_EQ(s.hint->geometry().topLeft(), QPoint(10, 40));
  EXPECT_EQ(s.hint->height(), 22);
  EXPECT_GE(s.hint->width(), 300);
  EXPECT_EQ(s.keywordEdit->geometry(), QRect(10, 70, 290, 22));
  EXPECT_EQ(s.buttonHost->geometry(), QRect(110, 140, 88, 30));
  EXPECT_EQ(s.height(), 180);
}

// The keyword keeps room for its end: 255 bytes are taken whole, one character more is said and
// stays in its box, never cut.
TEST_F(SearchDialogTest, AKeywordLongerThanItsFieldIsSaidAndStaysInItsBox) {
  // One single-byte letter and 127 characters of two bytes each make 1 + 254 = 255 bytes. One more
  // of them makes 257 and is too long.
  QString fits = QStringLiteral("a");
  for (int i = 0; i < 127; ++i) fits += plat::ToQString("あ");
  for (const QString& typed : {fits + plat::ToQString("あ"), fits}) {
    const bool taken = typed == fits;
    CSearchDlg s;
    s.SetOwner(&owner);
    s.Create();
    cantrel_test::Sink().Clear();
    // Raises the box's own character limit, so that the whole text reaches OnOK and the check by
    // bytes is the one under test.
    s.keywordEdit->setMaxLength(1000);
    s.keywordEdit->setText(typed);
    s.OnOK();
    // Holds in both rounds: refused text is neither cut nor cleared, so the user can shorten it.
    EXPECT_EQ(s.keywordEdit->text(), typed);
    if (taken) {
      EXPECT_TRUE(cantrel_test::Sink().Texts().empty());
      EXPECT_EQ(s.keyword, plat::FromQString(fits));
      EXPECT_EQ(s.keyword.size(), 255u);
    } else {
      EXPECT_EQ(cantrel_test::Sink().Texts(),
                std::vector<std::string>{"検索語が長すぎます。入力できるのは255バイトまでです。"});
      EXPECT_EQ(s.keyword, "");
      EXPECT_FALSE(s.ClosePending()) << "the dialog stays";
    }
  }
}

}  // namespace
