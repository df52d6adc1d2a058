// Settings blocks for the tests of what a start takes from the settings file: a block the
// settings dialogs could have written (every field away from its default, the reserved bytes
// holding a pattern), and a table of fields set just inside and just outside what the program
// stores.
#pragma once

#include "app/config_data.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace config_cases {

// The bytes of `text` (CP932) in a text field, the rest of the field 0; bytes beyond the field
// are not written (a text as long as the field has no terminator).
template <size_t N>
void PutText(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N));
}

// A song path in CP932 (as the program's literals are), one of its trail bytes 0x5C.
inline std::string JapaneseSongPath() { return "/home/user/曲/表計算.mwd"; }

// A block that the settings dialogs, a saved song and the page layout could have left.
inline ConfigData DialogBlock() {
  ConfigData c;
  SetDefaultConfig(&c);
  PutText(c.songPath, JapaneseSongPath());
  c.guideShown = 1;
  c.midiInDevice = 2;
  c.inputMode = 0;
  c.midiOutDevice = 1;
  PutText(c.midiOutName, "second output");
  c.keyboardLow = 50;
  c.keyboardHigh = 90;
  c.scoreLow = 42;
  c.scoreHigh = 90;
  c.leadInBars = 3;
  c.commandInterval = 7;
  c.sendExclusive = 0;
  c.screenLayout = 2;
  c.adviceShown = 0;
  c.archiveFilter = 1;
  c.thickenForMobile = 0;
  c.inputVelocity = 100;
  c.audioQuality = 1;
  PutText(c.encoderPath, "/usr/local/bin/lame");
  c.hideWebLibrary = 1;
  c.lyricEventMode = 2;
  // Reserved bytes are none of the program's business: they stay as they are.
  for (size_t i = 0; i < sizeof c.reserved260; ++i) c.reserved260[i] = static_cast<uint8_t>(0xF0 + i);
  for (size_t i = 0; i < sizeof c.reserved314; ++i) c.reserved314[i] = static_cast<uint8_t>(i * 13);
  c.reserved547 = 0xA5;
  for (size_t i = 0; i < sizeof c.padding553; ++i) c.padding553[i] = static_cast<uint8_t>(0x7F + i);
  for (size_t i = 0; i < sizeof c.reserved827; ++i) c.reserved827[i] = static_cast<uint8_t>(255 - i);
  return c;
}

struct FieldCase {
  std::string name;
  std::function<void(ConfigData&)> set;
  // Puts back the defaults of the fields that are not kept; empty when the value is kept.
  std::function<void(ConfigData&, const ConfigData&)> back;
};

// Tests name a case by its name alone.
inline void PrintTo(const FieldCase& f, std::ostream* out) { *out << f.name; }

template <auto Member>
FieldCase Number(const std::string& name, long long value, bool kept) {
  FieldCase f;
  f.name = name;
  f.set = [value](ConfigData& c) {
    using T = std::remove_reference_t<decltype(c.*Member)>;
    c.*Member = static_cast<T>(value);
  };
  if (!kept) f.back = [](ConfigData& e, const ConfigData& d) { e.*Member = d.*Member; };
  return f;
}

template <auto Member>
FieldCase Text(const std::string& name, const std::string& bytes, bool kept) {
  FieldCase f;
  f.name = name;
  f.set = [bytes](ConfigData& c) { PutText(c.*Member, bytes); };
  if (!kept) {
    f.back = [](ConfigData& e, const ConfigData& d) {
      std::memcpy(e.*Member, d.*Member, sizeof(e.*Member));
    };
  }
  return f;
}

// A low and a high note set together; when the pair is refused both ends take their defaults.
template <auto Low, auto High>
FieldCase NotePair(const std::string& name, int low, int high, bool kept) {
  FieldCase f;
  f.name = name;
  f.set = [low, high](ConfigData& c) {
    c.*Low = static_cast<uint8_t>(low);
    c.*High = static_cast<uint8_t>(high);
  };
  if (!kept) {
    f.back = [](ConfigData& e, const ConfigData& d) {
      e.*Low = d.*Low;
      e.*High = d.*High;
    };
  }
  return f;
}

constexpr bool kKept = true, kDefault = false;

inline std::vector<FieldCase> Cases() {
  using C = ConfigData;
  const std::string path260(260, 'a');
  std::string longest = "/" + std::string(253, 'd') + "/a.mw";  // 259 bytes, ended by the field's last
  return {
      // The song path: a real user's path, Japanese and long ones included, is kept.
      Text<&C::songPath>("songPathJapanese", JapaneseSongPath(), kKept),
      Text<&C::songPath>("songPathHalfWidthKana", "/曲/ｿﾝｸﾞ 1.mwd", kKept),
      Text<&C::songPath>("songPathFillingTheField", longest, kKept),
      Text<&C::songPath>("songPathDotDotInside", "/home/u/../v/a.mwd", kKept),
      Text<&C::songPath>("songPathWithBlanksAndMarks", "/home/u/my song (2) #1 100%.mwd", kKept),
      Text<&C::songPath>("songPathUnended", "/" + path260.substr(1), kDefault),
      Text<&C::songPath>("songPathTab", "/home/u/a\tb.mwd", kDefault),
      Text<&C::songPath>("songPathNewline", "/home/u/a\nb.mwd", kDefault),
      Text<&C::songPath>("songPathDelete", "/home/u/a\x7F.mwd", kDefault),
      Text<&C::songPath>("songPathNotCp932", "/home/u/\x80.mwd", kDefault),
      Text<&C::songPath>("songPathBadTrailByte", "/home/u/\x82\x7F.mwd", kDefault),
      Text<&C::songPath>("songPathEndsInALeadByte", "/home/u/a\x82", kDefault),
      Text<&C::songPath>("songPathRelative", "songs/a.mwd", kDefault),
      Text<&C::songPath>("songPathOfAnotherSystem", "C:\\songs\\a.mwd", kDefault),
      Text<&C::songPath>("songPathRoot", "/", kDefault),
      Text<&C::songPath>("songPathFolder", "/home/u/", kDefault),
      Text<&C::songPath>("songPathDotDot", "/home/u/..", kDefault),
      // The other texts: ended, CP932, no control characters.
      Text<&C::midiOutName>("midiOutNameJapanese", "ＭＩＤＩ出力 2", kKept),
      Text<&C::midiOutName>("midiOutNameUnended", std::string(32, 'b'), kDefault),
      Text<&C::midiOutName>("midiOutNameControl", "out\x01", kDefault),
      Text<&C::encoderPath>("encoderPathOnPath", "lame", kKept),
      Text<&C::encoderPath>("encoderPathEmpty", "", kKept),
      Text<&C::encoderPath>("encoderPathUnended", path260, kDefault),
      Text<&C::encoderPath>("encoderPathEscape", "\x1B[0m", kDefault),
      Text<&C::encoderPath>("encoderPathNotCp932", "/opt/\xFD", kDefault),
      // Flags.
      Number<&C::guideShown>("guideShownOff", 0, kKept),
      Number<&C::guideShown>("guideShown2", 2, kDefault),
      Number<&C::guideShown>("guideShownMinus1", -1, kDefault),
      Number<&C::inputMode>("inputModeNormal", 1, kKept),
      Number<&C::inputMode>("inputMode2", 2, kDefault),
      Number<&C::inputMode>("inputModeMinus1", -1, kDefault),
      Number<&C::sendExclusive>("sendExclusiveOn", 1, kKept),
      Number<&C::sendExclusive>("sendExclusive2", 2, kDefault),
      Number<&C::sendExclusive>("sendExclusiveMinus1", -1, kDefault),
      Number<&C::adviceShown>("adviceShownOn", 1, kKept),
      Number<&C::adviceShown>("adviceShown2", 2, kDefault),
      Number<&C::thickenForMobile>("thickenForMobileOn", 1, kKept),
      Number<&C::thickenForMobile>("thickenForMobile2", 2, kDefault),
      Number<&C::hideWebLibrary>("hideWebLibraryOff", 0, kKept),
      Number<&C::hideWebLibrary>("hideWebLibrary2", 2, kDefault),
      Number<&C::audioQuality>("audioQualityFirst", 0, kKept),
      Number<&C::audioQuality>("audioQuality2", 2, kDefault),
      Number<&C::audioQuality>("audioQualityMinus1", -1, kDefault),
      // Devices: none (-1) or a row of the device lists.
      Number<&C::midiInDevice>("midiInDeviceNone", -1, kKept),
      Number<&C::midiInDevice>("midiInDeviceLast", 32767, kKept),
      Number<&C::midiInDevice>("midiInDeviceMinus2", -2, kDefault),
      Number<&C::midiInDevice>("midiInDevicePastTheLast", 32768, kDefault),
      Number<&C::midiOutDevice>("midiOutDeviceDefault", -1, kKept),
      Number<&C::midiOutDevice>("midiOutDeviceLast", 32767, kKept),
      Number<&C::midiOutDevice>("midiOutDeviceMinus2", -2, kDefault),
      // Note ranges.
      Number<&C::keyboardLow>("keyboardLowLowest", 48, kKept),
      Number<&C::keyboardLow>("keyboardLowTwoOctavesUnderTheHigh", 66, kKept),
      Number<&C::keyboardLow>("keyboardLow47", 47, kDefault),
      Number<&C::keyboardHigh>("keyboardHighHighest", 95, kKept),
      Number<&C::keyboardHigh>("keyboardHighTwoOctavesOverTheLow", 74, kKept),
      Number<&C::keyboardHigh>("keyboardHigh96", 96, kDefault),
      NotePair<&C::keyboardLow, &C::keyboardHigh>("keyboardWidest", 48, 95, kKept),
      NotePair<&C::keyboardLow, &C::keyboardHigh>("keyboardHighestLow", 71, 95, kKept),
      NotePair<&C::keyboardLow, &C::keyboardHigh>("keyboardLowOverTwoOctavesUnderTheHigh", 67, 90, kDefault),
      NotePair<&C::keyboardLow, &C::keyboardHigh>("keyboardHighUnderTwoOctavesOverTheLow", 50, 73, kDefault),
      NotePair<&C::keyboardLow, &C::keyboardHigh>("keyboardUpsideDown", 90, 50, kDefault),
      Number<&C::scoreLow>("scoreLow40", 40, kKept),
      Number<&C::scoreLow>("scoreLow46", 46, kKept),
      Number<&C::scoreLow>("scoreLow39", 39, kDefault),
      Number<&C::scoreLow>("scoreLow47", 47, kDefault),
      Number<&C::scoreHigh>("scoreHigh78", 78, kKept),
      Number<&C::scoreHigh>("scoreHigh95", 95, kKept),
      Number<&C::scoreHigh>("scoreHigh77", 77, kDefault),
      Number<&C::scoreHigh>("scoreHigh96", 96, kDefault),
      // Numbers.
      Number<&C::leadInBars>("leadInBars0", 0, kKept),
      Number<&C::leadInBars>("leadInBars8", 8, kKept),
      Number<&C::leadInBars>("leadInBars9", 9, kDefault),
      Number<&C::commandInterval>("commandInterval0", 0, kKept),
      Number<&C::commandInterval>("commandInterval99", 99, kKept),
      Number<&C::commandInterval>("commandIntervalMinus1", -1, kDefault),
      Number<&C::commandInterval>("commandInterval100", 100, kDefault),
      Number<&C::screenLayout>("screenLayout0", 0, kKept),
      Number<&C::screenLayout>("screenLayout6", 6, kKept),
      Number<&C::screenLayout>("screenLayoutMinus1", -1, kDefault),
      Number<&C::screenLayout>("screenLayout7", 7, kDefault),
      Number<&C::archiveFilter>("archiveFilter0", 0, kKept),
      Number<&C::archiveFilter>("archiveFilter3", 3, kKept),
      Number<&C::archiveFilter>("archiveFilterMinus1", -1, kDefault),
      Number<&C::archiveFilter>("archiveFilter4", 4, kDefault),
      Number<&C::inputVelocity>("inputVelocity0", 0, kKept),
      Number<&C::inputVelocity>("inputVelocity127", 127, kKept),
      Number<&C::inputVelocity>("inputVelocity128", 128, kDefault),
      Number<&C::scoreRowHeight>("scoreRowHeight120", 120, kKept),
      Number<&C::scoreRowHeight>("scoreRowHeight95", 95, kDefault),
      Number<&C::scoreRowHeight>("scoreRowHeight97", 97, kDefault),
      Number<&C::scoreRowHeight>("scoreRowHeight121", 121, kDefault),
      Number<&C::lyricEventMode>("lyricEventMode0", 0, kKept),
      Number<&C::lyricEventMode>("lyricEventMode3", 3, kKept),
      Number<&C::lyricEventMode>("lyricEventMode4", 4, kDefault),
  };
}

// The block of a case as the file holds it, and the block a start should make of it.
inline ConfigData CaseBlock(const FieldCase& f) {
  ConfigData c = DialogBlock();
  f.set(c);
  return c;
}
inline ConfigData ExpectedBlock(const FieldCase& f, const ConfigData& defaults) {
  ConfigData e = CaseBlock(f);
  if (f.back) f.back(e, defaults);
  return e;
}

}  // namespace config_cases
