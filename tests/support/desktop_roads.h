// The desktop's own roads into and out of the program's windows, delivered as the desktop
// delivers them: a control's menu opened with a right click, a window switched to without a
// click, no window of the program active (the user in another program, or in the window
// manager's menu), and a drag from another program passing over a window.
#pragma once

#include "tests/support/event_wait.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <memory>

namespace cantrel_test {

// The window made the active one, as the desktop makes it when the user switches to it with
// the keys or clicks its title bar (no click reaches the program): whether it became active.
inline bool Activate(QWidget* window) {
  if (QGuiApplication::focusWindow() == window->windowHandle()) {
    // The platform's window has the focus already (no window of the program was active): the
    // program's active window is set as the platform's activation sets it.
    QApplication::setActiveWindow(window);
  } else {
    window->activateWindow();
  }
  return PumpUntil([window] { return QApplication::activeWindow() == window; });
}

// The menu of a widget opened as a right click at `at` opens it (the press, the menu the
// platform asks for, the release once the menu has gone), or as the menu key asks for it where the
// platform turns the key into a menu (`byKey`), and `inMenu` run on the menu once it shows, from
// the menu's own event loop; a menu `inMenu` leaves open is left with Escape. Whether a menu
// showed.
inline bool WithContextMenu(QWidget* widget, QPoint at, const std::function<void(QMenu*)>& inMenu,
                            bool byKey = false) {
  auto shown = std::make_shared<bool>(false);
  auto time = std::make_shared<PollTime>();
  QPointer<QTimer> poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, shown, time, inMenu] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) {
      if (time->Over()) poll->deleteLater();
      return;
    }
    poll->stop();
    poll->deleteLater();
    *shown = true;
    const QPointer<QMenu> open(menu);
    inMenu(menu);
    if (open && open->isVisible()) QTest::keyClick(open, Qt::Key_Escape);
  });
  poll->start(5);
  QWidget* active = QApplication::activeWindow();
  if (!byKey) QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, at);
  QContextMenuEvent ask(byKey ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse, at,
                        widget->mapToGlobal(at));
  QSpontaneKeyEvent::setSpontaneous(&ask);
  qApp->notify(widget, &ask);
  if (!byKey) QTest::mouseRelease(widget, Qt::RightButton, Qt::NoModifier, at);
  // A menu shown without a run of its own (a line's) is still open: its turn comes.
  if (!*shown && qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
    (void)PumpUntil([shown] { return *shown; });
  }
  if (poll && !*shown) delete poll.data();
  // A desktop keeps the window active under its menu. The offscreen platform gives the open menu
  // the activation and leaves no window active once it has gone: the window is made active again.
  if (active && QApplication::activeWindow() != active) (void)Activate(active);
  return *shown;
}

// The item of an open menu whose text begins with `start`; null when none does.
inline QAction* MenuItem(const QMenu* menu, const QString& start) {
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && action->text().startsWith(start)) return action;
  }
  return nullptr;
}

// An item of an open menu clicked with the mouse.
inline void ClickMenuItem(QMenu* menu, const QAction* action) {
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                    menu->actionGeometry(const_cast<QAction*>(action)).center());
}

// No window of the program active: the user is in another program's window, or in the window
// manager's menu, which holds the keyboard while it is open.
inline void DeactivateAll() {
  QApplication::setActiveWindow(nullptr);
  QCoreApplication::processEvents();
}

// A drag from another program carrying `text` passes over a window at `at` and away again, as the
// desktop's drag enters the widget there that takes drops (or the nearest of its parents that
// does), moves over it and leaves it. Nothing is dropped.
inline void DragPassesOver(QWidget* window, QPoint at, const QString& text) {
  QMimeData data;
  data.setText(text);
  QWidget* target = window->childAt(at);
  if (!target) target = window;
  while (!target->isWindow() && !target->acceptDrops()) target = target->parentWidget();
  if (!target->acceptDrops()) return;  // nothing there takes drops: the drag passes unseen
  const QPoint local = target->mapFrom(window, at);
  QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QSpontaneKeyEvent::setSpontaneous(&enter);
  qApp->notify(target, &enter);
  if (enter.isAccepted()) {
    QDragMoveEvent move(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&move);
    qApp->notify(target, &move);
  }
  QDragLeaveEvent leave;
  QSpontaneKeyEvent::setSpontaneous(&leave);
  qApp->notify(target, &leave);
  QCoreApplication::processEvents();
}

}  // namespace cantrel_test
