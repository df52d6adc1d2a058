/*
 * Carries text both ways between Qt edit boxes and fixed CP932 byte fields. Text from a box is
 * converted strictly and then measured in bytes; TakeText does this once for a finished text,
 * GuardLineBox at each edit. Refusals are shown through the dialog, and the caller's output is
 * written only on success.
 */
#include "dialogs/dialog_text.h"

#include "dialogs/dialog_skeleton.h"
#include "platform/core/encoding.h"
#include "platform/qt/qt_text.h"
#include "song/song_data.h"
#include "util/gne_text.h"

#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace dialog_text {

bool ToCp932(const QString& text, std::string* out) {
  const QByteArray utf8 = text.toUtf8();
  return plat::TryUtf8ToCp932(std::string_view(utf8.constData(), utf8.size()), *out);
}

// strnlen stops at `size`, so a field filled to its last byte without a zero is still read within
// its bounds.
QString FromField(const char* field, size_t size) {
  return plat::ToQString(std::string_view(field, strnlen(field, size)));
}

std::string CutAtCharacter(const std::string& cp932, size_t max) {
  return cp932.substr(0, GneFitCp932(cp932.data(), cp932.size(), max));
}

// A lone CR, a lone LF and a CR LF pair each become one CR LF, so text already converted passes
// unchanged.
std::string ToCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

QString FromCrLf(const QString& text) {
  QString out = text;
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return out;
}

void StoreField(char* field, size_t size, const std::string& cp932) {
  // With size 0, the size - 1 below would wrap round to a huge count.
  if (size == 0) return;
  std::memset(field, 0, size);
  std::memcpy(field, cp932.data(), std::min(cp932.size(), size - 1));
}

std::string TooLongText(const char* field, size_t maxBytes) {
  char limit[64];
  std::snprintf(limit, sizeof limit, "入力できるのは%zuバイトまでです。", maxBytes);
  return std::string(field) + "が長すぎます。" + limit;
}

const char* NoSyllableText(int value) {
  if (CSongData::TakesLyric(value)) return nullptr;
  return value == NoteSlotRest ? "休符に歌詞は入力できません。" : "この位置には歌詞を入力できません。";
}

bool TakeText(CDialogSkeleton* dialog, const QString& text, const char* field, size_t maxBytes,
              std::string* out, bool crLf) {
  std::string cp932;
  if (!dialog->TakeStorable(text, field, &cp932)) return false;
  // Breaks are widened before the length test, as each LF costs a second byte: "a\nb" counts as 4
  // bytes.
  if (crLf) cp932 = ToCrLf(cp932);
  if (cp932.size() > maxBytes) {
    dialog->ShowMessage(TooLongText(field, maxBytes));
    return false;
  }
  *out = std::move(cp932);
  return true;
}

void GuardLineBox(CDialogSkeleton* dialog, QLineEdit* box, const char* field, size_t maxBytes,
                  const std::function<void()>& kept) {
  // The last text the field can store: the program's own (a stored text shown) or an edit kept.
  auto stored = std::make_shared<QString>(box->text());
  auto fits = [maxBytes](const QString& text) {
    std::string cp932;
    return ToCp932(text, &cp932) && cp932.size() <= maxBytes;
  };
  // setText() emits textChanged but not textEdited, so text set by the program is remembered here
  // without running `kept` or the refusal.
  QObject::connect(box, &QLineEdit::textChanged, dialog, [stored, fits](const QString& text) {
    if (fits(text)) *stored = text;
  });
  QObject::connect(box, &QLineEdit::textEdited, dialog, [=](const QString& text) {
    if (fits(text)) {
      if (kept) kept();
      return;
    }
    // The edit is taken back whole rather than cut somewhere the user did not choose; the cursor
    // goes back to where the edit began.
    const int grown = static_cast<int>(text.size() - stored->size());
    // Pasting 3 characters at position 2 of "abcd" leaves the cursor at 5 with `grown` 3, so it
    // returns to 2.
    const int cursor = std::clamp(box->cursorPosition() - std::max(grown, 0), 0,
                                  static_cast<int>(stored->size()));
    box->setText(*stored);
    box->setCursorPosition(cursor);
    std::string cp932;
    // TakeStorable gives its own message for an unstorable character; only text that converts was
    // refused for its length.
    if (dialog->TakeStorable(text, field, &cp932)) dialog->ShowMessage(TooLongText(field, maxBytes));
  });
}

}  // namespace dialog_text
