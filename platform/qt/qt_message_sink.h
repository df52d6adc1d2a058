// The graphical message-box sink: every box of the system (errors, questions, information)
// runs as a QMessageBox on the UI thread. A box asked for by a worker thread is shown on the UI
// thread and the worker waits for the answer.
//
// Boxes and notices are owned by the window that is active: the modal dialog or box that is open,
// else the window given with SetParent. A box is modal to the whole program, so its OK is always
// the one button that takes a click.
#pragma once

#include "platform/core/message_sink.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QMessageBox;
class QObject;
class QWidget;

namespace plat {

class QtMessageSink : public MessageSink {
 public:
  // `title` is the caption of every box (CP932).
  explicit QtMessageSink(const std::string& title);
  ~QtMessageSink() override;
  int Show(BoxKind kind, const std::string& text) override;

  // The window the boxes are shown over when no modal dialog is open (optional; null = none).
  void SetParent(QWidget* parent);

  // A notice (CP932) that nothing waits for: the caller goes on at once. It is shown owned by the
  // window that is active and modal, so its OK always closes it; while a box waits for the user
  // it is held back and shown when that box has closed. A notice of the same text that is still
  // on the screen or held back is not shown twice. UI thread only.
  void Notify(const std::string& text);

 private:
  int ShowOnUiThread(BoxKind kind, const QString& text);
  // The window a box or notice opened now belongs to.
  QWidget* Owner() const;
  // Shows the held-back notices unless a box still waits for the user.
  void ShowHeldBack();

  QString title_;
  QWidget* parent_ = nullptr;
  QPointer<QMessageBox> notice_;
  std::vector<QString> heldBack_;
  // Carries the calls that come back after a box closes; they end with the sink.
  std::unique_ptr<QObject> context_;
  bool watching_ = false;
};

}  // namespace plat
