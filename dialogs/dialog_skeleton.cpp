#include "dialogs/dialog_skeleton.h"

#include "dialogs/dialog_text.h"
#include "draw/offscreen_control.h"
#include "platform/qt/app_message.h"
#include "platform/qt/keyboard_hook.h"
#include "platform/qt/number_box.h"
#include "util/gne.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

QColor ToQColor(plat::ColorRef c) {
  return QColor(plat::GetRValue(c), plat::GetGValue(c), plat::GetBValue(c));
}

// Watches a drop-down's rows and size and gives it the face its widest row needs.
class RowsWholeWatch : public QObject {
 public:
  static constexpr const char* kName = "rowsWhole";
  explicit RowsWholeWatch(QComboBox* list) : QObject(list), list_(list), face_(Given(list)) {
    setObjectName(QLatin1String(kName));
    // The open list shows its rows in the face the list was given, whatever the closed one uses.
    list->view()->setFont(face_);
    QAbstractItemModel* rows = list->model();
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this] { Fit(); });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [this] { Fit(); });
    connect(rows, &QAbstractItemModel::dataChanged, this, [this] { Fit(); });
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { Fit(); });
    connect(rows, &QAbstractItemModel::layoutChanged, this, [this] { Fit(); });
    list->installEventFilter(this);
    Fit();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == list_) {
      if (event->type() == QEvent::Resize) Fit();
      // A face set on the list by its dialog is the one to start from.
      if (event->type() == QEvent::FontChange && !fitting_) {
        face_ = Given(list_);
        list_->view()->setFont(face_);
        Fit();
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // The list's face with its size set on it: a face that only inherits its size would follow
  // the closed list's smaller one into the open list.
  static QFont Given(const QComboBox* list) {
    QFont face = list->font();
    face.setPixelSize(QFontInfo(face).pixelSize());
    return face;
  }

  void Fit() {
    if (fitting_) return;
    fitting_ = true;
    const int room = CDialogSkeleton::ListTextRoom(list_);
    QFont font = face_;
    const int given = QFontInfo(face_).pixelSize();
    const int least = given - CDialogSkeleton::kListShrinkPixels;
    for (int pixels = given; pixels >= least; --pixels) {
      if (pixels < given) font.setPixelSize(pixels);
      const QFontMetrics metrics(font);
      int widest = 0;
      for (int row = 0; row < list_->count(); ++row) {
        widest = std::max(widest, metrics.horizontalAdvance(list_->itemText(row)));
      }
      if (widest <= room) break;
    }
    if (list_->font() != font) list_->setFont(font);
    fitting_ = false;
  }

  QComboBox* list_;
  QFont face_;
  bool fitting_ = false;
};

}  // namespace

void CDialogSkeleton::KeepRowsWhole(QComboBox* list) {
  if (list && !list->findChild<QObject*>(QLatin1String(RowsWholeWatch::kName),
                                         Qt::FindDirectChildrenOnly)) {
    new RowsWholeWatch(list);
  }
}

CDialogSkeleton::CDialogSkeleton(int templateId, QWidget* parent)
    : QDialog(parent), templateId_(templateId) {
  setObjectName(QString::number(templateId));
  // The dialog answers its own colour request with its background; its children show through
  // to it but keep the toolkit's text colours.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(kBackColour));
  setPalette(pal);
}

CDialogSkeleton::~CDialogSkeleton() = default;

bool CDialogSkeleton::AtScale100() const { return !owner_ || owner_->DisplayScale() == 100; }

bool CDialogSkeleton::Create() {
  if (created_) return true;
  created_ = true;
  const bool ok = OnInitDialog();
  for (QComboBox* list : findChildren<QComboBox*>()) KeepRowsWhole(list);
  // The dialog's controls, those made later too, are watched for Ctrl keys from here on. A
  // forwarded key that is one of the main window's commands stops here; any other goes on to
  // the control as usual.
  new CtrlKeyWatch(
      this,
      [this](int vk) {
        if (!forwardCtrlKeys_) return false;
        PostToMain(kMsgCtrlKey, static_cast<uintptr_t>(vk), 1);
        return owner_ && owner_->IsCtrlCommand(vk);
      },
      [this](int vk) { return forwardCtrlKeys_ && owner_ && owner_->IsCtrlCommand(vk); });
  return ok;
}

int CDialogSkeleton::exec() {
  Create();
  const KeyboardHookPause pause(owner_ && owner_->InputMode() == 0);
  return QDialog::exec();
}

void CDialogSkeleton::ShowMessage(const std::string& text) {
  const KeyboardHookPause pause(owner_ && owner_->InputMode() == 0);
  GneMessageBox(text);
}

plat::NumberBox* CDialogSkeleton::MakeNumberBox(int id, const char* caption) {
  auto* box = MakeControl<plat::NumberBox>(id);
  box->SetCaption(caption);
  return box;
}

bool CDialogSkeleton::TakeStorable(const QString& text, const char* field, std::string* out) {
  if (dialog_text::ToCp932(text, out)) return true;
  ShowMessage(std::string(field) + "に使えない文字があります。");
  return false;
}

void CDialogSkeleton::CloseAfterButton(int result, int delayMs) {
  if (closePending_) return;
  closePending_ = true;
  QTimer::singleShot(delayMs, this, [this, result] {
    closePending_ = false;
    done(result);
  });
}

void CDialogSkeleton::UseDialogColours(QWidget* label) {
  if (!label) return;
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ToQColor(kTextColour));
  pal.setColor(QPalette::Window, ToQColor(kBackColour));
  label->setPalette(pal);
}

void CDialogSkeleton::PlaceControls(std::initializer_list<ControlPlace> places) {
  for (const ControlPlace& p : places) {
    QWidget* w = findChild<QWidget*>(QString::number(p.id), Qt::FindDirectChildrenOnly);
    if (!w) continue;
    const int height = p.bottom - p.top;
    if (auto* list = qobject_cast<QComboBox*>(w)) {
      w->setGeometry(p.left, p.top, p.right - p.left, kClosedListHeight);
      if (height > kClosedListHeight) list->setMaxVisibleItems(std::max(3, height / 16));
    } else {
      w->setGeometry(p.left, p.top, p.right - p.left, height);
    }
  }
}

int CDialogSkeleton::ListTextRoom(const QComboBox* list) {
  QStyleOptionComboBox option;
  option.initFrom(list);
  option.editable = list->isEditable();
  option.frame = list->hasFrame();
  const QRect field =
      list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
  // The chosen row's text is drawn a pixel in from each side of the field, and cut at its end.
  return field.width() - 2;
}

void CDialogSkeleton::WidenListLeftward(QComboBox* list, const QStringList& rows,
                                        QWidget* neighbour, QWidget* caption,
                                        QWidget* neighbourCaption) {
  int widest = 0;
  for (const QString& row : rows) widest = std::max(widest, list->fontMetrics().horizontalAdvance(row));
  const int grow = widest - ListTextRoom(list);
  if (grow <= 0) return;
  list->setGeometry(list->geometry().adjusted(-grow, 0, 0, 0));
  if (caption) caption->setGeometry(caption->geometry().adjusted(-grow, 0, 0, 0));
  if (neighbour) neighbour->setGeometry(neighbour->geometry().adjusted(0, 0, -grow, 0));
  if (neighbourCaption) {
    neighbourCaption->setGeometry(neighbourCaption->geometry().adjusted(0, 0, -grow, 0));
  }
}

QPlainTextEdit* CDialogSkeleton::MakeAdviceBox(int id) {
  auto* box = MakeControl<QPlainTextEdit>(id);
  box->setReadOnly(true);
  // Every line fits the box's width, and the lines its height.
  QFont small = box->font();
  small.setPixelSize(kAdvicePixels);
  box->setFont(small);
  box->setLineWrapMode(QPlainTextEdit::NoWrap);
  box->document()->setDocumentMargin(1);
  return box;
}

void CDialogSkeleton::ShowAdviceText(QPlainTextEdit* box, const QString& text) {
  // Every line shows whole: while the widest is wider than the box (a leap over ten octaves names
  // a long interval), the face goes down a pixel, to 7 at the least.
  const QStringList lines = text.split(QLatin1Char('\n'));
  const int margins = 2 * static_cast<int>(std::ceil(box->document()->documentMargin())) + 2;
  const int room = box->contentsRect().width() - box->verticalScrollBar()->sizeHint().width() - margins;
  QFont font = box->font();
  for (int pixels = kAdvicePixels; pixels >= kSmallestAdvicePixels; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    if (widest <= room) break;
  }
  box->setFont(font);
  box->setPlainText(text);
}

void CDialogSkeleton::Send(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  WindowProc(message, wparam, lparam);
}

void CDialogSkeleton::Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  plat::PostAppMessage(this, message, wparam, lparam);
}

void CDialogSkeleton::PostToMain(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (owner_) owner_->PostToMain(message, wparam, lparam);
}

void CDialogSkeleton::customEvent(QEvent* event) {
  if (const plat::AppMessage* m = plat::IsAppMessage(event)) {
    WindowProc(m->message, m->wparam, m->lparam);
    return;
  }
  QDialog::customEvent(event);
}

void CDialogSkeleton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ToQColor(kBackColour));
  p.end();
  CopyPictures();
}

COffScreenControl* CDialogSkeleton::AddPictureHost(int id) {
  auto* host = new COffScreenControl(this);
  host->setObjectName(QString::number(id));
  host->show();
  return host;
}
