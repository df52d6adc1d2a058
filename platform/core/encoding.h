// CP932 (Shift-JIS as Windows has it) is the system's text inside; UTF-8 is what Linux, Qt and
// file names speak. These are the only conversions between them outside platform/qt.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Converts, replacing bytes that are not valid CP932 with U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);
// Converts, replacing characters that CP932 cannot hold with '?'.
std::string Utf8ToCp932(std::string_view utf8);

// Strict forms: false when the input holds a byte sequence the other side cannot represent.
bool TryCp932ToUtf8(std::string_view cp932, std::string& out);
bool TryUtf8ToCp932(std::string_view utf8, std::string& out);

// How a text from a file of the user's own was read.
enum class UserText {
  kCp932,       // taken as CP932, byte for byte
  kUtf8,        // UTF-8, converted
  kUnstorable,  // UTF-8 with a character CP932 cannot hold (or a broken sequence after the mark)
};
// A text brought in from a file of the user's own (ABC notation and the like), in CP932. A text
// that is well-formed UTF-8 throughout, or that starts with UTF-8's byte-order mark (then
// dropped), is read as UTF-8; any other is CP932 already. Pure ASCII is the same either way.
// For kUnstorable `out` is empty and `line`, when given, is the 1-based line of the first
// character that CP932 cannot hold (lines end at LF, CR LF or CR).
UserText UserTextToCp932(std::string_view bytes, std::string& out, size_t* line = nullptr);

}  // namespace plat
