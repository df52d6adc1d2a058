// Fixture files and sample helpers of the audio export tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "export/wav_data.h"

namespace audio_test {

// A small type-0 file: one note a beat for two seconds at 120 bpm.
inline void WriteMidi(const std::filesystem::path& path) {
  std::vector<uint8_t> track;
  for (int i = 0; i < 4; ++i) {
    const uint8_t on[] = {0x00, 0x90, uint8_t(60 + i), 100};
    const uint8_t off[] = {0x83, 0x60, 0x80, uint8_t(60 + i), 0};  // 480 ticks later
    track.insert(track.end(), on, on + 4);
    track.insert(track.end(), off, off + 5);
  }
  const uint8_t end[] = {0x00, 0xFF, 0x2F, 0x00};
  track.insert(track.end(), end, end + 4);
  std::vector<uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                            'M', 'T', 'r', 'k', 0, 0, 0, uint8_t(track.size())};
  file.insert(file.end(), track.begin(), track.end());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// 16-bit samples as little-endian bytes, and the 16-bit samples of a sound's bytes.
inline std::vector<uint8_t> Pcm16(std::initializer_list<int> values) {
  std::vector<uint8_t> b;
  for (int v : values) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return b;
}

inline std::vector<int> Samples16(const WavData& w) {
  const std::vector<uint8_t>& s = w.Samples();
  std::vector<int> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(int16_t(s[i] | (s[i + 1] << 8)));
  return out;
}

// The files below a folder, by their paths relative to it (none when it does not exist).
inline std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) names.insert(std::filesystem::relative(e.path(), folder).string());
  return names;
}

}  // namespace audio_test
