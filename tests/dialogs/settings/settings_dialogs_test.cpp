// The settings dialogs driven through their own controls and skin buttons against a recording
// main window: where the buttons stand by display scale, which layouts are offered, what OK,
// RESET, the guide box and "..." store and when, what a refused OK keeps, and that Escape
// leaves the block as it was apart from what is stored at once.
#include "dialogs/settings_dialogs.h"

#include "dialogs/melody_panel.h"
#include "draw/bitmap_grid_picture.h"
#include "draw/button_picture.h"
#include "draw/keyboard_picture.h"
#include "draw/offscreen_control.h"
#include "platform/core/file_dialogs.h"
#include "platform/core/midi_devices.h"
#include "platform/core/encoding.h"
#include "platform/core/midi_input.h"
#include "platform/qt/qt_text.h"
#include "tests/dialogs/panels/panel_fixture.h"
#include "tests/dialogs/song_info/dialog_test_util.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <array>
#include <cstring>

namespace {

// The settings a fresh start would have, as far as these dialogs show them.
void Defaults(ConfigData* c, int layout) {
  // Fields not named below stay 0, such as the lead-in, the command interval, the input device and
  // the song path.
  std::memset(c, 0, sizeof *c);
  c->keyboardLow = 48, c->keyboardHigh = 83, c->scoreLow = 40, c->scoreHigh = 83;
  c->sendExclusive = 1, c->midiOutDevice = -1, c->adviceShown = 1, c->thickenForMobile = 1;
  c->inputVelocity = 64, c->inputMode = 1;
  // Layout 1 is stored as 5; any other is stored as given, so 2 stays 2.
  c->screenLayout = static_cast<int8_t>(layout == 1 ? 5 : layout);
  std::strcpy(c->midiOutName, "Cantrel synthesizer (FluidSynt");
}

// The main window as the settings dialog sees it: its scale, its settings and its devices.
class SettingsWindow : public RecordingOwner, public CSettingsHost {
 public:
  // Layout 5 matches what the fixture's SetUp stores again for each test.
  SettingsWindow() { Defaults(&config, 5); }
  int DisplayScale() const override { return scale; }
  // Answers from the settings block instead of the base's fixed field, so a change by the guide
  // box is what a melody panel gets when it asks.
  int GuideShown() const override { return config.guideShown; }
  // This and the next calls only note their names, in order, so that RESET can be checked for
  // closing the devices before it reopens them.
  void CloseMidiDevices() override { calls.push_back("close"); }
  void OpenMidiOut() override { calls.push_back("open"); }
  void FillDefaultSettings(ConfigData* c) override {
    Defaults(c, defaultMode);
    calls.push_back("defaults");
  }
  int ScreenDefaultMode() const override { return defaultMode; }

  ConfigData config{};
  int scale = 100;
  int defaultMode = 1;
  std::vector<std::string> calls;
};

// The block's bytes: its fields lie at their stored offsets, without padding.
static_assert(sizeof(ConfigData) == kConfigDataSize, "the block has no padding");
using ConfigImage = std::array<uint8_t, kConfigDataSize>;
// A copy of the bytes stays as it was while the dialog changes the block, so a test can compare
// before and after without naming fields.
ConfigImage Image(const ConfigData& c) {
  ConfigImage out;
  std::memcpy(out.data(), &c, out.size());
  return out;
}

// Offsets at which two settings images differ.
std::vector<size_t> Differences(const ConfigImage& a, const ConfigImage& b) {
  // An empty result means equal blocks; otherwise the offsets tell which fields changed.
  std::vector<size_t> out;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) out.push_back(i);
  }
  return out;
}

// Gives the dialog made-up devices, scripted file choices and a window holding the settings block.
// Tests change the block or the window first, then call Open, since the controls are filled and
// placed while the dialog is created.
class ConfigDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CButtonPicture3::ResetState();
    CKeyboardPicture::ResetState();
    CBitmapGridPicture::ResetState();
    cantrel_test::Sink().Clear();
    // The order gives the indexes the tests use: 0 is a long ASCII name, 1 one that fits its field
    // whole, 2 a long name with double-byte characters.
    outputs.AddNullDevice("Cantrel synthesizer (FluidSynth, General MIDI)");
    outputs.AddNullDevice("USB MIDI Interface");
    outputs.AddNullDevice("ﾃｽﾄ音源ﾓｼﾞｭｰﾙ 日本語の長い名前のデバイスです");
    inputs.AddPort("Keyboard A");
    inputs.AddPort("Keyboard B");
    // The backends are members of the fixture and are only lent here, so TearDown has to take them
    // out again before they are destroyed.
    plat::InstallMidiOutBackend(&outputs);
    plat::InstallMidiInBackend(&inputs);
    plat::InstallFileDialogs(&files);
    Defaults(&window.config, 5);
  }
  void TearDown() override {
    // The dialog was given a plain pointer to the melody panel, so it goes first. Both go before
    // the backends are taken out.
    dlg.reset();
    melody.reset();
    plat::InstallFileDialogs(nullptr);
    plat::InstallMidiInBackend(nullptr);
    plat::InstallMidiOutBackend(nullptr);
    CButtonPicture3::ResetState();
    CKeyboardPicture::ResetState();
    CBitmapGridPicture::ResetState();
  }
  void Open(bool withMelodyPanel = false) {
    // The panel must exist before the dialog, which is handed its address. Without a panel the
    // dialog gets null.
    if (withMelodyPanel) {
      melody = std::make_unique<CMelodyDlg>();
      melody->SetPanelOwner(&window);
      melody->Create();
    }
    dlg = std::make_unique<CConfigDlg>();
    dlg->SetOwner(&window);
    dlg->SetSettings(&window.config, &window, melody.get());
    dlg->Create();
    dlg->show();
    // Drops whatever opening recorded, so the tests see only the calls their own actions cause.
    window.calls.clear();
  }
  // Waits out the pause after a skin button; a dialog that stays is given a fair while.
  bool Closed(bool expected = true) {
    // The result says whether the dialog hid, not whether that was expected. An expected stay
    // costs the full 400 ms, as there is no event to end the wait early.
    return HiddenWithin(dlg.get(), expected ? cantrel_test::kEventWaitMs : 400);
  }

  plat::TestMidiOutBackend outputs;
  plat::TestMidiInBackend inputs;
  plat::ScriptedFileDialogs files;
  SettingsWindow window;
  std::unique_ptr<CMelodyDlg> melody;
  std::unique_ptr<CConfigDlg> dlg;
};

TEST_F(ConfigDlgTest, OkAndResetStandAtTheirPlacesForEachScale) {
  const struct {
    int scale, y;
  } cases[] = {{100, 565}, {125, 728}, {150, 856}, {175, 984}, {200, 1112}};
  // From 125 on, each step of 25 in the scale moves the buttons down by 128: 728, 856, 984, 1112.
  // The first step, from 565, is 163.
  for (const auto& c : cases) {
    // Set before Open, because the places are worked out when the dialog is created.
    window.scale = c.scale;
    Open();
    EXPECT_EQ(dlg->okHost->geometry(), QRect(90, c.y, 88, 30)) << c.scale;
    EXPECT_EQ(dlg->resetHost->geometry(), QRect(3, c.y, 88, 30)) << c.scale;
    EXPECT_EQ(CButtonPicture3::Caption(0), "    O  K");
    EXPECT_EQ(CButtonPicture3::Caption(1), "    RESET");
    // Every control lies above the buttons and inside the dialog.
    for (QWidget* w : dlg->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      // The two buttons are measured above and would fail the test for lying above themselves.
      if (w == dlg->okHost || w == dlg->resetHost) continue;
      EXPECT_LE(w->geometry().bottom(), c.y) << c.scale << " " << w->objectName().toStdString();
      EXPECT_LE(w->geometry().right(), dlg->width()) << c.scale;
    }
    EXPECT_GE(dlg->height(), c.y + 30);
    // Open builds its new dialog before letting the old one go, so this keeps two from being alive
    // at once.
    dlg.reset();
  }
}

TEST_F(ConfigDlgTest, TheLayoutListOffersTheRowsUpToTheScreensMode) {
  // The rows follow the layout table, whose modes are not in number order. Mode 5 is the third
  // row, so a screen of mode 5 offers three; a stored mode 1 is not among them, and the last row
  // offered is shown instead. A screen of mode 1 offers all seven.
  const struct {
    int defaultMode, stored;
    std::vector<std::string> rows;
    std::string shown;
  } cases[] = {
      {5, 1, {"3 x 3 下", "4 x 3 下", "4 x 4 下"}, "4 x 4 下"},
      {5, 2, {"3 x 3 下", "4 x 3 下", "4 x 4 下"}, "4 x 3 下"},
      {0, 0, {"3 x 3 下"}, "3 x 3 下"},
      {1, 6, {"3 x 3 下", "4 x 3 下", "4 x 4 下", "4 x 4 右", "4 x 4 拡大", "4 x 6 右", "8 x 6 上"},
       "4 x 6 右"},
  };
  for (const auto& c : cases) {
    window.defaultMode = c.defaultMode;
    window.config.screenLayout = static_cast<int8_t>(c.stored);
    Open();
    std::vector<std::string> rows;
    for (int i = 0; i < dlg->layoutList->count(); ++i) {
      rows.push_back(plat::FromQString(dlg->layoutList->itemText(i)));
      // Each row carries its mode as data, as the row number does not tell it.
      EXPECT_EQ(dlg->layoutList->itemData(i).toInt(), ScreenLayoutTable[i].mode);
    }
    EXPECT_EQ(rows, c.rows) << c.defaultMode;
    EXPECT_EQ(plat::FromQString(dlg->layoutList->currentText()), c.shown) << c.stored;
    dlg.reset();
  }
}

TEST_F(ConfigDlgTest, TheControlsShowTheStoredFieldsAndTheDevicesByIndex) {
  ConfigData& c = window.config;
  // Each value set here differs from the one Defaults gives, so a control that was not loaded
  // cannot pass by chance.
  c.keyboardLow = 50, c.keyboardHigh = 90, c.scoreLow = 41, c.scoreHigh = 80, c.leadInBars = 3;
  c.commandInterval = 12, c.sendExclusive = 0, c.adviceShown = 0, c.hideWebLibrary = 1;
  c.thickenForMobile = 0, c.inputVelocity = 100, c.audioQuality = 1, c.guideShown = 1;
  c.midiInDevice = 1, c.midiOutDevice = 2;
  Open();
  EXPECT_EQ(dlg->keyboardLow->value(), 50);
  EXPECT_EQ(dlg->keyboardHigh->value(), 90);
  EXPECT_EQ(dlg->scoreLow->value(), 41);
  EXPECT_EQ(dlg->scoreHigh->value(), 80);
  EXPECT_EQ(dlg->leadIn->value(), 3);
  EXPECT_EQ(dlg->interval->value(), 12);
  EXPECT_FALSE(dlg->exclusive->isChecked());
  EXPECT_FALSE(dlg->advice->isChecked());
  EXPECT_TRUE(dlg->hideWeb->isChecked());
  EXPECT_FALSE(dlg->thicken->isChecked());
  EXPECT_TRUE(dlg->guide->isChecked());
  EXPECT_EQ(dlg->velocity->value(), 100);
  EXPECT_EQ(dlg->qualityList->currentIndex(), 1);
  EXPECT_EQ(plat::FromQString(dlg->midiInList->currentText()), "Keyboard B");
  // Three devices and three rows, so list index and device index are the same.
  EXPECT_EQ(dlg->midiOutList->count(), 3);
  EXPECT_EQ(dlg->midiOutList->currentIndex(), 2);
  // No row stands for the default device: a stored -1 selects nothing, as does a lost device.
  c.midiOutDevice = -1;
  // There are two inputs, so 7 plays a device that is no longer there.
  c.midiInDevice = 7;
  // Loads the open dialog again, which must also clear the rows selected before.
  dlg->LoadControls();
  EXPECT_EQ(dlg->midiOutList->currentIndex(), -1);
  EXPECT_EQ(dlg->midiInList->currentIndex(), -1);
}

TEST_F(ConfigDlgTest, NoteRangesCloserThanTwoOctavesAreRefusedAndTheDialogStays) {
  // High minus low has to be at least 24: 83 - 60 = 23 is refused and 83 - 59 = 24 accepted, and
  // likewise 95 - 72 and 95 - 71.
  const struct {
    int low, high;
    bool accepted;
  } cases[] = {{60, 83, false}, {59, 83, true}, {48, 95, true}, {71, 95, true}, {72, 95, false}};
  for (const auto& c : cases) {
    // An accepted round leaves its values in the block, so each round starts afresh.
    Defaults(&window.config, 5);
    Open();
    const ConfigImage before = Image(window.config);
    cantrel_test::Sink().Clear();
    dlg->keyboardLow->setValue(c.low);
    dlg->keyboardHigh->setValue(c.high);
    // The interval is one of the fields a refused OK holds back; the lead-in and the output device
    // below are stored either way.
    dlg->interval->setValue(33);
    dlg->leadIn->setValue(5);
    dlg->midiOutList->setCurrentIndex(1);
    PressSkin(dlg->okHost);
    EXPECT_EQ(Closed(c.accepted), c.accepted) << c.low << "-" << c.high;
    // The devices and the lead-in are stored even by a refused OK.
    EXPECT_EQ(window.config.leadInBars, 5);
    EXPECT_EQ(window.config.midiOutDevice, 1);
    EXPECT_STREQ(window.config.midiOutName, "USB MIDI Interface");
    if (c.accepted) {
      EXPECT_TRUE(cantrel_test::Sink().Texts().empty());
      EXPECT_EQ(dlg->result(), QDialog::Accepted);
      EXPECT_EQ(window.config.keyboardLow, c.low);
      EXPECT_EQ(window.config.commandInterval, 33);
    } else {
      EXPECT_EQ(cantrel_test::Sink().Texts(),
                std::vector<std::string>{
                    "設定の大小関係や範囲に問題があります。範囲を設定しなおしてください。"});
      // Byte 542 of the earlier image holds the old keyboardLow, 48 from Defaults.
      EXPECT_EQ(window.config.keyboardLow, before[542]);
      EXPECT_EQ(window.config.commandInterval, 0);
    }
    dlg.reset();
  }
}

TEST_F(ConfigDlgTest, OkStoresEveryFieldAndTellsOfANewLayout) {
  // Only a screen of mode 1 offers the seventh row, which is picked below. The stored 5 makes that
  // a change of layout.
  window.defaultMode = 1;
  window.config.screenLayout = 5;
  Open();
  dlg->keyboardLow->setValue(55);
  dlg->keyboardHigh->setValue(91);
  dlg->scoreLow->setValue(44);
  dlg->scoreHigh->setValue(93);
  dlg->midiInList->setCurrentIndex(0);
  dlg->midiOutList->setCurrentIndex(0);
  dlg->leadIn->setValue(8);
  dlg->interval->setValue(99);
  dlg->exclusive->setChecked(false);
  dlg->layoutList->setCurrentIndex(6);
  dlg->advice->setChecked(false);
  dlg->hideWeb->setChecked(true);
  dlg->qualityList->setCurrentIndex(1);
  dlg->thicken->setChecked(false);
  dlg->velocity->setValue(127);
  PressSkin(dlg->okHost);
  // The pause lets the pressed button be seen: nothing closes at once.
  EXPECT_TRUE(dlg->isVisible());
  // Stops here if the dialog never closed, as the block would not hold the values checked next.
  ASSERT_TRUE(Closed());
  const ConfigData& c = window.config;
  EXPECT_EQ(c.keyboardLow, 55);
  EXPECT_EQ(c.keyboardHigh, 91);
  EXPECT_EQ(c.scoreLow, 44);
  EXPECT_EQ(c.scoreHigh, 93);
  EXPECT_EQ(c.midiInDevice, 0);
  EXPECT_EQ(c.midiOutDevice, 0);
  EXPECT_EQ(c.leadInBars, 8);
  EXPECT_EQ(c.commandInterval, 99);
  EXPECT_EQ(c.sendExclusive, 0);
  // Row 6 is stored as the mode it carries, 1, not as its row number.
  EXPECT_EQ(c.screenLayout, 1);
  EXPECT_EQ(c.adviceShown, 0);
  EXPECT_EQ(c.hideWebLibrary, 1);
  EXPECT_EQ(c.audioQuality, 1);
  EXPECT_EQ(c.thickenForMobile, 0);
  EXPECT_EQ(c.inputVelocity, 127);
  EXPECT_EQ(dlg->LayoutChanged(), 1);
}

TEST_F(ConfigDlgTest, DeviceNamesAreCutWholeToTheirField) {
  Open();
  // The synthesizer's name has 46 bytes; the Japanese one a double-byte character across
  // byte 31, which is left out whole; no row stores the default device's name.
  const struct {
    int row;
    size_t length;
  } cases[] = {{0, 31}, {2, 30}, {-1, 31}};
  // The field takes 31 bytes and a closing zero. In CP932 half-width kana and the space take one
  // byte and the other characters two, so the third name fills 30 bytes up to "名前"; the next
  // character would need bytes 31 and 32 and is dropped.
  for (const auto& c : cases) {
    dlg->midiOutList->setCurrentIndex(c.row);
    // The range 70 to 80 is too narrow, so the dialog stays open and serves the next row as well.
    dlg->keyboardLow->setValue(70);  // refused: only the devices are stored
    dlg->keyboardHigh->setValue(80);
    cantrel_test::Sink().Clear();
    dlg->OnButton(0);
    const std::string name(window.config.midiOutName);
    EXPECT_EQ(name.size(), c.length) << c.row;
    EXPECT_EQ(name, plat::CurrentMidiOutBackend().Name(c.row).substr(0, c.length)) << c.row;
    std::string utf8;
    // A name cut through the middle of a double-byte character would not convert.
    EXPECT_TRUE(plat::TryCp932ToUtf8(name, utf8)) << c.row;
    EXPECT_EQ(window.config.midiOutDevice, c.row);
  }
}

TEST_F(ConfigDlgTest, TheDeviceListsShowLongNamesWholeWhenOpenAndAsTips) {
  Open();
  for (QComboBox* list : {dlg->midiInList, dlg->midiOutList}) {
    for (int i = 0; i < list->count(); ++i) {
      const QString name = list->itemText(i);
      // The opened list has to be at least as wide as its longest name, however narrow the closed
      // box is.
      EXPECT_GE(list->view()->minimumWidth(), list->view()->fontMetrics().horizontalAdvance(name))
          << name.toStdString();
      EXPECT_EQ(list->itemData(i, Qt::ToolTipRole).toString(), name);
    }
  }
}

TEST_F(ConfigDlgTest, ResetStoresTheDefaultsAtOnceAndKeepsTheSongPath) {
  window.defaultMode = 2;
  ConfigData& c = window.config;
  // The path is the one field RESET must carry over; the values on the next lines must all go back
  // to their defaults.
  std::strcpy(c.songPath, "/home/user/song.mwd");
  c.keyboardLow = 60, c.keyboardHigh = 90, c.inputVelocity = 5, c.adviceShown = 0;
  // Differs from the 2 that RESET stores, so the dialog has to report a changed layout.
  c.screenLayout = 0;
  Open();
  PressSkin(dlg->resetHost);
  // The devices are closed before the settings that name them are replaced, and opened from the
  // new ones.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"close", "defaults", "open"}));
  ConfigData expected;
  Defaults(&expected, 2);
  std::strcpy(expected.songPath, "/home/user/song.mwd");
  // Comparing whole blocks also catches a field that RESET forgot and that no line here names.
  EXPECT_TRUE(Differences(Image(c), Image(expected)).empty());
  EXPECT_EQ(dlg->keyboardLow->value(), 48);
  EXPECT_EQ(dlg->velocity->value(), 64);
  EXPECT_TRUE(dlg->advice->isChecked());
  EXPECT_EQ(dlg->LayoutChanged(), 1);
  // The dialog stays, and Escape keeps what RESET stored.
  EXPECT_FALSE(Closed(false));
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_TRUE(Differences(Image(c), Image(expected)).empty());
}

TEST_F(ConfigDlgTest, EscapeKeepsOnlyWhatTheGuideBoxStoredAtOnce) {
  for (Cancel how : kCancelWays) {
    // The round before stored a 1 here, which would make the click below clear the box instead of
    // setting it.
    window.config.guideShown = 0;
    Open();
    const ConfigImage before = Image(window.config);
    dlg->keyboardLow->setValue(50);
    dlg->velocity->setValue(1);
    dlg->layoutList->setCurrentIndex(0);
    dlg->midiOutList->setCurrentIndex(1);
    dlg->advice->setChecked(false);
    // The only change that is stored without OK, and it is made by a real click.
    dlg->guide->click();
    CancelBy(dlg.get(), how);
    EXPECT_FALSE(dlg->isVisible());
    // Offset 268 belongs to guideShown, which went from 0 to 1. Any other offset would mean a
    // cancelled change got through.
    EXPECT_EQ(Differences(before, Image(window.config)), std::vector<size_t>{268});
    EXPECT_EQ(window.config.guideShown, 1);
  }
}

TEST_F(ConfigDlgTest, TheGuideBoxRelabelsTheMelodyPanelBeforeTheDialogCloses) {
  // Set before the panel is created, so that its keys and note lengths start without labels.
  window.config.guideShown = 0;
  Open(true);
  // Finds the key by its note. A missing key gives "?", so the first check for an empty label
  // would fail instead of passing unnoticed.
  auto label = [](int note) {
    for (int i = 0; i < CKeyboardPicture::KeyCount(0); ++i) {
      if (CKeyboardPicture::Key(0, i).note == note) return std::string(CKeyboardPicture::Key(0, i).label);
    }
    return std::string("?");
  };
  // Joins the labels of all cells, so the result is empty only when no cell has one.
  auto lengthLabels = [] {
    std::string all;
    for (int r = 0; r < CBitmapGridPicture::Rows(0); ++r) {
      for (int col = 0; col < CBitmapGridPicture::Columns(0); ++col) all += CBitmapGridPicture::CellLabel(0, r, col);
    }
    return all;
  };
  EXPECT_EQ(label(60), "");
  EXPECT_EQ(lengthLabels(), "");
  dlg->guide->click();
  // The click writes the block, and the panel's question for the guide is answered from that same
  // block, so the labels change while the dialog is still open.
  EXPECT_EQ(window.config.guideShown, 1);
  EXPECT_NE(label(60), "");
  EXPECT_NE(lengthLabels(), "");
  dlg->guide->click();
  EXPECT_EQ(window.config.guideShown, 0);
  EXPECT_EQ(label(60), "");
  EXPECT_EQ(lengthLabels(), "");
}

// ----------------------------------------------------------------------- input/output settings

class InoutConfigDlgTest : public ConfigDlgTest {
 protected:
  // Builds a dialog from the settings as they stand, so a second call shows what the first dialog
  // left stored.
  void OpenInout() {
    inout = std::make_unique<CInoutConfigDlg>();
    inout->SetOwner(&window);
    inout->SetSettings(&window.config);
    inout->Create();
    inout->show();
  }
  void TearDown() override {
    // This dialog goes before the base takes out the scripted file choices and the devices.
    inout.reset();
    ConfigDlgTest::TearDown();
  }
  std::unique_ptr<CInoutConfigDlg> inout;
};

TEST_F(InoutConfigDlgTest, ShowsAndStoresThePathAndTheLyricEvents) {
  for (int scale : {100, 150}) {
    window.scale = scale;
    std::strcpy(window.config.encoderPath, "/usr/bin/lame");
    window.config.lyricEventMode = 2;
    OpenInout();
    // The button stands at 120 for scale 100 and at 140 for 150.
    EXPECT_EQ(inout->okHost->geometry(), QRect(330, scale == 100 ? 120 : 140, 88, 30));
    EXPECT_EQ(inout->pathBox->text(), "/usr/bin/lame");
    ASSERT_EQ(inout->lyricEvents->count(), 4);
    EXPECT_EQ(inout->lyricEvents->itemText(3), "None");
    // The list index is the stored value itself: 2 is shown here and 3 stored below.
    EXPECT_EQ(inout->lyricEvents->currentIndex(), 2);
    inout->pathBox->setText(plat::ToQString("/opt/エンコーダ/lame"));
    inout->lyricEvents->setCurrentIndex(3);
    PressSkin(inout->okHost);
    // No wait is needed, unlike after OK in the other settings dialog, which stays visible for a
    // moment.
    EXPECT_FALSE(inout->isVisible());
    EXPECT_EQ(window.config.lyricEventMode, 3);
    EXPECT_STREQ(window.config.encoderPath, "/opt/エンコーダ/lame");
    inout.reset();
  }
}

TEST_F(InoutConfigDlgTest, APathTooLongOrNotStorableIsRefusedAndTheDialogStays) {
  std::strcpy(window.config.encoderPath, "/usr/bin/lame");
  OpenInout();
  // The limit is 259 bytes, counted in the stored encoding and not in characters. The emoji has no
  // double-byte code, so it is refused for its content although the path is short.
  const struct {
    QString text;
    bool accepted;
  } cases[] = {
      {QString(259, 'a'), true},
      {QString(260, 'a'), false},
      // 130 double-byte characters are 260 bytes.
      {QString(130, QChar(0x3042)), false},
      {QStringLiteral("/opt/") + QString::fromUcs4(U"\U0001F3B5") + QStringLiteral("/lame"), false},
      // The settings keep no control character (a start would take the path for damage).
      {QStringLiteral("/opt/a\tb/lame"), false},
  };
  for (const auto& c : cases) {
    // An accepted case replaces the path, so it is put back for the check that closes the round.
    std::strcpy(window.config.encoderPath, "/usr/bin/lame");
    cantrel_test::Sink().Clear();
    // An accepted case has hidden the dialog; a refused one left it open.
    inout->show();
    inout->pathBox->setText(c.text);
    // Return in the path box acts as OK.
    QTest::keyClick(inout->pathBox, Qt::Key_Return);
    EXPECT_EQ(!inout->isVisible(), c.accepted) << c.text.size();
    EXPECT_EQ(cantrel_test::Sink().Count(), c.accepted ? 0u : 1u);
    // No text in the table equals the old path, so an unchanged path means the refusal stored
    // nothing.
    EXPECT_EQ(std::string(window.config.encoderPath) == "/usr/bin/lame", !c.accepted);
  }
}

TEST_F(InoutConfigDlgTest, BrowseStoresTheChosenProgramAtOnceAndEscapeKeepsIt) {
  std::strcpy(window.config.encoderPath, "/usr/bin/lame");
  OpenInout();
  // Each click on the browse button takes one queued outcome: a cancel, a name that is refused and
  // one that is taken.
  files.QueueFileCancel();
  inout->browse->click();
  EXPECT_STREQ(window.config.encoderPath, "/usr/bin/lame");
  // A program whose name holds a line break is said and not taken.
  cantrel_test::Sink().Clear();
  files.QueueFile("/opt/tools/en\ncoder");
  inout->browse->click();
  EXPECT_STREQ(window.config.encoderPath, "/usr/bin/lame");
  EXPECT_EQ(cantrel_test::Sink().Count(), 1u);
  files.QueueFile("/opt/tools/encoder");
  inout->browse->click();
  EXPECT_STREQ(window.config.encoderPath, "/opt/tools/encoder");
  EXPECT_EQ(inout->pathBox->text(), "/opt/tools/encoder");
  const auto requests = files.FileRequests();
  // The cancelled and the refused choice each asked for a file too.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].filter, "all files|*|");
  // Picked but never confirmed: Escape leaves the stored mode at 0, while the path from the browse
  // button stays because it was stored when chosen.
  inout->lyricEvents->setCurrentIndex(1);
  QTest::keyClick(inout.get(), Qt::Key_Escape);
  EXPECT_FALSE(inout->isVisible());
  EXPECT_STREQ(window.config.encoderPath, "/opt/tools/encoder");
  EXPECT_EQ(window.config.lyricEventMode, 0);
  // The close box keeps the typed path and the list as unstored as Escape does.
  OpenInout();
  inout->pathBox->setText(QStringLiteral("/elsewhere/lame"));
  inout->lyricEvents->setCurrentIndex(2);
  CancelBy(inout.get(), Cancel::kCloseBox);
  EXPECT_FALSE(inout->isVisible());
  EXPECT_STREQ(window.config.encoderPath, "/opt/tools/encoder");
  EXPECT_EQ(window.config.lyricEventMode, 0);
}

}  // namespace
