// Text between the dialogs' edit boxes and the fixed CP932 fields they fill: strict conversion
// (a character CP932 cannot hold is refused, never stored as "?"), byte counts that never split a
// double-byte character, and line breaks as the stored texts keep them (CR LF).
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <string>

class CDialogSkeleton;
class QLineEdit;
class QWidget;

namespace dialog_text {

// The box's text in CP932; false when a character has no CP932 form.
bool ToCp932(const QString& text, std::string* out);
// The stored text (CP932, up to its first zero) as the box shows it.
QString FromField(const char* field, size_t size);
// At most `max` bytes of the CP932 text, ending on a character boundary.
std::string CutAtCharacter(const std::string& cp932, size_t max);
// Line breaks of a box (LF) as stored (CR LF), and back.
std::string ToCrLf(const std::string& text);
QString FromCrLf(const QString& text);
// Writes the text into a zero-filled field of `size` bytes (the text must fit with its zero).
void StoreField(char* field, size_t size, const std::string& cp932);

// "<field>が長すぎます。入力できるのは<n>バイトまでです。"
std::string TooLongText(const char* field, size_t maxBytes);
// The box's text as it is stored: CP932, its line breaks as CR LF when `crLf`. A character CP932
// cannot hold, or more than `maxBytes` bytes, is said by the dialog and false comes back: the
// text stays in its box, to be mended there.
bool TakeText(CDialogSkeleton* dialog, const QString& text, const char* field, size_t maxBytes,
              std::string* out, bool crLf = false);
// Why a syllable cannot stand on a note slot of `value`: a rest takes none, nor does a slot that
// goes on with the note before it; null where a note (a pitch or a rap note) starts to take it.
const char* NoSyllableText(int value);
// Keeps a one-line box to what its field can store: an edit that brings a character CP932
// cannot hold, or more than `maxBytes` bytes, is taken back whole and the dialog says why, so
// that the box never shows what is not stored. `kept` runs after every edit the box keeps.
void GuardLineBox(CDialogSkeleton* dialog, QLineEdit* box, const char* field, size_t maxBytes,
                  const std::function<void()>& kept = nullptr);

}  // namespace dialog_text
