#include "export/audio_fuzz.h"

#include "export/aiff_data.h"
#include "export/wav_data.h"

namespace {

// Runs the edits on a sound read from the input. Rates and delays are chosen so that no edit is
// asked for more than a few times the input's bytes. Returns 0, or the number of the broken
// invariant.
int EditSound(const WavData& read) {
  const WavFormat format = read.Format();
  const uint32_t rate = format.sample_rate;
  const bool moderate_rate = rate > 0 && rate <= 192000;

  WavData resampled = read;
  if (moderate_rate) {
    resampled.Resample(rate * 2);
    resampled.Resample(rate / 2 + 1);
  }
  // A resampled sound holds whole frames.
  if (resampled.GetSampleRate() != rate && resampled.ByteCount() % resampled.FrameBytes() != 0)
    return 10;
  if (!read.HasStoredFrames() && resampled.Samples() != read.Samples()) return 11;

  WavData silenced = read;
  if (moderate_rate) silenced.AppendSilence(3);
  const uint32_t added = silenced.ByteCount() - read.ByteCount();
  if (silenced.ByteCount() < read.ByteCount() ||
      (format.block_align != 0 && added % format.block_align != 0))
    return 12;
  if (!read.HasStoredFrames() && added != 0) return 13;

  WavData echoed = read;
  if (format.byte_rate <= 1000000) echoed.AddEcho(0.002, 0.75, 3);
  if (!read.HasStoredFrames() && echoed.Samples() != read.Samples()) return 14;

  // Mixed with itself, and with itself at another rate and in the other channel count.
  WavData mixed = read;
  mixed.Mix(read, 1, false);
  if (mixed.ByteCount() != read.ByteCount()) return 15;
  if (moderate_rate) {
    WavData other = read;
    WavFormat shape = format;
    shape.sample_rate = rate / 2 + 1;
    other.SetData(read.Samples().data(), read.ByteCount(), shape);
    if (format.channels == 1) other.ToStereo();
    else other.ToMono();
    mixed.Mix(other, 0, true);
    if (mixed.ByteCount() != read.ByteCount()) return 16;
  }

  WavData converted = read;
  converted.ToStereo();
  converted.ToMono();
  converted.To8Bit();
  converted.To16Bit();
  converted.From24Bit();
  converted.ScaleVolume(1.5);
  if (converted.GetPeakLevel() < 0 || converted.IsDualMono() < 0) return 17;
  const WavData part(read, 1, read.Frames() / 2 + 1);
  if (part.ByteCount() > read.ByteCount()) return 18;
  return 0;
}

}  // namespace

int FuzzAudioFileInput(const uint8_t* data, size_t size) {
  CAiffData aiff(data, size);
  if (aiff.IsValid()) {
    const std::vector<uint8_t> samples = AiffSamplesToWav(aiff);
    if (samples.size() > aiff.Form().SoundData().SampleByteCount()) return 1;
    const CCommonChunk& comm = aiff.Form().Common();
    if (comm.Channels() <= 0 || comm.Bits() < 8 || comm.SampleRate() <= 0) return 2;
  }
  WavData scanned;
  if (scanned.LoadImage(data, size)) {
    if (scanned.ByteCount() > size) return 3;
    const std::vector<uint8_t> image = scanned.BuildFileImage();
    WavData again(image.data(), image.size());
    if (!again.IsLoaded() || again.Samples() != scanned.Samples()) return 4;
    if (const int broken = EditSound(scanned)) return broken;
  }
  WavData direct(data, size);
  if (direct.IsLoaded() && direct.ByteCount() > size) return 5;
  return 0;
}
