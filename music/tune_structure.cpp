/*
 * Guesses which channel of a song carries the melody, bass, accompaniment or rhythm, using note
 * statistics and program numbers alone. Analyse reads a MIDI track and AnalyseMobile a set of
 * ringtone channels; both fill the same per-channel tables through AddNote and CountOverlaps,
 * count the used channels, set the bar count and zero the role counters before calling Classify.
 * The passes of Classify share part_type and those counters, and later ones work mainly on what
 * earlier ones left undecided, so their order decides the result. Analyse also keeps a pointer to
 * the song, through which ClearChannel later deletes events, so the song must outlive that use.
 */
#include "music/tune_structure.h"

#include <algorithm>
#include <vector>

#include "music/midi0_data.h"
#include "music/midi_track.h"
#include "util/module_error.h"

namespace {

// The function-local static is built on first use, so the reporter does not depend on the
// initialisation order of other globals.
const ModuleErrorReporter& Reporter() {
  static const ModuleErrorReporter reporter(
      "TNST", "楽曲構造の処理で未定義のエラーが発生しました。",
      {{kTnstDrumChannel, "ドラムのチャネルは移動できません。"},
       {kTnstChannel, "チャネルの操作で異常が発生しました。"}});
  return reporter;
}

// Ranges of General MIDI programs, both ends included.
struct ProgramRange {
  int32_t first, last;
};

constexpr ProgramRange BassProgramList[] = {{0, 8},   {10, 13}, {15, 27},  {29, 30},  {32, 44},
                                          {46, 46}, {48, 89}, {93, 98},  {100, 100}, {104, 111}};
// Equals the melody list plus programs 9, 28 and 45.
constexpr ProgramRange AccompanimentProgramList[] = {{0, 13},  {15, 30}, {40, 46},   {48, 89},
                                                   {93, 98}, {100, 100}, {104, 111}};
// Equals the bass list without programs 32 to 39.
constexpr ProgramRange MelodyProgramList[] = {{0, 8},   {10, 13}, {15, 27}, {29, 30},  {40, 44},
                                            {46, 46}, {48, 89}, {93, 98}, {100, 100}, {104, 111}};

template <size_t N>
bool InRanges(const ProgramRange (&ranges)[N], int32_t program) {
  for (const ProgramRange& r : ranges)
    if (program >= r.first && program <= r.last) return true;
  return false;
}

bool IsSoundingNote(const MidiEvent& e) { return e.status == kStatusNote && e.velocity != 0; }

// The GS rhythm-part assignment F0 len 41 10 42 12 40 1x 15 with x from 1 to F: the
// channel index it makes rhythm, or -1.
int32_t GsRhythmPartChannel(const MidiEvent& e) {
  // Nine bytes are the least that lets the reads of indexes 0 to 8 below stay inside the data.
  if (e.status != kStatusSysEx || e.data_length < 9) return -1;
  static const uint8_t kHead[] = {0x41, 0x10, 0x42, 0x12, 0x40};
  if (e.GetDataByte(0) != 0xF0) return -1;
  // Byte 1 holds the length number and is skipped, so the comparison starts at index 2.
  for (int i = 0; i < 5; ++i)
    if (e.GetDataByte(2 + i) != kHead[i]) return -1;
  const int block = e.GetDataByte(7);
  if (block < 0x11 || block > 0x1F || e.GetDataByte(8) != 0x15) return -1;
  const int part = block & 0x0F;           // 1..9 parts 1..9, A..F parts 11..16
  // Block 0x12 gives channel index 1 and block 0x1A gives 10. Index 9 is never returned, because
  // block 0x10 is rejected above.
  return part <= 9 ? part - 1 : part;      // channel index
}

// Counts, for each note of one channel (starts in time order), the later notes that
// begin before it ends: one search per note over the channel's starts.
void CountOverlaps(const std::vector<int64_t>& starts, const std::vector<int32_t>& durations,
                   int32_t* overlapped, int32_t* single) {
  // Three notes struck together add 2, 1 and 0 later notes: overlapped grows by 3 and single by 1.
  // The results are added to the caller's values, so both must be zeroed first.
  for (size_t i = 0; i < starts.size(); ++i) {
    const int64_t end = starts[i] + std::max<int32_t>(durations[i], 0);
    const auto after = starts.begin() + static_cast<std::ptrdiff_t>(i) + 1;
    // The binary search needs ascending starts. A note starting exactly at the end is not counted,
    // so a legato line stays single; a negative duration is taken as zero.
    const int64_t count = std::lower_bound(after, starts.end(), end) - after;
    if (count > 0) {
      *overlapped = SaturatedDelta(int64_t{*overlapped} + count);
    } else {
      ++*single;
    }
  }
}

// The sounding notes of each channel: starts and durations in time order.
struct ChannelNotes {
  std::vector<int64_t> starts[kTuneChannels];
  std::vector<int32_t> durations[kTuneChannels];
  void Add(int32_t channel, int64_t start, int32_t duration) {
    starts[channel].push_back(start);
    durations[channel].push_back(duration);
  }
};

}  // namespace

bool IsBassProgram(int32_t program) { return InRanges(BassProgramList, program); }
bool IsAccompanimentProgram(int32_t program) { return InRanges(AccompanimentProgramList, program); }
bool IsMelodyProgram(int32_t program) { return InRanges(MelodyProgramList, program); }

TuneStructure::TuneStructure() { part_type[kRhythmChannel] = kPartRhythm; }

// Classify reads the statistics, the used-channel count and the bar count, so all three come
// first. Without a track the bar count is 0 and the tables are classified as they stand.
void TuneStructure::Analyse(Midi0Data& song, int32_t division) {
  song_ = &song;
  if (song.track != nullptr) GatherStatistics(*song.track, division);
  CountUsedChannels();
  if (song.track != nullptr) {
    ComputeBarCount(*song.track, division);
  } else {
    bar_count = 0;
  }
  melody_count = 0;
  bass_count = 0;
  accompaniment_count = 0;
  Classify();
}

void TuneStructure::CountUsedChannels() {
  used_channel_count = 0;
  for (int32_t c = 0; c < kTuneChannels; ++c) used_channel_count += used[c] != 0 ? 1 : 0;
}

void TuneStructure::AddNote(int32_t c, int32_t pitch, int32_t duration, int32_t division,
                            int32_t* previous_pitch) {
  used[c] = 1;
  // Pitch 0 doubles as the mark for no previous note, so the first note of a channel yields no
  // interval. Notes of a chord follow one another here like those of a line.
  if (previous_pitch[c] != 0) {
    const int32_t d = pitch - previous_pitch[c];
    // An interval of up to four semitones either way is a step, anything wider a leap.
    if (d > 4 || d < -4) {
      ++leaps[c];
    } else {
      ++steps[c];
    }
  }
  previous_pitch[c] = pitch;
  if (duration != 0) {
    // With a division of 96 the integer limits are 19 and 48: durations 1 to 18 are short, 19 to
    // 47 medium, and from 48 on long. A zero duration falls in no class.
    if (duration < division / 5) {
      ++short_notes[c];
    } else if (duration < division / 2) {
      ++medium_notes[c];
    } else {
      ++long_notes[c];
    }
  }
  if (pitch < 48) {
    ++low[c];
  } else {
    ++high[c];
  }
}

void TuneStructure::GatherStatistics(const MidiTrack& track, int32_t division) {
  std::fill(std::begin(overlapped), std::end(overlapped), 0);
  std::fill(std::begin(single), std::end(single), 0);
  std::fill(std::begin(used), std::end(used), 0);
  int32_t previous_pitch[kTuneChannels] = {};
  ChannelNotes notes;
  {
    // A first pass counts the notes of each channel so that the vectors can be reserved once at
    // their final size.
    int32_t counts[kTuneChannels] = {};
    for (int32_t i = 0; i < track.event_count; ++i) {
      const MidiEvent& e = *track.events[i];
      if (IsSoundingNote(e) && e.channel >= 0 && e.channel < kTuneChannels) ++counts[e.channel];
    }
    for (int32_t c = 0; c < kTuneChannels; ++c) {
      notes.starts[c].reserve(static_cast<size_t>(counts[c]));
      notes.durations[c].reserve(static_cast<size_t>(counts[c]));
    }
  }
  int64_t tick = 0;
  for (int32_t i = 0; i < track.event_count; ++i) {
    const MidiEvent& e = *track.events[i];
    // The delta is added before any filtering, since skipped events still move time forward for
    // those after them.
    tick += e.delta;
    const int32_t c = e.channel;
    if (IsSoundingNote(e)) {
      if (c < 0 || c >= kTuneChannels) continue;  // second port and no channel: not ours
      AddNote(c, e.note, e.duration, division, previous_pitch);
      notes.Add(c, tick, e.duration);
    } else if (e.status == kStatusSysEx) {
      const int32_t rhythm = GsRhythmPartChannel(e);
      // The assignment holds for the whole song wherever it stands in the track, as part_type is
      // read only after the scan.
      if (rhythm >= 0) part_type[rhythm] = kPartRhythm;
    } else if (e.status == kStatusProgram && c >= 0 && c < kTuneChannels) {
      // A later program change overwrites an earlier one, so the channel is judged by its last
      // program.
      program[c] = e.value;
    }
  }
  for (int32_t c = 0; c < kTuneChannels; ++c)
    CountOverlaps(notes.starts[c], notes.durations[c], &overlapped[c], &single[c]);
}

void TuneStructure::ComputeBarCount(const MidiTrack& track, int32_t division) {
  // The end of the last note or event.
  int64_t tick = 0, end = 0;
  for (int32_t i = 0; i < track.event_count; ++i) {
    const MidiEvent& e = *track.events[i];
    tick += e.delta;
    end = std::max(end, tick + (e.status == kStatusNote ? std::max<int32_t>(e.duration, 0) : 0));
  }
  // A bar is taken as four quarters whatever the song's metre.
  const int64_t bar = 4 * int64_t{division};
  // Rounds up: with a division of 96, an end at tick 384 gives 1 bar and at 385 gives 2. A
  // division of zero or less gives 0 instead of dividing.
  bar_count = bar > 0 ? SaturatedDelta((end + bar - 1) / bar) : 0;
}

void TuneStructure::ListMelody(int32_t c) {
  part_type[c] = kPartMelody;
  if (melody_count < kMelodyListSize) melody_list[melody_count] = c;
  ++melody_count;
}

// Tells whether candidate c should replace listed channel m. It fails if c has less than half as
// many short notes as m has short and medium ones, or if c has no steps; the steps tests also keep
// the divisions below from dividing by zero.
bool TuneStructure::BetterMelody(int32_t c, int32_t m) const {
  if (2 * int64_t{short_notes[c]} < int64_t{short_notes[m]} + medium_notes[m]) return false;
  if (steps[c] <= 0) return false;
  if (steps[m] == 0) return true;
  // The ratios are whole numbers: 10 leaps to 20 steps gives 0 and beats 12 to 10, which gives 1,
  // as 30 intervals exceed 22. Ratios of 0.3 and 0.5 both give 0, so neither wins.
  return leaps[c] / steps[c] < leaps[m] / steps[m] &&
         int64_t{leaps[c]} + steps[c] > int64_t{leaps[m]} + steps[m];
}

// This weighs overlaps rather than counting notes: a chord of three contributes 3 + 1 = 4.
int64_t TuneStructure::NoteCount(int32_t c) const { return int64_t{overlapped[c]} + single[c]; }

void TuneStructure::Classify() {
  // FirstPass applies the strict tests; the following calls fill roles it left empty.
  // LastMelodyFallback must run last, because it takes its channel from the bass or accompaniment
  // the others assigned.
  FirstPass();
  ChooseBass();
  MelodyFallback();
  AccompanimentByPolyphony();
  ChooseMainMelody();
  // Accompaniment fallback: undecided channels of accompaniment programs that play.
  for (int32_t c = 0; c < kTuneChannels; ++c) {
    if (part_type[c] == kPartUndecided && NoteCount(c) > bar_count &&
        IsAccompanimentProgram(program[c]))
      part_type[c] = kPartAccompaniment;
  }
  EveryOtherChannelAccompanies();
  LastMelodyFallback();
}

// Bass, melody candidates and accompaniment, channel by channel.
void TuneStructure::FirstPass() {
  auto& O = overlapped;
  auto& S = single;
  auto& L = low;
  auto& H = high;
  auto& P = program;
  auto& Y = part_type;
  for (int32_t c = 0; c < kTuneChannels; ++c) {
    if (used[c] != 1 || Y[c] == kPartRhythm) continue;
    // Both margins are strict: 50 low notes allow at most 4 high ones. The widening to 64 bits
    // keeps the products from overflowing.
    if (IsBassProgram(P[c]) && 10 * int64_t{H[c]} < L[c] && 10 * int64_t{O[c]} < S[c]) {
      Y[c] = kPartBass;
      ++bass_count;
    }
    // Wants a mostly single-voiced line, with overlaps under a sixth of the single notes, lying
    // high, with low notes under a third of the high ones.
    if (6 * int64_t{O[c]} < S[c] && Y[c] != kPartBass && 3 * int64_t{L[c]} < H[c] &&
        IsMelodyProgram(P[c]) && Y[c] != kPartRhythm) {
      OfferMelody(c);
    }
    // A channel just made bass cannot be retyped here, since its low notes outnumber its high ones
    // and Accompanies refuses that. A candidate OfferMelody turned down is still undecided and can
    // be accepted.
    if (IsAccompanimentProgram(P[c]) && Y[c] != kPartMelody && Accompanies(c)) {
      Y[c] = kPartAccompaniment;
      ++accompaniment_count;
    }
  }
}

// A melody candidate is listed while the list has room; then it takes the place of the first
// listed channel it beats.
void TuneStructure::OfferMelody(int32_t c) {
  if (melody_count < kMelodyListSize) {
    ListMelody(c);
    return;
  }
  for (int32_t k = 0; k < kMelodyListSize; ++k) {
    const int32_t m = melody_list[k];
    if (BetterMelody(c, m)) {
      part_type[c] = kPartMelody;
      // The displaced channel becomes undecided again and is left to the later passes;
      // melody_count stays the same, as one entry replaces another.
      part_type[m] = kPartUndecided;
      melody_list[k] = c;
      return;
    }
  }
}

// Whether a channel of an accompaniment program accompanies, by its register and polyphony.
bool TuneStructure::Accompanies(int32_t c) const {
  // A high-lying channel that is busier than each other channel, kRhythmChannel aside, accompanies
  // outright. If another is at least as busy, it must have more overlaps than single notes.
  if (2 * int64_t{low[c]} < high[c]) {
    for (int32_t d = 0; d < kTuneChannels; ++d)
      if (d != kRhythmChannel && d != c && NoteCount(d) >= NoteCount(c))
        return overlapped[c] > single[c];
    return true;
  }
  if (low[c] >= high[c]) return false;
  // Reached only when low notes are fewer than high ones but at least half as many; then more than
  // four notes a bar on average and some polyphony are required.
  return NoteCount(c) > 4 * int64_t{bar_count} && 3 * int64_t{overlapped[c]} > single[c];
}

// Without a bass: the undecided channel whose low notes outweigh its high ones the most (by
// ratios 10 down to 1), else the first undecided channel with more single notes than overlaps.
void TuneStructure::ChooseBass() {
  if (bass_count != 0) return;
  auto& Y = part_type;
  // Both tests must hold at the same ratio. With 30 low, 4 high, 20 single and 2 overlapped notes,
  // a channel is taken at 7, since 28 < 30 and 14 < 20. On a tie the lowest channel wins. The
  // program plays no part here.
  for (int64_t n = 10; n >= 1; --n) {
    for (int32_t c = 0; c < kTuneChannels; ++c) {
      if (used[c] == 1 && Y[c] != kPartRhythm && c != kRhythmChannel && n * high[c] < low[c] &&
          n * overlapped[c] < single[c] && Y[c] == kPartUndecided) {
        Y[c] = kPartBass;
        bass_count = 1;
        return;
      }
    }
  }
  for (int32_t c = 0; c < kTuneChannels; ++c) {
    if (used[c] == 1 && Y[c] != kPartRhythm && overlapped[c] < single[c] &&
        Y[c] == kPartUndecided) {
      Y[c] = kPartBass;
      bass_count = 1;
      return;
    }
  }
}

// Channel 1 when it plays enough; without any melody, the channels of melody programs that
// play mostly single notes (an accompaniment among several gives itself up).
void TuneStructure::MelodyFallback() {
  auto& Y = part_type;
  const int64_t bars = bar_count;
  if (Y[0] == kPartUndecided && melody_count < kMelodyListSize && NoteCount(0) > 2 * bars &&
      IsMelodyProgram(program[0])) {
    ListMelody(0);
  }
  if (melody_count != 0) return;
  for (int32_t c = 0; c < kTuneChannels; ++c) {
    // Asks for more than two notes a bar on average; a bass channel may pass this test but neither
    // branch below converts it.
    if (!(overlapped[c] < 2 * int64_t{single[c]} && IsMelodyProgram(program[c]) &&
          NoteCount(c) > 2 * bars && melody_count < kMelodyListSize && Y[c] != kPartRhythm)) {
      continue;
    }
    if (Y[c] == kPartUndecided) {
      ListMelody(c);
    } else if (Y[c] == kPartAccompaniment && accompaniment_count >= 2 &&
               (NoteCount(c) < 8 * bars || used_channel_count == 2)) {
      // The count is lowered with each conversion and must be at least 2 beforehand, so one
      // accompaniment always remains.
      ListMelody(c);
      --accompaniment_count;
    }
  }
}

// Without an accompaniment: the undecided channels of accompaniment programs that no other
// undecided channel beats in polyphony (channels without notes take part; a song without
// notes leaves them undecided).
void TuneStructure::AccompanimentByPolyphony() {
  if (accompaniment_count != 0 || used_channel_count <= 0) return;
  auto& Y = part_type;
  for (int32_t c = 0; c < kTuneChannels; ++c) {
    if (!IsAccompanimentProgram(program[c]) || Y[c] != kPartUndecided) continue;
    bool beaten = false;
    for (int32_t d = 0; d < kTuneChannels && !beaten; ++d) {
      // Channels without single notes are skipped, which avoids dividing by zero and leaves such a
      // c unbeaten. A channel typed earlier in this loop is no longer undecided, so later ones are
      // not measured against it.
      if (d == kRhythmChannel || d == c || Y[d] != kPartUndecided || single[c] <= 0 ||
          single[d] <= 0)
        continue;
      // Whole-number ratios again: 5 to 4 and 7 to 4 both give 1, and a tie does not beat.
      beaten = overlapped[c] / single[c] < overlapped[d] / single[d];
    }
    if (!beaten) {
      Y[c] = kPartAccompaniment;
      ++accompaniment_count;
    }
  }
}

// The listed melody with the most short and medium notes is the melody; the other listed
// ones are secondary melodies.
void TuneStructure::ChooseMainMelody() {
  auto& Y = part_type;
  int32_t main = FindChannelOfType(kPartMelody);
  if (main == kNoChannelOfType) main = 0;
  for (int32_t c = 0; c < kTuneChannels; ++c) {
    if (Y[c] != kPartMelody) continue;
    const int64_t mine = int64_t{short_notes[c]} + medium_notes[c];
    const int64_t theirs = int64_t{short_notes[main]} + medium_notes[main];
    // A challenger also needs medium notes above a fifth of its short ones, so a channel of almost
    // nothing but short notes cannot take over.
    if (mine > theirs && 5 * int64_t{medium_notes[c]} > short_notes[c]) main = c;
  }
  // All listed channels are demoted first and the chosen one is raised again afterwards; the
  // reverse order would demote it too.
  for (int32_t k = 0; k < std::min(melody_count, kMelodyListSize); ++k) {
    if (Y[melody_list[k]] == kPartMelody) Y[melody_list[k]] = kPartSecondMelody;
  }
  // Without a listed melody, main is only the default 0, and channel 0 must keep its type.
  if (melody_count > 0) Y[main] = kPartMelody;
}

// Without bass and accompaniment, every other used channel accompanies; rhythm channels stay
// rhythm (drums name no chords).
void TuneStructure::EveryOtherChannelAccompanies() {
  auto& Y = part_type;
  for (int32_t c = 0; c < kTuneChannels; ++c)
    if (used[c] == 1 && (Y[c] == kPartBass || Y[c] == kPartAccompaniment)) return;
  if (used_channel_count < 2) return;
  // Secondary melodies become accompaniment here as well; only the main melody and rhythm are
  // spared.
  for (int32_t c = 0; c < kTuneChannels; ++c)
    if (used[c] == 1 && Y[c] != kPartMelody && Y[c] != kPartRhythm) Y[c] = kPartAccompaniment;
}

// Still without a melody: the bass, else the accompaniment with most single notes.
void TuneStructure::LastMelodyFallback() {
  if (melody_count != 0) return;
  int32_t chosen = FindChannelOfType(kPartBass);
  if (chosen == kNoChannelOfType) {
    double best = 0.0;
    for (int32_t c = 0; c < kTuneChannels; ++c) {
      if (part_type[c] != kPartAccompaniment || NoteCount(c) <= 0) continue;
      // Compares shares, not totals: 10 single of 10 beats 50 single of 100. As best starts at 0,
      // a channel without single notes is never chosen.
      const double ratio = static_cast<double>(single[c]) / static_cast<double>(NoteCount(c));
      if (ratio > best) {
        best = ratio;
        chosen = c;
      }
    }
  }
  if (chosen != kNoChannelOfType) {
    part_type[chosen] = kPartMelody;
    melody_count = 1;
  }
}

int32_t TuneStructure::FindChannelOfType(int32_t type) const {
  for (int32_t c = 0; c < kTuneChannels; ++c)
    if (part_type[c] == type) return c;
  return kNoChannelOfType;
}

// Returns 0 both when channel 0 is the melody and when there is none; FindChannelOfType tells the
// two apart.
int32_t TuneStructure::MelodyChannel() const {
  const int32_t c = FindChannelOfType(kPartMelody);
  return c == kNoChannelOfType ? 0 : c;
}

int TuneStructure::ClearChannel(int32_t channel) {
  // The tables are cleared up to kTuneChannelRoom, while the track is touched only for channels
  // below kTuneChannels. The result is 1 only if the track reported a deletion.
  if (channel < 0 || channel >= kTuneChannelRoom) return 0;
  int deleted = 0;
  if (song_ != nullptr && song_->track != nullptr && channel < kTuneChannels) {
    deleted = song_->track->DeleteChannel(channel) != 0 ? 1 : 0;
  }
  program[channel] = overlapped[channel] = single[channel] = low[channel] = high[channel] = 0;
  short_notes[channel] = medium_notes[channel] = long_notes[channel] = 0;
  leaps[channel] = steps[channel] = used[channel] = part_type[channel] = 0;
  return deleted;
}

void TuneStructure::SwapChannels(Midi0Data& song, int32_t a, int32_t b) {
  // Tested first, so exchanging the rhythm channel with itself is a silent no-op rather than an
  // error. Both error cases return before anything is changed.
  if (a == b) return;
  if (a == kRhythmChannel || b == kRhythmChannel) {
    ErrorMsg(kTnstDrumChannel);
    return;
  }
  if (a < 0 || b < 0 || a >= kTuneChannels || b >= kTuneChannels) {
    ErrorMsg(kTnstChannel);
    return;
  }
  if (song.track != nullptr) song.track->SwapChannels(a, b);
  // The statistics and roles move along with the events, so the song need not be analysed again.
  for (int32_t* table : {program, overlapped, single, low, high, short_notes, medium_notes,
                         long_notes, leaps, steps, used, part_type}) {
    std::swap(table[a], table[b]);
  }
}

void TuneStructure::AnalyseMobile(const MobileChannelView* channels, int32_t channel_count,
                                  int32_t bars, int32_t division) {
  std::fill(std::begin(overlapped), std::end(overlapped), 0);
  std::fill(std::begin(single), std::end(single), 0);
  std::fill(std::begin(used), std::end(used), 0);
  int32_t previous_pitch[kTuneChannels] = {};
  std::vector<std::pair<int64_t, int32_t>> notes[kTuneChannels];  // (start, duration)
  for (int32_t k = 0; k < channel_count && channels != nullptr; ++k) {
    const MobileChannelView& ch = channels[k];
    const int32_t c = ch.midi_channel;
    if (c < 0 || c >= kTuneChannels) {
      ErrorMsg(kTnstChannel);
      continue;
    }
    if (ch.rhythm) part_type[c] = kPartRhythm;
    int64_t tick = 0;
    for (int32_t i = 0; i < ch.event_count; ++i) {
      const MobileChannelView::Event& e = ch.events[i];
      tick += e.delta;
      if (e.status == kStatusNote && e.velocity != 0) {
        // previous_pitch is kept per MIDI channel, so when two ringtone channels share one, the
        // last pitch of the first and the first pitch of the second form an interval.
        AddNote(c, e.note, e.duration, division, previous_pitch);
        notes[c].emplace_back(tick, e.duration);
      } else if (e.status == kStatusMeta && e.kind == 0x21) {
        program[c] = e.value;
      }
    }
  }
  for (int32_t c = 0; c < kTuneChannels; ++c) {
    // Several ringtone channels may play on one MIDI channel: their notes by time.
    std::stable_sort(notes[c].begin(), notes[c].end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    // CountOverlaps needs separate start and duration lists in time order, so the sorted pairs are
    // split again; only the entry for c is filled.
    ChannelNotes sorted;
    for (const auto& [start, duration] : notes[c]) sorted.Add(c, start, duration);
    CountOverlaps(sorted.starts[c], sorted.durations[c], &overlapped[c], &single[c]);
  }
  CountUsedChannels();
  // The caller supplies the bar count, as there is no track to measure it from.
  bar_count = bars;
  melody_count = 0;
  bass_count = 0;
  accompaniment_count = 0;
  Classify();
}

void TuneStructure::ErrorMsg(uint32_t code) { Reporter().ErrorMsg(code); }
