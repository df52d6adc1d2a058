// The edits that go frame by frame take a frame as the samples are stored: a header whose block
// align says otherwise is refused and its sound left as it is, and silence comes in whole frames.
// The test build is sanitized, so a step outside the samples fails the test.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "export/wav_data.h"
#include "tests/export/audio/audio_fixture.h"
#include "tests/support/test_support.h"

namespace {

using audio_test::Pcm16;
using audio_test::Samples16;
using cantrel_test::Sink;
using cantrel_test::TempDir;

const char kOtherFormat[] = "フォーマットが違う音声ファイルを処理しようとしました。";

// The file image of a 16-bit mono sound at 8000 Hz whose header names `block_align`.
std::vector<uint8_t> MonoImage(uint16_t block_align, const std::vector<uint8_t>& samples) {
  WavFormat format = WavFormat::Pcm(1, 8000, 16);
  format.block_align = block_align;
  std::vector<uint8_t> image(WavData::kHeaderSize);
  WavData::WriteHeader(format, static_cast<uint32_t>(samples.size()), image.data());
  image.insert(image.end(), samples.begin(), samples.end());
  return image;
}

const std::vector<uint8_t> kEightFrames =
    Pcm16({1000, -2000, 3000, -4000, 5000, -6000, 7000, -8000});

// A well-formed 16-bit mono sound of the same rate, to mix with.
WavData Partner() {
  const auto s = Pcm16({100, 100, 100, 100});
  return WavData(WavFormat::Pcm(1, 8000, 16), s.data(), 4);
}

TEST(WavFrames, FrameByFrameEditsRefuseABlockAlignThatIsNoFrame) {
  struct Edit {
    const char* what;
    std::function<void(WavData&)> run;
  };
  const std::filesystem::path partner_file = TempDir() / "partner.wav";
  ASSERT_TRUE(Partner().SaveFile(partner_file));
  const Edit edits[] = {
      {"resample up", [](WavData& w) { w.Resample(44100); }},
      {"resample down", [](WavData& w) { w.Resample(3000); }},
      {"echo", [](WavData& w) { w.AddEcho(0.0005, 1.0, 3); }},
      {"silence", [](WavData& w) { w.AppendSilence(5); }},
      {"mix another in", [](WavData& w) { EXPECT_FALSE(w.Mix(Partner(), 0, false)); }},
      {"copy another over", [](WavData& w) { EXPECT_FALSE(w.Mix(Partner(), 0, true)); }},
      {"mix a file in", [&](WavData& w) { EXPECT_FALSE(w.MixFile(partner_file, 0, false)); }},
      {"mixed into a sound",
       [](WavData& w) {
         WavData host = Partner();
         EXPECT_FALSE(host.Mix(w, 0, false));
         EXPECT_EQ(Samples16(host), (std::vector<int>{100, 100, 100, 100}));
       }},
      {"mixed in at a rate of its own",
       [](WavData& w) {
         WavData host = WavData::Silence(1, 1, 4000, 16);
         EXPECT_FALSE(host.Mix(w, 0, false));
         EXPECT_EQ(host.ByteCount(), 8u);
       }},
  };
  for (const uint16_t block_align : {0, 1, 4}) {
    const std::vector<uint8_t> image = MonoImage(block_align, kEightFrames);
    const std::filesystem::path file = TempDir() / "odd.wav";
    cantrel_test::WriteFileBytes(file, image);
    for (const Edit& e : edits) {
      for (bool from_file : {false, true}) {
        Sink().Clear();
        WavData w = from_file ? WavData(file) : WavData(image.data(), image.size());
        ASSERT_TRUE(w.IsLoaded()) << e.what;
        e.run(w);
        const std::string label = std::string(e.what) + ", block align " +
                                  std::to_string(block_align) + (from_file ? ", file" : "");
        EXPECT_EQ(w.Samples(), kEightFrames) << label;
        EXPECT_EQ(w.GetSampleRate(), 8000u) << label;
        EXPECT_EQ(w.Format().block_align, block_align) << label;
        EXPECT_EQ(w.BuildFileImage(), image) << label;
        EXPECT_EQ(Sink().Texts(), std::vector<std::string>{kOtherFormat}) << label;
      }
    }
  }
}

// The edits that go sample by sample, and parts by the header's frames, stay within the
// samples whatever the block align says.
TEST(WavFrames, SampleBySampleEditsStayWithinTheSamples) {
  for (const uint16_t block_align : {0, 1, 4}) {
    const std::vector<uint8_t> image = MonoImage(block_align, kEightFrames);
    const WavData read(image.data(), image.size());
    ASSERT_TRUE(read.IsLoaded());
    const std::string label = "block align " + std::to_string(block_align);

    WavData stereo = read;
    stereo.ToStereo();
    EXPECT_EQ(stereo.ByteCount(), 32u) << label;
    EXPECT_EQ(stereo.IsDualMono(), 1) << label;
    stereo.ToMono();
    EXPECT_EQ(stereo.Samples(), kEightFrames) << label;

    WavData eight = read;
    eight.To8Bit();
    EXPECT_EQ(eight.ByteCount(), 8u) << label;
    eight.To16Bit();
    EXPECT_EQ(eight.ByteCount(), 16u) << label;

    WavData louder = read;
    louder.ScaleVolume(2.0);
    EXPECT_EQ(Samples16(louder),
              (std::vector<int>{2000, -4000, 6000, -8000, 10000, -12000, 14000, -16000}))
        << label;
    EXPECT_DOUBLE_EQ(read.GetPeakLevel(), 8000 / 32768.0) << label;

    WavData longer = read;
    EXPECT_TRUE(longer.Append(Partner())) << label;
    EXPECT_EQ(longer.ByteCount(), 24u) << label;

    // A part counts the header's frames and never reaches past the samples.
    const WavData part(read, 1, 0);
    EXPECT_LE(part.ByteCount(), read.ByteCount()) << label;
    if (block_align == 4) {
      EXPECT_EQ(Samples16(part), (std::vector<int>{3000, -4000, 5000, -6000, 7000, -8000}));
    }
  }
}

// A 12-bit sound keeps each sample in two bytes (the value in the upper 12 bits): a frame of a
// mono sound is two bytes, and silence and mixing go by whole frames.
TEST(WavFrames, TwelveBitSoundsGoByTheirTwoByteFrames) {
  const WavFormat format = WavFormat::Pcm(1, 1000, 12);
  ASSERT_EQ(format.block_align, 2);
  const auto samples = Pcm16({0x1230, -0x4560, 0x7890, 0x0010});
  WavData w(format, samples.data(), 4);
  EXPECT_EQ(w.Samples(), samples);  // four frames are eight bytes

  w.AppendSilence(3);  // 3 frames at 1000 Hz
  EXPECT_EQ(Samples16(w), (std::vector<int>{0x1230, -0x4560, 0x7890, 0x0010, 0, 0, 0}));
  EXPECT_EQ(w.Frames(), 7u);
  w.AppendSilence(1);
  w.AppendSilence(1);
  EXPECT_EQ(w.ByteCount(), 18u);
  EXPECT_EQ(Samples16(w).back(), 0);

  // Another 12-bit sound mixed in at 2 ms starts at the third frame.
  const auto more = Pcm16({0x0100, 0x0200});
  const std::filesystem::path file = TempDir() / "twelve.wav";
  ASSERT_TRUE(WavData(format, more.data(), 2).SaveFile(file));
  ASSERT_TRUE(w.MixFile(file, 2, false));
  EXPECT_EQ(Samples16(w), (std::vector<int>{0x1230, -0x4560, 0x7990, 0x0210, 0, 0, 0, 0, 0}));

  // Read back from its file, the sound is what was written.
  const std::filesystem::path saved = TempDir() / "saved.wav";
  ASSERT_TRUE(w.SaveFile(saved));
  WavData back(saved);
  ASSERT_TRUE(back.IsLoaded());
  EXPECT_EQ(back.Format().bits_per_sample, 12);
  EXPECT_EQ(back.Frames(), 9u);
  EXPECT_EQ(back.Samples(), w.Samples());

  // Stereo: a frame is four bytes.
  WavData pair(WavFormat::Pcm(2, 1000, 12), samples.data(), 2);
  pair.AppendSilence(2);
  EXPECT_EQ(Samples16(pair), (std::vector<int>{0x1230, -0x4560, 0x7890, 0x0010, 0, 0, 0, 0}));
  EXPECT_EQ(Sink().Count(), 0u);
}

}  // namespace
