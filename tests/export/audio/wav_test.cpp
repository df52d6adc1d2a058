/*
 * Checks how WavData reads, writes and edits sounds, mostly on byte images built in memory so that
 * every header field and chunk is under the test's control. FormatBlock lays out a format chunk's
 * contents, Chunk puts an id and length before some bytes, and Riff joins chunks into an image for
 * LoadImage. The edits run on a few samples whose results can be worked out by hand. Messages land
 * in one shared Sink, so tests that provoke several in turn clear it between steps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "export/aiff_data.h"
#include "export/wav_data.h"
#include "tests/export/audio/audio_fixture.h"
#include "tests/support/test_support.h"
#include "util/byte_cursor.h"

namespace {

using audio_test::Pcm16;
using audio_test::Samples16;
using cantrel_test::Sink;
using cantrel_test::TempDir;
namespace fs = std::filesystem;

using cantrel_test::ReadFileBytes;

// Puts the bytes together by shifts, so the host's byte order plays no part: 44 AC 00 00 gives
// 0xAC44, which is 44100. The top byte is widened to unsigned first, since a byte of 128 or more
// shifted by 24 as an int would run into the sign bit. The caller must see to it that four bytes
// exist from `at` on.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// The id must have four characters: the resize then leaves exactly the four length bytes behind
// it.
std::vector<uint8_t> Chunk(const std::string& id, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c(id.begin(), id.end());
  c.resize(8);
  ByteWriter(c.data() + 4, 4).U32Le(static_cast<uint32_t>(data.size()));
  c.insert(c.end(), data.begin(), data.end());
  // RIFF chunks start at even offsets. The pad byte is not counted in the length, so three bytes
  // of data make a chunk of 12 bytes that says 3.
  if (data.size() & 1) c.push_back(0);
  return c;
}

// The rates and block align come from WavFormat::Pcm, so the fields agree with each other. The
// writes must keep this order and fill the 16 bytes exactly: 2 + 2 + 4 + 4 + 2 + 2.
std::vector<uint8_t> FormatBlock(int channels, uint32_t rate, int bits) {
  const WavFormat f = WavFormat::Pcm(channels, rate, bits);
  std::vector<uint8_t> b(16);
  ByteWriter w(b.data(), b.size());
  w.U16Le(f.format_tag);
  w.U16Le(f.channels);
  w.U32Le(f.sample_rate);
  w.U32Le(f.byte_rate);
  w.U16Le(f.block_align);
  w.U16Le(f.bits_per_sample);
  return b;
}

// The outer length leaves out the RIFF id and the length field itself, so it is the file size less
// 8; with no chunks it would be 4, for the WAVE tag alone.
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> body{'W', 'A', 'V', 'E'};
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  std::vector<uint8_t> file{'R', 'I', 'F', 'F', 0, 0, 0, 0};
  ByteWriter(file.data() + 4, 4).U32Le(static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// Eight frames of four bytes are 32 data bytes, so the outer length is 36 + 32 = 68 and the file
// 44 + 32 = 76. The second case shows that a sound of no frames still gets its whole header.
TEST(WavFile, WrittenFileHasTheCanonicalHeader) {
  struct Case {
    int frames;
    size_t file_size;
    uint32_t riff_size, data_size;
  } cases[] = {{8, 76, 68, 32}, {0, 44, 36, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> samples(size_t(c.frames) * 4, 0x11);
    WavData w(WavFormat::Pcm(2, 44100, 16), samples.data(), c.frames);
    const auto path = TempDir() / "out.wav";
    ASSERT_TRUE(w.SaveFile(path));
    const auto file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), c.file_size);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(file, 4), c.riff_size);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(file, 16), 16u);
    EXPECT_EQ(Le32(file, 24), 44100u);
    // 44100 frames a second of four bytes each.
    EXPECT_EQ(Le32(file, 28), 176400u);
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    EXPECT_EQ(Le32(file, 40), c.data_size);
  }
  EXPECT_EQ(Sink().Count(), 0u);
}

// Of the chunks that are neither format nor data, only LIST leads to a message. The three-byte PAD
// chunk also makes the reader step over a pad byte before it can find the next id.
TEST(WavFile, ReaderSkipsKnownChunksAndReportsOthers) {
  const auto samples = Pcm16({1, -2, 3, -4});
  const auto file = Riff({Chunk("PAD ", {0, 0, 0}), Chunk("bext", std::vector<uint8_t>(10, 7)),
                          Chunk("fmt ", FormatBlock(2, 22050, 16)), Chunk("fact", {4, 0, 0, 0}),
                          Chunk("LIST", {'I', 'N', 'F', 'O'}), Chunk("data", samples)});
  WavData w;
  ASSERT_TRUE(w.LoadImage(file.data(), file.size()));
  EXPECT_EQ(w.Samples(), samples);
  EXPECT_EQ(w.GetSampleRate(), 22050u);
  ASSERT_EQ(Sink().Count(), 1u);
  EXPECT_NE(Sink().Texts()[0].find("[LIST]"), std::string::npos);
}

TEST(WavFile, DamagedFilesAreRefusedWithTheirChunkNamed) {
  const auto fmt = Chunk("fmt ", FormatBlock(1, 8000, 16));
  // The lengths are patched after the chunks are built, because Chunk writes true ones. The bytes
  // behind them stay as few as they were.
  auto long_data = Chunk("data", Pcm16({1, 2}));
  ByteWriter(long_data.data() + 4, 4).U32Le(0xFFFFFFF0u);  // past the end of the file
  auto long_fmt = fmt;
  ByteWriter(long_fmt.data() + 4, 4).U32Le(0x7FFFFFFFu);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* named;
  } cases[] = {
      {"fact of 8 bytes", Riff({fmt, Chunk("fact", std::vector<uint8_t>(8)), Chunk("data", {})}),
       "[fact]"},
      {"no RIFF", std::vector<uint8_t>{'R', 'I', 'F', 'X', 0, 0, 0, 0}, "[RIFF]"},
      {"no WAVE", std::vector<uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '},
       "[WAVE]"},
      {"no data chunk", Riff({fmt}), "[data]"},
      {"data past the end", Riff({fmt, long_data}), "[data]"},
      {"format past the end", Riff({long_fmt}), "[fmt ]"},
      {"short format", Riff({Chunk("fmt ", std::vector<uint8_t>(8))}), "[fmt ]"},
      {"empty", std::vector<uint8_t>{}, "[RIFF]"},
  };
  for (const Case& c : cases) {
    Sink().Clear();
    WavData w;
    EXPECT_FALSE(w.LoadImage(c.file.data(), c.file.size())) << c.what;
    EXPECT_FALSE(w.IsLoaded()) << c.what;
    ASSERT_GE(Sink().Count(), 1u) << c.what;
    // Only the last message is looked at, so a case may report something else before its refusal.
    EXPECT_NE(Sink().Texts().back().find(c.named), std::string::npos) << c.what;
  }
}

// A reader that went by the junk chunk's length of 3 alone would look for the data chunk one byte
// too early.
TEST(WavFile, OddChunksArePaddedAndMissingFilesReported) {
  const auto samples = Pcm16({5, 6});
  const auto file = Riff({Chunk("fmt ", FormatBlock(1, 8000, 16)),
                          Chunk("junk", {1, 2, 3}), Chunk("data", samples)});
  WavData w;
  ASSERT_TRUE(w.LoadImage(file.data(), file.size()));
  EXPECT_EQ(w.Samples(), samples);

  // Drops whatever the load above reported, so that the count below belongs to the missing file
  // alone.
  Sink().Clear();
  WavData missing(TempDir() / "none.wav");
  EXPECT_FALSE(missing.IsLoaded());
  ASSERT_EQ(Sink().Count(), 1u);
  EXPECT_EQ(Sink().Texts()[0], "ファイルが見つかりませんでした。");
}

// A sound file far larger than one outer chunk can be (sparse, so it takes no disk) is refused
// unread, by each reader with its own message.
TEST(WavFile, SoundFilesLargerThanAnyChunkAreRefusedUnread) {
  const auto file = Riff({Chunk("fmt ", FormatBlock(1, 8000, 16)), Chunk("data", Pcm16({5, 6}))});
  const fs::path wav = TempDir() / "huge.wav", aiff = TempDir() / "huge.aiff";
  for (const fs::path& p : {wav, aiff}) {
    cantrel_test::WriteFileBytes(p, file);
    // 2^40 bytes is far past 2^32 - 1, the most a 32-bit length field can state. Growing the file
    // leaves the image at its start as it was.
    fs::resize_file(p, uint64_t{1} << 40);
  }
  Sink().Clear();
  WavData read(wav);
  EXPECT_FALSE(read.IsLoaded());
  EXPECT_EQ(Sink().Texts(),
            std::vector<std::string>{"フォーマットが違う音声ファイルを処理しようとしました。"});
  Sink().Clear();
  EXPECT_FALSE(ConvertAiffToWav(aiff, TempDir() / "out.wav"));
  EXPECT_EQ(Sink().Texts(), std::vector<std::string>{"CAiffData::ErrorMsg"});
  EXPECT_FALSE(fs::exists(TempDir() / "out.wav"));
}

TEST(WavFile, SavedFileReadsBackAndSoxAgrees) {
  std::vector<uint8_t> samples;
  for (int i = 0; i < 400; ++i) {
    // The left channel climbs from -10000 in steps of 97 and wraps once; the right falls from 0 in
    // steps of 31. Swapped channels or bytes would therefore show.
    const auto s = Pcm16({(i * 97) % 20000 - 10000, -((i * 31) % 30000)});
    samples.insert(samples.end(), s.begin(), s.end());
  }
  WavData w(WavFormat::Pcm(2, 32000, 16), samples.data(), 400);
  const auto path = TempDir() / "sox.wav";
  ASSERT_TRUE(w.SaveFile(path));
  WavData back(path);
  ASSERT_TRUE(back.IsLoaded());
  EXPECT_EQ(back.Samples(), samples);

  // The read-back above needs no tool, so it is checked even where sox is absent.
  CANTREL_NEED_TOOL("sox");
  const auto raw = TempDir() / "sox.raw";
  ASSERT_EQ(cantrel_test::RunTool({"sox", path.string(), "-t", "raw", raw.string()}), 0);
  EXPECT_EQ(ReadFileBytes(raw), samples);
  std::string info;
  ASSERT_EQ(cantrel_test::RunTool({"soxi", "-r", path.string()}, &info), 0);
  EXPECT_EQ(std::stoi(info), 32000);
}

TEST(WavEdit, BitDepthAndChannelConversions) {
  const uint8_t eight[] = {0, 128, 255, 64};
  WavData w(WavFormat::Pcm(2, 8000, 8), eight, 2);
  w.To16Bit();
  // Each byte b becomes (b - 128) * 256: 255 gives 32512 and 64 gives -16384.
  EXPECT_EQ(Samples16(w), (std::vector<int>{-32768, 0, 32512, -16384}));
  EXPECT_EQ(w.Format().block_align, 4);
  w.ToMono();
  // Each frame's two channels are averaged: (32512 - 16384) / 2 = 8064.
  EXPECT_EQ(Samples16(w), (std::vector<int>{-16384, 8064}));
  w.ToStereo();
  EXPECT_EQ(Samples16(w), (std::vector<int>{-16384, -16384, 8064, 8064}));
  EXPECT_EQ(w.IsDualMono(), 1);
  w.To8Bit();
  // The way back is s / 256 + 128 with the fraction dropped: 8064 gives 159.5, kept as 159.
  EXPECT_EQ(w.Samples(), (std::vector<uint8_t>{64, 64, 159, 159}));
  EXPECT_EQ(w.Format().byte_rate, 16000u);

  const uint8_t wide[] = {0x01, 0x34, 0x12, 0xFF, 0xCD, 0xAB};
  WavData w24(WavFormat::Pcm(1, 8000, 24), wide, 2);
  w24.From24Bit();
  // The lowest of the three bytes is cut off without rounding, so the 0xFF leaves 0xABCD as it is.
  EXPECT_EQ(w24.Samples(), (std::vector<uint8_t>{0x34, 0x12, 0xCD, 0xAB}));
  EXPECT_EQ(w24.Format().bits_per_sample, 16);
}

TEST(WavEdit, ResampleInterpolatesAndKeepsEightBitSilence) {
  const auto s = Pcm16({0, 1000, 2000, 3000});
  WavData w(WavFormat::Pcm(1, 8000, 16), s.data(), 4);
  w.Resample(16000);
  // Twice the rate means steps of half a source frame, hence the 500s. The last two frames, at
  // source positions 3 and 3.5, come out as silence.
  EXPECT_EQ(Samples16(w), (std::vector<int>{0, 500, 1000, 1500, 2000, 2500, 0, 0}));
  EXPECT_EQ(w.GetSampleRate(), 16000u);

  // Unsigned 8-bit samples crossing the middle interpolate without a jump, and frames past the
  // data are silence (128).
  const uint8_t eight[] = {120, 136};
  WavData e(WavFormat::Pcm(1, 100, 8), eight, 2);
  // Read as signed bytes, 120 and 136 would be 120 and -120, with 0 midway instead of 128.
  e.Resample(200);
  EXPECT_EQ(e.Samples(), (std::vector<uint8_t>{120, 128, 128, 128}));
}

TEST(WavEdit, MixingConvertsTheOtherSoundFirstAndSaturates) {
  // A mono 8-bit file at 22050 Hz mixed into a stereo 16-bit sound at 44100 Hz.
  const uint8_t eight[] = {255, 255, 255, 255};
  WavData other(WavFormat::Pcm(1, 22050, 8), eight, 4);
  const auto path = TempDir() / "other.wav";
  ASSERT_TRUE(other.SaveFile(path));
  std::vector<uint8_t> loud;
  for (int i = 0; i < 16; ++i) {
    const auto s = Pcm16({30000, -100});
    loud.insert(loud.end(), s.begin(), s.end());
  }
  WavData w(WavFormat::Pcm(2, 44100, 16), loud.data(), 16);
  // The four frames become eight at the doubled rate, so they cover only the first half of the 16
  // frames here.
  ASSERT_TRUE(w.MixFile(path, 0, false));
  const auto mixed = Samples16(w);
  EXPECT_EQ(mixed[0], 32767);           // 30000 + 32512 held at the top
  EXPECT_EQ(mixed[1], 32512 - 100);     // the same sample on the right channel
  EXPECT_EQ(mixed[2 * 15], 30000);      // past the resampled sound: unchanged
  EXPECT_EQ(Sink().Count(), 0u);
}

TEST(WavEdit, EchoVolumeSilenceAndPeak) {
  const auto s = Pcm16({20000, 0, 0, 0});
  WavData w(WavFormat::Pcm(1, 4, 16), s.data(), 4);  // 4 frames a second
  w.AddEcho(0.5, 1.0, 2);                             // 2 frames of delay
  // The sound grows by one delay, from four frames to six. The 20000 comes back as 10000 at frames
  // 0 and 2 and as 5000 at frame 4.
  EXPECT_EQ(Samples16(w), (std::vector<int>{10000, 0, 10000, 0, 5000, 0}));

  WavData v(WavFormat::Pcm(1, 8000, 16), Pcm16({20000, -20000, 100}).data(), 3);
  v.ScaleVolume(3.0);
  EXPECT_EQ(Samples16(v), (std::vector<int>{32767, -32768, 300}));
  // The peak is the sample's size over 32768, so the clipped -32768 gives exactly 1.0, which 32767
  // would just miss.
  EXPECT_DOUBLE_EQ(v.GetPeakLevel(), 1.0);

  const uint8_t eight[] = {128};
  WavData q(WavFormat::Pcm(1, 1000, 8), eight, 1);
  q.AppendSilence(2);
  // 2 ms at 1000 Hz are two frames. Unsigned samples rest at 128; zeros would be the lowest level,
  // not silence.
  EXPECT_EQ(q.Samples(), (std::vector<uint8_t>{128, 128, 128}));
  EXPECT_DOUBLE_EQ(q.GetPeakLevel(), 0.0);
  WavData quiet = WavData::Silence(1, 1, 1000, 8);
  EXPECT_EQ(quiet.Samples(), (std::vector<uint8_t>{128}));

  q.ScaleVolume(1.0);  // 8-bit: widened first, with its message
  EXPECT_EQ(q.Format().bits_per_sample, 16);
  EXPECT_EQ(Sink().Texts().back(), "ビット数を変更しました。");
}

TEST(WavEdit, AppendNeedsMatchingMonoSounds) {
  WavData a(WavFormat::Pcm(1, 8000, 16), Pcm16({1}).data(), 1);
  WavData b(WavFormat::Pcm(1, 8000, 16), Pcm16({2, 3}).data(), 2);
  ASSERT_TRUE(a.Append(b));
  EXPECT_EQ(Samples16(a), (std::vector<int>{1, 2, 3}));
  // Two samples make a single stereo frame, hence the count of 1.
  WavData stereo(WavFormat::Pcm(2, 8000, 16), Pcm16({2, 3}).data(), 1);
  EXPECT_FALSE(a.Append(stereo));
  EXPECT_EQ(Sink().Texts().back(), "フォーマットが違う音声ファイルを処理しようとしました。");
  // The refused append left three samples in place. The part starts at frame 1 and, with 0 as its
  // last argument, runs to the end.
  WavData part(a, 1, 0);
  EXPECT_EQ(Samples16(part), (std::vector<int>{2, 3}));
}

}  // namespace
