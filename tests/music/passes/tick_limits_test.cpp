// Track operations on deltas and ticks at the edge of 32 bits: a damaged file's deltas add
// up past what one 32-bit number holds (and past 2^32). Each operation works out its ticks
// in full, stores every delta within 0..INT32_MAX, and says nothing (the sanitizers of the
// test build stop on any overflow on the way).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "music/midi0_data.h"
#include "music/midi1_data.h"
#include "music/midi_state.h"
#include "music/quantize.h"
#include "passes_util.h"
#include "tests/support/smf_bytes.h"
#include "tests/support/test_support.h"

using namespace passes_test;

namespace {

// Drives track operations with deltas near INT32_MAX and compares every resulting event by its
// absolute tick. In the main table a case makes its events, runs one operation, and has the track
// flattened by Events into At rows that are matched against the expected ones. The stored deltas
// and the number of messages are checked separately, since right ticks alone do not prove either.
// The later tests ask for positions beyond the limit, call the rounding functions directly, and
// split a format-0 file whose ticks outgrow one delta.
constexpr int32_t M = INT32_MAX;
// The same limit in 64 bits, for expected ticks: kM + 10 and 2 * kM are exact, where M + 10 would
// overflow an int.
constexpr int64_t kM = INT32_MAX;

// The tick, kind, pitch or number, and the length of a note (0 for other events) of every
// event.
struct At {
  int64_t tick;
  uint32_t status;
  int32_t key;
  int32_t length = 0;
  bool operator==(const At& o) const {
    return tick == o.tick && status == o.status && key == o.key && length == o.length;
  }
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of At. A failed
// comparison then prints readable rows instead of raw bytes.
void PrintTo(const At& a, std::ostream* os) {
  *os << a.tick << ":" << a.status << "/" << a.key << "/" << a.length;
}

std::vector<At> Events(const MidiTrack& track) {
  std::vector<At> out;
  const std::vector<int64_t> ticks = Ticks(track);
  for (int32_t i = 0; i < track.event_count; ++i) {
    const MidiEvent& e = *track.events[i];
    // Controllers and metas are told apart by number; the other events are compared by note.
    const bool numbered = e.status == kStatusController || e.status == kStatusMeta;
    out.push_back({ticks[static_cast<size_t>(i)], e.status,
                   numbered ? static_cast<int32_t>(e.number) : e.note,
                   e.status == kStatusNote ? e.duration : 0});
  }
  return out;
}

// kEnd is the status of every meta event, not only End of Track. The key tells them apart: 0x2F is
// End of Track, 0x58 a time signature.
constexpr uint32_t kOn = kStatusNoteOn, kOff = kStatusNoteOff, kCc = kStatusController,
                   kEnd = kStatusMeta, kNote = kStatusNote;

struct Case {
  const char* what;
  int32_t mode;
  // A function rather than a list, because the events are raw pointers handed to the track. They
  // come into being only when the case runs.
  std::function<std::vector<MidiEvent*>()> events;
  std::function<void(Midi1Track&)> operation;
  std::vector<At> expected;
  size_t boxes = 0;  // the boxes the operation shows
};

// Fills both the raw bytes and the decoded value, which must agree. The power is the exponent of
// the denominator: 4 and 2 mean 4/4, giving a value of 4 * 256 + 4 = 1028.
MidiEvent* Metre(int32_t delta, int numerator, int power) {
  const char bytes[4] = {static_cast<char>(numerator), static_cast<char>(power), 0x18, 0x08};
  MidiEvent* e = Meta(delta, 0x58, std::string(bytes, 4));
  e->value = numerator * 256 + (1 << power);
  return e;
}

TEST(TickLimits, OperationsOnDeltasAtTheLimitKeepTheirTicksAndStoreNoNegativeDelta) {
  // In the first case the gap from 500 to 1500 takes out 1000 ticks. The off at 1000 lies inside
  // and lands on 500, and the note at 1000 + kM moves back to kM. The cases that round rely on M -
  // 7 being a multiple of 120, and so of 10 and 60 too.
  const Case cases[] = {
      {"a gap closed in front of a delta at the limit moves it back by the gap",
       kTrackEvents,
       [] { return std::vector<MidiEvent*>{On(0, 0, 60, 90), Off(1000, 0, 60), On(M, 0, 62, 90), Off(10, 0, 62), End(0)}; },
       [](Midi1Track& t) { t.CloseGap(500, 1500); },
       {{0, kOn, 60}, {500, kOff, 60}, {kM, kOn, 62}, {kM + 10, kOff, 62}, {kM + 10, kEnd, 0x2F}}},
      {"a gap that ends past 32 bits",
       kTrackEvents,
       [] { return std::vector<MidiEvent*>{On(0, 0, 60, 90), Off(100, 0, 60), On(M, 0, 62, 90), Off(100, 0, 62), End(0)}; },
       [](Midi1Track& t) { t.CloseGap(50, kM + 150); },
       {{0, kOn, 60}, {50, kOff, 60}, {50, kOn, 62}, {100, kOff, 62}, {100, kEnd, 0x2F}}},
      {"a bar kept from a track past 2^32 ticks: all behind it goes",
       kTrackEvents,
       [] {
         // The last three events stand at 1200 + kM, 1200 + 2 * kM and 1200 + 3 * kM, the last two
         // of them close to or past 2^32. A tick wrapped to 32 bits could fall back into the kept
         // bar.
         return std::vector<MidiEvent*>{On(0, 0, 60, 90), Off(240, 0, 60), On(720, 0, 62, 90), Off(240, 0, 62),
                                        On(M, 0, 64, 90), Off(M, 0, 64), Cc(M, 0, 7, 100), End(0)};
       },
       [](Midi1Track& t) {
         // A start and end pair; the count passed is in pairs, not numbers. The note at 960 moves
         // to 0, and End of Track lands on the bar's length, 1920 - 960 = 960.
         const int32_t ranges[] = {960, 1920};
         t.KeepRanges(ranges, 1);
       },
       {{0, kOn, 62}, {240, kOff, 62}, {960, kEnd, 0x2F}}},
      {"the first bar of such a track",
       kTrackEvents,
       [] {
         return std::vector<MidiEvent*>{On(0, 0, 60, 90), Off(240, 0, 60), On(720, 0, 62, 90), Off(240, 0, 62),
                                        On(M, 0, 64, 90), Off(M, 0, 64), End(M)};
       },
       [](Midi1Track& t) {
         // The end is exclusive: the note starting exactly at 960 goes, and End of Track comes
         // back from far behind to 960.
         const int32_t ranges[] = {0, 960};
         t.KeepRanges(ranges, 1);
       },
       {{0, kOn, 60}, {240, kOff, 60}, {960, kEnd, 0x2F}}},
      {"a bar at the limit, a note sounding into it struck again at its start",
       kTrackEvents,
       [] {
         // Note 60 sounds from 0 to M - 890, across the start of the range, and note 62 from M -
         // 1000 to M - 900.
         return std::vector<MidiEvent*>{On(0, 0, 60, 90), On(M - 1000, 0, 62, 80), Off(100, 0, 62),
                                        Off(10, 0, 60), On(M, 0, 64, 90), Off(1, 0, 64), End(0)};
       },
       [](Midi1Track& t) {
         // Counted from M - 1500, note 62 starts at 500 and ends at 600, and note 60 ends at 610.
         // Note 60 began before the range, so without a new note-on at 0 its off would stand
         // alone.
         const int32_t ranges[] = {M - 1500, M - 500};
         t.KeepRanges(ranges, 1);
       },
       {{0, kOn, 60}, {500, kOn, 62}, {600, kOff, 62}, {610, kOff, 60}, {1000, kEnd, 0x2F}}},
      {"an event inserted past 32 bits",
       kTrackEvents,
       [] { return std::vector<MidiEvent*>{Cc(0, 0, 7, 1), Cc(M, 0, 7, 2), End(M)}; },
       [](Midi1Track& t) { t.InsertEventAtTime(kM + 100, Cc(0, 0, 10, 64), 1); },
       {{0, kCc, 7}, {kM, kCc, 7}, {kM + 100, kCc, 10}, {2 * kM, kEnd, 0x2F}}},
      {"a note held over two deltas at the limit keeps the longest length",
       kTrackEvents,
       [] { return std::vector<MidiEvent*>{On(0, 0, 60, 90), Cc(M, 0, 7, 100), Off(M, 0, 60), End(0)}; },
       [](Midi1Track& t) { t.ToNoteMode(); },
       {{0, kNote, 60, M}, {kM, kCc, 7}, {2 * kM, kEnd, 0x2F}}},
      {"a start rounded up past 32 bits rounds down, and the rest carries on",
       kTrackEvents,
       [] { return std::vector<MidiEvent*>{Cc(29, 0, 7, 1), Cc(M, 0, 7, 2), End(0)}; },
       [](Midi1Track& t) { t.Quantize(4, 240, 0, 0); },
       {{0, kCc, 7}, {kM - 7, kCc, 7}, {kM - 7 + 60, kEnd, 0x2F}}},
      {"an event moved later against the limit takes no more than it moved",
       kTrackNotes,
       [] { return std::vector<MidiEvent*>{Note(M - 50, 0, 60, 90, 10), Note(10, 0, 62, 90, 10)}; },
       [](Midi1Track& t) { t.MoveEventTime(0, M - 50, 0, 100); },
       {{kM, kNote, 60, 10}, {kM, kNote, 62, 10}}},
      {"an event moved earlier hands its time to one at the limit",
       kTrackNotes,
       [] { return std::vector<MidiEvent*>{Note(100, 0, 60, 90, 10), Note(M, 0, 62, 90, 10)}; },
       [](Midi1Track& t) { t.MoveEventTime(0, 100, 0, -60); },
       {{40, kNote, 60, 10}, {40 + kM, kNote, 62, 10}}},
      {"an event rounded to the nearest grid line rounds down where up passes the limit",
       kTrackEvents,
       [] { return std::vector<MidiEvent*>{Cc(M, 0, 7, 1), Cc(5, 0, 7, 2), End(0)}; },
       [](Midi1Track& t) { t.QuantizeAll(10); },
       {{kM - 7, kCc, 7}, {kM + 3, kCc, 7}, {kM + 3, kEnd, 0x2F}}},
      {"a bar split at the limit puts its metre back past 32 bits",
       kTrackEvents,
       [] { return std::vector<MidiEvent*>{Metre(0, 4, 2), End(M)}; },
       [](Midi1Track& t) { EXPECT_EQ(t.SplitBarAt(480, M - 7), 1); },
       {{0, kEnd, 0x58}, {kM - 127, kEnd, 0x58}, {kM - 7, kEnd, 0x58}, {kM - 127 + 1920, kEnd, 0x58},
        {kM - 127 + 1920, kEnd, 0x2F}}},
      {"an event asked for before the start stands at the start",
       kTrackEvents,
       [] { return std::vector<MidiEvent*>{Cc(10, 0, 7, 1), End(0)}; },
       [](Midi1Track& t) { t.InsertEventAtTime(-5, Cc(0, 0, 10, 64), 1); },
       {{0, kCc, 10}, {10, kCc, 7}, {10, kEnd, 0x2F}}},
      {"an End of Track asked for before the last event is said and stays behind it",
       kTrackEvents,
       [] { return std::vector<MidiEvent*>{Cc(0, 0, 7, 1), Cc(100, 0, 7, 2)}; },
       [](Midi1Track& t) { t.InsertEventAtTime(50, End(0), 1); },
       {{0, kCc, 7}, {100, kCc, 7}, {100, kEnd, 0x2F}},
       1},
      {"a delay added to a delta at the limit",
       kTrackEvents,
       [] { return std::vector<MidiEvent*>{Cc(M - 5, 0, 7, 1), End(0)}; },
       [](Midi1Track& t) { t.AddDeltaAt(0, 100); },
       {{kM, kCc, 7}, {kM, kEnd, 0x2F}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Keeps a message from one case out of the count of the next.
    cantrel_test::Sink().Clear();
    auto track = Make(c.mode, c.events());
    c.operation(*track);
    const std::vector<At> got = Events(*track);
    EXPECT_EQ(got, c.expected);
    // Matching ticks are not enough: a negative delta could be made up for by a larger one after
    // it.
    for (int32_t i = 0; i < track->event_count; ++i) EXPECT_GE(track->events[i]->delta, 0) << "event " << i;
    EXPECT_EQ(cantrel_test::Sink().Count(), c.boxes);
  }
}

TEST(TickLimits, QuestionsAboutTicksPast32BitsAnswerWithinThem) {
  constexpr uint32_t kKind = 7;
  // The ticks are kM, 2 * kM, 2 * kM and 2 * kM, so from the second event on no position fits in
  // 32 bits.
  const auto events = [] {
    auto* sysex = new MidiEvent(0);
    sysex->status = kStatusSysEx;
    sysex->number = kKind;
    return std::vector<MidiEvent*>{Cc(M, 0, 7, 1), Cc(M, 0, 7, 2), sysex, End(0)};
  };
  const struct {
    const char* what;
    // Returns 64 bits so that the full length can be compared in the same table as the answers
    // held to kM.
    std::function<int64_t(const Midi1Track&)> ask;
    int64_t answer;
  } rows[] = {
      {"length", [](const Midi1Track& t) { return t.GetLength(); }, kM},
      {"full length", [](const Midi1Track& t) { return t.GetFullLength(); }, 2 * kM},
      {"tick of an event", [](const Midi1Track& t) { return t.GetEventTime(1); }, kM},
      {"tick of a message kind", [](const Midi1Track& t) { return t.FindSysExKindTime(kKind); }, kM},
      {"tick of the last event passed",
       [](const Midi1Track& t) {
         MidiState state;
         int elapsed = -1;
         // One tick beyond the last event, so all four are passed and the index returned is the
         // event count. The elapsed time is an int and stops at kM instead of reaching 2 * kM.
         EXPECT_EQ(state.RunTo(t, 2 * kM + 1, &elapsed), t.event_count);
         return elapsed;
       },
       kM},
  };
  auto track = Make(kTrackEvents, events());
  // All questions share one track, which they take as const, so their order does not matter.
  for (const auto& r : rows) EXPECT_EQ(r.ask(*track), r.answer) << r.what;
}

TEST(TickLimits, RoundingAtTheLimitStaysWithin32Bits) {
  struct Row {
    int64_t delta;
    int32_t grid;
    int32_t kept;
    int64_t carry;
  };
  // The carry is the delta less what was kept, handed on so that rounding errors do not add up: kM
  // + 29 keeps M - 7 and carries 36. A negative carry means it was rounded up, as kM - 37 is by
  // 30.
  const Row rows[] = {
      {kM, 60, M - 7, 7},              // the remainder below half: down
      {kM, 10, M - 7, 7},              // up would pass the limit: down
      {kM + 29, 60, M - 7, 36},        // the same with a carry past the limit
      {kM - 37, 60, M - 7, -30},       // at half in an even half-beat: up, just inside
      {kM - 36, 60, M - 7, -29},
      {120, 60, 120, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.delta);
    int64_t carry = 0;
    EXPECT_EQ(QuantizeRoundDelta(r.delta, r.grid, r.grid / 2, 0, 240, &carry), r.kept);
    EXPECT_EQ(carry, r.carry);
  }
  // The remainder decides: 89 is 29 above 60 and goes down, 90 is exactly half and goes up to 120.
  // M - 20 is 47 above a grid line and can still go up to M - 7, but M on a grid of 10 would pass
  // the limit and goes down.
  const struct {
    int32_t duration, grid, rounded;
  } durations[] = {{M, 60, M - 7}, {M, 10, M - 7}, {M - 20, 60, M - 7}, {89, 60, 60}, {90, 60, 120}};
  for (const auto& d : durations) EXPECT_EQ(RoundDurationToGrid(d.duration, d.grid), d.rounded) << d.duration;
}

TEST(TickLimits, ChannelsSplitFromAFormat0FileKeepTheirDeltasWithin32Bits) {
  // Nine of the longest deltas on channel 1, then a note on channel 2: 2^31 and more ticks
  // after the start, which channel 2's first delta cannot hold.
  std::vector<uint8_t> body;
  // Eight of these deltas come to M - 7, which would still fit; the ninth takes the sum to
  // 2415919095.
  for (int i = 0; i < 9; ++i) {
    cantrel_test::PutVarLen(body, 0x0FFFFFFF);
    body.insert(body.end(), {0xB0, 7, 100});
  }
  body.push_back(0);
  body.insert(body.end(), {0x91, 60, 90});
  body.push_back(10);
  body.insert(body.end(), {0x81, 60, 0});
  body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  // The chunk length comes from the finished body, so the events can change without a count to
  // correct by hand.
  cantrel_test::Put32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  cantrel_test::Sink().Clear();
  Midi0Data format0(file.data(), static_cast<int32_t>(file.size()));
  ASSERT_EQ(format0.state, kSongNotes);
  Midi1Data split(format0, 0x60000);
  ASSERT_GE(split.track_count, 4);
  for (int32_t t = 0; t < split.track_count; ++t) {
    SCOPED_TRACE(t);
    const MidiTrack& track = *split.Track(t);
    for (int32_t i = 0; i < track.event_count; ++i) EXPECT_GE(track.events[i]->delta, 0) << "event " << i;
  }
  const MidiTrack* second = nullptr;
  for (int32_t t = 0; t < split.track_count && second == nullptr; ++t) {
    // Channels are counted from 0 here, so 1 is the file's channel 2.
    if (split.Track(t)->GetChannel() == 1) second = split.Track(t);
  }
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->events[0]->status, kStatusNote);
  // The note's real tick, 2415919095, is held to the largest delta.
  EXPECT_EQ(second->events[0]->delta, M);
  // A doubling of that channel delayed behind its first note.
  const int32_t tracks = split.track_count;
  // The new track goes to the end. Its source note already stands at the limit, so the delay
  // cannot move the copy further and it stays at kM.
  ASSERT_EQ(split.AddDoubledPart(1, 5, 100, 0, 1.0, 0), 1);
  ASSERT_EQ(split.track_count, tracks + 1);
  const MidiTrack& doubled = *split.Track(tracks);
  EXPECT_EQ(doubled.GetChannel(), 5);
  for (int32_t i = 0; i < doubled.event_count; ++i) {
    EXPECT_GE(doubled.events[i]->delta, 0) << "event " << i;
    if (doubled.events[i]->status == kStatusNote) {
      EXPECT_EQ(Ticks(doubled)[static_cast<size_t>(i)], kM);
    }
  }
  // Covers loading, splitting and doubling together. Comparing the texts rather than a count shows
  // in a failure what was said.
  EXPECT_EQ(cantrel_test::Sink().Texts(), std::vector<std::string>{});
}

}  // namespace
