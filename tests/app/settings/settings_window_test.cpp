// The main window started on a settings file: random bytes, fields just inside and just outside
// what the program stores, a song path kept beside the block, and blocks the program wrote
// itself, which read back byte for byte.
#include "app/config_data.h"
#include "dialogs/import_dialogs.h"
#include "dialogs/print_menus.h"
#include "dialogs/settings_dialogs.h"
#include "platform/core/encoding.h"
#include "platform/core/folders.h"
#include "platform/qt/qt_text.h"
#include "song/song_data.h"
#include "tests/app/settings/config_cases.h"
#include "tests/app/window/window_fixture.h"
#include "tests/dialogs/song_info/dialog_test_util.h"
#include "util/gne.h"
#include "util/settings_file.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;

constexpr const char* kReset = kConfigResetMessage;

class SettingsStartTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    backend.AddNullDevice("second output");
  }
  static fs::path SettingsFile() { return plat::UserDataFolder() / "setup_kv.ini"; }
  static std::vector<uint8_t> SettingsBytes() { return cantrel_test::ReadFileBytes(SettingsFile()); }
  // The settings as the program keeps them: beside the working song they were kept with, so that
  // the song path in them is one a start takes (when it is a path at all).
  static void WriteSettings(const ConfigImage& image) {
    cantrel_test::WriteFileBytes(SettingsFile(), std::vector<uint8_t>(image.begin(), image.end()));
    CSongData song;
    song.Reset(8, 4, 0, 1);
    fs::path working = plat::UserDataFolder() / "data_kv.dat";
    ASSERT_TRUE(song.SaveAs(4, 0, &working, 1));
    ASSERT_TRUE(StoreSongNameTie(image, cantrel_test::ReadFileBytes(working), true));
  }
  // The exit button, then the window goes (writing the settings file).
  void Exit() {
    PressSkin(dlg->toolbarControls[0]);
    window_test::PumpUntil([&] { return !dlg->isVisible(); });
    dlg.reset();
    delete g_auditionDevice;
    g_auditionDevice = nullptr;
  }
  void CtrlS() {
    QTest::keyClick(dlg.get(), Qt::Key_S, Qt::ControlModifier);
    Pump();
  }
  // The window's title in UTF-8, as paths are.
  std::string Title() const { return dlg->windowTitle().toStdString(); }
  // The save dialogs asked for so far.
  size_t SaveRequests() const {
    size_t n = 0;
    for (const plat::FileDialogRequest& r : dialogs.FileRequests()) {
      n += r.kind != plat::FileDialogRequest::Kind::Open;
    }
    return n;
  }
  // Ctrl+S on a window without a song file asks for a name, and tells nothing else.
  void ExpectCtrlSAsksForAName() {
    Sink().Clear();
    const size_t before = SaveRequests();
    dialogs.QueueFileCancel();
    CtrlS();
    EXPECT_EQ(SaveRequests(), before + 1) << "the save dialog asks for a name";
    EXPECT_EQ(Sink().Count(), 0u) << (Sink().Count() ? Sink().Texts()[0] : "");
  }
};

TEST_F(SettingsStartTest, RandomBytesStartAWindowThatAsksForANameOnCtrlS) {
  constexpr uint32_t kSeeds = 20;
  int kept = 0;
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    GneSeedRandomWith(seed);
    ConfigImage raw;
    for (uint8_t& b : raw) b = static_cast<uint8_t>(GneRandomRange(0, 255));
    WriteSettings(raw);
    StartWithItsMessages();
    EXPECT_EQ(Sink().Texts(), std::vector<std::string>{kReset}) << "told once";

    // The window shows a page of one of the layouts, over the dialogs' note ranges.
    EXPECT_GE(dlg->config.screenLayout, 0);
    EXPECT_LE(dlg->config.screenLayout, 6);
    EXPECT_EQ(dlg->Layout().mode, dlg->config.screenLayout);
    EXPECT_TRUE(dlg->config.scoreLow >= 40 && dlg->config.scoreLow <= 46);
    EXPECT_TRUE(dlg->config.scoreHigh >= 78 && dlg->config.scoreHigh <= 95);
    EXPECT_LE(dlg->config.inputVelocity, 127);

    const fs::path song = dlg->SongPath();
    if (song.empty()) {
      EXPECT_EQ(Title(), "");
      ExpectCtrlSAsksForAName();
    } else {
      // Bytes that happen to spell a usable path are a name like any other.
      ++kept;
      EXPECT_TRUE(IsUsableSongPath(song)) << song;
      EXPECT_EQ(Title(), song.filename().string());
    }
    Exit();
    EXPECT_EQ(SettingsBytes().size(), 1340u);
  }
  EXPECT_LT(kept, static_cast<int>(kSeeds)) << "the seeds reach the save dialog";
}

// Each field set just inside what the program stores is kept; just outside, it takes its
// default and the others stay as they were, with one message. The screen takes every layout.
class SettingsFieldStartTest : public SettingsStartTest,
                               public ::testing::WithParamInterface<config_cases::FieldCase> {
 protected:
  void SetUp() override {
    SettingsStartTest::SetUp();
    SetScreenSizeOverride(3840, 2160);
  }
};

TEST_P(SettingsFieldStartTest, TakesTheFieldOrItsDefaultAndTellsOnce) {
  const config_cases::FieldCase& f = GetParam();
  ConfigData defaults;
  SetDefaultConfig(&defaults);
  WriteSettings(ConfigToImage(config_cases::CaseBlock(f)));
  StartWithItsMessages();
  EXPECT_EQ(Sink().Texts(), f.back ? std::vector<std::string>{kReset} : std::vector<std::string>{});

  ConfigImage expected = ConfigToImage(config_cases::ExpectedBlock(f, defaults));
  ConfigImage now = ConfigToImage(dlg->config);
  // What the start itself writes: the output device found again by its name, and the staff
  // row height of the page.
  for (size_t at : {size_t{280}, size_t{281}, size_t{563}}) expected[at] = now[at] = 0;
  EXPECT_EQ(now, expected);
  if (dlg->SongPath().empty()) ExpectCtrlSAsksForAName();
}

INSTANTIATE_TEST_SUITE_P(Fields, SettingsFieldStartTest, ::testing::ValuesIn(config_cases::Cases()),
                         [](const ::testing::TestParamInfo<config_cases::FieldCase>& info) {
                           return info.param.name;
                         });

TEST_F(SettingsStartTest, TheDefaultsTheProgramWroteReadBackByteForByte) {
  StartWithItsMessages();
  Exit();
  const std::vector<uint8_t> written = SettingsBytes();
  ASSERT_EQ(written.size(), 1340u);

  StartWithItsMessages();
  EXPECT_EQ(Sink().Count(), 0u);
  const ConfigImage read = ConfigToImage(dlg->config);
  EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.end()), written);
  Exit();
  EXPECT_EQ(SettingsBytes(), written);
}

TEST_F(SettingsStartTest, SettingsTheUserChoseAndAJapaneseSongPathReadBackByteForByte) {
  inputs.AddPort("first input");
  inputs.AddPort("second input");
  const fs::path folder = cantrel_test::TempDir() / plat::Cp932ToUtf8("曲");
  fs::create_directories(folder);
  const std::string name = "表計算 ｿﾝｸﾞ.mwd";  // CP932, one trail byte 0x5C
  const fs::path song = folder / plat::Cp932ToUtf8(name);
  StartWithItsMessages();

  bool opened = false;
  WhenModal<CConfigDlg>(
      [](CConfigDlg* d) {
        d->guide->click();
        d->keyboardLow->setValue(53);
        d->keyboardHigh->setValue(89);
        d->scoreLow->setValue(46);
        d->scoreHigh->setValue(78);
        d->midiInList->setCurrentIndex(1);
        d->midiOutList->setCurrentIndex(1);
        d->leadIn->setValue(8);
        d->interval->setValue(99);
        d->exclusive->click();
        d->layoutList->setCurrentIndex(1);
        d->advice->click();
        d->hideWeb->click();
        d->qualityList->setCurrentIndex(1);
        d->thicken->click();
        d->velocity->setValue(127);
        PressSkin(d->okHost);
      },
      &opened);
  PressSkin(dlg->toolbarControls[13]);
  ASSERT_TRUE(opened);
  bool inoutOpened = false;
  window_test::WhenShown<CMidiDlg>([&inoutOpened](CMidiDlg* m) {
    WhenModal<CInoutConfigDlg>(
        [](CInoutConfigDlg* d) {
          d->pathBox->setText(plat::ToQString("/opt/エンコーダ/lame"));
          d->lyricEvents->setCurrentIndex(3);
          PressSkin(d->okHost);
        },
        &inoutOpened);
    PressSkin(m->findChild<COffScreenControl*>(QStringLiteral("1020")));  // 設定
    QTest::keyClick(m, Qt::Key_Escape);
  });
  PressSkin(dlg->toolbarControls[4]);
  ASSERT_TRUE(inoutOpened);
  ASSERT_EQ(std::string(dlg->config.encoderPath), "/opt/エンコーダ/lame");
  // The song saved under a Japanese name: the block names it.
  dialogs.QueueFile(song);
  CtrlS();
  ASSERT_EQ(Title(), plat::Cp932ToUtf8(name));
  Exit();
  const std::vector<uint8_t> written = SettingsBytes();
  ASSERT_EQ(written.size(), 1340u);
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(written.data())), plat::Utf8ToCp932(song.string()));

  StartWithItsMessages();
  EXPECT_EQ(Sink().Count(), 0u) << (Sink().Count() ? Sink().Texts()[0] : "");
  const ConfigImage read = ConfigToImage(dlg->config);
  EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.end()), written);
  EXPECT_EQ(Title(), plat::Cp932ToUtf8(name));
  EXPECT_EQ(dlg->SongPath(), song);
  Exit();
  EXPECT_EQ(SettingsBytes(), written);
}

// A song path the block cannot hold is kept beside it; one that is no usable path is dropped
// there too, with the message, and Ctrl+S asks for a name.
struct BesideCase {
  const char* name;
  std::string path;
  bool usable;
};

void PrintTo(const BesideCase& c, std::ostream* out) { *out << c.name; }

class SongPathBesideStartTest : public SettingsStartTest,
                                public ::testing::WithParamInterface<BesideCase> {};

TEST_P(SongPathBesideStartTest, AnUnusablePathIsDroppedWithTheMessage) {
  const BesideCase& c = GetParam();
  const fs::path path(c.path);
  ConfigData block;
  SetDefaultConfig(&block);
  const ConfigImage image = ConfigToImage(block);
  WriteSettings(image);
  ASSERT_TRUE(StoreSongPathBesideBlock(image, path));
  ASSERT_EQ(RecallSongPathBesideBlock(image), path);

  StartWithItsMessages();
  if (c.usable) {
    EXPECT_EQ(Sink().Count(), 0u);
    EXPECT_EQ(dlg->SongPath(), path);
    EXPECT_EQ(Title(), path.filename().string());
  } else {
    EXPECT_EQ(Sink().Texts(), std::vector<std::string>{kReset});
    EXPECT_TRUE(dlg->SongPath().empty());
    EXPECT_EQ(Title(), "");
    ExpectCtrlSAsksForAName();
  }
}

const std::string kLongFolder = "/tmp/" + std::string(120, 'd') + "/" + std::string(120, 'e');

INSTANTIATE_TEST_SUITE_P(
    Paths, SongPathBesideStartTest,
    ::testing::Values(BesideCase{"NotCp932", u8"/home/user/🎵 テスト.mwd", true},
                      BesideCase{"Long", kLongFolder + u8"/曲.mwd", true},
                      BesideCase{"Relative", u8"songs/🎵.mwd", false},
                      BesideCase{"LineBreak", u8"/home/user/a\nb 🎵.mwd", false},
                      BesideCase{"Folder", u8"/home/user/🎵/", false},
                      BesideCase{"TooLong", "/" + std::string(4100, 'd') + u8"/🎵.mwd", false}),
    [](const ::testing::TestParamInfo<BesideCase>& info) { return std::string(info.param.name); });

}  // namespace
