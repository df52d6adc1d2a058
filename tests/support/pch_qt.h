// The outside headers of the Qt test programs, compiled once for all of them
// (tests/CMakeLists.txt): the core set and the widgets the window and dialog tests drive.
#pragma once

#include "tests/support/pch_core.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
