/*
 * Composes a song's chords section by section from database texts and random draws.
 * BuildDatabaseProgression plans the sections, fills all but the last with a chart of lengths and
 * a chain of chords, and closes with a cadence that starts from the chord before it. Chords travel
 * as four characters without a terminator (root, third, fifth, seventh), and the step functions
 * rewrite such a code in place to get the next one. The running chord, section lists and work
 * blocks are shared state, so the order of these stages matters. Choices hang on one stream of
 * random draws, so adding, dropping or moving a draw changes what follows for a given seed.
 */
#include "engine/database_progression.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/chord_block.h"
#include "engine/engine_errors.h"
#include "engine/engine_store.h"
#include "engine/part_helpers.h"
#include "engine/pattern_db.h"
#include "engine/progression.h"
#include "engine/tone_weights.h"
#include "music/ticks.h"
#include "style/style_table.h"
#include "util/gne.h"
#include "util/music_names.h"

namespace {

constexpr int kMotionMethod = 1;
// A chart record holds at most 255 three-digit lengths; a longer one is cut
// (and reported) by the record reader.
constexpr size_t kChartRecordSize = 3 * kChartSlots + 8;
constexpr size_t kCadenceRecordSize = 4 * kChartSlots + 8;

void KeyCode(char* code) {
  const std::string key = ChordTemplateKey();
  // Exactly four characters are written, padded with zeros when the key is shorter; no terminator
  // is added.
  for (int i = 0; i < 4; ++i) code[i] = i < static_cast<int>(key.size()) ? key[i] : '\0';
}

// These scales skip the root check in BuildSectionChords, and only they get passing chords there.
bool ScaleIsDiatonic(int scale) { return scale == 1 || scale == 6 || scale == 7; }

int BarOfMetre(int metre) {
  switch (metre) {
    case 0: return ticks::kBar;
    case 1: return ticks::Bar(3, 4);
    default: return ticks::Bar(7, 8);
  }
}

// A chord marker of the given length and code (bass text "00" unless given).
void AppendMarker(EventList* list, int length, const char* code, const char* bass = "00") {
  ChordBlock block;
  std::memcpy(block.chord_code, code, 4);
  block.length = length;
  block.bass_text[0] = bass[0];
  block.bass_text[1] = bass[1];
  list->AppendChordMarker(block);
}

char RaiseRoot(char root, int semitones) {
  for (int i = 0; i < semitones; ++i) root = RootLetterUp(root);
  return root;
}

// The records of a database text after its first (the count), as offsets of
// their first character; only records ended by "|" count. Lets a drawn record
// number be checked against what the text really holds.
std::vector<size_t> RecordStarts(const char* text) {
  std::vector<size_t> starts;
  size_t pos = 0;
  while (text[pos] != '\0' && text[pos] != '|') ++pos;
  if (text[pos] == '\0') return starts;
  ++pos;
  // In "2|096|192|" the records start at offsets 2 and 6.
  size_t start = pos;
  for (; text[pos] != '\0'; ++pos) {
    if (text[pos] == '|') {
      starts.push_back(start);
      start = pos + 1;
    }
  }
  return starts;
}

// The count of the first record (0 when it has none).
int RecordCount(const char* text) {
  char record[32];
  int length = 0;
  size_t pos = 0;
  ReadDatabaseRecord(text, record, sizeof record, &length, &pos);
  return ParseDatabaseNumber(record, 0);
}

// Draws a record the way the databases are meant: N from the first record,
// then record GneRandomRange(1, N). The draw is bounded by the records the
// text holds; -1 when it holds none (or N is below 1).
int DrawRecord(const char* text, const std::vector<size_t>& starts) {
  int n = RecordCount(text);
  // A text that announces 5 records but holds 3 is drawn from 1 to 3. The result is zero-based,
  // and when there is nothing to draw from, no random number is used up.
  if (n > static_cast<int>(starts.size())) n = static_cast<int>(starts.size());
  if (n < 1) return -1;
  return GneRandomRange(1, n) - 1;
}

void ReadRecordAt(const char* text, size_t start, char* record, size_t size, int* length) {
  size_t pos = start;
  ReadDatabaseRecord(text, record, size, length, &pos);
}

struct Tones {
  int pc[4];  // root, third, fifth, seventh (a missing tone counts as 0)
};

Tones TonesOf(const char* code) {
  ChordEntry entry;
  // The entry needs a length to be complete; only the block's tones are read here.
  entry.length = ticks::kBar;
  std::memcpy(entry.code, code, 4);
  const ChordBlock block(entry, nullptr);
  return Tones{{block.root % 12, block.third % 12, block.fifth % 12, block.seventh % 12}};
}

// Each tone scores 0 to 2, so the sum runs from 0 to 8, the scale on which ThresholdOf gives its
// levels.
int ScoreOf(const Tones& t) {
  return ToneScore(t.pc[3]) + ToneScore(t.pc[2]) + ToneScore(t.pc[1]) + ToneScore(t.pc[0]);
}

// The root stays, and exactly three characters are copied, so the code gains no terminator.
void SetQuality(char* code, const char* quality) { std::memcpy(code + 1, quality, 3); }

// One candidate of MotionStep and whether it stands (its score reaches the
// drawn level).
bool MotionCandidate(const char* previous, int threshold, char* candidate, Tones* tones) {
  RandomChord(candidate);
  // Of all candidates, 1/4 become "mds" on the drawn root, 1/4 move a fifth up, 1/6 move a fourth
  // up, and 1/3 stay as RandomChord made them. Half of the fifth and fourth moves also keep the
  // drawn quality.
  if (GneRandomRange(1, 4) == 1) {
    SetQuality(candidate, "mds");
  } else if (GneRandomRange(1, 3) == 1) {
    candidate[0] = FifthUp(previous[0]);
    if (GneRandomRange(1, 2) == 1) SetQuality(candidate, "MPs");
  } else if (GneRandomRange(1, 3) == 1) {
    candidate[0] = FourthUp(previous[0]);
    if (GneRandomRange(1, 2) == 1) SetQuality(candidate, "MPS");
  }
  *tones = TonesOf(candidate);
  // The result is dropped, but the draw moves the generator on; without it, later choices for the
  // same seed would differ.
  if (ToneScore(tones->pc[2]) + ToneScore(tones->pc[1]) + ToneScore(tones->pc[0]) < 5)
    GneRandomRange(1, 2);
  // The level is drawn afresh for each candidate. With threshold 5 a score of 6 passes on levels 5
  // and 6, two times in four; a score of 8 passes on every level, and one below the threshold on
  // none.
  return ScoreOf(*tones) >= GneRandomRange(threshold, 8);
}

bool MotionTaken(const char* previous, const Tones& prev, const char* candidate,
                 const Tones& cand) {
  int p[4], c[4];
  std::copy(prev.pc, prev.pc + 4, p);
  std::copy(cand.pc, cand.pc + 4, c);
  std::sort(p, p + 4);
  std::sort(c, c + 4);
  // Counts the new chord's tones by their distance to the nearest old tone: s0 for common tones,
  // s1 for semitone moves, s2 for whole-tone moves.
  int s0 = 0, s1 = 0, s2 = 0;
  for (int tone : c) {
    int nearest = 12;
    for (int other : p) nearest = std::min(nearest, std::abs(tone - other));
    s0 += nearest == 0;
    s1 += nearest == 1;
    s2 += nearest == 2;
  }
  // Two points are needed unless a shortcut below applies. From CMPs (0 4 7 10) to FMPs (5 9 0 3)
  // there is one common tone and three semitone moves: one point for the moves, one for leaving a
  // major chord with 's', so it is taken.
  int m = (s1 == 1 || s1 == 3) ? 1 : 0;
  if (previous[1] == 'M' && previous[3] == 's') ++m;
  if (candidate[1] == 'M' && candidate[3] == 'S') ++m;
  if (candidate[1] == 'm' && candidate[3] == 's') ++m;
  if (s2 == 3) return true;
  if (s0 == 3 && GneRandomRange(1, 2) == 1) return true;
  // Like the dropped draw in MotionCandidate, this one only moves the generator on.
  if (s0 == 4) GneRandomRange(1, 4);
  return m + (s0 == 2 ? 1 : 0) >= 2;
}

int ThresholdOf(int progression, bool cadence) {
  switch (progression) {
    case 1: return 5;
    case 2: return 6;
    case 3: return 7;
    case 9: return cadence ? 7 : 8;
    // The top of the scale, reached only when all four tones score 2.
    default: return 8;
  }
}

// The lengths of a section's chart: from the chart text with chord beats 0,
// generated with 4; any other value has none.
void ChartOf(int32_t* lengths, const char* chart_text) {
  const StyleRecord& style = CurrentStyle();
  // Set before the choice so that a setting without a chart leaves an empty one, and the section
  // then gets no chords.
  lengths[0] = 0;
  if (style.chord_beats == 0) {
    PickTimeChart(lengths, chart_text);
  } else if (style.chord_beats == 4) {
    MakeTimeChart(lengths);
  } else {
    ShowErrorByCode(engine_error::kChordBlockLength);
  }
}

// Index of the slot `step` slots after e, stopping at the chart's end mark.
int Advance(const int32_t* lengths, int e, int step) {
  for (int i = 0; i < step && e < kChartSlots && lengths[e] != 0; ++i) ++e;
  return e;
}

}  // namespace

DatabaseProgressionState& DatabaseProgression() { return TheEngineStore().database_progression; }
void ResetDatabaseProgression() { DatabaseProgression() = DatabaseProgressionState{}; }

namespace {

// The root letter `steps` semitones above; any other character stays.
char RootAbove(char root, int steps) {
  const int at = ChordCodeRootIndex(root);
  return at < 0 ? root : ChordCodeRootLetters[(at + steps) % 12];
}

}  // namespace

char FifthUp(char root) { return RootAbove(root, 7); }

char FourthUp(char root) { return RootAbove(root, 5); }

int ToneScore(int pitch) {
  // Brings negative pitches into 0 to 11 as well: -2 becomes 10.
  const int pc = ((pitch % 12) + 12) % 12;
  if (pc == 1 || pc == 3 || pc == 10) return 0;
  if (pc == 6 || pc == 8) return CurrentStyle().key_mode == 1 ? 1 : 2;
  return 2;
}

// CMPs, with tones 0 4 7 10, scores 2 + 2 + 2 + 0 = 6.
int ChordScore(const char* code) { return ScoreOf(TonesOf(code)); }

// Only the root is tested; the other tones of the chord may lie outside the scale.
bool ScaleAllowsRoot(const char* code) {
  char scale[kToneWeightTextSize] = {};
  GetScaleTemplate(CurrentStyle().scale, scale);
  return ToneDigit(scale, RootPitchClass(code[0])) > ToneLevel1;
}

int PickSectionCount(int fallback, int bound) {
  // Two extra numbers are drawn and both mean the fallback. With fallback 5 and bound 13, 5 comes
  // up three times in 15 and each other count once.
  const int r = GneRandomRange(1, bound + 2);
  return (r == bound + 1 || r == bound + 2) ? fallback : r;
}

void PlanSections() {
  ComposeInformation& info = ComposeInfo();
  const StyleRecord& style = CurrentStyle();
  const int target = style.song_bars;
  int count = 0;
  if (style.progression == 7) {
    count = kPlainSectionCount - kSectionRepeatCount;
  } else if (style.chords_per_block != 0) {
    if (style.chord_beats == 0) {
      // A target of 32 bars gives 30 divided by 4, 5 or 6, hence 7, 6 or 5 sections; the fixed
      // form below gives 30 / 4 / 2 = 3.
      count = (target - 2) / GneRandomRange(4, 6);
    } else if (style.chord_beats == 4) {
      count = (target - 2) / 4 / 2;
    } else {
      ShowErrorByCode(engine_error::kChordBlockLength);
    }
    // The section lists and work blocks hold 200 sections.
    if (count < 1 || count > kSectionCapacity) {
      ShowErrorByCode(engine_error::kSectionPlan);
      count = std::clamp(count, 1, kSectionCapacity);
    }
  } else {
    do {
      count = target > 30 ? PickSectionCount(5, 13) : PickSectionCount(4, 12);
    } while (count < 2);
  }
  info.section_count = count;
  info.section_id_count = 0;
  for (int j = 1; j <= count; ++j) {
    int n = 0;
    if (style.progression == 7 || style.chord_beats != 0) {
      n = kSectionRepeatCount;
    } else {
      n = target > 30 ? PickSectionCount(2, 4) : PickSectionCount(2, 3);
    }
    // Repeats follow one another directly: two sections with repeats 2 and 3 give the ids 1 1 2 2
    // 2.
    for (int k = 0; k < n; ++k) info.AddSectionId(j);
  }
}

void BuildDatabaseProgression() {
  PlanSections();
  // Must run before the cadence, which starts from the last chord written here and appends to a
  // list cleared here.
  BuildAllSections();
  ComposeInformation& info = ComposeInfo();
  const int count = std::clamp(info.section_count, 1, kSectionCapacity);
  char last[5] = {};
  if (count >= 2) {
    // Index count - 2 is the last ordinary section. A song of one section has none, so its cadence
    // starts from the key's chord.
    LastChordOf(info.section_chords[static_cast<size_t>(count - 2)], last);
  } else {
    KeyCode(last);
  }
  BuildCadenceSection(&info.section_chords[static_cast<size_t>(count - 1)], last,
                      info.work_blocks[static_cast<size_t>(count - 1)].data());
}

void BuildAllSections() {
  ComposeInformation& info = ComposeInfo();
  ClearEventListArray(info.section_chords);
  for (auto& block : info.work_blocks) block.fill(0);
  const int count = std::min(info.section_count, kSectionCapacity);
  // Stops one short: the last section is cleared above but left empty for BuildCadenceSection.
  for (int s = 0; s + 1 < count; ++s)
    BuildSectionChords(&info.section_chords[static_cast<size_t>(s)],
                       info.work_blocks[static_cast<size_t>(s)].data());
}

void BuildSectionChords(EventList* list, int32_t* work_block) {
  const StyleRecord& style = CurrentStyle();
  // Points into the shared state, so each change to cur is a change to the running chord. It is
  // set back to the key's chord at the start of every section.
  char* cur = DatabaseProgression().current;
  KeyCode(cur);
  ChartOf(work_block, PatternDb().time_chart_text);

  const bool diatonic = ScaleIsDiatonic(style.scale);
  const bool plain_scale = (style.scale == 1 || style.scale == 7) && style.metre == 0;
  int e = 0;
  while (e < kChartSlots && work_block[e] != 0) {
    int length = work_block[e];
    // Here the chart only decides how many chords there are. Each slot takes the key's chord for
    // two bars of 4/4 or 3/4, or one bar of 7/8, whatever ChooseNextChord picked in the round
    // before.
    if (style.progression == 7) {
      KeyCode(cur);
      length = style.metre == 0 ? 2 * ticks::kBar
                                : (style.metre == 1 ? 2 * ticks::Bar(3, 4) : ticks::Bar(7, 8));
    } else if (style.chords_per_block == 1) {
      length = BarOfMetre(style.metre);
    }

    // The draw stands in the middle of the condition: it is made only if the tests before it pass,
    // and is used up even if those after it fail. Reordering the tests would change the random
    // sequence.
    if (plain_scale && cur[1] == 'M' && cur[3] == 's' && GneRandomRange(1, 3) == 1 &&
        length >= ticks::kBar && style.progression != 6 && style.chord_beats != 4) {
      // A suspended fourth resolving to the major third.
      char sus[4];
      std::memcpy(sus, cur, 4);
      sus[1] = '4';
      AppendMarker(list, length / 2, sus);
      AppendMarker(list, length / 2, cur);
      e = Advance(work_block, e, 2);
    } else if (plain_scale && cur[1] == 'M' && length > 383 && style.progression == 9 &&
               ChordTemplateKey() == std::string(cur, 4) && GneRandomRange(1, 4) == 1) {
      // The tonic passing through its augmented fifth.
      AppendMarker(list, length / 2, cur);
      // This alters the running chord itself, not a copy. SubdominantStep, which progression 9
      // uses next, sets the fifth back to 'P'.
      cur[2] = 'A';
      AppendMarker(list, length / 2, cur);
      e = Advance(work_block, e, 2);
    } else {
      char bass[2] = {'0', '0'};
      if (style.slash_chords == 1 && GneRandomRange(1, 4) == 1) {
        // Picks the fifth, third or seventh as bass, in two digits of semitones above the root:
        // "07", then "04" or "03", then "11" for 'S' or "10" for 's'. A third or seventh of
        // another kind leaves "00", no bass.
        switch (GneRandomRange(1, 3)) {
          case 1: bass[1] = '7'; break;
          case 2: bass[1] = cur[1] == 'M' ? '4' : (cur[1] == 'm' ? '3' : '0'); break;
          default:
            if (cur[3] == 'S' || cur[3] == 's') {
              bass[0] = '1';
              bass[1] = cur[3] == 'S' ? '1' : '0';
            }
            break;
        }
      }
      AppendMarker(list, length, cur, bass);
      e = Advance(work_block, e, 1);
    }

    char previous[4];
    std::memcpy(previous, cur, 4);
    ChooseNextChord(cur);
    // Each retry starts again from the chord just played, not from the rejected one. When the
    // retries run out, the last choice stands even if its root is outside the scale.
    for (int draw = 1; !diatonic && draw < kChoiceRetries && !ScaleAllowsRoot(cur); ++draw) {
      std::memcpy(cur, previous, 4);
      ChooseNextChord(cur);
    }

    // e already points at the next slot. The passing chord takes it only if it is a quarter or a
    // half long and another slot follows, so that a section cannot end on a passing chord.
    if (style.progression != 5 && style.progression != 9 && style.progression != 10 &&
        style.chord_method == kMotionMethod && style.progression != 6 && diatonic &&
        e < kChartSlots && (work_block[e] == ticks::kQuarter || work_block[e] == ticks::kHalf) &&
        e != 0 && e + 1 < kChartSlots && work_block[e + 1] != 0 && GneRandomRange(1, 4) == 1) {
      char passing[4];
      // Works on a copy: the chosen chord stays in cur and follows in the next slot.
      std::memcpy(passing, cur, 4);
      PassingChord(passing);
      AppendMarker(list, work_block[e], passing);
      ++e;
    }
  }
}

void BuildCadenceSection(EventList* list, char* last_chord, int32_t* work_block) {
  const StyleRecord& style = CurrentStyle();
  ChartOf(work_block, PatternDb().cadence_time_chart_text);
  int n = 0;
  while (n < kChartSlots && work_block[n] != 0) {
    // Written back to the work block so that it agrees with the markers appended below.
    if (style.chords_per_block == 1) work_block[n] = BarOfMetre(style.metre);
    ++n;
  }
  // Four characters a chord plus one spare code, which keeps the buffer from being empty when the
  // chart has no slots.
  std::vector<char> codes(static_cast<size_t>(4 * n + 4), '\0');
  // The motion form also overwrites last_chord as it goes; the database form only reads it.
  if (style.chord_method == kMotionMethod) {
    MotionCadence(last_chord, codes.data(), n);
  } else {
    PickCadence(last_chord, codes.data(), n, PatternDb().cadence_text);
  }
  for (int i = 0; i < n; ++i) AppendMarker(list, work_block[i], codes.data() + 4 * i);
}

void LastChordOf(const EventList& list, char* code) {
  for (int i = list.count() - 1; i >= 0; --i) {
    // Other kinds of event after the last chord are stepped over; a list without a chord marker
    // yields the key's chord.
    if (list[i].kind == kEventChordMarker) {
      std::memcpy(code, list[i].chord_code, 4);
      return;
    }
  }
  KeyCode(code);
}

void PickTimeChart(int32_t* lengths, const char* chart_text) {
  const int metre = CurrentStyle().metre;
  lengths[0] = 0;
  const std::vector<size_t> starts = RecordStarts(chart_text);
  const int index = DrawRecord(chart_text, starts);
  if (index < 0) {
    ShowErrorByCode(engine_error::kTimeChartMake);
    return;
  }
  char record[kChartRecordSize];
  int length = 0;
  ReadRecordAt(chart_text, starts[static_cast<size_t>(index)], record, sizeof record, &length);
  int n = 0;
  // Lengths are three digits each: "384192" gives 384 and 192. One or two characters left over at
  // the end are ignored.
  for (int k = 0; k + 3 <= length; k += 3) {
    const int value = ParseDatabaseNumber(record + k, 3);
    if (value == 0) {
      ShowErrorByCode(engine_error::kTimeChartMake);
      break;
    }
    // A length that does not fit the metre is reported but not dropped here.
    if (metre == 1 && value != ticks::Bar(3, 4) && value != 2 * ticks::Bar(3, 4))
      ShowErrorByCode(engine_error::kTripleChart);
    if (metre == 2 && value != ticks::Bar(7, 8)) ShowErrorByCode(engine_error::kSevenEightChart);
    if (n >= kChartSlots) {
      ShowErrorByCode(engine_error::kTimeChartLength);
      break;
    }
    lengths[n++] = value;
  }
  // Covers a record too short for even one length; a zero in first place was already reported in
  // the loop.
  if (n == 0 && length < 3) ShowErrorByCode(engine_error::kTimeChartMake);
  // A full chart still gets its end mark, so lengths needs room for kChartSlots + 1 values.
  lengths[n] = 0;
}

void MakeTimeChart(int32_t* lengths) {
  const StyleRecord& style = CurrentStyle();
  int count = 0;
  if (style.chord_beats == 0) {
    count = GneRandomRange(3, 8);
  } else if (style.chord_beats == 4) {
    count = 4;
  } else {
    ShowErrorByCode(engine_error::kChordBlockLength);
  }
  int n = 0;
  for (int i = 0; i < count; ++i) {
    int value = 0;
    if (style.chords_per_block == 1) {
      value = BarOfMetre(style.metre);
    } else if (style.metre == 0) {
      // From one half note up to four, that is two bars of 4/4.
      value = ticks::kHalf * GneRandomRange(1, 4);
    } else if (style.metre == 1) {
      value = ticks::Bar(3, 4) * GneRandomRange(1, 2);
    } else if (style.metre == 2) {
      value = ticks::Bar(7, 8);
    } else {
      ShowErrorByCode(engine_error::kMetreChart);
      continue;
    }
    lengths[n++] = value;
  }
  // At most eight lengths and three zeros are written, so lengths needs room for 11 values.
  for (int i = 0; i < 3; ++i) lengths[n + i] = 0;
}

void PickCadence(const char* last_chord, char* codes, int needed, const char* cadence_text) {
  const std::vector<size_t> starts = RecordStarts(cadence_text);
  char record[kCadenceRecordSize];
  for (int attempt = 0; attempt < kCadenceAttempts; ++attempt) {
    const int index = DrawRecord(cadence_text, starts);
    if (index < 0) break;
    int length = 0;
    ReadRecordAt(cadence_text, starts[static_cast<size_t>(index)], record, sizeof record, &length);
    // Passed-over records use up an attempt. Four chords need a record of 16 to 19 characters,
    // since a remainder under four is cut off.
    if (length / 4 != needed) continue;
    // A record that opens by repeating the last chord is refused only during the first
    // kCadenceRepeatAllowance attempts; later it is accepted rather than finding nothing.
    if (needed > 0 && std::memcmp(record, last_chord, 4) == 0 &&
        attempt < kCadenceRepeatAllowance)
      continue;
    std::memcpy(codes, record, 4 * static_cast<size_t>(needed));
    return;
  }
  // Without a fitting record the whole cadence stays on the key's chord.
  for (int i = 0; i < needed; ++i) KeyCode(codes + 4 * i);
}

void MotionCadence(char* last_chord, char* codes, int needed) {
  // Each chord is derived from the one just made, so the cadence is a chain: DmPs leads to GMPs,
  // and GMPs to CMPS or CmPs.
  for (int i = 0; i < needed; ++i) {
    MotionCadenceStep(last_chord, codes + 4 * i);
    std::memcpy(last_chord, codes + 4 * i, 4);
  }
}

void MotionCadenceStep(char* last_chord, char* result) {
  const int threshold = ThresholdOf(CurrentStyle().progression, true);
  // last_chord stays untouched until the loop ends, so every try starts from the same chord.
  const char* l = last_chord;
  for (int tries = 0; tries < kMotionCadenceTries; ++tries) {
    if (l[1] == 'M' && l[3] == 's') {
      result[0] = FourthUp(l[0]);
      SetQuality(result, GneRandomRange(1, 2) == 1 ? "MPS" : "mPs");
    } else if (l[1] == 'M' && l[3] == 'S') {
      switch (GneRandomRange(1, 3)) {
        case 1:
          result[0] = RaiseRoot(l[0], 2);
          SetQuality(result, "mPs");
          break;
        case 2:
          result[0] = FourthUp(l[0]);
          SetQuality(result, "MPS");
          break;
        default:
          result[0] = RaiseRoot(l[0], 2);
          SetQuality(result, "MPs");
          break;
      }
    } else if (l[1] == 'm' && l[3] == 's') {
      result[0] = FourthUp(l[0]);
      SetQuality(result, "MPs");
    } else {
      KeyCode(result);
    }
    // When the tries run out, the last result stands even below the threshold. The minor and key
    // branches draw nothing, so repeating them gives the same chord.
    if (ChordScore(result) >= threshold) break;
  }
  std::memcpy(last_chord, result, 4);
}

void RandomChord(char* code) {
  code[0] = ChordCodeRootLetters[GneRandomRange(1, 12) - 1];
  code[1] = GneRandomRange(1, 2) == 1 ? 'M' : 'm';
  if (GneRandomRange(1, 3) == 2) {
    code[2] = 'd';
    // A diminished fifth forces the minor third over the one just drawn, so two chords in three
    // come out minor. ChordCodeToName reports a natural root that has 'd' without 'm'.
    code[1] = 'm';
  } else {
    code[2] = 'P';
  }
  code[3] = GneRandomRange(1, 2) == 1 ? 'S' : 's';
}

void SubdominantStep(char* code) {
  char root = code[0];
  // A failed draw falls through to the general moves further down. As one of these also leads from
  // D to G, D goes to G three times in four, and G likewise goes to C five times in six.
  if (root == 'D' && GneRandomRange(1, 2) != 1) {
    root = 'G';
  } else if (root == 'G' && GneRandomRange(1, 3) != 1) {
    root = 'C';
  } else if (root == 'C' && GneRandomRange(1, 3) == 1) {
    // For what reaches them, the moves below have chances of 1/2 for 5 semitones up and 1/6 each
    // for 9, 7 and 3.
    root = 'D';
  } else if (GneRandomRange(1, 2) == 1) {
    root = RaiseRoot(root, 5);
  } else if (GneRandomRange(1, 3) == 1) {
    root = RaiseRoot(root, 9);
  } else if (GneRandomRange(1, 2) == 1) {
    root = RaiseRoot(root, 7);
  } else {
    root = RaiseRoot(root, 3);
  }
  code[0] = root;
  code[1] = 'M';
  code[2] = 'P';
  // The seventh depends on the new root, not on the one the step started from.
  switch (root) {
    case 'C': code[3] = GneRandomRange(1, 4) == 1 ? 's' : 'S'; break;
    case 'D': code[3] = GneRandomRange(1, 5) == 1 ? 'S' : 's'; break;
    case 'G': code[3] = GneRandomRange(1, 6) == 1 ? 'S' : 's'; break;
    default: code[3] = GneRandomRange(1, 2) == 1 ? 'S' : 's'; break;
  }
}

void FlamencoStep(char* code) {
  const char* fixed = nullptr;
  switch (code[0]) {
    case 'A': fixed = "GMPS"; break;
    case 'E': fixed = CurrentStyle().key_mode == 1 ? "CMPS" : "AmPs"; break;
    case 'F': fixed = "EMPs"; break;
    case 'G': fixed = "FMPS"; break;
    default: break;
  }
  if (fixed != nullptr) {
    std::memcpy(code, fixed, 4);
    // The fixed successor is kept two times in three and otherwise drawn over. From A, GMPS
    // therefore comes up 2/3 + 1/3 * 1/4 = 3/4 of the time.
    if (GneRandomRange(1, 3) != 1) return;
  }
  static const char* const kDrawn[4] = {"GMPS", "FMPS", "EMPs", "AmPs"};
  std::memcpy(code, kDrawn[(GneRandomRange(1, 8) - 1) % 4], 4);
}

void MotionStep(char* code) {
  const int threshold = ThresholdOf(CurrentStyle().progression, false);
  char previous[4];
  std::memcpy(previous, code, 4);
  // Computed once, as the previous chord does not change while candidates are tried.
  const Tones prev = TonesOf(previous);
  char candidate[4];
  std::memcpy(candidate, code, 4);
  Tones tones{};
  // Nearly every seed takes a candidate within a few hundred; the bound keeps
  // a style whose scores can never pass from drawing forever.
  for (int made = 0; made < kMotionCandidateLimit; ++made) {
    if (!MotionCandidate(previous, threshold, candidate, &tones)) continue;
    if (MotionTaken(previous, prev, candidate, tones)) break;
  }
  // If the limit is reached, the last candidate made is used although it was not accepted.
  std::memcpy(code, candidate, 4);
}

void PassingChord(char* code) {
  // Only the root moves to a neighbouring letter; third, fifth and seventh stay as they were.
  code[0] = GneRandomRange(1, 2) == 1 ? RootLetterUp(code[0]) : RootLetterDown(code[0]);
}

// The code is both the chord to continue from and the result, so a caller that may want to choose
// again must keep a copy, as BuildSectionChords does.
void ChooseNextChord(char* code) {
  const StyleRecord& style = CurrentStyle();
  switch (style.progression) {
    case 5: RandomChord(code); return;
    case 9: SubdominantStep(code); return;
    case 10: FlamencoStep(code); return;
    default: break;
  }
  // Progression 6 uses PickNextChord even when the style asks for the motion method.
  if (style.chord_method == kMotionMethod && style.progression != 6) {
    MotionStep(code);
  } else {
    PickNextChord(code);
  }
}
