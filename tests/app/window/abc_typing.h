// A tune typed into the window's ABC import as a user types it.
#pragma once

#include "dialogs/import_dialogs.h"
#include "tests/dialogs/song_info/dialog_test_util.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

namespace window_test {

// Opens the ABC dialog on the window with Ctrl+A, types the tune over what it holds, line by
// line, and presses 投入. False when the dialog did not come.
inline bool TypeAbcTune(QWidget* window, const QString& tune) {
  bool opened = false;
  WhenModal<CAbcNotationDlg>(
      [tune](CAbcNotationDlg* d) {
        d->textBox->setFocus();
        // A tune refused before comes back in the box: the new one is typed over it.
        QTest::keyClick(d->textBox, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(d->textBox, Qt::Key_Delete);
        for (const QString& line : tune.split(QLatin1Char('\n'))) {
          QTest::keyClicks(d->textBox, line);
          QTest::keyClick(d->textBox, Qt::Key_Return);
        }
        QTest::mouseClick(d->submit, Qt::LeftButton);
      },
      &opened);
  QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  return opened;
}

}  // namespace window_test
