// Host controls on a parent widget and mouse events for the panels' pictures.
#pragma once

#include "draw/offscreen_control.h"
#include "platform/qt/dc.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <ostream>
#include <vector>

namespace plat {
// Gives picture tests one parent widget, controls created on it and mouse events sent straight to
// a widget, and lets a failed Rect comparison print its corners. SetUp sizes the parent before a
// test body runs.
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
}  // namespace plat

class PictureFixture : public ::testing::Test {
 protected:
  void SetUp() override { parent.resize(1200, 800); }
  COffScreenControl* NewControl() {
    controls.push_back(std::make_unique<COffScreenControl>(&parent));
    return controls.back().get();
  }
  static void Mouse(QWidget* w, QEvent::Type type, int x, int y,
                    Qt::MouseButton button = Qt::LeftButton) {
    // Qt reports the buttons held after the event, so a release carries none while other types
    // carry the button itself.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent ev(type, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), button, buttons,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
  }
  QWidget parent;
  // Declared after parent, so the controls are destroyed while it still exists.
  std::vector<std::unique_ptr<COffScreenControl>> controls;
};
