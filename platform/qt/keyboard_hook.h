// The PC keyboard as a note keyboard: while the hook is installed, every key press and release
// of the program's windows that take part is reported to two callbacks with the state of Ctrl,
// Shift and Alt, as Windows virtual-key codes, and the key is withheld from the focused widget.
// Dialogs and message boxes of their own keep their keys, and so does a number box that holds a
// text to mend (a number past an end, or none, left there by an input method).
//
// The hook is one event filter of the application; its state is process-wide, shared by every
// CKeyboardHook object. It comes before any window's own filters: a key it takes reaches no
// window, nor the Ctrl-key watches below.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QEvent;
class QKeyEvent;
class QWidget;

// (virtual-key code, ctrl, shift, alt), the last three 1 when the key is down.
using KeyHookCallback = std::function<void(int vk, int ctrl, int shift, int alt)>;

class CKeyboardHook {
 public:
  // Clears the key flags and forgets the installed hook's handle state (callbacks stay).
  CKeyboardHook();
  // Removes the hook, whoever installed it.
  virtual ~CKeyboardHook();
  CKeyboardHook(const CKeyboardHook&) = delete;
  CKeyboardHook& operator=(const CKeyboardHook&) = delete;

  // The key-up callback may be empty: releases are then swallowed without a call.
  static void SetCallbacks(KeyHookCallback down, KeyHookCallback up);
  // 1 when the hook is in place (a second install changes nothing); 0 without an application.
  static int Install();
  static void Uninstall();
  static bool Installed();

  // Which top-level windows give their keys to the hook (none until set).
  static void SetHookedWindows(std::function<bool(const QWidget* window)> hooked);

  // The virtual-key code of a key event, 0 for a key the hook leaves alone. The melody panel's
  // punctuation keys go by their place on a Japanese keyboard where the platform tells it.
  static int VirtualKeyOf(const QKeyEvent& event);
  // The same from Qt's key, its keypad flag and the X11 key code (0 when not known).
  static int VirtualKeyOf(int qtKey, bool keypad, unsigned nativeScanCode);

  // The hook: a key event of a hooked window goes to the callbacks and is withheld (true);
  // any other event passes (false).
  static bool HookProc(QObject* watched, QEvent* event);
  // Whether the hook, as it stands, would take the key pressed on the widget from it.
  static bool Takes(const QWidget* widget, const QKeyEvent& key);
  // Ctrl, Shift and Alt as the key event saw them, into the flags.
  static void ReadModifiers(const QKeyEvent& event);

  // Flags as last read.
  static int Ctrl();
  static int Shift();
  static int Alt();

  // Empties the process-wide state and removes the filter.
  static void Reset();
};

// Takes the hook out for the life of the object (a dialog opened from the panels), when asked
// and installed, and puts it back afterwards with its callbacks.
class KeyboardHookPause {
 public:
  explicit KeyboardHookPause(bool active);
  ~KeyboardHookPause();
  KeyboardHookPause(const KeyboardHookPause&) = delete;
  KeyboardHookPause& operator=(const KeyboardHookPause&) = delete;

 private:
  bool reinstall_ = false;
};

// Ctrl+key presses anywhere in one window: on the window, on its controls, on controls made
// later and in the open lists of its drop-downs. Each press is reported once, as the virtual-key
// code of the key (Ctrl alone is no key), however far it travels up from the control that did
// not take it. Dialogs, panels and menus among the window's children keep their own keys.
class CtrlKeyWatch : public QObject {
 public:
  // Gets the key of each press; true withholds the key from the control that has the focus.
  using Handler = std::function<bool(int vk)>;
  // Whether the window withholds the key (its command), without pressing it.
  using Withholds = std::function<bool(int vk)>;

  // Watches the window and every object under it from now on. `withholds` says ahead what
  // `pressed` will answer: the keys a control's menu may not offer as its own.
  CtrlKeyWatch(QWidget* window, Handler pressed, Withholds withholds = nullptr);

  // The virtual-key code of a key pressed with Ctrl held, 0 for none: the hook's codes, and the
  // comma and full-stop keys.
  static int CtrlKeyOf(const QKeyEvent& event);
  // Whether the key, pressed on the widget, would be withheld from it by its window's watch.
  static bool WithheldFrom(const QWidget* widget, const QKeyEvent& key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Watch(QObject* object);
  // Whether the widget's keys are the window's own.
  bool InWindow(const QWidget* widget) const;

  QWidget* window_;
  Handler pressed_;
  Withholds withholds_;
  // The last key press seen and the widget it was seen on: a press no control takes is seen
  // again on the control's parents.
  const QEvent* lastEvent_ = nullptr;
  quint64 lastTime_ = 0;
  int lastKey_ = 0;
  QPointer<QWidget> lastTarget_;
};
