#include "platform/qt/qt_message_sink.h"

#include "platform/qt/qt_text.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace plat {

namespace {

// Calls `then` (on the next turn of the event loop, on `context`) once `box` is hidden or gone:
// it lives as the box's child and fires at the latest when the box deletes it.
class WhenClosed : public QObject {
 public:
  WhenClosed(QWidget* box, QObject* context, std::function<void()> then)
      : QObject(box), context_(context), then_(std::move(then)) {
    box->installEventFilter(this);
  }
  ~WhenClosed() override { Fire(); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) Fire();
    return false;
  }

 private:
  void Fire() {
    if (!then_ || !context_) return;
    QTimer::singleShot(0, context_.data(), std::move(then_));
    then_ = nullptr;
  }

  QPointer<QObject> context_;
  std::function<void()> then_;
};

}  // namespace

QtMessageSink::QtMessageSink(const std::string& title)
    : title_(ToQString(title)), context_(std::make_unique<QObject>()) {}

QtMessageSink::~QtMessageSink() {
  // Nothing held back comes any more, not even when the notice on the screen goes.
  heldBack_.clear();
  context_.reset();
  delete notice_.data();
}

void QtMessageSink::SetParent(QWidget* parent) { parent_ = parent; }

QWidget* QtMessageSink::Owner() const {
  // A modal dialog or box that is open takes every click: what opens now belongs to it.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (parent_) return parent_;
  return QApplication::activeWindow();
}

int QtMessageSink::Show(BoxKind kind, const std::string& text) {
  const QString qtext = ToQString(text);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return HeadlessSink().Show(kind, text);
  if (QThread::currentThread() == app->thread()) return ShowOnUiThread(kind, qtext);
  int answer = kIdOk;
  QMetaObject::invokeMethod(
      app, [&]() { answer = ShowOnUiThread(kind, qtext); }, Qt::BlockingQueuedConnection);
  return answer;
}

int QtMessageSink::ShowOnUiThread(BoxKind kind, const QString& text) {
  // The owner may go while the box waits (a dialog that deletes itself): the box goes with it.
  QPointer<QMessageBox> box = new QMessageBox(Owner());
  box->setWindowTitle(title_);
  box->setText(text);
  switch (kind) {
    case BoxKind::Error:
      box->setIcon(QMessageBox::Warning);
      box->setStandardButtons(QMessageBox::Ok);
      break;
    case BoxKind::Confirm:
      box->setIcon(QMessageBox::Question);
      box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box->setDefaultButton(QMessageBox::Ok);
      break;
    case BoxKind::Message:
      box->setIcon(QMessageBox::Information);
      box->setStandardButtons(QMessageBox::Ok);
      break;
  }
  // System-modal in spirit: the box stays above the program's windows.
  if (kind != BoxKind::Message) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box->setWindowModality(Qt::ApplicationModal);
  const int result = box->exec();
  delete box.data();
  if (kind == BoxKind::Confirm) return result == QMessageBox::Ok ? kIdOk : kIdCancel;
  return kIdOk;
}

void QtMessageSink::Notify(const std::string& text) {
  const QString qtext = ToQString(text);
  if ((notice_ && notice_->text() == qtext) ||
      std::find(heldBack_.begin(), heldBack_.end(), qtext) != heldBack_.end())
    return;
  heldBack_.push_back(qtext);
  ShowHeldBack();
}

void QtMessageSink::ShowHeldBack() {
  if (heldBack_.empty()) return;
  // A box that waits for the user is not covered: the notice comes when it has closed.
  if (QWidget* modal = QApplication::activeModalWidget(); qobject_cast<QMessageBox*>(modal)) {
    if (!watching_) {
      watching_ = true;
      new WhenClosed(modal, context_.get(), [this] {
        watching_ = false;
        ShowHeldBack();
      });
    }
    return;
  }
  if (notice_) return;  // the next one follows when this one is answered
  const QString text = heldBack_.front();
  heldBack_.erase(heldBack_.begin());
  auto* box = new QMessageBox(QMessageBox::Information, title_, text, QMessageBox::Ok, Owner());
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Modal, so that no dialog opened later can leave its OK out of reach; shown, not run: the
  // caller goes on.
  box->setWindowModality(Qt::ApplicationModal);
  notice_ = box;
  QObject::connect(box, &QObject::destroyed, context_.get(), [this] { ShowHeldBack(); });
  box->show();
}

}  // namespace plat
