// Whether the lists and boxes of a window show their texts whole, judged from the pixels they
// draw: each text is drawn in its control as it stands and in the same control made far wider
// and taller; the text's ink (the pixels that change when the text is taken away) must come out
// the same in both. A text cut at the control's edge, at its arrow, its frame or its padding, or
// elided, leaves less ink at the control's own size.
#pragma once

#include "platform/qt/qt_text.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace cantrel_test {

// How much the control grows for the drawing that nothing cuts.
constexpr int kRoomyWidth = 400;
constexpr int kRoomyHeight = 40;

// The ink of a text: the box of the pixels that differ between the control drawn with the text
// and without it. (The pixels themselves differ with the control's height, as the ground's shade
// runs from its top to its bottom.)
struct TextInk {
  QRect box;
  bool operator==(const TextInk& o) const { return box.size() == o.box.size(); }
};

inline QImage Drawn(QWidget* control) {
  return control->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

inline TextInk InkOf(const QImage& with, const QImage& without) {
  TextInk ink;
  const int width = std::min(with.width(), without.width());
  for (int y = 0; y < with.height() && y < without.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(with.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(without.constScanLine(y));
    if (std::equal(a, a + width, b)) continue;
    int left = 0, right = width - 1;
    while (a[left] == b[left]) ++left;
    while (a[right] == b[right]) --right;
    ink.box |= QRect(left, y, right - left + 1, 1);
  }
  return ink;
}

// The control drawn at its own size and at a roomy one: `show(k)` puts the k-th text in it,
// `blank(k)` takes it away; each text whose ink differs is named in `cut`.
template <typename Show, typename Blank, typename Restore>
void CompareInk(QWidget* control, int count, const Show& show, const Blank& blank,
                const Restore& restore, const std::function<std::string(int)>& name,
                std::vector<std::string>* cut) {
  const QRect own = control->geometry();
  // Without the focus: a blinking text cursor is no part of the text.
  const bool focused = control->hasFocus();
  control->clearFocus();
  // The roomy drawing keeps the face the control shows at its own size: the watch that fits a
  // list's face to its width stands aside meanwhile.
  QObject* watch = control->findChild<QObject*>(QStringLiteral("rowsWhole"), Qt::FindDirectChildrenOnly);
  if (watch) control->removeEventFilter(watch);
  std::vector<TextInk> inks[2];
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      control->setGeometry(own.adjusted(0, -kRoomyHeight / 2, kRoomyWidth, kRoomyHeight / 2));
    }
    for (int k = 0; k < count; ++k) {
      show(k);
      const QImage with = Drawn(control);
      blank(k);
      const QImage without = Drawn(control);
      restore(k);
      inks[pass].push_back(InkOf(with, without));
    }
  }
  control->setGeometry(own);
  if (watch) control->installEventFilter(watch);
  if (focused) control->setFocus();
  for (int k = 0; k < count; ++k) {
    if (!(inks[0][k] == inks[1][k])) {
      const TextInk& a = inks[0][k];
      const TextInk& b = inks[1][k];
      cut->push_back(name(k) + ": ink " + std::to_string(a.box.width()) + "x" +
                     std::to_string(a.box.height()) + " of " + std::to_string(b.box.width()) +
                     "x" + std::to_string(b.box.height()) + " in a control " +
                     std::to_string(own.width()) + "x" + std::to_string(own.height()));
    }
  }
}

inline std::string ControlName(const QWidget* w) {
  return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
}

// Every row of a drop-down, shown as its closed list shows the chosen row.
inline void CheckList(QComboBox* list, std::vector<std::string>* cut) {
  const QSignalBlocker block(list);
  const QSignalBlocker blockModel(list->model());
  const int keep = list->currentIndex();
  QString text;
  CompareInk(
      list, list->count(),
      [&](int k) {
        list->setCurrentIndex(k);
        text = list->itemText(k);
      },
      [&](int k) {
        list->setItemText(k, QString());
        list->update();
      },
      [&](int k) { list->setItemText(k, text); },
      [&](int k) {
        return ControlName(list) + " row " + std::to_string(k) + " \"" +
               plat::FromQString(list->itemText(k)) + "\"";
      },
      cut);
  list->setCurrentIndex(keep);
}

// The ends of a number box's range and the value it holds.
inline void CheckNumberBox(QSpinBox* box, std::vector<std::string>* cut) {
  const QSignalBlocker block(box);
  const int keep = box->value();
  const std::vector<int> values = {box->minimum(), box->maximum(), keep};
  auto* edit = box->findChild<QLineEdit*>();
  QString shown;
  CompareInk(
      box, static_cast<int>(values.size()),
      [&](int k) {
        box->setValue(values[k]);
        shown = edit->text();
      },
      [&](int) { edit->setText(QString()); },
      [&](int) { edit->setText(shown); },
      [&](int k) { return ControlName(box) + " value " + std::to_string(values[k]); }, cut);
  box->setValue(keep);
}

// Each row of a list box, scrolled into view.
inline void CheckListBox(QListWidget* list, std::vector<std::string>* cut) {
  const QSignalBlocker block(list);
  QString text;
  CompareInk(
      list, list->count(),
      [&](int k) {
        list->scrollToItem(list->item(k));
        text = list->item(k)->text();
      },
      [&](int k) { list->item(k)->setText(QString()); },
      [&](int k) { list->item(k)->setText(text); },
      [&](int k) {
        return ControlName(list) + " row " + std::to_string(k) + " \"" +
               plat::FromQString(list->item(k)->text()) + "\"";
      },
      cut);
}

// A box whose text the program fills in and the user does not type.
inline void CheckFixedBox(QLineEdit* box, std::vector<std::string>* cut) {
  const QSignalBlocker block(box);
  const QString text = box->text();
  CompareInk(
      box, 1, [&](int) { box->setText(text); }, [&](int) { box->setText(QString()); },
      [&](int) { box->setText(text); },
      [&](int) { return ControlName(box) + " \"" + plat::FromQString(text) + "\""; }, cut);
}

// The texts of the lists and boxes of `window` that its controls cut, one line for each (empty
// when every text shows whole): every row of each drop-down and list box, both ends of each
// number box's range and the text of each read-only box, of the controls `window` shows.
inline std::vector<std::string> CutTexts(QWidget* window) {
  std::vector<std::string> cut;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->window() != window || !w->isVisibleTo(window)) continue;
    if (auto* list = qobject_cast<QComboBox*>(w)) {
      CheckList(list, &cut);
    } else if (auto* box = qobject_cast<QSpinBox*>(w)) {
      CheckNumberBox(box, &cut);
    } else if (auto* rows = qobject_cast<QListWidget*>(w)) {
      CheckListBox(rows, &cut);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      const bool inner = qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) ||
                         qobject_cast<QComboBox*>(edit->parentWidget());
      if (edit->isReadOnly() && !inner) CheckFixedBox(edit, &cut);
    }
  }
  return cut;
}

}  // namespace cantrel_test
