/*
 * Reads, edits and writes one PCM sound, held as a format block and a flat byte vector. Loading
 * goes through ParseImage, which fills the format and samples and sets the loaded flag last;
 * saving puts a 44-byte header in front of the sample bytes. The conversions build a new byte
 * vector, hand it to SetSampleBytes and then adjust the format fields, so bytes and format have to
 * change together. Mix chains these conversions on its own copy of the other sound before adding
 * it in. Problems are reported through message boxes, and the conversions return nothing, so a
 * caller that needs one to have worked must look at the format afterwards.
 */
#include "export/wav_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/core/files.h"
#include "platform/core/message_sink.h"
#include "util/byte_cursor.h"

namespace {

// Chunks the reader passes over between the format chunk and the samples.
constexpr const char* kSkippedIds[] = {"PAD ", "bext", "minf", "elm1", "vphd", "sav1",
                                       "pad ", "elmo", "regn", "ovwf", "umid"};

// The match covers the whole id, so case and the trailing blank count: "PAD " and "pad " are
// separate entries.
bool IsSkippedId(const std::string& id) {
  for (const char* s : kSkippedIds)
    if (id == s) return true;
  return false;
}

// Takes 64 bits so that a sum of samples arrives unwrapped and is then saturated: 40000 becomes
// 32767.
int16_t Clamp16(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// The index counts 16-bit samples, not bytes or frames: channel c of stereo frame f is sample 2 *
// f + c. Bytes 00 80 give -32768.
int16_t Get16(const std::vector<uint8_t>& s, size_t i) {
  return static_cast<int16_t>(s[2 * i] | (s[2 * i + 1] << 8));
}

// Saturates before storing the low byte first: -2 is stored as FE FF, and 40000 as FF 7F.
void Put16(std::vector<uint8_t>& s, size_t i, int64_t v) {
  const uint16_t u = static_cast<uint16_t>(Clamp16(v));
  s[2 * i] = static_cast<uint8_t>(u & 0xFF);
  s[2 * i + 1] = static_cast<uint8_t>(u >> 8);
}

// A chunk header read at the cursor: its id and its size; false when the header is cut short.
struct ChunkHeader {
  std::string id;
  uint32_t size = 0;
};

bool ReadChunkHeader(ByteReader& in, ChunkHeader* h) {
  // Checked before either field is read, so on a short tail the header keeps its former contents
  // and the cursor stays put.
  if (in.remaining() < 8) return false;
  h->id = in.Text(4);
  // Holds the id at four characters whatever length Text returns.
  h->id.resize(4, '\0');
  h->size = in.U32Le();
  return true;
}

// Moves past a chunk's data and its pad byte; false when the data runs past the end.
bool SkipChunkData(ByteReader& in, uint32_t size) {
  // Chunk data is padded to an even length: a size of 5 takes 6 bytes. The sum is done in 64 bits
  // because a size of 0xFFFFFFFF plus its pad would wrap to 0 in 32.
  const uint64_t step = uint64_t(size) + (size & 1u);
  if (step > in.remaining()) {
    // The pad byte of the file's last chunk may be missing.
    if (size <= in.remaining()) {
      in.Seek(in.size());
      return true;
    }
    return false;
  }
  in.Skip(static_cast<size_t>(step));
  return true;
}

}  // namespace

WavFormat WavFormat::Pcm(int channels, uint32_t sample_rate, int bits) {
  WavFormat f;
  f.format_tag = 1;
  f.channels = static_cast<uint16_t>(channels);
  f.sample_rate = sample_rate;
  // Bits are rounded up to whole bytes per sample: 12-bit stereo gives 2 * ((12 + 7) / 8) = 4.
  f.block_align = static_cast<uint16_t>(channels * ((bits + 7) / 8));
  f.byte_rate = f.block_align * sample_rate;
  f.bits_per_sample = static_cast<uint16_t>(bits);
  return f;
}

// A code outside 0-4 still opens a box, with empty text.
void ShowWavError(int code) {
  const char* text = "";
  switch (code) {
    case 0: text = "ファイルが見つかりませんでした。"; break;
    case 1: text = "不明なタグが検出されました。"; break;
    case 2: text = "ファイルが開けませんでした。"; break;
    case 3: text = "フォーマットが違う音声ファイルを処理しようとしました。"; break;
    case 4: text = "ビット数を変更しました。"; break;
    default: break;
  }
  plat::ShowBox(plat::BoxKind::Message, text);
}

// A mode other than 1 leaves just the bracketed word in the message.
void WavData::ShowTagError(int mode, const std::string& word) {
  const char* text = mode == 1 ? "不明なタグが検出されました。処理は継続可能です。" : "";
  plat::ShowBox(plat::BoxKind::Message, std::string(text) + " [" + word + "]");
}

WavData::WavData(const WavFormat& format, const void* samples, uint32_t frames) {
  format_ = format;
  // The byte count comes from channels and bits, not from the block align, while Frames() later
  // divides by the block align. The two agree only when the caller's format is consistent.
  const uint64_t bytes = uint64_t(format.channels) * ((format.bits_per_sample + 7) / 8) * frames;
  // A refused sound keeps the given format but has no samples and stays unloaded.
  if (bytes > kMaxBytes || (bytes > 0 && samples == nullptr)) {
    ShowWavError(0);
    return;
  }
  const uint8_t* p = static_cast<const uint8_t*>(samples);
  samples_.assign(p, p + bytes);
  loaded_ = true;
}

WavData::WavData(const std::filesystem::path& path) { LoadFile(path); }

// Passing false asks for the strict layout: the format chunk right after "WAVE" and the samples
// right after it. LoadImage takes the same bytes but tolerates extra chunks.
WavData::WavData(const void* image, size_t size) {
  ParseImage(static_cast<const uint8_t*>(image), size, false);
}

WavData::WavData(const WavData& other, uint32_t first_frame, uint32_t end_frame) {
  format_ = other.format_;
  const uint32_t frames = other.Frames();
  // The end is settled first because the start is then limited to it. With 100 frames, (90, 0)
  // copies the last 10, and (200, 50) copies none. Both offsets therefore stay within the other
  // sound's bytes.
  if (end_frame == 0 || end_frame > frames) end_frame = frames;
  if (first_frame > end_frame) first_frame = end_frame;
  const size_t align = format_.block_align;
  samples_.assign(other.samples_.begin() + size_t(first_frame) * align,
                  other.samples_.begin() + size_t(end_frame) * align);
  // An empty range of a loaded sound still counts as loaded.
  loaded_ = other.loaded_;
}

WavData WavData::Silence(uint32_t ms, int channels, uint32_t sample_rate, int bits) {
  WavData w;
  w.format_ = WavFormat::Pcm(channels, sample_rate, bits);
  // The product is taken in 64 bits and rounded down to whole frames: 1 ms at 44100 Hz is 44
  // frames.
  const uint64_t frames = uint64_t(ms) * sample_rate / 1000;
  const uint64_t bytes = frames * w.format_.block_align;
  if (bytes > kMaxBytes) {
    ShowWavError(3);
    // The sound returned here has its format set but no samples, and IsLoaded() is false.
    return w;
  }
  // Silence is the middle of the range: 128 for unsigned 8-bit samples, 0 otherwise.
  w.samples_.assign(bytes, bits == 8 ? 0x80 : 0x00);
  w.loaded_ = true;
  return w;
}

uint32_t WavData::Frames() const {
  // A block align of 0, as in a default sound, gives 0 frames instead of a division by zero. Bytes
  // left over after the last whole frame are not counted.
  return format_.block_align ? static_cast<uint32_t>(samples_.size() / format_.block_align) : 0;
}

uint32_t WavData::FrameBytes() const {
  return uint32_t(format_.channels) * ((format_.bits_per_sample + 7u) / 8u);
}

bool WavData::HasStoredFrames() const {
  return FrameBytes() > 0 && format_.block_align == FrameBytes();
}

// Shows the message itself, so callers just return when it is false.
bool WavData::FramesUsable() const {
  if (HasStoredFrames()) return true;
  ShowWavError(3);
  return false;
}

// The result is the size of the whole sound, not of the copy: a result above the capacity means
// the copy was cut. With capacity 0 the destination is not touched, so the call can be used to ask
// for the size.
uint32_t WavData::GetSamples(void* destination, size_t capacity) const {
  const size_t n = std::min(capacity, samples_.size());
  if (n) std::memcpy(destination, samples_.data(), n);
  return static_cast<uint32_t>(samples_.size());
}

void WavData::SetData(const void* samples, uint32_t byte_count, const WavFormat& format) {
  format_ = format;
  const uint8_t* p = static_cast<const uint8_t*>(samples);
  // A null pointer gives an empty sound whatever the byte count, and it still counts as loaded.
  // The source must not lie inside this sound's own vector, because assign does not allow that.
  samples_.assign(p, p + (p ? byte_count : 0));
  loaded_ = true;
}

bool WavData::LoadFile(const std::filesystem::path& path) {
  // Cleared before the read so that a failed load does not leave the former samples behind. The
  // format is not reset.
  samples_.clear();
  loaded_ = false;
  std::vector<uint8_t> file;
  std::error_code error;
  if (!plat::ReadWholeFile(path, file, &error, kLargestChunkFile)) {
    // Larger than any WAV file can be: a sound file of another format.
    ShowWavError(plat::RefusedForSize(error) ? 3 : 0);
    return false;
  }
  return ParseImage(file.data(), file.size(), true);
}

bool WavData::LoadImage(const void* image, size_t size) {
  return ParseImage(static_cast<const uint8_t*>(image), size, true);
}

// Walks the chunks in file order with one cursor. With scan_chunks, known extra chunks are passed
// over and unknown ones are reported and skipped; without it, a foreign chunk ends the parse. On
// failure the sound stays unloaded and empty, though the format may already have been replaced.
bool WavData::ParseImage(const uint8_t* data, size_t size, bool scan_chunks) {
  samples_.clear();
  loaded_ = false;
  ByteReader in(data, size);
  ChunkHeader h;
  if (!ReadChunkHeader(in, &h) || h.id != "RIFF") {
    ShowTagError(1, "RIFF");
    return false;
  }
  // The RIFF size read just before is not compared with the real length; the later checks go by
  // the bytes that are there.
  if (in.Text(4) != "WAVE" || !in.ok()) {
    ShowTagError(1, "WAVE");
    return false;
  }

  if (scan_chunks) {
    // Each of these chunks is accepted at most once and in this order: "PAD " then "bext" passes,
    // but "bext" then "PAD " leaves the cursor at "PAD " and the format check below fails.
    for (const char* id : {"PAD ", "bext", "minf", "elm1"}) {
      // Reading on a copy of the cursor leaves the real one in place when the next chunk is a
      // different one.
      ByteReader peek = in;
      if (ReadChunkHeader(peek, &h) && h.id == id) {
        in = peek;
        if (!SkipChunkData(in, h.size)) {
          ShowTagError(1, id);
          return false;
        }
      }
    }
  }
  // At least 16 bytes are needed for the six fields below. A longer chunk is accepted and its
  // extra bytes are not interpreted.
  if (!ReadChunkHeader(in, &h) || h.id != "fmt " || h.size < 16 || h.size > in.remaining()) {
    ShowTagError(1, "fmt ");
    return false;
  }
  {
    ByteReader fmt = in.Sub(h.size);
    format_.format_tag = fmt.U16Le();
    format_.channels = fmt.U16Le();
    format_.sample_rate = fmt.U32Le();
    format_.byte_rate = fmt.U32Le();
    format_.block_align = fmt.U16Le();
    format_.bits_per_sample = fmt.U16Le();
    // Passes the pad byte of an odd-sized chunk, limited to what remains so that a file ending
    // here does not overrun.
    if (h.size & 1u) in.Skip(std::min<size_t>(1, in.remaining()));
  }

  if (scan_chunks) {
    ByteReader peek = in;
    if (ReadChunkHeader(peek, &h) && h.id == "fact") {
      if (h.size != 4 || !SkipChunkData(peek, h.size)) {
        ShowTagError(1, "fact");
        return false;
      }
      in = peek;
    }
    // Passes a run of listed chunks in whatever order and number they come, without a message. A
    // chunk whose data is cut short ends the run with the cursor still in front of it, so the
    // search below meets it again and reports it.
    while (true) {
      peek = in;
      if (!ReadChunkHeader(peek, &h) || !IsSkippedId(h.id)) break;
      if (!SkipChunkData(peek, h.size)) break;
      in = peek;
    }
  }
  // Looks for the samples. An unlisted chunk brings up a message naming it, yet loading goes on
  // after it; running out of headers is what fails.
  while (true) {
    if (!ReadChunkHeader(in, &h)) {
      ShowTagError(1, "data");
      return false;
    }
    if (h.id == "data") break;
    if (!scan_chunks) {
      ShowTagError(1, "data");
      return false;
    }
    ShowTagError(1, h.id);
    if (!SkipChunkData(in, h.size)) {
      ShowTagError(1, "data");
      return false;
    }
  }
  // A sample size beyond the end of the data is refused, not shortened.
  if (h.size > in.remaining()) {
    ShowTagError(1, "data");
    return false;
  }
  // Takes just the declared bytes; chunks after the samples are not read.
  samples_.assign(in.Here(), in.Here() + h.size);
  loaded_ = true;
  return true;
}

void WavData::WriteHeader(const WavFormat& format, uint32_t sample_bytes, uint8_t* out_bytes) {
  // The destination must have room for kHeaderSize bytes.
  ByteWriter out(out_bytes, kHeaderSize);
  out.Bytes("RIFF", 4);
  // The RIFF size leaves out its own id and size field: 44 - 8 = 36 header bytes, so 1000 sample
  // bytes give 1036. Below kMaxBytes the sum cannot wrap.
  out.U32Le(sample_bytes + 36);
  out.Bytes("WAVE", 4);
  out.Bytes("fmt ", 4);
  out.U32Le(16);
  out.U16Le(format.format_tag);
  out.U16Le(format.channels);
  out.U32Le(format.sample_rate);
  out.U32Le(format.byte_rate);
  out.U16Le(format.block_align);
  out.U16Le(format.bits_per_sample);
  out.Bytes("data", 4);
  out.U32Le(sample_bytes);
}

std::vector<uint8_t> WavData::BuildFileImage() const {
  std::vector<uint8_t> image(kHeaderSize + samples_.size());
  // The size is narrowed to 32 bits here. SaveFile checks kMaxBytes before calling, and a direct
  // caller has to keep to the same limit.
  WriteHeader(format_, static_cast<uint32_t>(samples_.size()), image.data());
  if (!samples_.empty())
    std::memcpy(image.data() + kHeaderSize, samples_.data(), samples_.size());
  return image;
}

bool WavData::SaveImage(const std::filesystem::path& path, const std::vector<uint8_t>& image) {
  if (!plat::WriteFileAtomic(path, image)) {
    ShowWavError(2);
    return false;
  }
  return true;
}

bool WavData::SaveFile(const std::filesystem::path& path) const {
  if (samples_.size() > kMaxBytes) {
    ShowWavError(2);
    return false;
  }
  return SaveImage(path, BuildFileImage());
}

// Callers ask before they change anything, so a refused edit leaves the sound as it was.
bool WavData::SamplesFit(uint64_t bytes) const {
  if (bytes > kMaxBytes) {
    ShowWavError(3);
    return false;
  }
  return true;
}

// Replaces the bytes alone; the caller has to bring the format fields into line.
void WavData::SetSampleBytes(std::vector<uint8_t> bytes) { samples_ = std::move(bytes); }

// Pairs other than 8 to 16 and 16 to 8 do nothing and say nothing, so check the bit depth
// afterwards, as ScaleVolume does.
void WavData::ChangeBits(int target_bits) {
  if (format_.bits_per_sample == 8 && target_bits == 16)
    To16Bit();
  else if (format_.bits_per_sample == 16 && target_bits == 8)
    To8Bit();
}

void WavData::To8Bit() {
  if (format_.bits_per_sample != 16) return;
  const size_t n = samples_.size() / 2;
  std::vector<uint8_t> out(n);
  // Keeps the high byte and moves it from signed to unsigned around 128: 0 becomes 128, 256
  // becomes 129 and -1 becomes 127, since dropping the low byte rounds down.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(samples_[2 * i + 1] + 128);
  SetSampleBytes(std::move(out));
  format_.bits_per_sample = 8;
  format_.byte_rate /= 2;
  format_.block_align /= 2;
}

void WavData::To16Bit() {
  if (format_.bits_per_sample != 8) return;
  if (!SamplesFit(uint64_t(samples_.size()) * 2)) return;
  const size_t n = samples_.size();
  std::vector<uint8_t> out(2 * n);
  // Moves the centre from 128 to 0 and scales by 256: 0 becomes -32768, 128 becomes 0 and 255
  // becomes 32512.
  for (size_t i = 0; i < n; ++i) Put16(out, i, (int(samples_[i]) - 128) * 256);
  SetSampleBytes(std::move(out));
  format_.bits_per_sample = 16;
  format_.byte_rate *= 2;
  format_.block_align *= 2;
}

void WavData::From24Bit() {
  if (format_.bits_per_sample != 24) return;
  const size_t n = samples_.size() / 3;
  std::vector<uint8_t> out(2 * n);
  for (size_t i = 0; i < n; ++i) {
    // Drops the lowest of the three bytes: 56 34 12 becomes 34 12, that is 0x1234.
    out[2 * i] = samples_[3 * i + 1];
    out[2 * i + 1] = samples_[3 * i + 2];
  }
  SetSampleBytes(std::move(out));
  format_.bits_per_sample = 16;
  // Multiplied in 64 bits because doubling a large byte rate could wrap. For 48000 Hz mono, 144000
  // becomes 96000.
  format_.byte_rate = static_cast<uint32_t>(uint64_t(format_.byte_rate) * 2 / 3);
  format_.block_align = static_cast<uint16_t>(format_.block_align * 2 / 3);
}

// Writes each mono sample twice in a row, so samples a, b become a, a, b, b. A sound that is not
// mono is left alone without a message.
void WavData::ToStereo() {
  if (format_.channels != 1) return;
  if (!SamplesFit(uint64_t(samples_.size()) * 2)) return;
  const size_t width = format_.bits_per_sample == 8 ? 1 : 2;
  const size_t n = samples_.size() / width;
  std::vector<uint8_t> out(2 * n * width);
  for (size_t i = 0; i < n; ++i)
    for (size_t c = 0; c < 2; ++c)
      std::memcpy(&out[(2 * i + c) * width], &samples_[i * width], width);
  SetSampleBytes(std::move(out));
  format_.channels = 2;
  format_.byte_rate *= 2;
  format_.block_align *= 2;
}

// Averages each left and right pair. The 8-bit branch subtracts 128 first so that the mean is
// taken around silence; halves round towards zero, so 130 and 127 give 128.
void WavData::ToMono() {
  if (format_.channels != 2) return;
  std::vector<uint8_t> out;
  if (format_.bits_per_sample == 8) {
    const size_t n = samples_.size() / 2;
    out.resize(n);
    for (size_t i = 0; i < n; ++i)
      out[i] = static_cast<uint8_t>(((samples_[2 * i] - 128) + (samples_[2 * i + 1] - 128)) / 2 +
                                    128);
  } else {
    const size_t n = samples_.size() / 4;
    out.resize(2 * n);
    for (size_t i = 0; i < n; ++i)
      Put16(out, i, (int(Get16(samples_, 2 * i)) + Get16(samples_, 2 * i + 1)) / 2);
  }
  SetSampleBytes(std::move(out));
  format_.channels = 1;
  format_.byte_rate /= 2;
  format_.block_align /= 2;
}

// Interpolates linearly between neighbouring source frames, separately for each channel.
void WavData::Resample(uint32_t new_rate) {
  if (format_.channels != 1 && format_.channels != 2) {
    ShowTagError(1, "channels");
    return;
  }
  if (format_.bits_per_sample != 8 && format_.bits_per_sample != 16) {
    ShowTagError(1, "bitswidth");
    return;
  }
  // Equal or zero rates return silently. The test stands after the format checks, so an
  // unsupported format is reported even when the rate would not change.
  if (new_rate == format_.sample_rate || format_.sample_rate == 0 || new_rate == 0) return;
  if (!FramesUsable()) return;
  const double ratio = double(new_rate) / format_.sample_rate;
  const size_t align = FrameBytes();
  const double wanted = std::floor(double(samples_.size()) * ratio);
  if (wanted > double(kMaxBytes)) {
    ShowWavError(3);
    return;
  }
  // Scaling the byte count can land inside a frame, so it is cut to whole ones: 100 bytes of
  // 16-bit stereo at half the rate give 50, cut to 48, which is 12 frames.
  const size_t new_bytes = static_cast<size_t>(wanted) / align * align;
  const size_t channels = format_.channels;
  const bool eight = format_.bits_per_sample == 8;
  const size_t old_frames = samples_.size() / align;
  const size_t new_frames = new_bytes / align;
  // 8-bit samples are unsigned around 128: they are interpolated as such, and silence is 128.
  auto sample = [&](size_t frame, size_t c) -> int {
    return eight ? int(samples_[frame * channels + c]) : Get16(samples_, frame * channels + c);
  };
  std::vector<uint8_t> out(new_bytes);
  for (size_t i = 0; i < new_frames; ++i) {
    // Maps an output frame back to the source: at twice the rate, frame 3 reads position 1.5,
    // halfway between source frames 1 and 2.
    const double position = double(i) / ratio;
    const size_t k = static_cast<size_t>(position);
    for (size_t c = 0; c < channels; ++c) {
      int v = eight ? 128 : 0;
      // Interpolation needs a right-hand neighbour. Where there is none the silence value stands,
      // and nothing past the source is read.
      if (k + 1 < old_frames) {
        const int a = sample(k, c), b = sample(k + 1, c);
        v = a + static_cast<int>((b - a) * (position - double(k)));
      }
      if (eight)
        out[i * channels + c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
      else
        Put16(out, i * channels + c, v);
    }
  }
  SetSampleBytes(std::move(out));
  const double byte_rate = std::floor(format_.byte_rate * ratio);
  // Limited before the cast, because converting a double that is out of range to an integer is
  // undefined.
  format_.byte_rate = static_cast<uint32_t>(
      std::min(byte_rate, double(std::numeric_limits<uint32_t>::max())));
  format_.sample_rate = new_rate;
}

bool WavData::Append(const WavData& other) {
  // Unlike Mix, this converts nothing: a differing rate, depth or channel count is refused.
  if (format_.bits_per_sample != 16 || format_.channels != 1 ||
      other.format_.bits_per_sample != 16 || other.format_.channels != 1 ||
      other.format_.sample_rate != format_.sample_rate) {
    ShowWavError(3);
    return false;
  }
  if (!SamplesFit(uint64_t(samples_.size()) + other.samples_.size())) return false;
  samples_.insert(samples_.end(), other.samples_.begin(), other.samples_.end());
  return true;
}

bool WavData::MixFile(const std::filesystem::path& path, uint32_t position_ms, bool overwrite) {
  WavData other;
  // LoadFile has already shown its message, so nothing is added here.
  if (!other.LoadFile(path)) return false;
  return Mix(std::move(other), position_ms, overwrite);
}

// The other sound is taken by value, so the conversions do not alter the caller's. The rate comes
// last because Resample accepts just 8 and 16 bits, and a 24-bit sound has been reduced by then.
// This sound keeps its format and length.
bool WavData::Mix(WavData other, uint32_t position_ms, bool overwrite) {
  if (!FramesUsable() || !other.FramesUsable()) return false;
  // Channels: the other sound takes this sound's count.
  if (other.format_.channels != format_.channels) {
    if (other.format_.channels == 1 && format_.channels == 2)
      other.ToStereo();
    else if (other.format_.channels == 2 && format_.channels == 1)
      other.ToMono();
    else {
      ShowWavError(3);
      return false;
    }
  }
  // Bits: likewise.
  if (other.format_.bits_per_sample != format_.bits_per_sample) {
    const int ob = other.format_.bits_per_sample;
    if (format_.bits_per_sample == 16 && ob == 8) {
      other.To16Bit();
    } else if (format_.bits_per_sample == 16 && ob == 24) {
      other.From24Bit();
    } else if (format_.bits_per_sample == 8 && ob == 16) {
      other.To8Bit();
    } else if (format_.bits_per_sample == 8 && ob == 24) {
      other.From24Bit();
      other.To8Bit();
    } else {
      ShowWavError(3);
      return false;
    }
  }
  if (other.format_.sample_rate != format_.sample_rate) other.Resample(format_.sample_rate);
  // Checked again because the conversions can refuse, for instance when the result would be too
  // large, and do not return a result.
  if (other.format_.bits_per_sample != format_.bits_per_sample ||
      other.format_.channels != format_.channels ||
      other.format_.sample_rate != format_.sample_rate) {
    ShowWavError(3);
    return false;
  }

  // Dividing before multiplying by the frame size puts the start on a frame boundary. At 22050 Hz
  // in 16-bit stereo, 10 ms is 220 frames, or byte 880; multiplying first would give 882, the
  // middle of a frame.
  const uint64_t start = uint64_t(format_.sample_rate) * position_ms / 1000 * FrameBytes();
  // A position at or past the end mixes nothing and still counts as success.
  if (start >= samples_.size()) return true;
  const size_t length =
      static_cast<size_t>(std::min<uint64_t>(other.samples_.size(), samples_.size() - start));
  uint8_t* dst = samples_.data() + start;
  const uint8_t* src = other.samples_.data();
  if (overwrite) {
    if (length) std::memcpy(dst, src, length);
  } else if (format_.bits_per_sample == 8) {
    // Adds the distances from 128: 200 and 200 make 72 + 72 + 128 = 272, stored as 255.
    for (size_t i = 0; i < length; ++i)
      dst[i] = static_cast<uint8_t>(std::clamp((dst[i] - 128) + (src[i] - 128) + 128, 0, 255));
  } else {
    for (size_t i = 0; i + 1 < length; i += 2) {
      const int a = static_cast<int16_t>(dst[i] | (dst[i + 1] << 8));
      const int b = static_cast<int16_t>(src[i] | (src[i + 1] << 8));
      // Saturates: 30000 + 10000 is stored as 32767.
      const uint16_t u = static_cast<uint16_t>(Clamp16(a + b));
      dst[i] = static_cast<uint8_t>(u & 0xFF);
      dst[i + 1] = static_cast<uint8_t>(u >> 8);
    }
  }
  return true;
}

void WavData::AddEcho(double delay_seconds, double level, int repeats) {
  if (format_.bits_per_sample == 8) {
    ShowWavError(1);
    return;
  }
  if (format_.channels != 1 && format_.channels != 2) {
    ShowTagError(1, "channels");
    return;
  }
  if (format_.bits_per_sample != 16) {
    ShowTagError(1, "bitswidth");
    return;
  }
  if (!FramesUsable()) return;
  const size_t channels = format_.channels;
  // Frames per second are derived from the byte rate, not the sample rate field: 176400 / 2
  // channels / 2 bytes = 44100.
  const double fps = double(format_.byte_rate) / channels / 2;
  const double d = fps * delay_seconds;
  // Written as a negation so that a NaN delay is refused too.
  if (!(d >= 0) || d > double(kMaxBytes)) return;
  const size_t delay = static_cast<size_t>(d);
  const size_t frames = Frames();
  if (!SamplesFit((uint64_t(frames) + delay) * channels * 2)) return;
  // The sound grows by one delay, however many repeats are asked for; repeats falling past that
  // end are cut.
  const size_t total = frames + delay;
  std::vector<int64_t> mix(total * channels, 0);
  // The direct sound goes in at half level. The 64-bit sums let echoes pile up without wrapping
  // until Put16 saturates them.
  for (size_t i = 0; i < frames * channels; ++i) mix[i] = Get16(samples_, i) / 2;
  for (size_t n = 0; n < frames; ++n)
    for (int k = 1; k <= repeats; ++k) {
      // Repeat k lands k delays later at 1/k of the first echo's strength. A sample of 10000 at
      // level 0.8 gives 5000 directly, 4000 at the first repeat and 2000 at the second. The source
      // is samples_, not the mix, so echoes do not echo again.
      const size_t to = n + size_t(k) * delay;
      if (to >= total) break;
      for (size_t c = 0; c < channels; ++c) {
        const double part = Get16(samples_, n * channels + c) * 0.5 * level;
        // Held within what the sum can carry; the sample is saturated when it is stored.
        if (std::isfinite(part))
          mix[to * channels + c] += static_cast<int64_t>(std::clamp(part, -1e9, 1e9)) / k;
      }
    }
  std::vector<uint8_t> out(total * channels * 2);
  for (size_t i = 0; i < mix.size(); ++i) Put16(out, i, mix[i]);
  SetSampleBytes(std::move(out));
}

void WavData::ScaleVolume(double factor) {
  if (format_.bits_per_sample != 16) {
    ChangeBits(16);
    ShowWavError(4);
    // A depth that ChangeBits does not convert leaves here unscaled; an 8-bit sound goes on and
    // stays at 16 bits.
    if (format_.bits_per_sample != 16) return;
  }
  const size_t n = samples_.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const double v = Get16(samples_, i) * factor;
    // Limits the value before the cast, which is undefined for huge doubles. The bound lies beyond
    // the 16-bit range, so Put16 still saturates: 20000 * 2 is stored as 32767. An infinite or NaN
    // product becomes 0.
    Put16(samples_, i, std::isfinite(v) ? static_cast<int64_t>(std::clamp(v, -40000.0, 40000.0))
                                        : 0);
  }
}

void WavData::AppendSilence(uint32_t ms) {
  if (!FramesUsable()) return;
  // Whole frames only: a part of a frame would shift every sample after it.
  const uint64_t frames = uint64_t(format_.sample_rate) * ms / 1000;
  const uint64_t add = frames * format_.block_align;
  if (!SamplesFit(add + samples_.size())) return;
  samples_.resize(samples_.size() + static_cast<size_t>(add),
                  format_.bits_per_sample == 8 ? 0x80 : 0x00);
}

// The result is a fraction of full scale: a 16-bit -32768 gives 1.0, 32767 slightly less, and an
// empty sound 0.
double WavData::GetPeakLevel() const {
  if (format_.bits_per_sample == 16) {
    if (samples_.size() < 2) return 0;
    int peak = 0;
    for (size_t i = 0; i < samples_.size() / 2; ++i) peak = std::max(peak, std::abs(int(Get16(samples_, i))));
    return peak / 32768.0;
  }
  if (samples_.empty()) return 0;
  int peak = 0;
  if (format_.bits_per_sample == 8) {
    for (uint8_t b : samples_) peak = std::max(peak, std::abs(int(b) - 128));
  } else {
    for (uint8_t b : samples_) peak = std::max(peak, std::abs(int(static_cast<int8_t>(b))));
  }
  return peak / 128.0;
}

// Returns 1 for a mono sound, and also, after a message, for a depth that is not compared.
// Otherwise the first pair that differs gives 0, so an empty stereo sound counts as dual mono.
int WavData::IsDualMono() const {
  if (format_.channels == 1) return 1;
  if (format_.bits_per_sample != 16) {
    ShowWavError(1);
    return 1;
  }
  for (size_t i = 0; i + 1 < samples_.size() / 2; i += 2)
    if (Get16(samples_, i) != Get16(samples_, i + 1)) return 0;
  return 1;
}
