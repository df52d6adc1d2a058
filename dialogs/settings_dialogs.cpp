/*
 * Puts the settings on screen and writes them back into a ConfigData the dialogs only point at, so
 * a stored value is in the caller's structure at once. CConfigDlg gets its pointers through
 * SetSettings, then OnInitDialog fills and measures the lists, lays out the rows and calls
 * LoadControls; OK copies the controls back, while RESET refills the structure and loads it again.
 * CInoutConfigDlg edits an encoder path, checked and stored as CP932 in a fixed field, and a lyric
 * mode. Button callbacks capture nothing and find their dialog through Instance.
 */
#include "dialogs/settings_dialogs.h"

#include "dialogs/dialog_text.h"
#include "dialogs/melody_panel.h"
#include "draw/button_picture.h"
#include "draw/offscreen_control.h"
#include "platform/core/encoding.h"
#include "platform/core/midi_devices.h"
#include "platform/core/midi_input.h"
#include "platform/qt/number_box.h"
#include "platform/qt/qt_text.h"
#include "util/gne_files.h"
#include "util/gne_text.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cstring>

// The mode is a stored number and not the row: mode 5 is row 2 and mode 1 is row 6. The settings
// dialog offers the rows from the first up to that of the screen's own mode, so the order decides
// what a smaller screen can choose.
const ScreenLayoutRow ScreenLayoutTable[7] = {
    {0, 800, 600, "3 x 3 下"},    {2, 1024, 600, "4 x 3 下"},   {5, 1024, 768, "4 x 4 下"},
    {3, 1366, 768, "4 x 4 右"},   {4, 1920, 1080, "4 x 4 拡大"}, {6, 1920, 1080, "4 x 6 右"},
    {1, 1920, 1080, "8 x 6 上"},
};

// A mode missing from the table gives row 0, the smallest layout.
int ScreenLayoutRowOf(int mode) {
  for (int row = 0; row < 7; ++row) {
    if (ScreenLayoutTable[row].mode == mode) return row;
  }
  return 0;
}

namespace {

CConfigDlg* g_configDlg = nullptr;
CInoutConfigDlg* g_inoutDlg = nullptr;

constexpr int kReleasedBitmap = 168;
constexpr int kPressedBitmap = 167;

const char* const kRangeMessage =
    "設定の大小関係や範囲に問題があります。範囲を設定しなおしてください。";

// Sizes at a display scale: as given at exactly 100, grown with the scale otherwise.
int Scaled(int value, int scale) { return scale == 100 ? value : value * scale / 100; }

QLabel* MakeLabel(CDialogSkeleton* dialog, const char* text) {
  auto* label = new QLabel(plat::ToQString(text), dialog);
  dialog->UseDialogColours(label);
  return label;
}

QSpinBox* MakeNumber(CDialogSkeleton* dialog, int id, int low, int high, const char* caption) {
  QSpinBox* spin = dialog->MakeNumberBox(id, caption);
  // QSpinBox clamps setValue to this range, so a stored value outside it shows as the nearest end:
  // 30 appears as 48 in a box of 48 to 95.
  spin->setRange(low, high);
  return spin;
}

QCheckBox* MakeCheck(CDialogSkeleton* dialog, int id, const char* text) {
  auto* box = dialog->MakeControl<QCheckBox>(id);
  box->setText(plat::ToQString(text));
  return box;
}

// The device name as the settings keep it: at most 31 bytes, never half a character.
void StoreDeviceName(char (&field)[32], const std::string& name) {
  // sizeof gives 32 because the field is passed as a reference to the array; a pointer parameter
  // would give the pointer's size. One byte is held back for the ending zero.
  dialog_text::StoreField(field, sizeof field, dialog_text::CutAtCharacter(name, sizeof field - 1));
}

}  // namespace

// ------------------------------------------------------------------------------------ CConfigDlg

CConfigDlg::CConfigDlg(QWidget* parent) : CDialogSkeleton(kTemplateId, parent) {
  setWindowTitle(plat::ToQString("設定"));
  keyboardLow = MakeNumber(this, 1101, 48, 95, "鍵盤の下限");
  keyboardHigh = MakeNumber(this, 1102, 48, 95, "鍵盤の上限");
  guide = MakeCheck(this, 1097, "ガイド表示");
  scoreLow = MakeNumber(this, 1103, 40, 46, "五線の下限");
  scoreHigh = MakeNumber(this, 1104, 78, 95, "五線の上限");
  midiInList = MakeControl<QComboBox>(1098);
  midiOutList = MakeControl<QComboBox>(1099);
  leadIn = MakeNumber(this, 1106, 0, 8, "曲頭ブランク小節数");
  interval = MakeNumber(this, 1111, 0, 99, "MIDIｺﾏﾝﾄﾞ送出間隔");
  exclusive = MakeCheck(this, 1136, "エクスクルーシブ送出");
  layoutList = MakeControl<QComboBox>(1100);
  advice = MakeCheck(this, 1137, "アドバイス表示");
  hideWeb = MakeCheck(this, 1139, "Webライブラリを表示しない");
  qualityList = MakeControl<QComboBox>(1170);
  thicken = MakeCheck(this, 1138, "携帯転送で音を厚くする");
  velocity = MakeNumber(this, 1158, 0, 127, "入力音の音量");
  okHost = MakeControl<COffScreenControl>(1065);
  resetHost = MakeControl<COffScreenControl>(1066);
  // clicked comes from the user and not from setChecked, so LoadControls can set the box without
  // running OnGuideClicked.
  connect(guide, &QCheckBox::clicked, this, [this] { OnGuideClicked(); });
}

CConfigDlg::~CConfigDlg() {
  buttons_.reset();
  if (g_configDlg == this) g_configDlg = nullptr;
}

CConfigDlg* CConfigDlg::Instance() { return g_configDlg; }

// Each full 25 per cent above 100 adds 128 pixels: 125 gives 728 and 150 gives 856. The integer
// division drops the rest, so 110 gives 600.
int CConfigDlg::ButtonTop(int scale) {
  return scale == 100 ? 565 : 600 + 128 * ((scale - 100) / 25);
}

// Only the pointers are kept, so all three objects must outlive the dialog's use of them. Call it
// before the dialog opens: OnInitDialog already asks the host for the screen's mode. Any of them
// may be null; the code that uses them tests first.
void CConfigDlg::SetSettings(ConfigData* config, CSettingsHost* host, CMelodyDlg* melodyPanel) {
  config_ = config;
  host_ = host;
  melodyPanel_ = melodyPanel;
}

bool CConfigDlg::OnInitDialog() {
  g_configDlg = this;
  // Becomes 1 when OK or RESET leaves a layout mode different from the stored one.
  layoutChanged_ = 0;
  const int scale = Owner() ? Owner()->DisplayScale() : 100;

  // Every MIDI-in device, then every MIDI-out device, item value = device index.
  const std::vector<std::string> inputs = plat::CurrentMidiInBackend().Names();
  for (size_t i = 0; i < inputs.size(); ++i) {
    midiInList->addItem(plat::ToQString(inputs[i]), static_cast<int>(i));
  }
  const std::vector<std::string> outputs = plat::MidiOutDeviceNames();
  for (size_t i = 0; i < outputs.size(); ++i) {
    midiOutList->addItem(plat::ToQString(outputs[i]), static_cast<int>(i));
  }
  // The column widens for the longest device name, up to three times its width; a name longer
  // than that shows whole in the open list and the tip.
  int widestDevice = 0;
  for (QComboBox* list : {midiInList, midiOutList}) {
    int widest = 0;
    for (int i = 0; i < list->count(); ++i) {
      list->setItemData(i, list->itemText(i), Qt::ToolTipRole);
      // The open list and the closed box can have different fonts, so each is measured with its
      // own: this width sets the open list, the next one the column.
      widest = std::max(widest, list->view()->fontMetrics().horizontalAdvance(list->itemText(i)));
      widestDevice = std::max(widestDevice, list->fontMetrics().horizontalAdvance(list->itemText(i)));
    }
    list->view()->setMinimumWidth(widest + 16);
  }
  // Sized here only to have a known width to subtract from. What ListTextRoom leaves over is the
  // part not available to text, which is added to the widest name below: a room of 150 in 172
  // would add 22.
  midiOutList->resize(Scaled(172, scale), Scaled(22, scale));
  const int listFrame = midiOutList->width() - ListTextRoom(midiOutList);

  // The skin buttons.
  const int y = ButtonTop(scale);
  buttons_ = std::make_unique<CButtonPicture3>(
      [](int index) {
        if (CConfigDlg* d = Instance()) d->OnButton(index);
      },
      [](int) {}, okHost, plat::Rect{90, y, 178, y + 30}, "    O  K", kReleasedBitmap,
      kPressedBitmap, 0);
  buttons_->AddButton(resetHost, plat::Rect{3, y, 91, y + 30}, "    RESET", kReleasedBitmap,
                      kPressedBitmap, 1);
  // The ids repeat the codes 0 and 1 by which OnButton tells OK from RESET.
  okHost->SetId(0);
  resetHost->SetId(1);
  CButtonPicture3::DrawAll();

  // The layout rows up to the screen's own mode; the audio choices.
  const int lastRow = ScreenLayoutRowOf(host_ ? host_->ScreenDefaultMode() : 5);
  for (int row = 0; row <= lastRow; ++row) {
    // The item carries the mode, because that is what the settings store and LoadControls searches
    // for.
    layoutList->addItem(plat::ToQString(ScreenLayoutTable[row].label), ScreenLayoutTable[row].mode);
  }
  qualityList->addItem(plat::ToQString("音質重視"), 0);
  qualityList->addItem(plat::ToQString("ﾌｧｲﾙｻｲｽﾞ重視"), 1);

  // One column of rows: a label with its number, a check box, or a label over a list.
  struct Row {
    const char* label;
    QWidget* control;
    bool below;  // the control takes the line under its label
  };
  // Rows appear from top to bottom in this order. A null label means a check box, which carries
  // its own text and takes the whole line.
  const Row rows[] = {
      {"鍵盤の下限", keyboardLow, false},      {"鍵盤の上限", keyboardHigh, false},
      {nullptr, guide, false},                 {"五線の下限", scoreLow, false},
      {"五線の上限", scoreHigh, false},        {"MIDI入力デバイス", midiInList, true},
      {"MIDI出力デバイス", midiOutList, true}, {"曲頭ブランク小節数", leadIn, false},
      {"MIDIｺﾏﾝﾄﾞ送出間隔", interval, false},  {nullptr, exclusive, false},
      {"レイアウト", layoutList, true},        {nullptr, advice, false},
      {nullptr, hideWeb, false},               {"音質", qualityList, true},
      {nullptr, thicken, false},               {"入力音の音量", velocity, false},
  };
  // Counted in unscaled pixels and scaled afresh for each row, so rounding does not add up down
  // the column.
  int top = 8;
  const int left = Scaled(6, scale), line = Scaled(22, scale);
  // At scale 100 the column is 172 to 516 pixels wide: a name of 300 with a frame of 22 gives 322,
  // and the window becomes 181 + 322 - 172 = 331.
  const int width = std::clamp(widestDevice + listFrame, Scaled(172, scale), 3 * Scaled(172, scale));
  const int spinWidth = Scaled(52, scale);
  // Twelve rows of 26 and four of 44 after the start at 8 end at 496, above the buttons at 565 for
  // scale 100. Added rows have to fit in those 69 pixels, or ButtonTop must move.
  for (const Row& r : rows) {
    const int ty = Scaled(top, scale);
    if (r.label && r.below) {
      MakeLabel(this, r.label)->setGeometry(left, ty, width, Scaled(16, scale));
      // The label takes 16 pixels and the list starts at 17 and is 22 high, so 39 of the row's 44
      // are used and 5 separate it from the next.
      r.control->setGeometry(left, ty + Scaled(17, scale), width, line);
      top += 44;
    } else if (r.label) {
      MakeLabel(this, r.label)->setGeometry(left, ty, width - spinWidth - 4, line);
      r.control->setGeometry(left + width - spinWidth, ty, spinWidth, line);
      top += 26;
    } else {
      r.control->setGeometry(left, ty, width, line);
      top += 26;
    }
  }
  resize(Scaled(181, scale) + width - Scaled(172, scale), y + 36);
  // Has to follow the filling of the lists, since the selections are found by searching their
  // items.
  LoadControls();
  return true;
}

void CConfigDlg::LoadControls() {
  if (!config_) return;
  const ConfigData& c = *config_;
  keyboardLow->setValue(c.keyboardLow);
  keyboardHigh->setValue(c.keyboardHigh);
  guide->setChecked(c.guideShown != 0);
  scoreLow->setValue(c.scoreLow);
  scoreHigh->setValue(c.scoreHigh);
  leadIn->setValue(c.leadInBars);
  interval->setValue(c.commandInterval);
  exclusive->setChecked(c.sendExclusive != 0);
  advice->setChecked(c.adviceShown != 0);
  hideWeb->setChecked(c.hideWebLibrary != 0);
  thicken->setChecked(c.thickenForMobile != 0);
  velocity->setValue(c.inputVelocity);
  // An unknown quality is not found and leaves the list without a selection.
  qualityList->setCurrentIndex(qualityList->findData(static_cast<int>(c.audioQuality)));
  // The layout row of the stored mode, else the last offered (the screen's own).
  const int row = layoutList->findData(static_cast<int>(c.screenLayout));
  // A mode this screen is not offered falls back to the last row. With the lists ending at mode 5,
  // a stored mode 1 shows as mode 5, and OK would then store 5 as a changed layout.
  layoutList->setCurrentIndex(row >= 0 ? row : layoutList->count() - 1);
  // A negative or missing device selects nothing.
  midiInList->setCurrentIndex(c.midiInDevice < 0 ? -1 : midiInList->findData(c.midiInDevice));
  midiOutList->setCurrentIndex(c.midiOutDevice < 0 ? -1
                                                   : midiOutList->findData(static_cast<int>(c.midiOutDevice)));
}

// OnButton calls this before its range check, so the devices, the output name and the lead-in bars
// are stored even when the ranges are then refused. The caller has to make sure config_ is set.
void CConfigDlg::StoreDevices() {
  ConfigData& c = *config_;
  // The row can stand for the device index because OnInitDialog adds the devices in index order.
  // No selection is stored as -1, which LoadControls shows as none.
  c.midiInDevice = midiInList->currentIndex();
  c.midiOutDevice = static_cast<int16_t>(midiOutList->currentIndex());
  StoreDeviceName(c.midiOutName, plat::CurrentMidiOutBackend().Name(c.midiOutDevice));
  c.leadInBars = static_cast<uint8_t>(leadIn->value());
}

void CConfigDlg::OnButton(int index) {
  // The close follows 100 ms after OK; a press in that time must not store or reset again.
  if (!config_ || ClosePending()) return;
  ConfigData& c = *config_;
  if (index == 0) {
    // The typing pending in the boxes is taken; a number typed past its box's end is said, and
    // nothing is stored.
    if (!plat::NumberBox::TakeAllTyping(this)) return;
    StoreDevices();
    // Both ranges must span at least 24: a keyboard of 48 to 71 differs by 23 and is refused, 48
    // to 72 passes. The score's boxes cannot come closer than 78 - 46 = 32 while they keep their
    // limits.
    if (keyboardHigh->value() - keyboardLow->value() < 24 ||
        scoreHigh->value() - scoreLow->value() < 24) {
      ErrorMsg(1);
      return;
    }
    c.keyboardLow = static_cast<uint8_t>(keyboardLow->value());
    c.keyboardHigh = static_cast<uint8_t>(keyboardHigh->value());
    c.scoreLow = static_cast<uint8_t>(scoreLow->value());
    c.scoreHigh = static_cast<uint8_t>(scoreHigh->value());
    c.commandInterval = static_cast<int16_t>(interval->value());
    c.sendExclusive = exclusive->isChecked() ? 1 : 0;
    c.inputVelocity = static_cast<uint8_t>(velocity->value());
    // Without a selection currentData is an empty QVariant, whose toInt is 0, so quality 0 is
    // stored.
    c.audioQuality = static_cast<int8_t>(std::max(0, qualityList->currentData().toInt()));
    if (layoutList->currentIndex() >= 0) {
      const int mode = layoutList->currentData().toInt();
      // Compared before the next line overwrites the old mode. With no row selected the stored
      // mode stays as it is.
      if (mode != c.screenLayout) layoutChanged_ = 1;
      c.screenLayout = static_cast<int8_t>(mode);
    }
    c.adviceShown = advice->isChecked() ? 1 : 0;
    c.thickenForMobile = thicken->isChecked() ? 1 : 0;
    c.hideWebLibrary = hideWeb->isChecked() ? 1 : 0;
    CloseAfterButton(QDialog::Accepted, 100);
  } else if (index == 1) {
    // RESET works at once and leaves the dialog open. The devices are closed while the settings
    // still name the old ones, and the output is opened only after the defaults are in.
    if (host_) host_->CloseMidiDevices();
    char songPath[sizeof c.songPath];
    // The song path is not part of a reset: the whole field is set aside and put back after the
    // defaults are filled in.
    std::memcpy(songPath, c.songPath, sizeof songPath);
    const int kept = c.screenLayout;
    if (host_) host_->FillDefaultSettings(&c);
    if (c.screenLayout != kept) layoutChanged_ = 1;
    std::memcpy(c.songPath, songPath, sizeof songPath);
    if (host_) host_->OpenMidiOut();
    LoadControls();
  }
}

// The guide does not wait for OK: the click stores the flag and then updates the melody panel.
// Without a panel only the flag changes.
void CConfigDlg::OnGuideClicked() {
  if (!config_) return;
  config_->guideShown = guide->isChecked() ? 1 : 0;
  if (!melodyPanel_) return;
  melodyPanel_->SetKeyLabels();
  melodyPanel_->ColourScaleKeys();
  if (config_->guideShown == 1) {
    melodyPanel_->SetLengthLabels();
  } else {
    melodyPanel_->ClearLengthLabels();
  }
}

void CConfigDlg::ErrorMsg(int code) { ShowMessage(code == 1 ? kRangeMessage : "ErrorMsg"); }

void CConfigDlg::CopyPictures() { CButtonPicture3::BlitAll(); }

// ------------------------------------------------------------------------------- CInoutConfigDlg

namespace {
// The row number is the stored lyricEventMode, so the order must not change.
const char* const kLyricEventRows[4] = {"Lyric", "Note Name", "Lyric and Note Name", "None"};
const char* const kPathTooLong = "エンコーダのパスが長すぎます。";
const char* const kPathCharacters = "エンコーダのパスに使えない文字があります。";
}  // namespace

CInoutConfigDlg::CInoutConfigDlg(QWidget* parent) : CModalDialog(kTemplateId, parent) {
  setWindowTitle(plat::ToQString("入出力設定"));
  pathBox = MakeControl<QLineEdit>(1171);
  browse = MakeControl<QPushButton>(1172);
  browse->setText(QStringLiteral("..."));
  // Qt makes push buttons in a dialog auto-default, and Return in the path box would then press
  // this one; without it Return leads to accept and so to OnOk.
  browse->setAutoDefault(false);
  lyricEvents = MakeControl<QComboBox>(1192);
  okHost = MakeControl<COffScreenControl>(1065);
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

CInoutConfigDlg::~CInoutConfigDlg() {
  buttons_.reset();
  if (g_inoutDlg == this) g_inoutDlg = nullptr;
}

CInoutConfigDlg* CInoutConfigDlg::Instance() { return g_inoutDlg; }

bool CInoutConfigDlg::OnInitDialog() {
  g_inoutDlg = this;
  const int y = AtScale100() ? 120 : 140;
  buttons_ = std::make_unique<CButtonPicture3>(
      [](int) {
        if (CInoutConfigDlg* d = Instance()) d->OnOk();
      },
      [](int) {}, okHost, plat::Rect{330, y, 418, y + 30}, "   O   K", kReleasedBitmap,
      kPressedBitmap, 0);
  okHost->SetId(0);
  CButtonPicture3::DrawAll();
  MakeLabel(this, "MP3エンコーダ")->setGeometry(10, 8, 300, 18);
  pathBox->setGeometry(10, 28, 350, 24);
  browse->setGeometry(366, 28, 52, 24);
  MakeLabel(this, "MIDIファイルの歌詞イベント")->setGeometry(10, 62, 300, 18);
  PlaceControls({{1192, 10, 82, 210, 160}});
  resize(428, y + 40);
  if (config_) {
    pathBox->setText(dialog_text::FromField(config_->encoderPath, sizeof config_->encoderPath));
  }
  for (const char* row : kLyricEventRows) lyricEvents->addItem(plat::ToQString(row));
  // A stored mode above 3 selects nothing, and OnOk then leaves that value untouched.
  if (config_) lyricEvents->setCurrentIndex(config_->lyricEventMode <= 3 ? config_->lyricEventMode : -1);
  return true;
}

// A chosen path goes into the settings at once, without waiting for OK; a cancelled choice or a
// refused path changes nothing.
void CInoutConfigDlg::OnBrowse() {
  if (!config_) return;
  std::filesystem::path chosen;
  // The encoder is any program the user names; nothing here ends in ".exe".
  if (GneOpenFileDialog(nullptr, "all files|*|", &chosen) != 1) return;
  std::string cp932;
  if (!plat::TryUtf8ToCp932(chosen.string(), cp932) || GneHasControlCharacters(cp932)) {
    ShowMessage(kPathCharacters);
    return;
  }
  // A path of exactly the field's size is refused too, since the last byte is needed for the
  // ending zero.
  if (cp932.size() >= sizeof config_->encoderPath) {
    ShowMessage(kPathTooLong);
    return;
  }
  dialog_text::StoreField(config_->encoderPath, sizeof config_->encoderPath, cp932);
  // Read back from the field, so the box shows what is really stored.
  pathBox->setText(dialog_text::FromField(config_->encoderPath, sizeof config_->encoderPath));
}

// Checks the path again because it can be typed as well as browsed. A refusal stores neither the
// path nor the lyric mode and keeps the dialog open.
void CInoutConfigDlg::OnOk() {
  if (!config_ || ClosePending()) return;
  // The settings keep a path as text without control characters (a start reads any other as
  // damage): one holding them is said here, as one outside CP932 is.
  std::string cp932;
  if (!dialog_text::ToCp932(pathBox->text(), &cp932) || GneHasControlCharacters(cp932)) {
    ShowMessage(kPathCharacters);
    return;
  }
  if (cp932.size() >= sizeof config_->encoderPath) {
    ShowMessage(kPathTooLong);
    return;
  }
  dialog_text::StoreField(config_->encoderPath, sizeof config_->encoderPath, cp932);
  if (lyricEvents->currentIndex() >= 0) {
    config_->lyricEventMode = static_cast<uint8_t>(lyricEvents->currentIndex());
  }
  // Calls done and not accept: accept is overridden to come here, and the two would call each
  // other without end.
  done(QDialog::Accepted);
}

// Return reaches a QDialog through accept, so it passes the same checks as the OK button.
void CInoutConfigDlg::accept() { OnOk(); }

void CInoutConfigDlg::CopyPictures() { CButtonPicture3::BlitAll(); }

// ------------------------------------------------------------------------------------- CDebugDlg

CDebugDlg::CDebugDlg(QWidget* parent) : CModalDialog(kTemplateId, parent) {
  setWindowTitle(plat::ToQString("デバッグ用"));
}

bool CDebugDlg::OnInitDialog() {
  QSpinBox* number = MakeNumberBox(1137);
  number->hide();
  auto* ok = MakeControl<QPushButton>(1);
  ok->setText(QStringLiteral("OK"));
  ok->setGeometry(60, 40, 80, 26);
  // Goes straight to QDialog::accept; no value is read from the hidden number box or stored.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  resize(200, 80);
  return true;
}
