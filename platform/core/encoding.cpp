#include "platform/core/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace plat {
namespace {

// Converts `in` from one encoding to another. On an invalid or unconvertible sequence either
// gives up (strict, `stopped_at` then the offset in `in` where it stopped) or writes
// `replacement` and skips one input byte (or one UTF-8 character).
bool Convert(const char* to, const char* from, std::string_view in, std::string& out, bool strict,
             std::string_view replacement, bool from_utf8, size_t* stopped_at = nullptr) {
  out.clear();
  iconv_t cd = iconv_open(to, from);
  // iconv_open fails with (iconv_t)-1: compared as a number, no pointer is made from -1.
  if (reinterpret_cast<intptr_t>(cd) == -1) return false;
  std::vector<char> buf(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  bool ok = true;
  while (src_left > 0) {
    char* dst = buf.data();
    size_t dst_left = buf.size();
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buf.data(), dst - buf.data());
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: a sequence that cannot be converted, or one cut short at the end.
    ok = false;
    if (strict) {
      if (stopped_at) *stopped_at = static_cast<size_t>(src - in.data());
      break;
    }
    out.append(replacement);
    size_t skip = 1;
    if (from_utf8) {
      unsigned char c = static_cast<unsigned char>(*src);
      skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (skip > src_left) skip = src_left;
    }
    src += skip;
    src_left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return ok;
}

// Whether the bytes are well-formed UTF-8: shortest forms only, no surrogates, nothing past
// U+10FFFF.
bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (s.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return false;
    }
    i += n + 1;
  }
  return true;
}

// The 1-based line of a byte offset; a line ends at LF, CR LF or a lone CR.
size_t LineOf(std::string_view text, size_t offset) {
  size_t line = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
  std::string out;
  Convert("UTF-8", "CP932", cp932, out, false, "\xEF\xBF\xBD", false);
  return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
  std::string out;
  Convert("CP932", "UTF-8", utf8, out, false, "?", true);
  return out;
}

bool TryCp932ToUtf8(std::string_view cp932, std::string& out) {
  return Convert("UTF-8", "CP932", cp932, out, true, "", false);
}

bool TryUtf8ToCp932(std::string_view utf8, std::string& out) {
  return Convert("CP932", "UTF-8", utf8, out, true, "", true);
}

UserText UserTextToCp932(std::string_view bytes, std::string& out, size_t* line) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const bool marked = bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark;
  if (!marked && !IsValidUtf8(bytes)) {
    out.assign(bytes.data(), bytes.size());
    return UserText::kCp932;
  }
  if (marked) bytes.remove_prefix(kByteOrderMark.size());
  size_t stopped = 0;
  if (Convert("CP932", "UTF-8", bytes, out, true, "", true, &stopped)) return UserText::kUtf8;
  out.clear();
  if (line) *line = LineOf(bytes, stopped);
  return UserText::kUnstorable;
}

}  // namespace plat
