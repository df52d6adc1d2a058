/*
 * Carries plain text out of and into windows by drag and drop. On the way out, DoDragDrop copies
 * the source's text block into mime data and lets Qt run the drag. On the way in, an event filter
 * on the registered window sorts the drag events, TextOf converts and shortens the text, and the
 * callbacks receive it. The source and its format enumerator start with a reference count of zero,
 * so a reference must be taken before the first Release.
 */
#include "platform/qt/text_drag_drop.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/core/message_sink.h"
#include "platform/qt/number_box.h"
#include "platform/qt/qt_text.h"

namespace {

// The lead byte ranges of CP932's two-byte characters; the single-byte katakana from 0xA1 to 0xDF
// lie between them.
bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The longest prefix of at most max bytes that ends between two characters.
size_t FitCharacters(const std::string& text, size_t max) {
  size_t i = 0;
  while (i < text.size()) {
    // A lead byte at the very end has no partner and counts as one byte.
    const size_t w = (IsLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    // With a one-byte character followed by two two-byte ones and max 4, i goes 0, 1, 3 and stops,
    // since 3 + 2 exceeds 4.
    if (i + w > max) break;
    i += w;
  }
  return i;
}

bool CarriesLocalFiles(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls()) {
    // One local file among the URLs is enough; a drag with only web links is not a file drag and
    // is treated by its text.
    if (url.isLocalFile()) return true;
  }
  return false;
}

int KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
  int state = 0;
  if (buttons & Qt::LeftButton) state |= kKeyLeftButton;
  if (buttons & Qt::RightButton) state |= kKeyRightButton;
  if (buttons & Qt::MiddleButton) state |= kKeyMiddleButton;
  if (modifiers & Qt::ShiftModifier) state |= kKeyShift;
  if (modifiers & Qt::ControlModifier) state |= kKeyControl;
  if (modifiers & Qt::AltModifier) state |= kKeyAlt;
  return state;
}

}  // namespace

// ---- FMTETC ----

FMTETC::FMTETC(const std::vector<std::string>* formats, int count)
    : formats_(formats), count_(formats != nullptr ? std::min<int>(count, static_cast<int>(formats->size())) : 0) {}

int FMTETC::QueryInterface(DragInterface which, void** out) {
  if (out == nullptr) return kDragInvalidArgument;
  if (which == DragInterface::kUnknown || which == DragInterface::kEnumFormats) {
    *out = this;
    // The pointer handed out carries its own reference, which the receiver gives back with
    // Release.
    AddRef();
    return kDragOk;
  }
  *out = nullptr;
  return kDragNoInterface;
}

int FMTETC::AddRef() { return ++refs_; }

int FMTETC::Release() {
  const int left = --refs_;
  // After this line the object may be gone, so the return value comes from the local copy of the
  // count.
  if (left <= 0) delete this;
  return left < 0 ? 0 : left;
}

int FMTETC::Next(int n, std::string* out, int* fetched) {
  int copied = 0;
  // With one format and n = 2, one record is copied, fetched becomes 1 and the result is
  // kDragFalse. A null out still moves the cursor.
  while (copied < n && cursor_ < count_) {
    if (out != nullptr) out[copied] = (*formats_)[static_cast<size_t>(cursor_)];
    ++copied;
    ++cursor_;
  }
  if (fetched != nullptr) *fetched = copied;
  return copied == n ? kDragOk : kDragFalse;
}

int FMTETC::Skip(int n) {
  // Comparing with what is left avoids adding n to the cursor, which could overflow. A negative n
  // also moves the cursor to the end.
  if (n < 0 || n > count_ - cursor_) {
    cursor_ = count_;
    return kDragFalse;
  }
  cursor_ += n;
  return kDragOk;
}

int FMTETC::Reset() {
  cursor_ = 0;
  return kDragOk;
}

int FMTETC::Clone(FMTETC** out) {
  if (out != nullptr) *out = nullptr;
  return kDragNotImplemented;
}

// ---- DROPSRC ----

DROPSRC::DROPSRC(const char* name, const char* text, int length)
    : name_(name), length_(text != nullptr ? std::max(length, 0) : 0), text_(text) {}

int DROPSRC::QueryInterface(DragInterface which, void** out) {
  if (out == nullptr) return kDragInvalidArgument;
  if (which == DragInterface::kUnknown || which == DragInterface::kDropSource ||
      which == DragInterface::kDataObject) {
    *out = this;
    AddRef();
    return kDragOk;
  }
  *out = nullptr;
  return kDragNoInterface;
}

int DROPSRC::AddRef() { return ++refs_; }

int DROPSRC::Release() {
  const int left = --refs_;
  if (left <= 0) delete this;
  return left < 0 ? 0 : left;
}

int DROPSRC::QueryContinueDrag(bool escape_pressed, int key_state) {
  // Escape is tested first, so it cancels even when the button is released at the same moment.
  if (escape_pressed) return kDragCancel;
  return (key_state & kKeyLeftButton) ? kDragOk : kDragDrop;
}

int DROPSRC::GiveFeedback(int) { return kDragUseDefaultCursors; }

int DROPSRC::QueryGetData(const std::string& format) const {
  return format == kDragTextFormat ? kDragOk : kDragNotImplemented;
}

int DROPSRC::GetData(const std::string& format, std::string* out) const {
  const int result = QueryGetData(format);
  // The format is judged before the pointer: an unsupported format gives kDragNotImplemented even
  // when out is null.
  if (result != kDragOk) return result;
  if (out == nullptr) return kDragInvalidArgument;
  // The constructor sets length_ to 0 for a null text, so the empty literal is never read beyond
  // its end.
  out->assign(text_ != nullptr ? text_ : "", static_cast<size_t>(length_));
  return kDragOk;
}

int DROPSRC::EnumFormatEtc(int, FMTETC** out) {
  if (out == nullptr) return kDragInvalidArgument;
  // The enumerator borrows formats_ and takes no reference to this source, so the source must
  // outlive it.
  FMTETC* e = new (std::nothrow) FMTETC(&formats_, static_cast<int>(formats_.size()));
  if (e == nullptr) {
    *out = nullptr;
    return kDragOutOfMemory;
  }
  void* face = nullptr;
  // This takes the count from 0 to 1; the caller's Release then deletes the enumerator.
  const int result = e->QueryInterface(DragInterface::kEnumFormats, &face);
  *out = static_cast<FMTETC*>(face);
  return result;
}

QMimeData* DROPSRC::MakeMimeData() const {
  std::string text;
  GetData(kDragTextFormat, &text);
  // The block may hold its terminator within the length: the text ends there.
  text = std::string(text.c_str());
  auto* mime = new QMimeData;
  mime->setText(plat::ToQString(text));
  return mime;
}

int DROPSRC::DoDragDrop(QWidget* source) {
  // Holds the source through the drag. If nobody else has a reference, the Release below takes the
  // count from 1 to 0 and deletes it, so callers that need it afterwards must hold their own.
  AddRef();
  auto* drag = new QDrag(source);
  // The text is copied here, before the loop starts; the drag takes ownership of the mime data.
  drag->setMimeData(MakeMimeData());
  const Qt::DropAction action = drag->exec(Qt::CopyAction);
  Release();
  return action == Qt::CopyAction ? kDropEffectCopy : kDropEffectNone;
}

// ---- CDropTarget ----

CDropTarget::CDropTarget(Callback drop, Callback drag_over)
    : drop_(std::move(drop)), drag_over_(std::move(drag_over)) {}

CDropTarget::~CDropTarget() { Revoke(); }

void CDropTarget::Register(QWidget* window) {
  // One window is watched at a time: the previous one is let go first, also when the new one is
  // null.
  Revoke();
  window_ = window;
  if (window_ == nullptr) return;
  window_->setAcceptDrops(true);
  window_->installEventFilter(this);
  // A window destroyed first clears the pointer, so that Revoke does not touch it later.
  QObject::connect(window_, &QObject::destroyed, this, [this] { window_ = nullptr; });
}

void CDropTarget::Revoke() {
  if (window_ == nullptr) return;
  window_->removeEventFilter(this);
  // Drops the destroyed connection too; otherwise the end of an old window would clear the pointer
  // to a newer one.
  QObject::disconnect(window_, nullptr, this, nullptr);
  window_ = nullptr;
}

int CDropTarget::ErrorMsg(int code) {
  char text[256];
  // Code 1 gives "DRTG00000001 " and the message about the format.
  std::snprintf(text, sizeof text, "DRTG%08X %s", static_cast<unsigned>(code),
                code == 1 ? "この形式はサポートしていません" : "CDropTarget::ErrorMsg");
  return plat::ShowBox(plat::BoxKind::Error, text);
}

bool CDropTarget::TextOf(const QMimeData* data, std::string* out) {
  if (data == nullptr || !data->hasText()) return false;
  std::string text = plat::FromQString(data->text());
  // The limit counts CP932 bytes, so it is applied after the conversion: 512 two-byte characters
  // just fit, and a character that would straddle the limit is left out whole.
  text.resize(FitCharacters(text, kMaxText));
  *out = std::string(text.c_str());  // up to a NUL the text may carry
  return true;
}

int CDropTarget::OnDragOver(const QMimeData* data, int key_state, QPoint point) {
  // Stored before the text is looked at, so last_key_state() is current for refused drags as well.
  key_state_ = key_state;
  std::string text;
  if (!TextOf(data, &text)) return kDropEffectNone;
  if (drag_over_) drag_over_(text.c_str(), point.x(), point.y());
  return kDropEffectCopy;
}

bool CDropTarget::OnDrop(const QMimeData* data, int, QPoint point) {
  std::string text;
  if (!TextOf(data, &text)) {
    ErrorMsg(1);
    return false;
  }
  if (drop_) drop_(text.c_str(), point.x(), point.y());
  return true;
}

bool CDropTarget::eventFilter(QObject* watched, QEvent* event) {
  // False passes an event on to the window's own handling; true ends it here.
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* e = static_cast<QDragEnterEvent*>(event);
      if (CarriesLocalFiles(e->mimeData())) return false;  // the window's file drop
      // Every other drag enters, so that the moves and the drop reach this target; a drag
      // without text is then refused move by move, and its drop says why.
      e->setDropAction(Qt::CopyAction);
      e->accept();
      return true;
    }
    case QEvent::DragMove: {
      auto* e = static_cast<QDragMoveEvent*>(event);
      if (CarriesLocalFiles(e->mimeData())) return false;
      const int effect = OnDragOver(e->mimeData(), KeyState(e->buttons(), e->modifiers()),
                                    e->position().toPoint());
      if (effect == kDropEffectCopy) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
      } else {
        e->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      if (CarriesLocalFiles(e->mimeData())) return false;
      // A drop acts without taking the focus: the typing pending in the number boxes ends first,
      // and a number a box refuses stops the drop.
      if (!plat::NumberBox::TakeAllTyping()) {
        e->ignore();
        return true;
      }
      // On false OnDrop has already shown its error box, so the drop only has to be refused.
      if (OnDrop(e->mimeData(), kDropEffectCopy, e->position().toPoint())) {
        e->setDropAction(Qt::CopyAction);
        e->accept();
      } else {
        e->ignore();
      }
      return true;
    }
    default:
      return false;
  }
}
