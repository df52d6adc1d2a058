// Keys of the main window. Ctrl keys are the window's commands in every input mode: a press
// anywhere on the window becomes the Ctrl+key command message, once. While notes are entered
// from the PC keyboard, the keyboard hook takes the keys of the main window and of the melody
// and chord panels and hands them to the melody panel; Ctrl keys and Enter keep their commands.
#include "app/main_dialog.h"

#include "app/main_globals.h"
#include "dialogs/chord_panel.h"
#include "dialogs/melody_panel.h"
#include "platform/qt/app_message.h"
#include "platform/qt/keyboard_hook.h"

namespace {
constexpr int kVkReturn = 0x0D;
constexpr uint32_t kMsgCtrlKey = kMsgApp + 39;

void PostCtrlKey(CBrevantDlg* window, int vk) {
  plat::PostAppMessage(window, kMsgCtrlKey, static_cast<uintptr_t>(vk), 1);
}
}  // namespace

bool CBrevantDlg::PreTranslateMessage(int vk) {
  // The command is posted for every Ctrl key. Ctrl+Z undoes the song and not the typing in the
  // tempo box, Ctrl+Space plays and does not open a list: a command key stops here. Other Ctrl
  // keys (copy, paste, ...) go on to the control that has the focus.
  PostCtrlKey(this, vk);
  return IsCtrlCommand(vk);
}

void CBrevantDlg::WatchCtrlKeys() {
  new CtrlKeyWatch(
      this, [this](int vk) { return PreTranslateMessage(vk); },
      [this](int vk) { return IsCtrlCommand(vk); });
}

void CBrevantDlg::ArmKeyboardHook() {
  if (config.inputMode != 0) return;
  // The melody and chord panels give their keys to the hook too: letters there are notes.
  CKeyboardHook::SetHookedWindows([this](const QWidget* window) {
    return window == this || (window && (window == static_cast<const QWidget*>(g_melodyPanel) ||
                                         window == static_cast<const QWidget*>(g_chordPanel)));
  });
  CKeyboardHook::SetCallbacks(
      [this](int vk, int ctrl, int shift, int alt) { OnHookKeyDown(vk, ctrl, shift, alt); },
      nullptr);
  CKeyboardHook::Install();
}

void CBrevantDlg::DisarmKeyboardHook() { CKeyboardHook::Uninstall(); }

void CBrevantDlg::OnHookKeyDown(int vk, int ctrl, int shift, int alt) {
  if (ctrl) {
    // The hook withholds the key from the windows' own watches: this is its one command.
    PostCtrlKey(this, vk);
  } else if (vk == kVkReturn) {
    OnOK();
  } else {
    // The melody panel plays and enters the key's note.
    plat::PostAppMessage(this, kMsgApp + 30, static_cast<uintptr_t>(vk),
                         (shift ? 2 : 0) | (alt ? 4 : 0));
  }
}
