// Text files of the user's own brought in through the window: an ABC tune written in UTF-8 (with
// or without its byte-order mark) reads as the same tune in CP932, and its title passes the
// song-information dialog; a character the song cannot hold is said and the song stays.
#include "dialogs/import_dialogs.h"
#include "dialogs/print_menus.h"
#include "dialogs/song_info_dialog.h"
#include "draw/offscreen_control.h"
#include "platform/core/encoding.h"
#include "platform/qt/qt_text.h"
#include "tests/app/window/window_fixture.h"
#include "tests/dialogs/song_info/dialog_test_util.h"

#include <QLineEdit>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;

// Compiled as CP932.
const char kTune[] =
    "X:1\r\nT:さくら さくら\r\nC:日本古謡\r\nM:4/4\r\nL:1/4\r\nK:Am\r\n"
    "AAB2|AAB2|ABcB|ABAF|ECEF|EEC2|\r\n";

class TextImportTest : public WindowTest {
 protected:
  fs::path WriteTune(const char* name, const std::string& bytes) {
    const fs::path path = cantrel_test::TempDir() / name;
    cantrel_test::WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return path;
  }
  // 外部/印刷, then インポート, and the file chosen in the open dialog.
  void ImportThroughMenu(const fs::path& file) {
    dialogs.QueueFile(file);
    window_test::WhenShown<CMidiDlg>([](CMidiDlg* menu) {
      PressSkin(menu->findChild<COffScreenControl*>(QStringLiteral("1067")));
    });
    PressSkin(dlg->toolbarControls[4]);
    Pump();
  }
  // The song-information dialog opened from its button: the title it shows, then 閉じる.
  // Whether 閉じる closed it (a refused close is ended with Escape so that the test goes on).
  bool TitleShownAndClosed(std::string* shown) {
    bool opened = false, closed = false;
    WhenModal<CSongInfoDlg>(
        [&](CSongInfoDlg* d) {
          *shown = plat::FromQString(d->title->text());
          PressSkin(d->hosts[0]);
          closed = HiddenWithin(d);
          if (!closed) QTest::keyClick(d, Qt::Key_Escape);
        },
        &opened);
    PressSkin(dlg->toolbarControls[10]);
    Pump();
    EXPECT_TRUE(opened);
    return closed;
  }
};

TEST_F(TextImportTest, AnAbcTuneReadsAlikeInUtf8WithOrWithoutItsMarkAndInCp932) {
  Start();
  const std::string utf8 = plat::Cp932ToUtf8(kTune);
  ASSERT_NE(utf8, kTune);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"CP932", kTune},
      {"UTF-8", utf8},
      {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + utf8},
  };
  std::vector<uint8_t> first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewSong(8, 3);
    Sink().Clear();
    ImportThroughMenu(WriteTune("sakura.abc", c.bytes));
    EXPECT_EQ(Sink().Texts(), std::vector<std::string>{});
    EXPECT_EQ(dlg->song->info.GetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "さくら さくら");
    EXPECT_EQ(dlg->song->info.GetText(SongInfoBlock::kAltTitle, SongInfoBlock::kAltTitleSize),
              "さくら さくら");
    EXPECT_EQ(dlg->song->info.GetText(SongInfoBlock::kComposer, SongInfoBlock::kComposerSize),
              "日本古謡");
    EXPECT_EQ(dlg->song->bar_count, 6);
    EXPECT_EQ(dlg->song->beats_per_bar, 4);
    std::string shown;
    EXPECT_TRUE(TitleShownAndClosed(&shown));
    EXPECT_EQ(shown, "さくら さくら");
    EXPECT_EQ(Sink().Texts(), std::vector<std::string>{});
    // The same song whichever way the file was written.
    if (first.empty()) {
      first = dlg->song->SerializeToVector();
    } else {
      EXPECT_EQ(dlg->song->SerializeToVector(), first);
    }
  }
}

TEST_F(TextImportTest, AnAbcFileWithACharacterTheSongCannotHoldIsSaidAndChangesNothing) {
  Start();
  NewSong(8, 3);
  const fs::path before = dlg->SongPath();
  const std::vector<uint8_t> image = dlg->song->SerializeToVector();
  // A cherry blossom emoji after the title: UTF-8 with no CP932 form.
  const std::string utf8 = plat::Cp932ToUtf8(kTune);
  const std::string title = "\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89 \xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89";
  const size_t at = utf8.find(title);
  ASSERT_NE(at, std::string::npos);
  const std::string blossom = std::string(utf8).insert(at + title.size(), "\xF0\x9F\x8C\xB8");
  Sink().Clear();
  ImportThroughMenu(WriteTune("blossom.abc", blossom));
  EXPECT_EQ(Sink().Texts(),
            std::vector<std::string>{std::string(CAbcNotationDlg::kUnstorable) + "(2行目)"});
  EXPECT_EQ(dlg->song->SerializeToVector(), image);
  EXPECT_EQ(dlg->SongPath(), before);
}

}  // namespace
