// Whether the lists and boxes of a window show their texts whole, judged from the pixels they
// draw: each text is drawn in its control as it stands and in the same control made far wider
// and taller; the text's ink (the pixels that change when the text is taken away) must come out
// the same in both. A text cut at the control's edge, at its arrow, its frame or its padding, or
// elided, leaves less ink at the control's own size.
//
// A verdict holds for every control of the same kind, face, size, state and text: each such case
// is drawn once in a test program, and a control met again (the same dialog at another display
// scale, the window in another layout) takes the verdict already found.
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
#include <map>
#include <string>
#include <vector>

namespace cantrel_test {

// How much the control grows for the drawing that nothing cuts.
constexpr int kRoomyWidth = 400;
constexpr int kRoomyHeight = 40;

// The part `part` of the control as it draws itself, children included.
inline QImage Drawn(QWidget* control, const QRect& part) {
  QImage image(part.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  control->render(&image, QPoint(), QRegion(part));
  return image;
}

// The box of the pixels that differ between the control drawn with the text and without it
// (the pixels themselves differ with the control's height, as the ground's shade runs from its
// top to its bottom).
inline QRect InkOf(const QImage& with, const QImage& without) {
  QRect box;
  const int width = std::min(with.width(), without.width());
  for (int y = 0; y < with.height() && y < without.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(with.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(without.constScanLine(y));
    if (std::equal(a, a + width, b)) continue;
    int left = 0, right = width - 1;
    while (a[left] == b[left]) ++left;
    while (a[right] == b[right]) --right;
    box |= QRect(left, y, right - left + 1, 1);
  }
  return box;
}

// The verdicts found so far, by case: empty when the text shows whole, else what is cut.
inline std::map<std::string, std::string>& Verdicts() {
  static std::map<std::string, std::string> verdicts;
  return verdicts;
}

// What a control's drawing of a text depends on, but for the text itself.
inline std::string CaseOf(const QWidget* control) {
  return std::string(control->metaObject()->className()) + "|" +
         control->font().key().toStdString() + "|" + std::to_string(control->width()) + "x" +
         std::to_string(control->height()) + "|" + (control->isEnabled() ? "on" : "off") + "|" +
         control->styleSheet().toStdString();
}

// One control's texts: `show(k)` puts the k-th text in it, `blank(k)` takes it away,
// `restore(k)` puts it back; `key(k)` tells the k-th case apart from others of the control (its
// text). With `oneBlank` the control draws the same without any of its texts, and is drawn so
// once. `part(k)`, when given, is the part of the control that holds the k-th text once shown
// (a row of a list box, across its whole width); only that part is drawn. Each text whose ink
// differs is named in `cut`.
struct InkCheck {
  std::function<void(int)> show, blank, restore;
  std::function<std::string(int)> key, name;
  std::function<QRect(int)> part;
  bool oneBlank = false;
};

inline void CompareInk(QWidget* control, int count, const InkCheck& check,
                       std::vector<std::string>* cut) {
  const std::string kind = CaseOf(control);
  std::vector<int> fresh;
  for (int k = 0; k < count; ++k) {
    if (!Verdicts().count(kind + "|" + check.key(k))) fresh.push_back(k);
  }
  if (!fresh.empty()) {
    const QRect own = control->geometry();
    // Without the focus: a blinking text cursor is no part of the text.
    const bool focused = control->hasFocus();
    control->clearFocus();
    // The roomy drawing keeps the face the control shows at its own size: the watch that fits a
    // list's face to its width stands aside meanwhile.
    QObject* watch =
        control->findChild<QObject*>(QStringLiteral("rowsWhole"), Qt::FindDirectChildrenOnly);
    if (watch) control->removeEventFilter(watch);
    std::vector<QRect> inks[2];
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        control->setGeometry(own.adjusted(0, -kRoomyHeight / 2, kRoomyWidth, kRoomyHeight / 2));
      }
      QImage without;
      for (size_t i = 0; i < fresh.size(); ++i) {
        const int k = fresh[i];
        check.show(k);
        const QRect part = check.part ? check.part(k) : control->rect();
        const QImage with = Drawn(control, part);
        if (!check.oneBlank || i == 0) {
          check.blank(k);
          without = Drawn(control, part);
          check.restore(k);
        }
        inks[pass].push_back(InkOf(with, without));
      }
    }
    control->setGeometry(own);
    if (watch) control->installEventFilter(watch);
    if (focused) control->setFocus();
    for (size_t i = 0; i < fresh.size(); ++i) {
      const QRect& a = inks[0][i];
      const QRect& b = inks[1][i];
      std::string verdict;
      if (a.size() != b.size()) {
        verdict = "ink " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " of " +
                  std::to_string(b.width()) + "x" + std::to_string(b.height()) + " in a control " +
                  std::to_string(own.width()) + "x" + std::to_string(own.height());
      }
      Verdicts()[kind + "|" + check.key(fresh[i])] = verdict;
    }
  }
  for (int k = 0; k < count; ++k) {
    const std::string& verdict = Verdicts()[kind + "|" + check.key(k)];
    if (!verdict.empty()) cut->push_back(check.name(k) + ": " + verdict);
  }
}

inline std::string ControlName(const QWidget* w) {
  return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
}

inline std::string Quoted(const QString& text) { return "\"" + plat::FromQString(text) + "\""; }

// Every row of a drop-down, shown as its closed list shows the chosen row.
inline void CheckList(QComboBox* list, std::vector<std::string>* cut) {
  const QSignalBlocker block(list);
  const QSignalBlocker blockModel(list->model());
  const int keep = list->currentIndex();
  QString text;
  InkCheck check;
  check.show = [&](int k) {
    list->setCurrentIndex(k);
    text = list->itemText(k);
  };
  check.blank = [&](int k) {
    list->setItemText(k, QString());
    list->update();
  };
  check.restore = [&](int k) { list->setItemText(k, text); };
  check.key = [&](int k) { return list->itemText(k).toStdString(); };
  check.name = [&](int k) {
    return ControlName(list) + " row " + std::to_string(k) + " " + Quoted(list->itemText(k));
  };
  check.oneBlank = true;
  CompareInk(list, list->count(), check, cut);
  list->setCurrentIndex(keep);
}

// The ends of a number box's range and the value it holds.
inline void CheckNumberBox(QSpinBox* box, std::vector<std::string>* cut) {
  const QSignalBlocker block(box);
  const int keep = box->value();
  const std::vector<int> values = {box->minimum(), box->maximum(), keep};
  auto* edit = box->findChild<QLineEdit*>();
  QString shown;
  InkCheck check;
  check.show = [&](int k) {
    box->setValue(values[k]);
    shown = edit->text();
  };
  check.blank = [&](int) { edit->setText(QString()); };
  check.restore = [&](int) { edit->setText(shown); };
  check.key = [&](int k) {
    return box->prefix().toStdString() + std::to_string(values[k]) + box->suffix().toStdString() +
           "|" + std::to_string(box->alignment());
  };
  check.name = [&](int k) { return ControlName(box) + " value " + std::to_string(values[k]); };
  CompareInk(box, static_cast<int>(values.size()), check, cut);
  box->setValue(keep);
}

// Each row of a list box, scrolled into view.
inline void CheckListBox(QListWidget* list, std::vector<std::string>* cut) {
  const QSignalBlocker block(list);
  QString text;
  InkCheck check;
  check.show = [&](int k) {
    list->scrollToItem(list->item(k));
    text = list->item(k)->text();
  };
  check.blank = [&](int k) { list->item(k)->setText(QString()); };
  check.restore = [&](int k) { list->item(k)->setText(text); };
  check.part = [&](int k) {
    const QRect row = list->visualItemRect(list->item(k));
    const QPoint at = list->viewport()->mapTo(list, row.topLeft());
    return QRect(0, at.y(), list->width(), row.height()) & list->rect();
  };
  // A row's room depends on whether the rows need a scroll bar.
  check.key = [&](int k) {
    return std::to_string(list->count()) + "|" + list->item(k)->text().toStdString();
  };
  check.name = [&](int k) {
    return ControlName(list) + " row " + std::to_string(k) + " " + Quoted(list->item(k)->text());
  };
  CompareInk(list, list->count(), check, cut);
}

// A box whose text the program fills in and the user does not type.
inline void CheckFixedBox(QLineEdit* box, std::vector<std::string>* cut) {
  const QSignalBlocker block(box);
  const QString text = box->text();
  InkCheck check;
  check.show = [&](int) { box->setText(text); };
  check.blank = [&](int) { box->setText(QString()); };
  check.restore = [&](int) { box->setText(text); };
  check.key = [&](int) { return text.toStdString() + "|" + std::to_string(box->alignment()); };
  check.name = [&](int) { return ControlName(box) + " " + Quoted(text); };
  CompareInk(box, 1, check, cut);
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
