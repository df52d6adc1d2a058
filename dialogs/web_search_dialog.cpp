/*
 * Asks for one search keyword in a modal dialog. A press on the picture button travels through a
 * file-level pointer to the open dialog, which then closes as accepted; done() checks the text on
 * that result and stores it before the base class ends the dialog.
 */
#include "dialogs/web_search_dialog.h"

#include "dialogs/dialog_text.h"
#include "draw/button_picture.h"
#include "draw/offscreen_control.h"
#include "platform/qt/qt_text.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Lets the button's callback, which captures nothing, find the dialog. The destructor clears it
// only while it still names that dialog, so a newer dialog's entry survives.
CWebSearchDlg* g_webSearchDlg = nullptr;

constexpr int kLabelId = 1089;
constexpr int kKeywordLimit = 1023;  // bytes before the terminator
constexpr plat::ColorRef kCaptionColour = 0x007F40;

}  // namespace

CWebSearchDlg::CWebSearchDlg(QWidget* parent) : CModalDialog(kTemplateId, parent) {
  setWindowTitle(plat::ToQString("検索"));
  setFixedSize(240, 140);
  auto* label = MakeControl<QLabel>(kLabelId);
  label->setText(plat::ToQString("検索語"));
  UseDialogColours(label);
  edit_ = MakeControl<QLineEdit>(kEditId);
  PlaceControls({{kLabelId, 10, 10, 230, 30}, {kEditId, 10, 40, 230, 64}});
}

CWebSearchDlg::~CWebSearchDlg() {
  button_.reset();
  if (g_webSearchDlg == this) g_webSearchDlg = nullptr;
}

bool CWebSearchDlg::OnInitDialog() {
  g_webSearchDlg = this;
  keyword_.clear();
  COffScreenControl* host = AddPictureHost(kButtonHostId);
  button_ = std::make_unique<CButtonPicture4>(
      [](int code) {
        if (g_webSearchDlg) g_webSearchDlg->OnButton(code);
      },
      [](int) {}, host, Rect{10, 100, 98, 130}, "　検  索", 168, 167, 0);
  CButtonPicture4::SetTextColor(kCaptionColour);
  CButtonPicture4::DrawAll();
  edit_->setFocus();
  return true;
}

void CWebSearchDlg::CopyPictures() {
  // Null until OnInitDialog has built the button, so an earlier request copies nothing.
  if (button_) CButtonPicture4::BlitAll();
}

void CWebSearchDlg::OnButton(int code) {
  if (code == 0) CloseAfterButton(QDialog::Accepted, 100);
}

void CWebSearchDlg::done(int result) {
  if (result == QDialog::Accepted) {
    // A keyword the list cannot hold (a character CP932 lacks, or too long) is said, and the
    // dialog stays with it.
    std::string text;
    // Goes through a local string, so a refused text leaves keyword_ unchanged.
    if (!dialog_text::TakeText(this, edit_->text(), "検索語", kKeywordLimit, &text)) return;
    keyword_ = text;
  }
  CModalDialog::done(result);
}
