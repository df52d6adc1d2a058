/*
 * Builds the small songs that pattern tests run generators over, and reads back the notes those
 * generators write. The setters change the current style and composition in place, so each call
 * affects the generators run after it. Blocks come first: tones, section tags and block starts are
 * all taken from the blocks already set. The reading helpers narrow a track's rows step by step,
 * from everything to sounding notes to a tick window. A single background thread ends the program
 * when an armed watch passes its deadline.
 */
#include "tests/accomp/patterns/pattern_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "engine/part_helpers.h"
#include "engine/pattern_db.h"
#include "style/style_table.h"

namespace pattern_test {

using parts_test::NoteRow;

void PatternTest::SetUp() {
  EngineTest::SetUp();
  StyleRecord& s = CurrentStyle();
  s.basic_beat = 0;
  s.metre = 0;
  s.triple_metre_kind = 0;
  s.instrument[2] = 33;
  s.instrument[kChannel] = 24;
  s.octave[kChannel] = 0;
  ComposeInfo().FreeChordBlocks();
  BuildChordToneTable();
}

void PatternTest::SetBlocks(const std::vector<BlockSpec>& blocks) {
  ComposeInfo().FreeChordBlocks();
  for (const BlockSpec& b : blocks) {
    ChordEntry entry;
    entry.length = static_cast<uint16_t>(b.length);
    // Reads exactly four characters, so a code needs at least three plus its terminator.
    std::copy(b.code, b.code + 4, entry.code);
    ComposeInfo().AddChordBlock(entry, nullptr);
  }
}

void PatternTest::SetRepeated(const char* code, int length, int n) {
  SetBlocks(std::vector<BlockSpec>(static_cast<size_t>(n), BlockSpec{code, length}));
}

ChordBlock& PatternTest::Block(int i) { return *ComposeInfo().chord_block(i); }

void PatternTest::SetTones(int i, int root, int third, int fifth, int seventh, int bass) {
  ChordBlock& b = Block(i);
  b.root = static_cast<uint8_t>(root);
  b.third = static_cast<uint8_t>(third);
  b.fifth = static_cast<uint8_t>(fifth);
  b.seventh = static_cast<uint8_t>(seventh);
  b.bass = static_cast<uint8_t>(bass);
}

void PatternTest::SetGrid(bool triplet) { CurrentStyle().basic_beat = triplet ? 3 : 0; }

void PatternTest::SetMetre(int metre, bool six_eight) {
  CurrentStyle().metre = metre;
  // The 6/8 feel wins over the metre: (1, true) gives 2, (1, false) gives 1 and (2, false) gives
  // 0.
  CurrentStyle().triple_metre_kind = static_cast<int16_t>(six_eight ? 2 : (metre == 1 ? 1 : 0));
}

void PatternTest::SetBassPart(bool present) { CurrentStyle().instrument[2] = present ? 33 : 256; }

void PatternTest::SetSections(const std::vector<const char*>& tags) {
  EventList& timeline = ComposeInfo().chord_timeline;
  timeline.FreeEvents();
  // Tag i takes its length from block i, so there must be at least as many blocks as tags.
  for (int i = 0; i < static_cast<int>(tags.size()); ++i)
    timeline.AppendSectionTag(Block(i).length, tags[i]);
}

void PatternTest::SetLeadingRest(int ticks) {
  for (EventList* list : {&VocalMelodyList(), &InstrumentalMelodyList()}) {
    list->FreeEvents();
    if (ticks > 0) list->AppendNote(ticks, 0);
    list->AppendNote(96, 67);
  }
}

// Sums the lengths before block i: with blocks of 192 and 96 ticks, block 2 would start at 288.
int64_t PatternTest::BlockStart(int i) {
  int64_t t = 0;
  for (int k = 0; k < i; ++k) t += Block(k).length;
  return t;
}

std::vector<NoteRow> Rows(const MidiTrack& track) { return parts_test::Notes(track); }

std::vector<NoteRow> Sounding(const MidiTrack& track) {
  std::vector<NoteRow> out;
  for (const NoteRow& r : Rows(track))
    if (std::get<2>(r) > 0 && std::get<3>(r) > 0) out.push_back(r);
  return out;
}

std::vector<NoteRow> SoundingIn(const MidiTrack& track, int64_t from, int64_t to) {
  std::vector<NoteRow> out;
  for (const NoteRow& r : Sounding(track))
    if (std::get<0>(r) >= from && std::get<0>(r) < to) out.push_back(r);
  return out;
}

NoteRow OnlyNoteIn(const std::vector<NoteRow>& rows, int64_t from, int64_t to) {
  std::vector<NoteRow> notes;
  for (const NoteRow& r : rows) {
    const int64_t at = std::get<0>(r);
    if (std::get<2>(r) > 0 && std::get<3>(r) > 0 && at >= from && at < to) notes.push_back(r);
  }
  if (notes.size() == 1) return notes[0];
  // Non-fatal, so the test runs on with the zeroed row returned below.
  ADD_FAILURE() << notes.size() << " notes start in " << from << ".." << to << ", not one";
  return NoteRow{};
}

// Does no filtering of its own: rows that still hold rests would add the rests' ticks.
std::vector<int64_t> Onsets(const std::vector<NoteRow>& rows) {
  std::set<int64_t> s;
  for (const NoteRow& r : rows) s.insert(std::get<0>(r));
  return {s.begin(), s.end()};
}

std::vector<int> PitchesAt(const std::vector<NoteRow>& rows, int64_t tick) {
  std::vector<int> out;
  for (const NoteRow& r : rows)
    if (std::get<0>(r) == tick) out.push_back(std::get<2>(r));
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

// The one watching thread: it sleeps until the armed deadline, or until it is
// armed when nothing is.
class Watcher {
 public:
  static Watcher& Get() {
    static Watcher watcher;
    return watcher;
  }
  ~Watcher() {
    {
      // Set under the lock, so the watcher cannot miss it between testing stop_ and starting to
      // wait.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    woken_.notify_one();
    thread_.join();
  }
  // There is one slot for the deadline and name, so a second watch replaces the first and either
  // one's end disarms both; watches must not overlap.
  void Arm(std::string what) {
    bool idle;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      what_ = std::move(what);
      deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      armed_ = true;
      idle = idle_;
    }
    // A watcher already waiting for an earlier deadline wakes at it and then
    // waits for this one.
    if (idle) woken_.notify_one();
  }
  // Wakes nobody: the watcher finds armed_ false at the old deadline and goes idle then.
  void Disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
  }

 private:
  Watcher() : thread_([this] { Watch(); }) {}
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      if (!armed_) {
        idle_ = true;
        woken_.wait(lock);
        idle_ = false;
        continue;
      }
      // Copied because the wait releases the lock and Arm may change deadline_ meanwhile. Armed at
      // 0 s and again at 2 s, the watcher wakes at 60, sees 62 instead, and waits again.
      const auto deadline = deadline_;
      woken_.wait_until(lock, deadline);
      if (armed_ && deadline_ == deadline && std::chrono::steady_clock::now() >= deadline) {
        std::fprintf(stderr, "generator still running after 60 s: %s\n", what_.c_str());
        std::abort();
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable woken_;
  std::string what_;
  std::chrono::steady_clock::time_point deadline_;
  bool armed_ = false;
  bool idle_ = false;
  bool stop_ = false;
  // Declared last so that the members Watch uses are initialised before the thread starts.
  std::thread thread_;
};

}  // namespace

Watchdog::Watchdog(std::string what) { Watcher::Get().Arm(std::move(what)); }

Watchdog::~Watchdog() { Watcher::Get().Disarm(); }

}  // namespace pattern_test
