// The standard and Qt headers the Qt libraries use most, compiled once for all of them in the
// test builds (CANTREL_PCH in the top CMakeLists.txt). Every source still names what it uses:
// builds without this header (Release) compile each source on its own includes.
#pragma once

#include "platform/core/precompiled.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
