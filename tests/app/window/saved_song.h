// The whole song file a save writes, compared with the file the song's own save gives for the
// song held before the user's steps with the expected change made in it.
#pragma once

#include "song/song_data.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace window_test {

// The bytes of the song file `held` (a file's bytes) read back, changed and written again by the
// song's own save (through `scratch`).
inline std::vector<uint8_t> SavedWithChange(const std::vector<uint8_t>& held,
                                            const std::function<void(CSongData&)>& change,
                                            const std::filesystem::path& scratch) {
  cantrel_test::WriteFileBytes(scratch, held);
  int bars = 0, beats = 4, key = 0, metre = 1;
  bool read = false;
  std::unique_ptr<CSongData> song =
      CSongData::LoadFromFile(scratch, &bars, &beats, &key, &metre, &read);
  if (!read || !song) return {};
  change(*song);
  if (!song->SaveAs(beats, key, &scratch, metre)) return {};
  return cantrel_test::ReadFileBytes(scratch);
}

// Two files' bytes alike, or where they first differ.
inline ::testing::AssertionResult SameFileBytes(const std::vector<uint8_t>& saved,
                                                const std::vector<uint8_t>& wanted) {
  if (saved == wanted) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < saved.size() && at < wanted.size() && saved[at] == wanted[at]) ++at;
  return ::testing::AssertionFailure() << "the saved file (" << saved.size()
                                       << " bytes) differs from the expected one ("
                                       << wanted.size() << " bytes) first at byte " << at;
}

}  // namespace window_test
