// SMAF data of MA-1/MA-2 devices as a whole: the file bytes, the conversions from and to the
// mobile song (ticks to 5 ms units and back, the tempo found from the note distances) and the
// loader that tells the two SMAF flavours apart.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "export/ringtone/smaf.h"
#include "util/byte_cursor.h"
#include "util/gne_files.h"
#include "util/gne_music.h"
#include "util/module_error.h"

namespace {

// Carries songs between SMAF file bytes and MobileData. On reading, SmafLoader::Build picks the
// flavour from header bytes, SmafData parses its buffer into `file`, and ToMobileData turns those
// tracks into voices timed in ticks, with a tempo derived from the event distances. On writing,
// FromMobileData converts ticks to 5 ms units and builds `file`, and Pack must follow to produce
// the bytes. Both directions merge the voices into one MobileTrack, so that time is converted on a
// single timeline. A null `file` means nothing was loaded or built, and Pack and ToMobileData then
// stop early.
ModuleErrorReporter& LoaderReporter() {
  static ModuleErrorReporter reporter("SMLD", "Smafの読み込みでエラーが発生しました。",
                                      {{kSmldInternal, "Smafの読み込みで内部エラーが発生しました。"},
                                       {kSmldFileType, "ファイルタイプが異常です。"}});
  return reporter;
}

// Replaces the song's voices by those of the other song.
void TakeVoices(MobileData& song, MobileData& from) {
  // The old voices go and the count returns to 0 before anything is appended; the new ones are
  // moved, not copied, so `from` ends up empty.
  for (auto& v : song.voices) v.reset();
  song.voice_count = 0;
  for (int32_t i = 0; i < from.voice_count; ++i) song.AppendVoice(std::move(from.voices[i]));
  from.voice_count = 0;
}

// A tempo event's quarter notes a minute; 0 (reported) when it gives none.
int32_t BpmOf(int32_t tempo) {
  // A value below 1000 counts as no tempo and never reaches GneTempoToBpm.
  const int32_t bpm = tempo >= 1000 ? GneTempoToBpm(tempo) : 0;
  if (bpm <= 0) SmafDataError(kSmdtNoTempo);
  return bpm;
}

// Brings a 64-bit running difference back into an event's 32-bit field; negative values become 0.
int32_t ClampDelta(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

// The argmax of the pair sums count[k] + count[k + 1] (lowest k on ties), kept in a tree so
// that clearing one bin costs a logarithm, not a scan.
class PairMax {
 public:
  explicit PairMax(const std::vector<int32_t>& counts) : counts_(counts) {
    pairs_ = static_cast<int32_t>(counts_.size()) - 1;
    size_ = 1;
    while (size_ < pairs_) size_ <<= 1;
    // Leaf size_ + k stands for pair k, spare leaves hold -1, and each inner node keeps the better
    // of its two children, so tree_[1] is the overall winner. 16384 bins give 16383 pairs and
    // 16384 leaves.
    tree_.assign(2 * static_cast<size_t>(size_), -1);
    for (int32_t k = 0; k < pairs_; ++k) tree_[size_ + k] = k;
    for (int32_t n = size_ - 1; n >= 1; --n) tree_[n] = Better(tree_[2 * n], tree_[2 * n + 1]);
  }
  int32_t Best() const { return tree_[1]; }
  int64_t Sum(int32_t k) const { return k < 0 ? -1 : int64_t{counts_[k]} + counts_[k + 1]; }
  int32_t Count(int32_t bin) const { return counts_[bin]; }
  // A bin belongs to two pairs, the one it ends and the one it starts, so both paths to the root
  // are refreshed; the first and last bins have only one.
  void Clear(int32_t bin) {
    counts_[bin] = 0;
    if (bin - 1 >= 0) Update(bin - 1);
    if (bin < pairs_) Update(bin);
  }

 private:
  int32_t Better(int32_t a, int32_t b) const {
    if (a < 0) return b;
    if (b < 0) return a;
    // The strict comparison keeps the left child on equal sums, which is what makes the lowest k
    // win.
    return Sum(b) > Sum(a) ? b : a;
  }
  void Update(int32_t k) {
    int32_t n = size_ + k;
    // The leaf keeps its index k, since only the sum behind it changed; the walk therefore begins
    // at the parent.
    for (n >>= 1; n >= 1; n >>= 1) tree_[n] = Better(tree_[2 * n], tree_[2 * n + 1]);
  }
  std::vector<int32_t> counts_;
  std::vector<int32_t> tree_;
  int32_t pairs_ = 0, size_ = 1;
};

}  // namespace

// ---- construction and packing ----

SmafData::SmafData(int32_t capacity_value) : MusicData(capacity_value) {}

bool SmafData::TakeFileBytes(const uint8_t* bytes, int32_t count) {
  RingtoneReports().Reset();
  // The null and length tests must precede memcmp. On rejection the buffer and used_size stay as
  // they were.
  if (bytes == nullptr || count < 8 || count > capacity || std::memcmp(bytes, "MMMD", 4) != 0) {
    ErrorMsg(kSmdtNotSmaf);
    return false;
  }
  std::memcpy(buffer, bytes, static_cast<size_t>(count));
  used_size = count;
  return true;
}

SmafData::SmafData(const uint8_t* bytes, int32_t count) : MusicData(kSmafFileCapacity) {
  // After a rejected file `file` stays null, which is the state the other methods test for.
  if (!TakeFileBytes(bytes, count)) return;
  file = std::make_unique<SmafFileChunk>(buffer, count);
  // The four-track code needs at least one track and every track number within 1 to 4; one number
  // outside that range makes the whole file single-track.
  bool numbered = file->track_count() > 0;
  for (const auto& t : file->tracks) numbered &= t->number() >= 1 && t->number() <= 4;
  contents_code = numbered ? kSmafFourTracks : kSmafSingleTrack;
}

SmafData::SmafData(const MobileData& song, int32_t code, int64_t* start, int64_t* stop)
    : MusicData(kSmafFileCapacity) {
  FromMobileData(song, code, start, stop);
}

SmafData::~SmafData() = default;

bool SmafData::Pack(int64_t start, int64_t stop) {
  RingtoneReports().Reset();
  // Cleared first, so a failed pack leaves no bytes from an earlier one counted as used.
  used_size = 0;
  if (!file) return false;
  std::vector<uint8_t> contents;
  if (!file->PackContents(contents_code, start, stop, contents)) return false;
  return SmafWriteFile(*this, contents);
}

int SmafData::SaveWithDialog() const { return MusicData::SaveWithDialog("mmf", "SMAF files|*.mmf"); }

std::vector<uint8_t> SmafData::Bytes() const { return std::vector<uint8_t>(buffer, buffer + UsedBytes()); }

// ---- from a song ----

void SmafData::FromMobileData(const MobileData& song, int32_t code, int64_t* start,
                              int64_t* stop) {
  RingtoneReports().Reset();
  // The time conversion rewrites events in place, so it works on a copy and the caller's song
  // keeps its ticks. The pointers in `active` refer to this copy.
  MobileData copy(song, kMobileCapacity);
  PrepareMobileData(copy, song.division, start, stop);
  contents_code = code;
  std::vector<MobileChannel*> active = copy.ActiveVoices();
  std::vector<std::unique_ptr<MobileTrack>> tracks;
  // Voices are dealt out four to a track: ten active voices give tracks of 4, 4 and 2. Voices
  // beyond kMaxTracks tracks are left out.
  for (size_t at = 0; at < active.size() && tracks.size() < SmafFileChunk::kMaxTracks; at += 4) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(4, active.size() - at));
    tracks.push_back(std::make_unique<MobileTrack>(active.data() + at, n, kMobileCapacity));
  }
  file = std::make_unique<SmafFileChunk>(tracks, code, song.title);
}

void SmafData::PrepareMobileData(MobileData& song, int32_t division, int64_t* start,
                                 int64_t* stop) {
  std::vector<MobileChannel*> active = song.ActiveVoices();
  if (active.size() > 16) {
    SmafDataError(kSmdtTrackCount);
    active.resize(16);
  }
  // One merged track lets a tempo event in one voice govern the timing of all the others.
  MobileTrack track(active.data(), static_cast<int32_t>(active.size()), kMobileCapacity);
  TicksToUnits(track, division, start, stop);
  MobileData rebuilt(track, kMobileCapacity);
  // Has to come last, because it frees the voices that `active` points to.
  TakeVoices(song, rebuilt);
}

void SmafData::TicksToUnits(MobileTrack& track, int32_t division, int64_t* start,
                            int64_t* stop) {
  if (division <= 0) division = 96;
  // Ticks in one 5 ms unit are bpm * division / 12000. Until the first tempo event 60 bpm applies,
  // which is 0.48 ticks at a division of 96.
  const double first_length = 60.0 * division / 12000.0;
  const int64_t start_tick = start ? *start : -1;
  const int64_t stop_tick = stop ? *stop : -1;
  // A null pointer or a negative tick counts as already set, so the pointers are written only
  // where the caller gave a position.
  bool start_set = start_tick < 0, stop_set = stop_tick < 0;
  double f = first_length, r = 0;
  int64_t ticks = 0, units = 0;
  for (auto& e : track.events) {
    const int64_t d = std::max(0, e->delta);
    // r carries the ticks that whole units leave over, so rounding does not pile up. At 0.48 ticks
    // a unit, a delta of 5 gives 10 units and leaves 0.2; the third such delta gives 11. The 1e-9
    // catches quotients that land just under a whole number.
    const int64_t nd = static_cast<int64_t>(std::floor((r + static_cast<double>(d)) / f + 1e-9));
    r = r + static_cast<double>(d) - static_cast<double>(nd) * f;
    if (r < 0) r = 0;
    ticks += d;
    units += nd;
    e->delta = ClampDelta(nd);
    // The position becomes the unit time of the first event at or after the tick, not of the tick
    // itself.
    if (!start_set && ticks >= start_tick) {
      *start = units;
      start_set = true;
    }
    if (!stop_set && ticks >= stop_tick) {
      *stop = units;
      stop_set = true;
    }
    // Handled after the event's own delta, which still runs at the old tempo.
    if (e->IsControl(kKindTempo)) {
      const int32_t bpm = BpmOf(e->value);
      if (bpm > 0) f = bpm * static_cast<double>(division) / 12000.0;
    }
  }
  // A start or stop past every event lies past the end (the encoder reports it).
  if (!start_set) *start = units + 1;
  if (!stop_set) *stop = units + 1;
  // Durations need a second walk from the first tempo on, since f now holds the last one.
  double length = first_length;
  for (auto& e : track.events) {
    if (e->IsNote()) {
      const double v = (std::max(0, e->duration) + r) / length;
      const int64_t nd = std::max<int64_t>(1, static_cast<int64_t>(std::floor(v + 1e-9)));
      // A note raised to the minimum of one unit uses more than it had, so the remainder is held
      // at 0.
      r = std::max(0.0, std::max(0, e->duration) + r - static_cast<double>(nd) * length);
      e->duration = ClampDelta(nd);
    } else if (e->IsControl(kKindTempo)) {
      // Tests the value directly rather than through BpmOf, because the first loop has already
      // reported bad tempos.
      const int32_t bpm = e->value >= 1000 ? GneTempoToBpm(e->value) : 0;
      if (bpm > 0) length = bpm * static_cast<double>(division) / 12000.0;
    }
  }
  // Only possible once both loops have read the tempos; the units no longer depend on them.
  track.DeleteKind(kKindTempo);
}

// ---- to a song ----

void SmafData::UnitsToTicks(MobileTrack& track) {
  // 5 ms units at 96 ticks a quarter note and 120 bpm: 24 ticks every 25 units, counted on the
  // running total so that no event drifts.
  int64_t units = 0, ticks = 0;
  for (auto& e : track.events) {
    units += std::max(0, e->delta);
    const int64_t t = units * 24 / 25;
    e->delta = ClampDelta(t - ticks);
    ticks = t;
    if (e->IsNote())
      e->duration = std::max(1, ClampDelta(std::llround(std::max(0, e->duration) * 0.96)));
  }
}

int32_t SmafData::DetectTempo(MobileTrack& track, int32_t division) {
  constexpr int32_t kBins = 16384;
  // Histogram of the distances between events; distances of 16384 ticks or more are not counted.
  std::vector<int32_t> counts(kBins, 0);
  for (const auto& e : track.events)
    if (e->delta >= 0 && e->delta < kBins) ++counts[e->delta];
  // Events at the same moment say nothing about the tempo and would otherwise often win.
  counts[0] = 0;
  PairMax pairs(counts);
  double factor = 1.0;
  int32_t tempo = 500000, last_tempo = -1, last_bin = -1;
  for (int32_t pass = 1;; ++pass) {
    const int32_t k = pairs.Best();
    if (k < 0 || pairs.Sum(k) <= 0) break;  // no bin left: the factor stays
    // The fuller bin of the best pair (the lower on a tie).
    const int32_t bin = pairs.Count(k + 1) > pairs.Count(k) ? k + 1 : k;
    // Makes the chosen distance half a quarter note. With a division of 96 and bin 60 the factor
    // is 48 / 60 = 0.8 and the tempo 500000 / 0.8 = 625000, so the playing speed is unchanged.
    if (bin != 0) factor = (division / 2.0) / bin;
    pairs.Clear(bin);
    tempo = static_cast<int32_t>(std::min(500000.0 / factor, 2.0e9));
    // At a division of 96 this accepts bins 24 to 144. Otherwise the next best pair is tried; if
    // none fits, factor and tempo both stay with the last bin and still match.
    if (tempo >= 250000 && tempo <= 1500000) break;
    if (pass > 50 && tempo == last_tempo && bin == last_bin) break;
    last_tempo = tempo;
    last_bin = bin;
  }
  // Every time rescaled on the running total.
  int64_t old_total = 0, new_total = 0;
  for (auto& e : track.events) {
    old_total += std::max(0, e->delta);
    const int64_t t = static_cast<int64_t>(std::floor(static_cast<double>(old_total) * factor + 1e-6));
    e->delta = ClampDelta(t - new_total);
    new_total = t;
    if (e->IsNote())
      e->duration = std::max(1, ClampDelta(std::llround(e->duration * factor)));
  }
  return tempo;
}

void SmafData::ToMobileData(MobileData& song) const {
  RingtoneReports().Reset();
  if (!file) return;
  // Keeps the channels alive while `slots` holds bare pointers to them.
  std::vector<std::unique_ptr<MobileChannel>> owned;
  std::vector<MobileChannel*> slots(static_cast<size_t>(file->track_count()) * 4, nullptr);
  for (int32_t i = 0; i < file->track_count(); ++i) {
    const SmafSequenceData& seq = *file->tracks[i]->sequence;
    for (int32_t v = 0; v < 4; ++v) {
      auto ch = std::make_unique<MobileChannel>(4 * i + v, seq.track->GetVoiceKind(v));
      seq.track->ExtractVoice(v, *ch, contents_code == kSmafMa3Code ? 1 : 0);
      slots[4 * static_cast<size_t>(i) + static_cast<size_t>(v)] = ch.get();
      owned.push_back(std::move(ch));
    }
  }
  MobileTrack track(slots.data(), static_cast<int32_t>(slots.size()), kMobileCapacity);
  // Must run before DetectTempo, whose base tempo of 500000 presumes ticks counted at 120 bpm.
  UnitsToTicks(track);
  const int32_t tempo = DetectTempo(track, 96);
  MobileData rebuilt(track, kMobileCapacity);
  TakeVoices(song, rebuilt);
  song.division = 96;
  song.tempo = tempo;
  if (tempo == 0) ErrorMsg(kSmdtNoTempo);
  std::string title;
  if (file->contents && file->contents->GetOptionTag("ST", &title) > 0) song.title = title;
}

// ---- loader ----

void SmafLoader::ErrorMsg(uint32_t code) { LoaderReporter().ErrorMsg(code); }

SmafLoader::SmafLoader(const std::filesystem::path& path) {
  buffer.assign(static_cast<size_t>(capacity), 0);
  int count = 0;
  // A failed read counts as an empty file, which Build then reports.
  if (!GneReadWholeFile(path, buffer.data(), &count, buffer.size(), GneFileUse::kUserChosen))
    count = 0;
  file_size = count;
  Build();
}

SmafLoader::SmafLoader(const uint8_t* bytes, int32_t count) {
  buffer.assign(static_cast<size_t>(capacity), 0);
  file_size = bytes ? std::clamp(count, 0, capacity) : 0;
  if (file_size > 0) std::memcpy(buffer.data(), bytes, static_cast<size_t>(file_size));
  Build();
}

void SmafLoader::Build() {
  RingtoneReports().Reset();
  // 23 bytes also cover the offsets 17 and 19 read below.
  if (file_size < 23 || std::memcmp(buffer.data(), "MMMD", 4) != 0) {
    SmafDataError(kSmdtNotSmaf);
    return;
  }
  const int32_t type = buffer[17];
  // Types up to 0x0F go to SmafData; 0x30 and above go to SmafMa3Data if byte 19 is at most 0x33.
  // Anything else is reported and leaves both pointers null.
  if (type <= 0x0F) {
    smaf = std::make_unique<SmafData>(buffer.data(), file_size);
  } else if (type < 0x30 || buffer[19] > 0x33) {
    ErrorMsg(kSmldFileType);
  } else {
    ma3 = std::make_unique<SmafMa3Data>(buffer.data(), file_size);
  }
}

// ---- fuzz entries ----

int FuzzSmafChunks(const uint8_t* bytes, size_t size) {
  // Feeds the chunk reader directly, without the signature test. 0 means every check held; other
  // values name the one that failed.
  RingtoneReports().Reset();
  const int32_t n = static_cast<int32_t>(std::min<size_t>(size, kSmafFileCapacity));
  SmafFileChunk chunk(bytes, n);
  if (chunk.track_count() > SmafFileChunk::kMaxTracks) return 1;
  if (chunk.contents && chunk.contents->option.size() > 255) return 2;
  for (const auto& t : chunk.tracks) {
    if (!t->sequence) return 3;
    if (t->setup && t->setup->records.size() > static_cast<size_t>(SmafSetupData::kSlots)) return 4;
  }
  std::string value;
  if (chunk.contents) chunk.contents->GetOptionTag("ST", &value);
  // What was read packs again, whole or not at all.
  std::vector<uint8_t> out;
  if (chunk.PackContents(kSmafFourTracks, -1, -1, out) && out.size() > 0x50000) return 5;
  return 0;
}

int FuzzSmafLoader(const uint8_t* bytes, size_t size) {
  SmafLoader loader(bytes, static_cast<int32_t>(std::min<size_t>(size, kSmafFileCapacity)));
  if (loader.smaf && loader.ma3) return 1;
  if (loader.smaf) {
    // Whatever was loaded, converted events must have no negative delta and no note shorter than
    // one tick.
    MobileData song;
    loader.smaf->ToMobileData(song);
    for (int32_t i = 0; i < song.voice_count; ++i)
      for (const auto& e : song.voices[i]->events)
        if (e->delta < 0 || (e->IsNote() && e->duration < 1)) return 2;
    loader.smaf->Pack();
  }
  if (loader.ma3) {
    std::unique_ptr<SmafFileChunk> chunk;
    int32_t code = 0;
    loader.ma3->ToSmafChunk(chunk, &code);
    if (!chunk || chunk->track_count() != 4) return 3;
    MobileData song;
    loader.ma3->ToMobileData(*chunk, song);
    loader.ma3->Pack(kSmafMa3Code);
  }
  return 0;
}
