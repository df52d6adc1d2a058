// The program's message boxes shown for real (modal, each with an event loop of its own) and
// answered with the mouse as a user answers them.
#pragma once

#include "platform/core/message_sink.h"
#include "platform/qt/qt_message_sink.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <vector>

namespace cantrel_test {

// For its life the boxes of the program are real ones: each is seen (its text kept) and its OK
// clicked with the mouse. A box that comes back more than a few times is left with Escape instead
// (a guard that failed would open box over box for ever). The test's recorder comes back after.
class RealBoxes {
 public:
  RealBoxes() : sink_("Cantrel") {
    plat::InstallSink(&sink_);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Answer(); });
    poll_.start(5);
  }
  ~RealBoxes() { plat::InstallSink(&Sink()); }
  RealBoxes(const RealBoxes&) = delete;
  RealBoxes& operator=(const RealBoxes&) = delete;

  std::vector<QString> seen;

 private:
  // Each box is answered once, by an event of its own: a click that opens another box waits in
  // that box's run, and the look for boxes goes on there.
  void Answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->property(kAnswered).toBool()) return;
    box->setProperty(kAnswered, true);
    seen.push_back(box->text());
    const bool leave = seen.size() > 3;
    QTimer::singleShot(0, box, [box, leave] {
      if (leave) {
        QTest::keyClick(box, Qt::Key_Escape);
        return;
      }
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
      // A click refused (by a guard that failed) leaves the box open: it is left with Escape.
      if (box->isVisible()) QTest::keyClick(box, Qt::Key_Escape);
    });
  }

  static constexpr const char* kAnswered = "answeredByTest";
  plat::QtMessageSink sink_;
  QTimer poll_;
};

}  // namespace cantrel_test
