/*
 * Turns the settings between a ConfigData struct and a fixed-size byte block, replaces values
 * outside their ranges with defaults, and keeps two registry values about the song's file next to
 * that block. SanitizeConfig measures a block that was read against a second ConfigData, such as
 * SetDefaultConfig fills. The registry values begin with a fingerprint of the block's image, so
 * the recalling functions find them just when they get the same bytes the storing functions got. A
 * block that changes therefore needs both values stored again with its new image, and an image
 * taken after repairs changed a byte no longer matches.
 */
#include "app/config_data.h"

#include "app/page_geometry.h"
#include "platform/core/encoding.h"
#include "platform/core/midi_devices.h"
#include "song/archive_scan.h"
#include "util/byte_cursor.h"
#include "util/gne.h"
#include "util/gne_text.h"
#include "util/registry.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// Negative means no override: SetDefaultConfig then takes the mode from GetDefaultScreenMode.
int g_screenModeOverride = -1;

constexpr const char* kOwnSettingsKey = "Software\\Cantrel\\Settings";
// Holds the 16 digits of the block's fingerprint, one space, then the escaped path; an empty
// string means no path.
constexpr const char* kSongPathName = "songPath";

// The block image's fingerprint (64-bit FNV-1a) as 16 hexadecimal digits.
std::string ImageFingerprint(const ConfigImage& image) {
  // Stored values are compared with this result as text, so changing a constant or the order of
  // xor and multiply would orphan what is already stored. The product wraps modulo 2^64, as
  // unsigned arithmetic does.
  uint64_t hash = 0xCBF29CE484222325ull;
  for (uint8_t byte : image) hash = (hash ^ byte) * 0x100000001B3ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// A native path as one line of the key-value file: '%' and control bytes as "%XX".
std::string EscapePath(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    // Escaping '%' itself keeps the form reversible: "a%b" becomes "a%25b", and a line feed
    // becomes "%0A", so the value stays on one line. The unsigned loop variable keeps bytes from
    // 0x80 up out of the control range, and they pass unchanged.
    if (c == '%' || c < 0x20 || c == 0x7F) {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The escaped form read back; false when it is not one.
bool UnescapePath(const std::string& text, std::string& path) {
  path.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      path += text[i];
      continue;
    }
    // Both digits are checked before std::stoi, which throws on text that is no number and accepts
    // a sign or leading space. "%4" at the end of the text fails the length test; "%41" gives 'A'.
    // On failure the output holds the part decoded so far.
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      return false;
    }
    path += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
    // Skips the two digits; the loop's own increment skips the '%'.
    i += 2;
  }
  return true;
}

// The fields in stored order, little-endian: one list walked by a ByteWriter over a const
// block and by a ByteReader over a mutable one, so both directions agree.
template <class Io, class Config>
void TransferConfig(Io& io, Config& c) {
  // The order of these calls is the layout of the block: moving, resizing or dropping one shifts
  // the fields after it and misreads blocks already stored. Reserved and padding bytes are carried
  // too, so reading and writing back keeps their contents and the image's fingerprint.
  io.Bytes(c.songPath, 260);
  io.Bytes(c.reserved260, 8);
  io.Le(c.guideShown);
  io.Le(c.midiInDevice);
  io.Le(c.inputMode);
  io.Le(c.midiOutDevice);
  io.Bytes(c.midiOutName, 32);
  io.Bytes(c.reserved314, 228);
  io.Le(c.keyboardLow);
  io.Le(c.keyboardHigh);
  io.Le(c.scoreLow);
  io.Le(c.scoreHigh);
  io.Le(c.leadInBars);
  io.Le(c.reserved547);
  io.Le(c.commandInterval);
  io.Le(c.sendExclusive);
  io.Le(c.screenLayout);
  io.Bytes(c.padding553, 3);
  io.Le(c.adviceShown);
  io.Le(c.archiveFilter);
  io.Le(c.thickenForMobile);
  io.Le(c.inputVelocity);
  io.Le(c.scoreRowHeight);
  io.Le(c.audioQuality);
  io.Bytes(c.encoderPath, 260);
  io.Le(c.hideWebLibrary);
  io.Le(c.lyricEventMode);
  io.Bytes(c.reserved827, 513);
}

// The largest device index kept: a row of the settings' device lists (the output's field holds
// no more).
constexpr int kLastDeviceIndex = 32767;

// The settings dialogs' ranges: the melody panel's keyboard and a score staff row span these
// notes, each with at least two octaves between its ends.
constexpr int kKeyboardLowest = 48, kKeyboardHighest = 95;
// The closest ends allowed here, 46 and 78, are 32 apart, so a score pair with both ends in their
// spans also passes the least-span test. That test matters for the keyboard, whose ends share one
// span.
constexpr int kScoreLowFirst = 40, kScoreLowLast = 46, kScoreHighFirst = 78, kScoreHighLast = 95;
constexpr int kLeastNoteSpan = 24;
constexpr int kMostLeadInBars = 8;
constexpr int kMostCommandInterval = 99;
// The staff row heights a page layout stores.
constexpr int kScoreRowHeights[] = {96, 120};
constexpr int kLyricEventModes = 4;

// Both ends are inclusive.
template <typename T>
bool Within(T value, int lo, int hi) {
  return value >= lo && value <= hi;
}

template <typename T>
bool IsFlag(T value) {
  return value == 0 || value == 1;
}

// A field that is not one the program itself stores takes its default (one that already is the
// default stays, whatever it holds). True when it was replaced.
template <typename T>
bool DefaultUnless(bool usable, T& field, const T& fallback) {
  // The comparison covers the whole field, for a text field also the bytes behind its terminator.
  // A default that fails its own check is thus not reported as a change.
  if (usable || std::memcmp(&field, &fallback, sizeof field) == 0) return false;
  std::memcpy(&field, &fallback, sizeof field);
  return true;
}

// A text field as the program stores it: ended within its size, CP932 without control
// characters. Its text, in UTF-8, goes to `utf8` when given.
template <size_t N>
bool ReadTextField(const char (&field)[N], std::string* utf8) {
  // The search stops at the field's size, so text without a terminator is refused instead of being
  // read past its end.
  const void* end = std::memchr(field, 0, N);
  if (!end) return false;
  std::string text;
  const size_t length = static_cast<size_t>(static_cast<const char*>(end) - field);
  if (!plat::TryCp932ToUtf8(std::string_view(field, length), text) || GneHasControlCharacters(text)) {
    return false;
  }
  if (utf8) *utf8 = std::move(text);
  return true;
}

// A low and a high note, each within its own span and far enough apart; a pair that is not
// takes its defaults together.
bool CheckNoteRange(uint8_t& low, uint8_t& high, uint8_t lowDefault, uint8_t highDefault,
                    int lowFirst, int lowLast, int highFirst, int highLast) {
  // Each end is first repaired alone, then the pair is judged. Keyboard notes 60 and 70 both lie
  // in 48 to 95 but are 10 apart, less than 24, so both take their defaults. The subtraction is
  // done in int, so a low note above the high one gives a negative span and fails as well.
  bool changed = DefaultUnless(Within(low, lowFirst, lowLast), low, lowDefault);
  changed |= DefaultUnless(Within(high, highFirst, highLast), high, highDefault);
  if (high - low >= kLeastNoteSpan) return changed;
  low = lowDefault;
  high = highDefault;
  return true;
}

}  // namespace

// The buffer must have room for kConfigDataSize bytes.
void ConfigToBytes(const ConfigData& c, uint8_t* out) {
  ByteWriter w(out, kConfigDataSize);
  TransferConfig(w, c);
}

void ConfigFromBytes(const uint8_t* in, ConfigData& c) {
  ByteReader r(in, kConfigDataSize);
  TransferConfig(r, c);
}

ConfigImage ConfigToImage(const ConfigData& config) {
  ConfigImage image{};
  ConfigToBytes(config, image.data());
  return image;
}

// A negative mode removes the override again.
void SetDefaultScreenModeOverride(int mode) { g_screenModeOverride = mode; }

void SetDefaultConfig(ConfigData* c) {
  // Clearing first gives zero to the fields not set below and ends the text fields.
  std::memset(c, 0, sizeof(ConfigData));
  c->keyboardLow = 48;
  c->keyboardHigh = 83;
  c->scoreLow = 40;
  c->scoreHigh = 83;
  c->commandInterval = 0;
  c->sendExclusive = 1;
  c->midiOutDevice = -1;
  int mode = g_screenModeOverride >= 0 ? g_screenModeOverride : GetDefaultScreenMode();
  // Mode 1 is replaced by 5 whether it came from the override or from GetDefaultScreenMode.
  if (mode == 1) mode = 5;
  c->screenLayout = static_cast<int8_t>(mode);
  c->adviceShown = 1;
  c->archiveFilter = 2;
  c->thickenForMobile = 1;
  c->inputVelocity = 64;
  c->scoreRowHeight = 96;
  c->audioQuality = 0;
  c->encoderPath[0] = 0;
  // The name is asked for the same index, -1, that midiOutDevice gets above. The copy is limited
  // to 31 bytes, so the last of the 32 stays zero from the clearing and ends the text.
  const std::string name = plat::CurrentMidiOutBackend().Name(-1);
  std::memcpy(c->midiOutName, name.data(),
              GneFitCp932(name.data(), name.size(), sizeof(c->midiOutName) - 1));
  c->inputMode = 1;
}

// Judges the text alone and does not look at the disk. A path ending in a slash has an empty
// filename and is refused.
bool IsUsableSongPath(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.empty() || text.size() >= PATH_MAX || GneHasControlCharacters(text) || !path.is_absolute()) {
    return false;
  }
  const std::filesystem::path name = path.filename();
  return !name.empty() && name != "." && name != "..";
}

// An empty path means no song and is left as it is, so true means that a path was really dropped.
bool DropUnusableSongPath(std::filesystem::path& path) {
  if (path.empty() || IsUsableSongPath(path)) return false;
  path.clear();
  return true;
}

// Fields are checked independently, so one bad value does not cost the others; only the two note
// pairs are tied together. The defaults are copied without being checked, and reserved bytes are
// left alone.
bool SanitizeConfig(ConfigData& c, const ConfigData& d) {
  bool changed = false;
  std::string song;
  // An empty path is usable: it stands for no song file. The path check gets the UTF-8 text, not
  // the CP932 bytes of the field.
  const bool songUsable =
      ReadTextField(c.songPath, &song) && (song.empty() || IsUsableSongPath(song));
  changed |= DefaultUnless(songUsable, c.songPath, d.songPath);
  changed |= DefaultUnless(IsFlag(c.guideShown), c.guideShown, d.guideShown);
  changed |= DefaultUnless(Within(c.midiInDevice, -1, kLastDeviceIndex), c.midiInDevice, d.midiInDevice);
  changed |= DefaultUnless(IsFlag(c.inputMode), c.inputMode, d.inputMode);
  changed |= DefaultUnless(Within(c.midiOutDevice, -1, kLastDeviceIndex), c.midiOutDevice, d.midiOutDevice);
  changed |= DefaultUnless(ReadTextField(c.midiOutName, nullptr), c.midiOutName, d.midiOutName);
  changed |= CheckNoteRange(c.keyboardLow, c.keyboardHigh, d.keyboardLow, d.keyboardHigh, kKeyboardLowest,
                            kKeyboardHighest, kKeyboardLowest, kKeyboardHighest);
  changed |= CheckNoteRange(c.scoreLow, c.scoreHigh, d.scoreLow, d.scoreHigh, kScoreLowFirst, kScoreLowLast,
                            kScoreHighFirst, kScoreHighLast);
  changed |= DefaultUnless(Within(c.leadInBars, 0, kMostLeadInBars), c.leadInBars, d.leadInBars);
  changed |= DefaultUnless(Within(c.commandInterval, 0, kMostCommandInterval), c.commandInterval,
                           d.commandInterval);
  changed |= DefaultUnless(IsFlag(c.sendExclusive), c.sendExclusive, d.sendExclusive);
  changed |=
      DefaultUnless(Within(c.screenLayout, 0, kScreenModeCount - 1), c.screenLayout, d.screenLayout);
  changed |= DefaultUnless(IsFlag(c.adviceShown), c.adviceShown, d.adviceShown);
  // The limit follows the filter table's length, so rows added there become valid here.
  const int filterRows = static_cast<int>(std::size(archive::kPopularityFilter));
  changed |= DefaultUnless(Within(c.archiveFilter, 0, filterRows - 1), c.archiveFilter, d.archiveFilter);
  changed |= DefaultUnless(IsFlag(c.thickenForMobile), c.thickenForMobile, d.thickenForMobile);
  changed |= DefaultUnless(Within(c.inputVelocity, 0, 127), c.inputVelocity, d.inputVelocity);
  changed |= DefaultUnless(std::find(std::begin(kScoreRowHeights), std::end(kScoreRowHeights),
                                     c.scoreRowHeight) != std::end(kScoreRowHeights),
                           c.scoreRowHeight, d.scoreRowHeight);
  changed |= DefaultUnless(IsFlag(c.audioQuality), c.audioQuality, d.audioQuality);
  changed |= DefaultUnless(ReadTextField(c.encoderPath, nullptr), c.encoderPath, d.encoderPath);
  changed |= DefaultUnless(IsFlag(c.hideWebLibrary), c.hideWebLibrary, d.hideWebLibrary);
  changed |= DefaultUnless(Within(c.lyricEventMode, 0, kLyricEventModes - 1), c.lyricEventMode,
                           d.lyricEventMode);
  return changed;
}

// The path is kept in its native bytes, free of the 260-byte CP932 field in the block. An empty
// path stores an empty string, which RecallSongPathBesideBlock reads as no path.
bool StoreSongPathBesideBlock(const ConfigImage& image, const std::filesystem::path& path) {
  const std::string wanted = path.empty() ? std::string() : ImageFingerprint(image) + " " + EscapePath(path.string());
  std::string stored;
  const bool there = GneRegistryGet(kOwnSettingsKey, kSongPathName, stored);
  // Skips the write when the value already stands, or when there is nothing to store and no value
  // exists.
  if (stored == wanted && (there || wanted.empty())) return true;
  if (GneRegistrySet(kOwnSettingsKey, kSongPathName, wanted)) return true;
  GneErrorBox("曲のファイルの場所を保存できませんでした。次の起動では曲のファイル名がありません。");
  return false;
}

std::filesystem::path RecallSongPathBesideBlock(const ConfigImage& image) {
  std::string stored;
  if (!GneRegistryGet(kOwnSettingsKey, kSongPathName, stored)) return {};
  const std::string fingerprint = ImageFingerprint(image);
  // A usable value has at least 18 characters: 16 digits, the space and one byte of path. A
  // fingerprint of another block yields an empty path, so a path is not joined to settings it was
  // not stored with.
  if (stored.size() <= fingerprint.size() + 1 || stored.compare(0, fingerprint.size(), fingerprint) != 0 ||
      stored[fingerprint.size()] != ' ') {
    return {};
  }
  std::string path;
  if (!UnescapePath(stored.substr(fingerprint.size() + 1), path)) return {};
  return std::filesystem::path(path);
}

namespace {

constexpr const char* kSongNameTieName = "songPathTie";

std::string BytesFingerprint(const uint8_t* data, size_t size) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001B3ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Joins block fingerprint, song fingerprint and song length in decimal, so a change in either the
// settings or the song's bytes breaks the match.
std::string SongNameTie(const ConfigImage& image, const std::vector<uint8_t>& songBytes) {
  return ImageFingerprint(image) + " " + BytesFingerprint(songBytes.data(), songBytes.size()) +
         " " + std::to_string(songBytes.size());
}

}  // namespace

// The flag follows the tie as " 1" or " 0". With no song bytes an empty string replaces the
// earlier tie.
bool StoreSongNameTie(const ConfigImage& image, const std::vector<uint8_t>& songBytes, bool held) {
  const std::string wanted =
      songBytes.empty() ? std::string() : SongNameTie(image, songBytes) + (held ? " 1" : " 0");
  std::string stored;
  const bool there = GneRegistryGet(kOwnSettingsKey, kSongNameTieName, stored);
  if (stored == wanted && (there || wanted.empty())) return true;
  if (GneRegistrySet(kOwnSettingsKey, kSongNameTieName, wanted)) return true;
  GneErrorBox("曲のファイルの場所を保存できませんでした。次の起動では曲のファイル名がありません。");
  return false;
}

bool RecallSongNameTie(const ConfigImage& image, const std::vector<uint8_t>& songBytes, bool* held) {
  std::string stored;
  if (songBytes.empty() || !GneRegistryGet(kOwnSettingsKey, kSongNameTieName, stored)) return false;
  const std::string tie = SongNameTie(image, songBytes);
  // The stored text must be exactly two characters longer than the tie, the space and the flag.
  // Without the length and space tests a tie ending in 134 would also match a stored one ending in
  // "1340 1". The flag is handed out on success alone; on false, *held keeps its old value.
  if (stored.size() != tie.size() + 2 || stored.compare(0, tie.size(), tie) != 0 ||
      stored[tie.size()] != ' ' || (stored.back() != '0' && stored.back() != '1')) {
    return false;
  }
  if (held) *held = stored.back() == '1';
  return true;
}
