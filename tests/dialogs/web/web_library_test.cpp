// The web song library's list half against a stub server: the genre paths, the hidden rows and
// the counts, the keyword search, the retry question, the hidden library, failures, one fetch at
// a time, and the song request of the preview page with its file keys.
#include "tests/dialogs/web/web_fixture.h"

#include "dialogs/preview_page.h"
#include "dialogs/web_search_dialog.h"
#include "platform/core/folders.h"
#include "platform/core/message_sink.h"
#include "song/song_data.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

using namespace web_test;
using cantrel_test::Sink;
namespace fs = std::filesystem;

// The tests compare these with the complete list of boxes shown, so a changed word or one extra
// box fails them.
const char kConnectFailed[] = "インターネットの接続に失敗しました。";
const char kRetry[] = "インターネット読み込みに失敗しました。再試行しますか？";

// Each genre serves a different number of rows, 13 for genre 0 up to 18 for genre 5, with its own
// title prefix, so a list from the wrong genre cannot pass. Thirteen is also long enough not to
// raise the retry question, which a reply of 12 rows does.
TEST_F(WebLibraryTest, EveryGenreAsksItsOwnPathAndShowsItsList) {
  const char* const paths[] = {"/music/music_get_list.php",     "/music/anime_get_list.php",
                               "/music/jpop_get_list.php",      "/music/natsumero_get_list.php",
                               "/music/themesong_get_list.php", "/music/kayou_get_list.php"};
  for (int g = 0; g < CWebLibrary::kGenreCount; ++g) {
    EXPECT_STREQ(CWebLibrary::ListPath(g), paths[g]);
    Serve(g, ListReply(PlainRows(13 + g, std::string("G") + std::to_string(g) + "-")));
  }
  // A genre number outside the range, above or below, falls back to the path of genre 0.
  EXPECT_STREQ(CWebLibrary::ListPath(9), paths[0]);
  EXPECT_STREQ(CWebLibrary::ListPath(-1), paths[0]);
  StartReady();
  ASSERT_EQ(web->GenreCombo()->count(), 6);
  EXPECT_EQ(plat::FromQString(web->GenreCombo()->itemText(3)), "懐メロ・演歌");
  EXPECT_EQ(CountText(), "13 / 13");
  // Genre 0 was already fetched by StartReady. Choosing it again would change nothing in the
  // combo, so no fetch would start and ChooseGenre would wait in vain.
  for (int g = 1; g < CWebLibrary::kGenreCount; ++g) {
    ChooseGenre(g);
    ASSERT_EQ(Paths().back(), paths[g]);
    ASSERT_EQ(web->List()->count(), 13 + g);
    EXPECT_EQ(Shown()[0], "G" + std::to_string(g) + "-0");
    // Under another genre the second number is the total last shown under row 0.
    EXPECT_EQ(CountText(), std::to_string(13 + g) + " / 13");
    EXPECT_EQ(web->List()->currentRow(), 0);
  }
  // One request from the start and five from the genre changes: no list is fetched twice.
  EXPECT_EQ(Paths().size(), 6u);
  // The list came through "temp.dat", which a good reply leaves behind no more.
  EXPECT_FALSE(fs::exists(plat::UserDataFolder() / "temp.dat"));
}

TEST_F(WebLibraryTest, StarredAndScoreRowsAreNeverShownAndCellsKeepTheirCommas) {
  std::vector<Row> rows = PlainRows(12);
  rows.push_back({"＊準備中", "K90", "http://example.invalid/s"});
  rows.push_back({"（楽譜）夏の歌", "K91", "http://example.invalid/t"});
  // Commas separate the cells of a reply, so a title carries its own comma as two backslashes,
  // which are turned back for display.
  rows.push_back({"夏\\\\冬", "K92", "http://example.invalid/u"});  // a comma in the title
  // The second byte of this title's first character has the code of a backslash, and the title
  // still has to come through unaltered.
  rows.push_back({"ソフト", "K93", "http://example.invalid/v"});    // 0x83 0x5C first
  Serve(0, ListReply(rows));
  StartReady();
  const std::vector<std::string> shown = Shown();
  ASSERT_EQ(shown.size(), 14u);
  EXPECT_EQ(shown[12], "夏,冬");
  EXPECT_EQ(shown[13], "ソフト");
  EXPECT_EQ(CountText(), "14 / 14");
  // Item values are rows of the table: the last entry is row 15.
  EXPECT_EQ(web->List()->item(13)->data(Qt::UserRole).toInt(), 15);
  // The table keeps the hidden rows: 12 plain and 4 special ones make 16, of which 14 are listed.
  // That is why an item has to carry its table row: item 13 stands for row 15, and using its list
  // position would pick a hidden row.
  EXPECT_EQ(web->Table()->rows(), 16);
}

// Twenty rows are enough to avoid the retry question, so the fetch succeeds and the list is still
// empty. Both counts are of shown rows, not of rows received.
TEST_F(WebLibraryTest, AListOfOnlyStarredRowsShowsNothingAndCountsZero) {
  Serve(0, ListReply(PlainRows(20, "＊")));
  StartReady();
  EXPECT_EQ(web->List()->count(), 0);
  EXPECT_EQ(CountText(), "0 / 0");
  EXPECT_EQ(web->AllGenreTotal(), 0);
}

TEST_F(WebLibraryTest, KeywordSearchNarrowsTheListOnceAndAGenreChangeShowsItWhole) {
  std::vector<Row> rows = PlainRows(13);
  rows.push_back({"ラブソング", "K50", "http://example.invalid/l"});
  rows.push_back({"ﾗﾌﾞﾚﾀｰ", "K51", "http://example.invalid/m"});
  Serve(0, ListReply(rows));
  Serve(1, ListReply(PlainRows(14, "A")));
  StartReady();
  std::string typed;
  web->runKeywordDialog = [&](QWidget*) { return typed; };
  typed = "らぶ";  // hiragana finds katakana, half width and full
  web->WebKeywordSearch();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"ラブソング", "ﾗﾌﾞﾚﾀｰ"}));
  // A search under row 0 also replaces the remembered total, so the second number falls from 15 to
  // 2.
  EXPECT_EQ(CountText(), "2 / 2");
  // The keyword is used once: a fill afterwards lists everything again.
  web->FillWebList();
  EXPECT_EQ(web->List()->count(), 15);
  typed = "ない";
  web->WebKeywordSearch();
  EXPECT_EQ(web->List()->count(), 0);
  ChooseGenre(1);
  EXPECT_EQ(web->List()->count(), 14);
  // The search for "ない" showed nothing under row 0 and left a total of 0, which stays as the
  // second number while genre 1 lists its 14 rows.
  EXPECT_EQ(CountText(), "14 / 0");
}

// A hidden library never fetches a table, so the search returns before it asks for a keyword.
TEST_F(WebLibraryTest, KeywordSearchNeedsAHeldTable) {
  config.hideWebLibrary = 1;
  Start();
  int runs = 0;
  web->runKeywordDialog = [&](QWidget*) {
    ++runs;
    return std::string();
  };
  web->WebKeywordSearch();
  EXPECT_EQ(runs, 0);
}

// A keyword of up to 1023 bytes is taken whole; a longer one is said and stays in its box.
TEST_F(WebLibraryTest, TheKeywordDialogTakesAtMost1023BytesAndSaysALongerKeyword) {
  const auto katakana = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "ア";
    return s;
  };
  struct Case {
    std::string typed;
    bool taken;
  };
  // The limit counts bytes, not characters, and a kana takes two. "a" and 511 kana make 1 + 1022 =
  // 1023 bytes and are taken; 512 kana make 1024 and are refused.
  const Case cases[] = {
      {"ラブ", true},
      {std::string(1023, 'a'), true},
      {std::string(1024, 'a'), false},
      {"a" + katakana(511), true},
      {katakana(512), false},
  };
  for (const Case& c : cases) {
    CWebSearchDlg dlg;
    dlg.Create();
    cantrel_test::Sink().Clear();
    dlg.Edit()->setText(plat::ToQString(c.typed));
    // Calling done directly runs the closing code without a modal loop that would wait for a user.
    dlg.done(QDialog::Accepted);
    EXPECT_EQ(dlg.Keyword(), c.taken ? c.typed : std::string()) << c.typed.size();
    EXPECT_EQ(plat::FromQString(dlg.Edit()->text()), c.typed);
    EXPECT_EQ(cantrel_test::Sink().Texts(),
              c.taken ? std::vector<std::string>{}
                      : std::vector<std::string>{"検索語が長すぎます。入力できるのは1023バイトまでです。"});
  }
  // Text left in the box is not a keyword unless the dialog was accepted.
  CWebSearchDlg cancelled;
  cancelled.Create();
  cancelled.Edit()->setText(QStringLiteral("abc"));
  cancelled.done(QDialog::Rejected);
  EXPECT_EQ(cancelled.Keyword(), "");
}

// Twelve rows count as a short reply and thirteen as a good one. The retry has to read the genre
// from the combo when it starts, not repeat the path of the first request.
TEST_F(WebLibraryTest, ShortReplyAsksToRetryYesFetchesTheGenreShownThen) {
  Serve(0, ListReply(PlainRows(12)));
  Serve(3, ListReply(PlainRows(13)));
  Sink().QueueAnswer(plat::kIdOk);
  // The fixture sets no pause. Here 400 ms leave time to change the combo between the first
  // request and the retry.
  CWebLibrary::SetRetryPause(400);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return server.Requests().size() == 1; }));
  // Before the question the combo has come to show another genre (without a change notice).
  {
    // Without the blocker the change would start a fetch of its own and cancel the running one,
    // and the retry would never be reached.
    const QSignalBlocker block(web->GenreCombo());
    web->GenreCombo()->setCurrentIndex(3);
  }
  ASSERT_TRUE(PumpUntil([&] { return Sink().Count() == 1; }));
  EXPECT_EQ(Sink().Boxes()[0].kind, plat::BoxKind::Confirm);
  EXPECT_EQ(Sink().Texts()[0], kRetry);
  ASSERT_TRUE(PumpUntil([&] { return web->Ready() == 1; }));
  EXPECT_EQ(Paths(), (std::vector<std::string>{CWebLibrary::ListPath(0), CWebLibrary::ListPath(3)}));
  EXPECT_EQ(web->List()->count(), 13);
}

TEST_F(WebLibraryTest, ShortReplyAnsweredNoEmptiesTheListAndTheDialogIsReady) {
  Serve(0, ListReply(PlainRows(12)));
  Sink().QueueAnswer(plat::kIdCancel);
  Start();
  // Nothing has pumped events since Start, so the fetch cannot have reported yet and the dialog is
  // still held.
  EXPECT_EQ(web->Ready(), 0);
  ASSERT_TRUE(PumpUntil([&] { return web->Ready() == 1; }));
  EXPECT_EQ(Sink().Texts(), std::vector<std::string>{kRetry});
  EXPECT_EQ(web->List()->count(), 0);
  // Answering no drops the short table altogether instead of showing its 12 rows, and no second
  // message follows the question.
  EXPECT_EQ(web->Table(), nullptr);
  EXPECT_EQ(Paths().size(), 1u);
  // The short reply's file stays.
  EXPECT_TRUE(fs::exists(plat::UserDataFolder() / "temp.dat"));
}

// All three cases end alike: one connection message, no retry question, no table, and a dialog
// that is ready again. An empty reply therefore counts as a failed connection, not as a short
// list.
TEST_F(WebLibraryTest, FailuresShowTheConnectionMessageAndLeaveTheDialogUsable) {
  struct Case {
    const char* what;
    std::function<void(WebLibraryTest&)> arrange;
  };
  const Case cases[] = {
      {"an empty reply", [](WebLibraryTest& t) { t.Serve(0, ""); }},
      {"status 500",
       [](WebLibraryTest& t) {
         cantrel_test::StubHttpServer::Answer a;
         a.status = 500;
         // The body is a good list of 20 rows, so only the status can make this case fail.
         a.body = ListReply(PlainRows(20));
         t.server.Set(CWebLibrary::ListPath(0), a);
       }},
      {"a refused connection",
       [](WebLibraryTest&) {
         GneRegistrySet(CWebLibrary::kServerKey, CWebLibrary::kServerName,
                        "http://127.0.0.1:" + std::to_string(cantrel_test::StubHttpServer::ClosedPort()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case may replace the server address, so each round puts the stub's address back before
    // arranging its own failure.
    GneRegistrySet(CWebLibrary::kServerKey, CWebLibrary::kServerName, server.Url(""));
    c.arrange(*this);
    Sink().Clear();
    StartReady();
    EXPECT_EQ(Sink().Texts(), std::vector<std::string>{kConnectFailed});
    EXPECT_EQ(web->List()->count(), 0);
    EXPECT_EQ(web->Table(), nullptr);
    // SetUp and TearDown do not run between rounds. The library goes first because it was built on
    // the host's pointer, the same order as in TearDown.
    web.reset();
    host.reset();
  }
}

// With no address there is nothing to wait for, so Ready is 1 straight after Start, before any
// event is handled.
TEST_F(WebLibraryTest, WithoutAServerAddressNothingIsRequestedAndNothingSaid) {
  GneRegistrySet(CWebLibrary::kServerKey, CWebLibrary::kServerName, "");
  Serve(0, ListReply(PlainRows(20)));
  Start();
  EXPECT_EQ(web->Ready(), 1) << "the dialog's buttons are not held";
  // A request made by mistake would come from a worker, so it is given time to arrive before the
  // test looks for it.
  Pump(200);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(Sink().Texts().empty());
  EXPECT_EQ(web->List()->count(), 0);
  EXPECT_EQ(web->GenreCombo()->count(), 0);
  // The preview button and a keyword search find nothing to do and say nothing either.
  int pages = 0;
  web->runPreviewPage = [&](CTrialDlg&) { ++pages; };
  // The dialog would return a real keyword, so the silence cannot come from an empty search.
  web->runKeywordDialog = [](QWidget*) { return std::string("曲"); };
  web->OpenPreviewPage();
  web->WebKeywordSearch();
  TakePosted();
  EXPECT_EQ(pages, 0);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(Sink().Texts().empty());
}

TEST_F(WebLibraryTest, AHiddenLibraryMakesNoRequestAndIsReadyAtOnce) {
  // This has to be set before Start, because Start calls Prepare.
  config.hideWebLibrary = 1;
  Serve(0, ListReply(PlainRows(20)));
  Start();
  EXPECT_EQ(web->Ready(), 1);
  EXPECT_EQ(Shown(), std::vector<std::string>{"Webライブラリが非表示に設定されています。"});
  EXPECT_EQ(web->GenreCombo()->count(), 0);
  Pump(200);
  EXPECT_TRUE(server.Requests().empty());
  // The notice line is no entry: the preview page does not open.
  web->List()->setCurrentRow(0);
  int pages = 0;
  web->runPreviewPage = [&](CTrialDlg&) { ++pages; };
  web->OpenPreviewPage();
  // The notice line can be selected like any row, but it is answered with a beep, as if nothing
  // were chosen.
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(web->BeepCount(), 1);
}

// The server never answers, so the first fetch is still running at each check until Shutdown.
TEST_F(WebLibraryTest, TheFirstFetchHoldsThePreviewAndShutdownEndsItAtOnce) {
  Serve(0, "", /*never=*/true);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return !server.Requests().empty(); }));
  EXPECT_EQ(web->Ready(), 0);
  web->OpenPreviewPage();
  EXPECT_EQ(Sink().Texts(), std::vector<std::string>{"曲リストの読込み中です。"});
  QElapsedTimer timer;
  timer.start();
  web->Shutdown();
  // Shutdown has to break off the request and not wait for the reply, which would never come.
  EXPECT_LT(timer.elapsed(), 5000);
  TakePosted();
  EXPECT_EQ(web->Ready(), 0);  // the cancelled fetch reports nothing
}

TEST_F(WebLibraryTest, ANewGenreCancelsTheRunningFetch) {
  Serve(0, ListReply(PlainRows(13)));
  Serve(1, "", /*never=*/true);
  Serve(2, ListReply(PlainRows(15, "J")));
  StartReady();
  // ChooseGenre cannot be used for genre 1: it waits for the list to load, and this server path
  // never answers.
  web->GenreCombo()->setCurrentIndex(1);
  // Waiting for the second request makes sure the fetch of genre 1 is under way when genre 2
  // cancels it.
  ASSERT_TRUE(PumpUntil([&] { return server.Requests().size() == 2; }));
  ChooseGenre(2);
  EXPECT_EQ(web->List()->count(), 15);
  EXPECT_EQ(Shown()[0], "J0");
  TakePosted();  // the cancelled fetch was joined when genre 2's began
  EXPECT_EQ(web->List()->count(), 15);
}

// A space, "#", "&" and "%" are encoded because they would end the value or be misread, while "=",
// "?" and "/" may stand in a query. Bytes beyond ASCII are encoded one by one, so "曲" gives its
// two CP932 bytes. A carriage return or line feed left as it is would break the request line in
// two.
TEST(WebLibraryProtocol, SongRequestPathEncodesWhatAQueryCannotCarry) {
  struct Case {
    std::string key;
    const char* path;
  };
  const Case cases[] = {
      {"abc123_x-y.mwd", "/music/music_get_file.php?fn=abc123_x-y.mwd"},
      {"a b", "/music/music_get_file.php?fn=a%20b"},
      {"a#b&c%d", "/music/music_get_file.php?fn=a%23b%26c%25d"},
      {"x=1?y/z", "/music/music_get_file.php?fn=x=1?y/z"},
      {"曲", "/music/music_get_file.php?fn=%8B%C8"},
      {std::string("a\r\nb\x7f", 5), "/music/music_get_file.php?fn=a%0D%0Ab%7F"},
      {"", "/music/music_get_file.php?fn="},
  };
  for (const Case& c : cases) EXPECT_EQ(CWebLibrary::SongRequestPath(c.key), c.path) << c.key;
}

// Only the start of a key counts, and its case matters: "JRC" and "elicense" mark keys without a
// song file, while "XJRC" and "Elicense" do not. Titles work alike: a leading star or the whole
// mark "（楽譜）" hides a row, a star further on does not.
TEST(WebLibraryProtocol, KeysWithoutASongFileAndHiddenTitles) {
  for (const char* key : {"JRC0001", "JRC", "elicense77", "elicense"}) {
    EXPECT_FALSE(CWebLibrary::HasSongFile(key)) << key;
  }
  for (const char* key : {"jrc0001", "XJRC", "Elicense", "elic", ""}) {
    EXPECT_TRUE(CWebLibrary::HasSongFile(key)) << key;
  }
  EXPECT_FALSE(CWebLibrary::IsShownTitle("＊"));
  EXPECT_FALSE(CWebLibrary::IsShownTitle("（楽譜）歌"));
  EXPECT_TRUE(CWebLibrary::IsShownTitle("歌＊"));
  EXPECT_TRUE(CWebLibrary::IsShownTitle("（楽）"));
  EXPECT_TRUE(CWebLibrary::IsShownTitle(""));
}

// A song image as the server keeps it.
std::string SongImage(int bars, const char* title) {
  CSongData song;
  song.Reset(bars, 4, 0, 1);
  song.info.SetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize, title);
  const std::vector<uint8_t> image = song.SerializeToVector();
  // Built from the iterators because the image is binary and may hold zero bytes.
  return std::string(image.begin(), image.end());
}

// What a page held while it was open. The values are copied inside the callback, which only
// borrows the page.
struct SeenPage {
  bool hadSong = false;
  int bars = 0;
  std::string title;
  std::string page;
  int width = 0, height = 0;
};

TEST_F(WebLibraryTest, ThePreviewGetsTheSongOfItsKeyOrNoneForManagedKeys) {
  std::vector<Row> rows = PlainRows(13);
  rows.push_back({"普通", "song 1#&%", "http://example.invalid/p1"});
  rows.push_back({"管理", "JRC777", "http://example.invalid/p2"});
  rows.push_back({"管理2", "elicense5", "https://example.invalid/p3"});
  rows.push_back({"壊れ", "broken", "http://example.invalid/p4"});
  Serve(0, ListReply(rows));
  cantrel_test::StubHttpServer::Answer song;
  song.body = SongImage(9, "夕焼け");
  // The server is keyed by the encoded path, so the song is found only if the key "song 1#&%" was
  // encoded exactly like this.
  server.Set("/music/music_get_file.php?fn=song%201%23%26%25", song);
  cantrel_test::StubHttpServer::Answer broken;
  broken.body = "short";
  server.Set("/music/music_get_file.php?fn=broken", broken);
  StartReady();
  std::vector<SeenPage> seen;
  web->runPreviewPage = [&](CTrialDlg& page) {
    SeenPage s;
    s.hadSong = page.song != nullptr;
    if (page.song) {
      s.bars = page.song->bar_count;
      s.title = page.song->info.GetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize);
    }
    s.page = page.pageAddress;
    s.width = page.windowWidth;
    s.height = page.windowHeight;
    seen.push_back(s);
  };
  // Entries 13 to 16 are the four rows added after the plain ones. Entry 13 gets its song, 14 and
  // 15 have managed keys and open without any request, and 16 is requested but its body is
  // refused.
  for (int entry = 13; entry < 17; ++entry) {
    const size_t requests = server.Requests().size();
    web->List()->setCurrentRow(entry);
    web->OpenPreviewPage();
    // After entry 13 one page has been seen, after entry 16 four.
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == static_cast<size_t>(entry - 12); }));
    EXPECT_FALSE(web->FetchingSong());
    EXPECT_EQ(server.Requests().size() - requests, entry == 14 || entry == 15 ? 0u : 1u) << entry;
  }
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen[0].hadSong);
  EXPECT_EQ(seen[0].bars, 9);
  EXPECT_EQ(seen[0].title, "夕焼け");
  EXPECT_EQ(seen[0].page, "http://example.invalid/p1");
  EXPECT_FALSE(seen[1].hadSong);
  EXPECT_FALSE(seen[2].hadSong);
  EXPECT_EQ(seen[2].page, "https://example.invalid/p3");
  // A song the document refuses is reported by it; the page opens without a song.
  EXPECT_FALSE(seen[3].hadSong);
  // The only box belongs to the broken song; the managed keys open their pages without a word.
  EXPECT_EQ(Sink().Count(), 1u);
  EXPECT_EQ(seen[0].width, 800);
  EXPECT_EQ(seen[0].height, 600);
  // Each page was framed by the main window's audition messages.
  const std::vector<uint32_t> posted = owner.Posted();
  // Four pages with two messages each, an opening one always followed by its closing one.
  ASSERT_EQ(posted.size(), 8u);
  for (size_t i = 0; i < posted.size(); i += 2) {
    EXPECT_EQ(posted[i], CWebLibrary::kMsgPreviewOpening);
    EXPECT_EQ(posted[i + 1], CWebLibrary::kMsgPreviewClosed);
  }
}

TEST_F(WebLibraryTest, ThePreviewWindowSizeFollowsTheLayoutAndScale) {
  // The empty rows only lengthen the reply so that it is not taken for a short one. The managed
  // key means no song request, so the page opens inside OpenPreviewPage and the sizes can be read
  // without pumping.
  Serve(0, ListReply({{"曲", "JRC1", "http://example.invalid/"}, {}, {}, {}, {}, {}, {}, {}, {},
                      {}, {}, {}, {}}));
  struct Case {
    int layout, scale, width, height;
  };
  // Layouts 0 and 2 give 800 x 600 even at scale 200. The other layouts tried give 959 x 731 at
  // scales 100 and 175, and gain 100 in width, not in height, at 200 and 250.
  const Case cases[] = {{0, 100, 800, 600}, {2, 200, 800, 600}, {1, 100, 959, 731},
                        {3, 175, 959, 731}, {1, 200, 1059, 731}, {6, 250, 1059, 731}};
  StartReady();
  for (const Case& c : cases) {
    // The library holds a pointer to this config, so the change counts for the next page without a
    // restart.
    config.screenLayout = static_cast<int8_t>(c.layout);
    owner.scale = c.scale;
    int width = 0, height = 0;
    web->runPreviewPage = [&](CTrialDlg& page) {
      width = page.windowWidth;
      height = page.windowHeight;
    };
    web->List()->setCurrentRow(0);
    web->OpenPreviewPage();
    EXPECT_EQ(width, c.width) << c.layout << " " << c.scale;
    EXPECT_EQ(height, c.height) << c.layout << " " << c.scale;
  }
}

TEST_F(WebLibraryTest, NoChosenEntryBeeps) {
  Serve(0, ListReply(PlainRows(13)));
  StartReady();
  // Loading a list selects its first row, so the selection has to be removed by hand.
  web->List()->setCurrentRow(-1);
  int pages = 0;
  web->runPreviewPage = [&](CTrialDlg&) { ++pages; };
  web->OpenPreviewPage();
  EXPECT_EQ(web->BeepCount(), 1);
  EXPECT_EQ(pages, 0);
}

TEST_F(WebLibraryTest, ClosingDuringTheSongRequestCancelsIt) {
  Serve(0, ListReply(PlainRows(13)));
  cantrel_test::StubHttpServer::Answer silent;
  silent.never_answer = true;
  server.Set("/music/music_get_file.php?fn=K0", silent);
  StartReady();
  int pages = 0;
  web->runPreviewPage = [&](CTrialDlg&) { ++pages; };
  web->List()->setCurrentRow(0);
  web->OpenPreviewPage();
  EXPECT_TRUE(web->FetchingSong());
  // The list is locked while a song is on its way.
  EXPECT_FALSE(web->List()->isEnabled());
  // The first request was for the list, the second is for the song.
  ASSERT_TRUE(PumpUntil([&] { return server.Requests().size() == 2; }));
  web->OpenPreviewPage();  // a second press while the first request runs does nothing
  QElapsedTimer timer;
  timer.start();
  web->Shutdown();
  EXPECT_LT(timer.elapsed(), 5000);
  EXPECT_FALSE(web->FetchingSong());
  TakePosted();
  EXPECT_EQ(pages, 0);
  // Still two: the second press sent nothing.
  EXPECT_EQ(server.Requests().size(), 2u);
}

// The controls are made under the library's ids before it is built, and it has to use them instead
// of making its own. No count label is made, so the library supplies one as a child of the host.
TEST_F(WebLibraryTest, TheDialogsOwnControlsAreTaken) {
  Serve(0, ListReply(PlainRows(13)));
  host = std::make_unique<CDialogSkeleton>(213);
  QListWidget* list = host->MakeControl<QListWidget>(CWebLibrary::kListBoxId);
  QComboBox* genres = host->MakeControl<QComboBox>(CWebLibrary::kGenreComboId);
  web = std::make_unique<CWebLibrary>(host.get(), &config);
  web->Prepare();
  EXPECT_EQ(web->List(), list);
  EXPECT_EQ(web->GenreCombo(), genres);
  ASSERT_NE(web->CountLabel(), nullptr);
  EXPECT_EQ(web->CountLabel()->parent(), host.get());
  ASSERT_TRUE(PumpUntil([&] { return web->Ready() == 1; }));
  EXPECT_EQ(list->count(), 13);
}

// Boxes as the program shows them: a worker's box waits until the UI thread has shown it.
class UiThreadSink : public plat::MessageSink {
 public:
  int Show(plat::BoxKind, const std::string& text) override {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking call queued to the calling thread itself would deadlock, so the UI thread records
    // its text directly.
    if (QThread::currentThread() == app->thread()) {
      texts.push_back(text);
    } else {
      {
        // The lock is released before the worker blocks below. If it were held, the UI thread
        // could not return from WaitForAWorkersBox, and each would wait for the other.
        std::lock_guard<std::mutex> lock(mutex_);
        ++waiting_;
      }
      asked_.notify_all();
      // Capturing by reference is sound because the call returns only after the UI thread has run
      // the function.
      QMetaObject::invokeMethod(app, [&] { texts.push_back(text); }, Qt::BlockingQueuedConnection);
    }
    return plat::kIdOk;
  }
  // Waits (on the UI thread, which shows nothing meanwhile) until a worker waits for its box.
  bool WaitForAWorkersBox() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition also covers a worker that asked before the wait began. After 60 seconds
    // without one the result is false.
    return asked_.wait_for(lock, std::chrono::seconds(60), [this] { return waiting_ > 0; });
  }
  std::vector<std::string> texts;  // touched on the UI thread only

 private:
  std::mutex mutex_;
  std::condition_variable asked_;
  int waiting_ = 0;
};

// Shutdown runs on the UI thread and has to end a worker that is itself waiting for that thread.
// Simply joining it would hang, so the waiting box has to be served during Shutdown.
TEST_F(WebLibraryTest, ClosingWhileAWorkersBoxWaitsForTheUiThreadEnds) {
  Serve(0, std::string(CWebLibrary::kReceiveCapacity + 1000, 'a'));  // an overlong reply
  UiThreadSink sink;
  // Installed before Start so that the worker's first box already goes to this sink.
  plat::InstallSink(&sink);
  Start();
  // Only the library's own message is taken, which starts the fetch: the UI thread serves
  // nothing else until the library closes.
  QCoreApplication::sendPostedEvents(web.get());
  // The worker meets the overlong reply and asks for its box while the UI thread looks away.
  ASSERT_TRUE(sink.WaitForAWorkersBox()) << "the worker never asked for its box";
  QElapsedTimer timer;
  timer.start();
  web->Shutdown();
  EXPECT_LT(timer.elapsed(), 5000);
  // The shared sink returns before the local one is destroyed, so later boxes do not reach a dead
  // object.
  plat::InstallSink(&cantrel_test::Sink());
  // The box was shown during Shutdown, not dropped: nothing else has handled the UI thread's
  // events since the worker asked.
  EXPECT_EQ(sink.texts, std::vector<std::string>{"インターネット読み込みエラー"});
}

}  // namespace
