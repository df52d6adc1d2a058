// File names typed into the program's real save and export dialogs: a name with double quotes
// is refused before anything is written, and a path that the settings block cannot hold (not
// CP932, or longer than its field) is kept whole: title, Ctrl+S, the export's proposal and a new
// start.
#include "tests/app/window/user_driver.h"
#include "tests/dialogs/song_info/dialog_test_util.h"

#include "dialogs/print_menus.h"
#include "draw/offscreen_control.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/qt/qt_file_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using window_test::Native;
using window_test::VisitNextFileDialog;

class FileNamesTest : public WindowTest {
 protected:
  void TearDown() override {
    plat::InstallFileDialogs(nullptr);
    WindowTest::TearDown();
  }
  // A started window whose file dialogs are the real ones.
  void StartWithRealDialogs() {
    Start();
    real.SetParent(dlg.get());
    plat::InstallFileDialogs(&real);
  }
  void PressToolbar(int code) {
    PressSkin(dlg->toolbarControls[code]);
    Pump();
  }
  // The export button of the external menu.
  void ExportFromMenu() {
    window_test::WhenShown<CMidiDlg>([](CMidiDlg* menu) {
      PressSkin(menu->findChild<COffScreenControl*>(QStringLiteral("1015")));
    });
    PressToolbar(4);
  }
  // Ctrl+S on the focused tempo box; true when it asked for no file dialog.
  bool CtrlSWithoutDialog() {
    plat::InstallFileDialogs(&dialogs);
    const size_t before = dialogs.FileRequests().size();
    dlg->tempoSpin->setFocus();
    QTest::keyClick(dlg->tempoSpin, Qt::Key_S, Qt::ControlModifier);
    Pump();
    plat::InstallFileDialogs(&real);
    return dialogs.FileRequests().size() == before;
  }
  static std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    return files;
  }

  plat::QtFileDialogs real;
};

// A name with double quotes, typed into the song's save dialog or the export dialog, is refused
// with a message while the dialog is open; nothing is written, here or in the working folder, and
// the song keeps its file.
TEST_F(FileNamesTest, ANameWithDoubleQuotesIsRefusedByEverySaveDialog) {
  const fs::path songs = cantrel_test::TempDir() / "songs";
  const fs::path work = cantrel_test::TempDir() / "work";
  fs::create_directories(songs);
  fs::create_directories(work);
  const fs::path before = fs::current_path();
  fs::current_path(work);
  StartWithRealDialogs();
  // The first save puts the song in its folder: the next dialogs show that folder.
  auto first = VisitNextFileDialog(Native(songs / "first.mwd"));
  PressToolbar(3);
  ASSERT_TRUE(first->shown);
  ASSERT_TRUE(fs::exists(songs / "first.mwd"));

  const QString quoted = QStringLiteral("my \"song\" 'x'.mwd");
  struct Road {
    const char* what;
    std::function<void()> open;
    fs::path folder;  // the folder the dialog shows (empty: the dialog's own choice)
  };
  const Road roads[] = {
      {"save as", [&] { PressToolbar(3); }, songs},
      {"export", [&] { ExportFromMenu(); }, fs::path()},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    cantrel_test::Sink().Clear();
    auto visit = VisitNextFileDialog(quoted);
    road.open();
    window_test::PumpUntil([&] { return visit->shown; });
    ASSERT_TRUE(visit->shown);
    if (!road.folder.empty()) {
      EXPECT_EQ(visit->folder.toStdString(), road.folder.string());
    }
    EXPECT_TRUE(visit->stayedOpen) << "the name is refused in the dialog";
    EXPECT_EQ(visit->ownBoxes, 0);
    EXPECT_EQ(cantrel_test::Sink().Texts(),
              std::vector<std::string>{"ファイル名に \" は使えません。別の名前を付けてください。"});
    EXPECT_EQ(FilesIn(songs), std::vector<fs::path>{songs / "first.mwd"});
    EXPECT_TRUE(FilesIn(work).empty());
    EXPECT_EQ(dlg->SongPath(), songs / "first.mwd");
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("first.mwd"));
    EXPECT_FALSE(ArrangementStarted()) << "no export started";
  }
  fs::current_path(before);
}

// Paths the settings block's 260-byte CP932 field cannot hold: saved through the dialog, they
// are the window's title, Ctrl+S writes them again without a dialog, the export proposes the
// song's own name, and a new start knows them.
TEST_F(FileNamesTest, APathTheSettingsFieldCannotHoldIsKeptWhole) {
  fs::path deep = cantrel_test::TempDir() / "deep";
  while (deep.string().size() < 300) deep /= std::string(40, 'd');
  struct Case {
    const char* what;
    fs::path folder;
    std::string name;  // UTF-8
  };
  const Case cases[] = {
      {"not CP932", cantrel_test::TempDir() / "emoji", u8"テスト 🎵.mwd"},
      {"longer than the field", deep, "long.mwd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(c.folder);
    const fs::path path = c.folder / c.name;
    const QString name = QString::fromStdString(c.name);
    StartWithRealDialogs();
    auto visit = VisitNextFileDialog(Native(path));
    PressToolbar(3);
    ASSERT_TRUE(visit->shown);
    EXPECT_FALSE(visit->stayedOpen);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(dlg->windowTitle(), name);
    EXPECT_EQ(dlg->SongPath(), path);
    EXPECT_EQ(dlg->config.songPath[0], '\0') << "the block's field holds no altered path";

    // Ctrl+S writes the same file, without a dialog.
    fs::remove(path);
    EXPECT_TRUE(CtrlSWithoutDialog());
    EXPECT_EQ(plat::FileSize(path), static_cast<int64_t>(kSongImageSize));

    // The export proposes the song's own name.
    auto proposal = VisitNextFileDialog(QString());
    ExportFromMenu();
    window_test::PumpUntil([&] { return proposal->shown; });
    ASSERT_TRUE(proposal->shown);
    const QString stem = QString::fromStdString(path.stem().string());
    EXPECT_TRUE(proposal->proposed.startsWith(stem + QStringLiteral("_"))) << proposal->proposed.toStdString();
    EXPECT_TRUE(proposal->proposed.endsWith(QStringLiteral(".mid"))) << proposal->proposed.toStdString();

    // A new start knows the song's file.
    dlg.reset();
    StartWithRealDialogs();
    EXPECT_EQ(dlg->windowTitle(), name);
    EXPECT_EQ(dlg->SongPath(), path);
    fs::remove(path);
    EXPECT_TRUE(CtrlSWithoutDialog());
    EXPECT_EQ(plat::FileSize(path), static_cast<int64_t>(kSongImageSize));

    // Settings written without the path beside them (here: a byte of the block changed) do not
    // take a path kept for other settings.
    dlg.reset();
    const fs::path settings = plat::UserDataFolder() / "setup_kv.ini";
    std::vector<uint8_t> block;
    ASSERT_TRUE(plat::ReadWholeFile(settings, block));
    block[548] ^= 1;  // the command interval
    ASSERT_TRUE(plat::WriteFileAtomic(settings, block));
    StartWithRealDialogs();
    EXPECT_TRUE(dlg->SongPath().empty());
    EXPECT_EQ(dlg->windowTitle(), QString());
    dlg.reset();
    fs::remove(settings);
  }
}

}  // namespace
