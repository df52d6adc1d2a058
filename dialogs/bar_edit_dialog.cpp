/*
 * Asks for an edit operation and the numbers it needs, laid out to read as one sentence. Choosing
 * an operation runs OnOperationChanged, which words the labels and the boxes' captions, then
 * LayoutForOperation, which shows the boxes in use and gives them ranges and starting values from
 * the stored from and to. TakeValues writes the boxes back to the fields and offers them to the
 * apply callback, which can refuse and keep the dialog open. An operation of -1 afterwards means
 * the dialog was cancelled.
 */
#include "dialogs/bar_edit_dialog.h"

#include "draw/button_picture.h"
#include "draw/offscreen_control.h"
#include "platform/qt/number_box.h"
#include "platform/qt/qt_text.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>

#include <utility>

// The code, not the row, is stored with the list item and handed to apply; the switches below are
// written in these codes.
const BarEditOperation BarEditOperationTable[16] = {
    {0, "ｺﾋﾟｰ"},
    {1, "移動"},
    {2, "挿入"},
    {3, "削除(小節)"},
    {4, "削除(拍)"},
    {5, "削除(8分音符)"},
    {6, "歌詞クリア"},
    {7, "トランスポーズ"},
    {8, "音価を半分に"},
    {9, "音価を倍に"},
    {10, "6/8拍子を4/4拍子に"},
    {11, "4/4拍子を6/8拍子に"},
    {12, "自動でｺｰﾄﾞ作成"},
    {13, "自動でﾒﾛﾃﾞｨ作成"},
    {14, "自動でﾒﾛﾃﾞｨとｺｰﾄﾞ作成"},
    {15, "ﾒﾛﾃﾞｨとｺｰﾄ垂直反転"},
};

namespace {

CCopyDlg* g_instance = nullptr;

// The button row's top at display scales other than 100.
int ButtonTop(int scale) {
  // Scales from 101 to 125 fall through to 120. At scale 100 the caller uses fixed places and
  // ignores this value.
  if (scale >= 126 && scale <= 150) return 140;
  if (scale >= 151 && scale <= 175) return 160;
  if (scale >= 176 && scale <= 200) return 190;
  return 120;
}

// Signals are blocked because changing the range or the value of the first box would otherwise run
// OnFromChanged and move the last one. The range goes first, as the value is clamped to it: bar
// 257 in a range of 1 to 256 becomes 256.
void SetSpin(QSpinBox* box, int low, int high, int value) {
  const QSignalBlocker block(box);
  box->setRange(low, high);
  box->setValue(value);
}

}  // namespace

CCopyDlg* CCopyDlg::Instance() { return g_instance; }

CCopyDlg::CCopyDlg(QWidget* parent) : CDialogSkeleton(kTemplateId, parent) {
  setWindowTitle(plat::ToQString("編集"));
  fromBox = MakeNumberBox(1024);
  toBox = MakeNumberBox(1026);
  targetBox = MakeNumberBox(1028);
  fromLabel = MakeControl<QLabel>(1068);
  toLabel = MakeControl<QLabel>(1069);
  targetLabel = MakeControl<QLabel>(1030);
  tailLabel = MakeControl<QLabel>(1031);
  targetLabel->setText(plat::ToQString("小節目に"));
  tailLabel->setText(plat::ToQString("する。"));
  for (QLabel* l : {fromLabel, toLabel, targetLabel, tailLabel}) UseDialogColours(l);
  operationList = MakeControl<QComboBox>(1051);
  buttonHosts[0] = MakeControl<COffScreenControl>(1065);
  buttonHosts[1] = MakeControl<COffScreenControl>(1066);
  // 取消 drops whatever the boxes hold, a number past an end too.
  buttonHosts[1]->SetLeavesTyping(true);
  // This signal comes only from the user's choice, not from setCurrentIndex, which is why
  // OnInitDialog calls the handler itself.
  connect(operationList, qOverload<int>(&QComboBox::activated), this,
          [this] { OnOperationChanged(); });
  connect(fromBox, qOverload<int>(&QSpinBox::valueChanged), this, [this] { OnFromChanged(); });
}

CCopyDlg::~CCopyDlg() {
  buttons_.reset();
  if (g_instance == this) g_instance = nullptr;
}

bool CCopyDlg::OnInitDialog() {
  ready = 0;
  g_instance = this;
  targetBox->show();
  targetLabel->show();
  for (const BarEditOperation& op : BarEditOperationTable) {
    operationList->addItem(plat::ToQString(op.label), op.code);
  }
  operationList->setCurrentIndex(0);
  // The highest bar is 1024 divided by the beats in a bar: 256 in 4/4, 341 in 3/4. A beat count of
  // zero or less is taken as 4, which avoids a division by zero. LayoutForOperation repeats this
  // sum, so both must change together.
  const int bars = 1024 / (beatsPerBar > 0 ? beatsPerBar : 4);
  SetSpin(targetBox, 1, bars, 1);
  PlaceControls({
      {1024, 10, 10, 70, 34},  {1068, 74, 13, 160, 31}, {1026, 160, 10, 220, 34},
      {1069, 224, 13, 320, 31}, {1028, 10, 50, 70, 74}, {1030, 74, 53, 140, 71},
      {1051, 140, 50, 273, 300}, {1031, 277, 53, 323, 71},
  });
  LayoutForOperation();

  const bool at100 = AtScale100();
  const int scale = Owner() ? Owner()->DisplayScale() : 100;
  const int y = ButtonTop(scale);
  const plat::Rect ok = at100 ? plat::Rect{50, 95, 138, 125} : plat::Rect{60, y, 148, y + 30};
  const plat::Rect cancel =
      at100 ? plat::Rect{170, 95, 258, 125} : plat::Rect{190, y, 278, y + 30};
  auto press = [](int number) {
    if (CCopyDlg* d = Instance()) d->OnButton(number);
  };
  buttons_ = std::make_unique<CButtonPicture3>(press, [](int) {}, buttonHosts[0], ok,
                                               at100 ? "　入　力" : "　入 力", 168, 167, 0);
  buttons_->AddButton(buttonHosts[1], cancel, at100 ? "　取　消" : "　取 消", 168, 167, 1);
  CButtonPicture3::DrawAll();
  // The height follows the buttons: 125 + 12 = 137 at scale 100, and 140 + 30 + 12 = 182 at scale
  // 150.
  setFixedSize(330, (at100 ? 125 : y + 30) + 12);

  OnOperationChanged();
  ready = 1;
  return true;
}

void CCopyDlg::CopyPictures() {
  if (buttons_) CButtonPicture3::BlitAll();
}

// The labels stand between the boxes so that a copy reads "3 小節目から 6 小節目までを 7 小節目に ｺﾋﾟｰ する。"
// Operations 4 and 5 count beats or eighths in the second box, so its label changes with them.
void CCopyDlg::OnOperationChanged() {
  operation = operationList->currentData().toInt();
  const char* fromText = "小節目から";
  const char* toText = "小節目までを";
  bool targetShown = false;
  switch (operation) {
    case 0:
    case 1:
      targetShown = true;
      targetLabel->setText(plat::ToQString("小節目に"));
      break;
    case 7:
      targetShown = true;
      targetLabel->setText(plat::ToQString("の値で"));
      break;
    case 4:
      fromText = "小節目の";
      toText = "拍目を";
      break;
    case 5:
      fromText = "小節目の";
      toText = "つ目を";
      break;
    default: break;
  }
  fromLabel->setText(plat::ToQString(fromText));
  toLabel->setText(plat::ToQString(toText));
  // The same operations, 0, 1 and 7, show the target box in LayoutForOperation; the two conditions
  // must stay in step.
  targetLabel->setVisible(targetShown);
  // Each box's refusal names it as the window's refusals of the edit do.
  namespace field = bar_edit_field;
  const bool beatOrEighth = operation == 4 || operation == 5;
  const std::pair<QSpinBox*, const char*> named[] = {
      {fromBox, beatOrEighth ? field::kBeatBar : field::kFirstBar},
      {toBox, operation == 4 ? field::kBeat : operation == 5 ? field::kEighth : field::kLastBar},
      {targetBox, operation == 1   ? field::kMoveTarget
                  : operation == 7 ? field::kSemitones
                                   : field::kCopyTarget}};
  for (const auto& [box, name] : named) {
    if (auto* number = qobject_cast<plat::NumberBox*>(box)) number->SetCaption(name);
  }
  LayoutForOperation();
}

// The starting values come from the from and to fields, not from the boxes, so switching the
// operation drops numbers typed but not yet taken.
void CCopyDlg::LayoutForOperation() {
  const int op = operation;
  // These two operations need no numbers, so the boxes are hidden with their values left as they
  // are. TakeValues still reads them and passes them on.
  if (op == 10 || op == 11) {
    for (QWidget* w : {static_cast<QWidget*>(fromBox), static_cast<QWidget*>(toBox),
                       static_cast<QWidget*>(fromLabel), static_cast<QWidget*>(toLabel),
                       static_cast<QWidget*>(targetBox)}) {
      w->hide();
    }
    targetLabel->hide();
    return;
  }
  for (QWidget* w : {static_cast<QWidget*>(fromBox), static_cast<QWidget*>(toBox),
                     static_cast<QWidget*>(fromLabel), static_cast<QWidget*>(toLabel)}) {
    w->show();
  }
  targetBox->setVisible(op == 0 || op == 1 || op == 7);
  const int bars = 1024 / (beatsPerBar > 0 ? beatsPerBar : 4);
  const int f = from, t = to;
  switch (op) {
    case 0: case 1: case 6: case 8: case 9: case 15:
      // The target starts on the bar after the range: bars 3 to 6 suggest 7.
      SetSpin(fromBox, 1, bars, f);
      SetSpin(toBox, 1, bars, t);
      SetSpin(targetBox, 1, bars, t + 1);
      break;
    case 2:
      SetSpin(fromBox, 1, bars, t + 1);
      SetSpin(toBox, 1, bars, t + 1);
      SetSpin(targetBox, 1, bars, t + 1);
      break;
    case 3:
      SetSpin(fromBox, 1, bars, f);
      SetSpin(toBox, 1, bars, t);
      break;
    case 4:
      SetSpin(fromBox, 1, bars, t + 1);
      // The second box is a beat within the one bar chosen, and in operation 5 an eighth, two to a
      // beat: 1 to 4 or 1 to 8 in 4/4.
      SetSpin(toBox, 1, beatsPerBar, 1);
      break;
    case 5:
      SetSpin(fromBox, 1, bars, t + 1);
      SetSpin(toBox, 1, 2 * beatsPerBar, 1);
      break;
    case 7:
      SetSpin(fromBox, 1, bars, f);
      SetSpin(toBox, 1, bars, t);
      // Here the target box holds semitones, an octave down to an octave up, and starts at 12.
      SetSpin(targetBox, -12, 12, 12);
      break;
    case 12: case 13: case 14:
      SetSpin(fromBox, 1, bars, t + 1);
      SetSpin(toBox, 1, bars, t + 1);
      SetSpin(targetBox, targetBox->minimum(), targetBox->maximum(), t + 1);
      break;
    default: break;
  }
}

void CCopyDlg::OnFromChanged() {
  // While the dialog is being set up nothing is adjusted. For operations 4 and 5 the second box is
  // a beat or an eighth, which has no order with the bar number. Otherwise raising the first bar
  // to 9 over a last bar of 4 pulls the last to 9.
  if (!ready || operation == 4 || operation == 5) return;
  if (toBox->value() < fromBox->value()) toBox->setValue(fromBox->value());
}

void CCopyDlg::TakeValues() {
  // The typing pending in the boxes is taken (Enter comes here with no click to end it); a
  // number typed past its box's end is said, and the dialog stays with it.
  if (!plat::NumberBox::TakeAllTyping(this)) return;
  operation = operationList->currentData().toInt();
  from = fromBox->value();
  // The numbers go as they were typed: a last bar typed below the first is no range, and the
  // main window refuses it, saying so, as it refuses any other number the song cannot take.
  to = toBox->value();
  // The range tops out at 1024 even with one beat to a bar, so the number fits 16 bits.
  target = static_cast<int16_t>(targetBox->value());
  // With no callback set, the numbers are accepted as they are. After a refusal the fields keep
  // the refused numbers, and the next change of operation starts from them.
  if (apply && !apply(operation, from, to, target)) return;
  accept();
}

void CCopyDlg::OnButton(int index) {
  if (index == 0) {
    TakeValues();
  } else if (index == 1) {
    operation = -1;
    QDialog::reject();
  }
}

void CCopyDlg::keyPressEvent(QKeyEvent* event) {
  // Enter is caught here so that it takes the values, whichever child passed the key up, before
  // the base class can treat it as a default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    TakeValues();
    return;
  }
  CDialogSkeleton::keyPressEvent(event);
}

// Closing by a way that QDialog sends through reject(), such as Escape, leaves the same mark as
// the cancel button.
void CCopyDlg::reject() {
  operation = -1;
  QDialog::reject();
}
