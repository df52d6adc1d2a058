#include "platform/qt/keyboard_hook.h"

#include "platform/qt/number_box.h"

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace {

// X11 key codes of the keys right of L and right of P on any keyboard: the places of the melody
// panel's ";", ":", "@", "[" and "]" on a Japanese keyboard.
constexpr unsigned kX11Semicolon = 47;
constexpr unsigned kX11Apostrophe = 48;
constexpr unsigned kX11LeftBrace = 34;
constexpr unsigned kX11RightBrace = 35;
constexpr unsigned kX11Backslash = 51;

constexpr int kVkOemPlus = 0xBB;  // ";" on a Japanese keyboard
constexpr int kVkOem1 = 0xBA;     // ":"
constexpr int kVkOem3 = 0xC0;     // "@"
constexpr int kVkOem4 = 0xDB;     // "["
constexpr int kVkOem6 = 0xDD;     // "]"
constexpr int kVkOemComma = 0xBC;
constexpr int kVkOemPeriod = 0xBE;

class HookFilter;

struct HookState {
  KeyHookCallback down;
  KeyHookCallback up;
  std::function<bool(const QWidget*)> hooked;
  HookFilter* filter = nullptr;  // the installed hook, null when none
  int ctrl = 0, shift = 0, alt = 0;
};

HookState& State() {
  static HookState state;
  return state;
}

bool IsKeyEvent(const QEvent* e) {
  return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease ||
         e->type() == QEvent::ShortcutOverride;
}

// Whether the widget is (or is in) a number box whose text waits to be mended: a number past an
// end, or no number. An input method's digits can leave one there while the keys are notes.
bool InBoxToMend(const QWidget* widget) {
  for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
    if (const auto* box = qobject_cast<const plat::NumberBox*>(w)) {
      return box->HoldsNumberOutOfRange() || box->HoldsNoNumber();
    }
  }
  return false;
}

class HookFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    return CKeyboardHook::HookProc(watched, event);
  }
};

}  // namespace

bool CKeyboardHook::HookProc(QObject* watched, QEvent* event) {
  if (!IsKeyEvent(event) || !watched->isWidgetType()) return false;
  HookState& s = State();
  const auto* widget = static_cast<const QWidget*>(watched);
  if (!s.hooked || !s.hooked(widget->window())) return false;
  // A box holding a text to mend keeps its keys, so that it is mended there or left with the
  // Escape its refusal names; once it holds a number it can take, the keys are notes again.
  if (InBoxToMend(widget)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const int vk = VirtualKeyOf(*key);
  if (vk == 0) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    // The key is the hook's: no shortcut takes it.
    event->accept();
    return true;
  }
  ReadModifiers(*key);
  // Callbacks are copied: one may replace them while it runs.
  if (event->type() == QEvent::KeyPress) {
    if (KeyHookCallback down = s.down) down(vk, s.ctrl, s.shift, s.alt);
  } else if (!key->isAutoRepeat()) {
    // A held key repeats its press alone, as the keyboard reports it.
    if (KeyHookCallback up = s.up) up(vk, s.ctrl, s.shift, s.alt);
  }
  return true;
}

bool CKeyboardHook::Takes(const QWidget* widget, const QKeyEvent& key) {
  const HookState& s = State();
  return s.filter && widget && s.hooked && s.hooked(widget->window()) && !InBoxToMend(widget) &&
         VirtualKeyOf(key) != 0;
}

void CKeyboardHook::ReadModifiers(const QKeyEvent& event) {
  HookState& s = State();
  const Qt::KeyboardModifiers m = event.modifiers();
  s.ctrl = (m & Qt::ControlModifier) ? 1 : 0;
  s.shift = (m & Qt::ShiftModifier) ? 1 : 0;
  s.alt = (m & Qt::AltModifier) ? 1 : 0;
}

CKeyboardHook::CKeyboardHook() {
  HookState& s = State();
  s.ctrl = s.shift = s.alt = 0;
}

CKeyboardHook::~CKeyboardHook() { Uninstall(); }

void CKeyboardHook::SetCallbacks(KeyHookCallback down, KeyHookCallback up) {
  State().down = std::move(down);
  State().up = std::move(up);
}

int CKeyboardHook::Install() {
  HookState& s = State();
  if (s.filter) return 1;
  if (!qApp) return 0;
  s.filter = new HookFilter;
  qApp->installEventFilter(s.filter);
  return 1;
}

void CKeyboardHook::Uninstall() {
  HookState& s = State();
  if (!s.filter) return;
  if (qApp) qApp->removeEventFilter(s.filter);
  delete s.filter;
  s.filter = nullptr;
}

bool CKeyboardHook::Installed() { return State().filter != nullptr; }

void CKeyboardHook::SetHookedWindows(std::function<bool(const QWidget*)> hooked) {
  State().hooked = std::move(hooked);
}

int CKeyboardHook::Ctrl() { return State().ctrl; }
int CKeyboardHook::Shift() { return State().shift; }
int CKeyboardHook::Alt() { return State().alt; }

void CKeyboardHook::Reset() {
  Uninstall();
  State() = HookState();
}

int CKeyboardHook::VirtualKeyOf(const QKeyEvent& event) {
  // Only the X11 platform gives key codes that tell a key's place.
  static const bool placesKnown = QGuiApplication::platformName() == QLatin1String("xcb");
  return VirtualKeyOf(event.key(), (event.modifiers() & Qt::KeypadModifier) != 0,
                      placesKnown ? event.nativeScanCode() : 0);
}

int CKeyboardHook::VirtualKeyOf(int key, bool keypad, unsigned scanCode) {
  switch (scanCode) {
    case kX11Semicolon: return kVkOemPlus;
    case kX11Apostrophe: return kVkOem1;
    case kX11LeftBrace: return kVkOem3;
    case kX11RightBrace: return kVkOem4;
    case kX11Backslash: return kVkOem6;
    default: break;
  }
  if (keypad) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x60 + (key - Qt::Key_0);
    switch (key) {
      case Qt::Key_Asterisk: return 0x6A;
      case Qt::Key_Plus: return 0x6B;
      case Qt::Key_Minus: return 0x6D;
      case Qt::Key_Period: case Qt::Key_Comma: return 0x6E;
      case Qt::Key_Slash: return 0x6F;
      case Qt::Key_Enter: case Qt::Key_Return: return 0x0D;
      default: break;
    }
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x41 + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x30 + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Return: case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 0x09;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    // Where the key's place is not known, its character stands for it.
    case Qt::Key_Semicolon: return kVkOemPlus;
    case Qt::Key_Colon: return kVkOem1;
    case Qt::Key_At: return kVkOem3;
    case Qt::Key_BracketLeft: return kVkOem4;
    case Qt::Key_BracketRight: return kVkOem6;
    default: return 0;
  }
}

KeyboardHookPause::KeyboardHookPause(bool active) {
  if (!active || !CKeyboardHook::Installed()) return;
  CKeyboardHook::Uninstall();
  reinstall_ = true;
}

KeyboardHookPause::~KeyboardHookPause() {
  if (reinstall_) CKeyboardHook::Install();
}

CtrlKeyWatch::CtrlKeyWatch(QWidget* window, Handler pressed, Withholds withholds)
    : QObject(window),
      window_(window),
      pressed_(std::move(pressed)),
      withholds_(std::move(withholds)) {
  Watch(window);
  for (QObject* child : window->findChildren<QObject*>()) Watch(child);
}

int CtrlKeyWatch::CtrlKeyOf(const QKeyEvent& event) {
  if (!(event.modifiers() & Qt::ControlModifier)) return 0;
  if (!(event.modifiers() & Qt::KeypadModifier)) {
    if (event.key() == Qt::Key_Comma) return kVkOemComma;
    if (event.key() == Qt::Key_Period) return kVkOemPeriod;
  }
  return CKeyboardHook::VirtualKeyOf(event);
}

bool CtrlKeyWatch::WithheldFrom(const QWidget* widget, const QKeyEvent& key) {
  if (!widget) return false;
  const int vk = CtrlKeyOf(key);
  if (vk == 0) return false;
  for (QObject* child : widget->window()->children()) {
    const auto* watch = dynamic_cast<const CtrlKeyWatch*>(child);
    if (watch && watch->withholds_ && watch->InWindow(widget) && watch->withholds_(vk)) {
      return true;
    }
  }
  return false;
}

void CtrlKeyWatch::Watch(QObject* object) {
  // A second install only moves the filter to the front: an object is never watched twice.
  if (object != this) object->installEventFilter(this);
}

bool CtrlKeyWatch::InWindow(const QWidget* widget) const {
  // A drop-down's open list is a window of its own, above the drop-down.
  const QWidget* top = widget->window();
  while (top != window_ && top->windowType() == Qt::Popup && !qobject_cast<const QMenu*>(top) &&
         top->parentWidget()) {
    top = top->parentWidget()->window();
  }
  return top == window_;
}

bool CtrlKeyWatch::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
      // Controls made later (lists' pop-ups, rebuilt pictures) are watched too.
      if (QObject* child = static_cast<QChildEvent*>(event)->child()) Watch(child);
      return false;
    case QEvent::KeyRelease:
      lastEvent_ = nullptr;
      return false;
    case QEvent::KeyPress: break;
    default: return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // A key no control takes travels up to its parents: it counts once, where it began.
  const QWidget* last = lastTarget_.data();
  const bool passedUp = event == lastEvent_ && key->timestamp() == lastTime_ &&
                        key->key() == lastKey_ && last && widget != last &&
                        widget->isAncestorOf(last);
  lastEvent_ = event;
  lastTime_ = key->timestamp();
  lastKey_ = key->key();
  lastTarget_ = widget;
  if (passedUp || !InWindow(widget)) return false;
  const int vk = CtrlKeyOf(*key);
  if (vk == 0 || !pressed_ || !pressed_(vk)) return false;
  event->accept();
  return true;
}
