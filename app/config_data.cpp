#include "app/config_data.h"

#include "app/page_geometry.h"
#include "platform/core/midi_devices.h"
#include "util/byte_cursor.h"
#include "util/gne.h"
#include "util/gne_text.h"
#include "util/registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int g_screenModeOverride = -1;

constexpr const char* kOwnSettingsKey = "Software\\Cantrel\\Settings";
constexpr const char* kSongPathName = "songPath";

// The block image's fingerprint (64-bit FNV-1a) as 16 hexadecimal digits.
std::string ImageFingerprint(const ConfigImage& image) {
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
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      return false;
    }
    path += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  return true;
}

// The fields in stored order, little-endian: one list walked by a ByteWriter over a const
// block and by a ByteReader over a mutable one, so both directions agree.
template <class Io, class Config>
void TransferConfig(Io& io, Config& c) {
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

template <typename T>
bool Clamp(T& v, int lo, int hi) {
  const int old = v;
  const int now = std::clamp(old, lo, hi);
  v = static_cast<T>(now);
  return now != old;
}

// A text field without its terminator ends within its size, never inside a double-byte
// character.
template <size_t N>
bool EndText(char (&text)[N]) {
  if (std::memchr(text, 0, N)) return false;
  const size_t keep = GneFitCp932(text, N, N - 1);
  std::memset(text + keep, 0, N - keep);
  return true;
}

}  // namespace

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

void SetDefaultScreenModeOverride(int mode) { g_screenModeOverride = mode; }

void SetDefaultConfig(ConfigData* c) {
  std::memset(c, 0, sizeof(ConfigData));
  c->keyboardLow = 48;
  c->keyboardHigh = 83;
  c->scoreLow = 40;
  c->scoreHigh = 83;
  c->commandInterval = 0;
  c->sendExclusive = 1;
  c->midiOutDevice = -1;
  int mode = g_screenModeOverride >= 0 ? g_screenModeOverride : GetDefaultScreenMode();
  if (mode == 1) mode = 5;
  c->screenLayout = static_cast<int8_t>(mode);
  c->adviceShown = 1;
  c->archiveFilter = 2;
  c->thickenForMobile = 1;
  c->inputVelocity = 64;
  c->scoreRowHeight = 96;
  c->audioQuality = 0;
  c->encoderPath[0] = 0;
  const std::string name = plat::CurrentMidiOutBackend().Name(-1);
  std::memcpy(c->midiOutName, name.data(),
              GneFitCp932(name.data(), name.size(), sizeof(c->midiOutName) - 1));
  c->inputMode = 1;
}

bool SanitizeConfig(ConfigData& c) {
  bool changed = false;
  changed |= EndText(c.songPath);
  changed |= EndText(c.midiOutName);
  changed |= EndText(c.encoderPath);
  changed |= Clamp(c.guideShown, 0, 1);
  changed |= Clamp(c.inputMode, 0, 1);
  if (c.midiOutDevice < -1) {
    c.midiOutDevice = -1;
    changed = true;
  }
  // The keyboard spans 48-95 with at least 24 notes between its ends.
  changed |= Clamp(c.keyboardLow, 48, 95 - 24);
  changed |= Clamp(c.keyboardHigh, c.keyboardLow + 24, 95);
  changed |= Clamp(c.scoreLow, 40, 46);
  changed |= Clamp(c.scoreHigh, 78, 95);
  changed |= Clamp(c.leadInBars, 0, 8);
  changed |= Clamp(c.commandInterval, 0, 99);
  changed |= Clamp(c.sendExclusive, 0, 1);
  changed |= Clamp(c.screenLayout, 0, 6);
  changed |= Clamp(c.adviceShown, 0, 1);
  changed |= Clamp(c.archiveFilter, 0, 3);
  changed |= Clamp(c.thickenForMobile, 0, 1);
  changed |= Clamp(c.inputVelocity, 0, 127);
  changed |= Clamp(c.scoreRowHeight, 96, 120);
  changed |= Clamp(c.audioQuality, 0, 1);
  changed |= Clamp(c.hideWebLibrary, 0, 1);
  changed |= Clamp(c.lyricEventMode, 0, 3);
  return changed;
}

bool StoreSongPathBesideBlock(const ConfigImage& image, const std::filesystem::path& path) {
  const std::string wanted = path.empty() ? std::string() : ImageFingerprint(image) + " " + EscapePath(path.string());
  std::string stored;
  const bool there = GneRegistryGet(kOwnSettingsKey, kSongPathName, stored);
  if (stored == wanted && (there || wanted.empty())) return true;
  if (GneRegistrySet(kOwnSettingsKey, kSongPathName, wanted)) return true;
  GneErrorBox("曲のファイルの場所を保存できませんでした。次の起動では曲のファイル名がありません。");
  return false;
}

std::filesystem::path RecallSongPathBesideBlock(const ConfigImage& image) {
  std::string stored;
  if (!GneRegistryGet(kOwnSettingsKey, kSongPathName, stored)) return {};
  const std::string fingerprint = ImageFingerprint(image);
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

std::string SongNameTie(const ConfigImage& image, const std::vector<uint8_t>& songBytes) {
  return ImageFingerprint(image) + " " + BytesFingerprint(songBytes.data(), songBytes.size()) +
         " " + std::to_string(songBytes.size());
}

}  // namespace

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
  if (stored.size() != tie.size() + 2 || stored.compare(0, tie.size(), tie) != 0 ||
      stored[tie.size()] != ' ' || (stored.back() != '0' && stored.back() != '1')) {
    return false;
  }
  if (held) *held = stored.back() == '1';
  return true;
}
