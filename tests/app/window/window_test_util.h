// What the main window's tests share.
#pragma once

#include "tests/support/event_wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>

namespace window_test {

// Runs the event loop until `done` holds (see cantrel_test::PumpUntil); whether it holds.
template <typename Pred>
bool PumpUntil(Pred done, int ms = cantrel_test::kEventWaitMs) {
  return cantrel_test::PumpUntil(std::function<bool()>(std::move(done)), ms);
}

// Runs `act` on the dialog D::Current() as soon as it shows, from that dialog's own event loop
// (no nested loop, so the caller's modal runs go on in order). Gives up when its poll time is
// over.
template <typename D>
void WhenShown(std::function<void(D*)> act) {
  auto* timer = new QTimer;
  auto time = std::make_shared<cantrel_test::PollTime>();
  QObject::connect(timer, &QTimer::timeout, [timer, time, act] {
    D* d = D::Current();
    const bool shown = d && d->isVisible();
    if (shown || time->Over()) {
      timer->stop();
      timer->deleteLater();
    }
    if (shown) act(d);
  });
  timer->start(10);
}

// A file dropped on the window from a file manager: its URL in the drop's data.
inline void DropFile(QObject* window, const std::filesystem::path& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  window->event(&drop);
}

// A text dragged in over the window from a point of it and dropped there, as a drag from one of
// the program's rows arrives (entered, moved, dropped); whether the drop was taken. `dropButtons`
// are the buttons held as the drop arrives.
inline bool DropText(QWidget* window, QPoint at, const QString& text,
                     Qt::MouseButtons dropButtons = Qt::LeftButton) {
  QMimeData data;
  data.setText(text);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, dropButtons, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
  return drop.isAccepted();
}

// A row picked in a drop-down as the user picks it: the list opened, the row reached from the
// top with the arrow keys and taken with Enter.
inline void ChooseInList(QComboBox* list, int row) {
  list->showPopup();
  QAbstractItemView* view = list->view();
  QTest::keyClick(view, Qt::Key_Home);
  for (int r = 0; r < row; ++r) QTest::keyClick(view, Qt::Key_Down);
  QTest::keyClick(view, Qt::Key_Return);
}

// A click on an eighth of a bar cell's score row, near its left edge or, for its second
// sixteenth, near its right edge.
inline void ClickScoreEighth(QWidget* row, int eighth, bool secondSixteenth = false) {
  const int w = row->width() / 8;
  const int x = eighth * w + (secondSixteenth ? w - 2 : 2);
  QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(x, row->height() / 2));
}

// A right click on a bar cell's score row (Ctrl held when asked) and the command chosen in the
// bar menu that opens, with the keys: its submenu opened, the item made current, Enter. False
// when the menu did not hold the command.
inline bool ChooseFromBarMenu(QWidget* row, int command, bool ctrl = false) {
  auto found = std::make_shared<bool>(false);
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, command, found] {
    auto* top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!top) return;
    timer->stop();
    timer->deleteLater();
    for (QAction* entry : top->actions()) {
      QMenu* sub = entry->menu();
      const QList<QAction*> items = sub ? sub->actions() : QList<QAction*>{entry};
      for (QAction* item : items) {
        if (item->data().toInt() != command) continue;
        *found = true;
        top->setActiveAction(entry);
        if (sub) {
          QTest::keyClick(top, Qt::Key_Right);
          sub->setActiveAction(item);
          QTest::keyClick(sub, Qt::Key_Return);
        } else {
          QTest::keyClick(top, Qt::Key_Return);
        }
        return;
      }
    }
    top->close();
  });
  timer->start(10);
  QTest::mouseClick(row, Qt::RightButton, ctrl ? Qt::ControlModifier : Qt::NoModifier,
                    QPoint(4, row->height() / 2));
  return *found;
}

}  // namespace window_test
