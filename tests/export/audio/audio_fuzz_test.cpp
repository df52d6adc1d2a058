/*
 * Feeds damaged sound files to FuzzAudioFileInput and expects 0 for each. Seeds builds well-formed
 * WAV and AIFF images, and Mutate takes a copy of one and applies up to five random changes. The
 * test passes the seeds through unchanged first, then fixes the random seed and runs the mutated
 * inputs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "export/audio_fuzz.h"
#include "export/wav_data.h"
#include "tests/support/test_support.h"
#include "util/byte_cursor.h"
#include "util/gne.h"

namespace {

using cantrel_test::DrawIndex;

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  std::vector<uint8_t> samples(64);
  // The product wraps at 256, as at index 7, where 259 becomes 3; the 64 bytes are all different.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 37);
  // Mono and stereo sounds of each width the edits know, a 12-bit one among them.
  for (int channels : {1, 2})
    for (int bits : {8, 12, 16}) {
      const WavFormat format = WavFormat::Pcm(channels, 44100, bits);
      // The constructor takes frames, not bytes: 64 bytes of 16-bit stereo make 16.
      WavData w(format, samples.data(),
                static_cast<uint32_t>(samples.size() / format.block_align));
      seeds.push_back(w.BuildFileImage());
    }
  // The sizes agree with the bytes: 64 is the whole 72 less the FORM head of 8, and the 16 of SSND
  // covers its eight-byte head and two stereo frames.
  const uint8_t aiff[] = {'F', 'O', 'R', 'M', 0, 0, 0, 64, 'A', 'I', 'F', 'F',
                          'C', 'O', 'M', 'M', 0, 0, 0, 18, 0, 2, 0, 0, 0, 2, 0, 16,
                          0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0,
                          'M', 'A', 'R', 'K', 0, 0, 0, 2, 0, 0,
                          'S', 'S', 'N', 'D', 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0,
                          1, 2, 3, 4, 5, 6, 7, 8};
  seeds.emplace_back(aiff, aiff + sizeof aiff);
  return seeds;
}

std::vector<uint8_t> Mutate(const std::vector<std::vector<uint8_t>>& seeds) {
  std::vector<uint8_t> data = seeds[DrawIndex(seeds.size())];
  const int steps = GneRandomRange(1, 5);
  // A cut may leave nothing, and the later steps need at least one byte to draw from.
  for (int i = 0; i < steps && !data.empty(); ++i) {
    switch (GneRandomRange(0, 3)) {
      case 0:
        data.resize(DrawIndex(data.size() + 1));
        break;
      case 1:
        for (int k = GneRandomRange(1, 8); k > 0 && !data.empty(); --k)
          data[DrawIndex(data.size())] = static_cast<uint8_t>(GneRandomRange(0, 255));
        break;
      case 2: {  // a size or count field with an extreme value
        static const uint32_t kValues[] = {0, 1, 2, 7, 8, 17, 18, 0x7FFFFFFF, 0xFFFFFFFF, 0x10000};
        // Multiples of four hit the chunk sizes of the AIFF seed, at bytes 4, 16, 40 and 52. The
        // check below keeps the four-byte write inside data that was cut short.
        const size_t at = DrawIndex(data.size() / 4) * 4;
        // The value is written big-endian, so a little-endian WAV field reads a 1 as 0x01000000.
        if (at + 4 <= data.size()) ByteWriter(data.data() + at, 4).U32Be(kValues[DrawIndex(10)]);
        break;
      }
      default: {  // repeat a piece (chunks in chunks)
        const size_t from = DrawIndex(data.size());
        const size_t n = std::min<size_t>(DrawIndex(32) + 1, data.size() - from);
        data.insert(data.begin() + DrawIndex(data.size() + 1), data.begin() + from,
                    data.begin() + from + n);
        break;
      }
    }
  }
  return data;
}

// CANTREL_FUZZ_LONG=1 runs a million inputs (by hand); CI runs the short mode.
TEST(AudioFuzz, MutatedFilesNeverBreakTheReaders) {
  const int64_t count = cantrel_test::FuzzInputs(20000);
  const auto seeds = Seeds();
  cantrel_test::QuietBoxes quiet;
  // A seed that already failed would make the results of its mutations meaningless.
  for (const auto& s : seeds) ASSERT_EQ(FuzzAudioFileInput(s.data(), s.size()), 0);
  GneSeedRandomWith(2026);
  for (int64_t i = 0; i < count; ++i) {
    const auto data = Mutate(seeds);
    ASSERT_EQ(FuzzAudioFileInput(data.data(), data.size()), 0) << "input " << i;
  }
}

}  // namespace
