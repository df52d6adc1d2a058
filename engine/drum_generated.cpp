// Drum styles whose steps are drawn: whole arrays once per song, fresh arrays
// per block or per section, and fixed arrays with random hits, motifs and fills.
#include "engine/drum_hits.h"
#include "engine/drum_part.h"
#include "engine/drum_styles.h"
#include "music/ticks.h"
#include "util/gne.h"

namespace {

using ticks::kSixteenth;
using ticks::kEighth;
using ticks::kTripletEighth;

// Both ends of the range can be drawn. Type 6 is the rest, so a limit of 6 leaves about one step
// in six silent. Every slot is drawn, even when the song uses triplets.
DrumSteps RandomDrumSteps(int last_type) {
  DrumSteps s;
  for (int32_t& t : s) t = GneRandomRange(1, last_type);
  return s;
}

// Per block a copy of the master with a motif put in.
void PlayWithMotif(DrumRun& run, const DrumSteps& master, int step_ticks, int32_t m1, int32_t m2,
                   int32_t m3) {
  for (const DrumBlock& b : run.blocks) {
    // The motif goes into a fresh copy; written into the master, motifs would pile up from block
    // to block.
    DrumSteps steps = master;
    InsertDrumMotif(steps, m1, m2, m3);
    run.Steps(b, steps, step_ticks);
  }
}

// Built on the first call and shared by the bossa nova and Latin styles, which is why it is handed
// out as const.
const DrumSteps& LatinTripletSteps() {
  static const DrumSteps steps = MakeDrumSteps(
      {{{44, 1, 1, 43, 1, 1, 43, 4, 1, 44, 44, 1, 43, 1, 1, 4, 43, 1, 1, 4, 1, 44, 44, 1}}});
  return steps;
}

}  // namespace

void PlayRandomEightBeat(DrumRun& run) {
  const DrumSteps steps = RandomDrumSteps(6);
  if (run.triplet)
    WriteTripletDrumSteps(run.channel, run.timeline, run.track, steps.data());
  else
    WriteEighthDrumSteps(run.channel, run.timeline, run.track, steps.data());
}

void PlaySwing(DrumRun& run) {
  for (const DrumBlock& b : run.blocks) {
    if (run.triplet)
      run.Steps(b, MakeSwingTripletSteps(), kTripletEighth);
    else
      run.Steps(b, MakeSwingSteps(), kSixteenth);
  }
}

void PlayRandomSixteenBeat(DrumRun& run) {
  const bool three_four = run.metre == 1;
  const int used = run.triplet ? kTripletDrumStepCount : kDrumStepCount;
  DrumSteps master{};
  // A new master is drawn at each section start, and at block 0 in any case, because the zeros it
  // starts with are not drawn steps.
  for (const DrumBlock& b : run.blocks) {
    if (b.index == 0 || b.starts_section)
      master = run.triplet ? MakeRandom16BeatTripletSteps() : MakeRandom16BeatSteps(three_four);
    DrumSteps steps = master;
    // The fill needs a block of at least 192 ticks, or two beats. It changes the copy only, and
    // the used count tells it whether 24 or 32 steps matter.
    if (b.ends_section() && b.length > 191) AddSectionEndFill(steps, used);
    run.Steps(b, steps, run.triplet ? kTripletEighth : kSixteenth);
  }
}

void PlayRap(DrumRun& run) {
  if (run.triplet) {
    WriteTripletDrumSteps(run.channel, run.timeline, run.track,
                          MakeDrumSteps({{{5, 1, 1, 5, 1, 1, 5, 1, 1, 4, 1, 1, 5, 1, 1, 5, 1, 1, 5,
                                           1, 15, 4, 1, 15}}})
                              .data());
    return;
  }
  PlayWithMotif(run,
                MakeDrumSteps({{{5, 1, 5, 1, 4, 1, 1, 1, 5, 1, 1, 15, 4, 1, 1, 1, 5, 1, 5, 1, 4,
                                 1, 1, 1, 5, 1, 1, 15, 4, 15, 1, 15}}}),
                kSixteenth, 26, 26, 26);
}

void PlayTemple(DrumRun& run) {
  for (const DrumBlock& b : run.blocks) {
    DrumSteps steps = FilledDrumSteps(kDrumHitRest);
    // Only even slots can sound. One in ten gets hit 25; of the others a second draw leaves one in
    // ten silent, so about 81 percent get hit 13 and 9 percent stay rests.
    for (size_t i = 0; i < steps.size(); i += 2) {
      if (DrumChance(1, 10))
        steps[i] = 25;
      else if (!DrumChance(1, 10))
        steps[i] = 13;
    }
    run.Steps(b, steps, run.triplet ? kTripletEighth : kEighth);
  }
}

void PlayHeavyEightBeat(DrumRun& run) {
  if (run.triplet) {
    WriteTripletDrumSteps(run.channel, run.timeline, run.track,
                          MakeDrumSteps({{{5, 6, 6, 4, 6, 15, 6, 6, 5, 4, 6, 15, 22, 6, 6, 4, 6, 6,
                                           22, 6, 6, 4, 15, 15}}})
                              .data());
    return;
  }
  static constexpr int32_t kMaster[16] = {5, 6, 4, 15, 6, 5, 4, 6, 22, 6, 4, 6, 22, 6, 4, 6};
  for (const DrumBlock& b : run.blocks) {
    // Crashes and rides come twice as often once the song is under way.
    const int den = b.index < 8 ? 16 : 8;
    int32_t drawn[16];
    for (int s = 0; s < 16; ++s) {
      drawn[s] = kMaster[s];
      // Both draws are made for each step and the second wins, so a step that draws both ends up
      // as the ride hit 22.
      if (DrumChance(1, den)) drawn[s] = 37;
      if (DrumChance(1, den)) drawn[s] = 22;
    }
    DrumSteps steps;
    if (run.density < 120) {
      // Sixteen eighths, repeated for a longer block.
      for (size_t i = 0; i < steps.size(); ++i) steps[i] = drawn[i % 16];
      run.Steps(b, steps, kEighth);
    } else {
      // Each drawn eighth becomes two sixteenths, the hit and then a kick, so 16 values fill all
      // 32 slots. Rests turn into 22: an undrawn start of 5, 6, 4 is played as 5, 2, 22, 2, 4, 2.
      for (size_t s = 0; s < 16; ++s) {
        steps[2 * s] = drawn[s] == kDrumHitRest ? 22 : drawn[s];
        steps[2 * s + 1] = 2;
      }
      run.Steps(b, steps, kSixteenth);
    }
  }
}

void PlayIndian(DrumRun& run) {
  DrumSteps master{};
  for (const DrumBlock& b : run.blocks) {
    // Blocks go in groups of eight that share a master; block 0 starts a group, so the master is
    // set before its first use.
    if (b.index % 8 == 0) master = MakeIndianSteps(b.index);
    DrumSteps steps = master;
    // The last block of a full group has an even chance of a roll over its first eight steps. The
    // copy takes it, and the coin is tossed for these blocks only.
    if (b.index % 8 == 7 && DrumChance(1, 2)) {
      static constexpr int32_t kRoll[8] = {6, 32, 32, 32, 31, 32, 32, 32};
      for (size_t i = 0; i < 8; ++i) steps[i] = kRoll[i];
    }
    run.Steps(b, steps, run.triplet ? kTripletEighth : kSixteenth);
  }
}

void PlayRandomMix(DrumRun& run) {
  run.PlainSteps(RandomDrumSteps(31), run.triplet ? kTripletEighth : kEighth);
}

void PlayChristmas(DrumRun& run) {
  DrumSteps master = FilledDrumSteps(kDrumHitRest);
  const int pairs = GneRandomRange(0, 8);
  // Slots are drawn independently, so a later hit may overwrite an earlier one and 8 pairs fill at
  // most 16 slots.
  for (int n = 0; n < pairs; ++n) {
    master[static_cast<size_t>(GneRandomRange(0, 31))] = 41;
    master[static_cast<size_t>(GneRandomRange(0, 31))] = 25;
  }
  const int bells = GneRandomRange(0, 2);
  for (int n = 0; n < bells; ++n) master[static_cast<size_t>(GneRandomRange(0, 31))] = 42;
  for (const DrumBlock& b : run.blocks) {
    // Each new section rings more bells, and they stay.
    if (b.index > 0 && b.starts_section) {
      const int more = GneRandomRange(0, 4);
      for (int n = 0; n < more; ++n) master[static_cast<size_t>(GneRandomRange(0, 31))] = 42;
    }
    DrumSteps steps = master;
    // This goes into the copy, so it sounds in one block only, and the range from 1 keeps it off
    // the first step.
    if (DrumChance(1, 10)) steps[static_cast<size_t>(GneRandomRange(1, 15))] = 40;
    run.Steps(b, steps, run.triplet ? kTripletEighth : kEighth);
  }
}

void PlayBossaNova(DrumRun& run) {
  if (run.triplet) {
    run.PlainSteps(LatinTripletSteps(), kTripletEighth);
    return;
  }
  // In 3/4 a bar is 12 sixteenths: two bars fill steps 0 to 23, and steps 24 to 31 repeat the
  // start of the second.
  const DrumSteps master =
      run.metre == 1
          ? MakeDrumSteps({{{44, 1, 45, 1, 43, 4, 44, 44, 1, 4, 46, 44, 44, 1, 43, 1, 43, 1, 4, 43,
                             1, 4, 44, 44, 44, 1, 43, 1, 43, 1, 4, 43}}})
          : MakeDrumSteps({{{44, 1, 45, 1, 43, 4, 44, 44, 43, 1, 4, 43, 1, 4, 46, 44, 44, 1, 43, 1,
                             43, 4, 44, 44, 43, 1, 4, 43, 1, 4, 44, 44}}});
  PlayWithMotif(run, master, kSixteenth, 11, 12, 13);
}

void PlayLatin(DrumRun& run) {
  if (run.triplet) {
    run.PlainSteps(LatinTripletSteps(), kTripletEighth);
    return;
  }
  PlayWithMotif(run,
                MakeDrumSteps({{{47, 1, 45, 48, 48, 4, 44, 44, 49, 4, 50, 48, 47, 4, 48, 50, 47, 1,
                                 45, 48, 48, 4, 44, 44, 49, 1, 4, 48, 47, 4, 48, 44}}}),
                kSixteenth, 11, 12, 13);
}

void PlayTrance(DrumRun& run) {
  if (run.triplet) {
    PlayWithMotif(run, MakeDrumSteps({{{5, 15, 6, 38, 15, 4, 5, 15, 6, 38, 15, 6}, 2}}),
                  kTripletEighth, 38, 4, 4);
    return;
  }
  const DrumSteps master = MakeDrumSteps({{{5, 6, 15, 6, 38, 1, 15, 4, 5, 4, 15, 6, 38, 1, 15, 6}, 2}});
  const DrumSteps breakdown = MakeDrumSteps({{{1, 6, 15, 6}, 8}});
  for (const DrumBlock& b : run.blocks) {
    DrumSteps steps = breakdown;
    // About one block in nine drops to hats alone, without a motif; the rest play the master with
    // a new motif. Triplet songs have no such breaks.
    if (!DrumChance(1, 9)) {
      steps = master;
      InsertDrumMotif(steps, 38, 4, 4);
    }
    run.Steps(b, steps, kSixteenth);
  }
}

void PlayPolka(DrumRun& run) {
  for (const DrumBlock& b : run.blocks) {
    DrumSteps steps;
    for (int i = 0; i < kDrumStepCount; ++i) {
      int32_t t;
      // With 16-tick steps a beat has six: hit 51 falls at 0 and 48 ticks and the snare at 32 and
      // 80, which gives the shuffled feel.
      if (run.triplet)
        t = i % 3 == 0 ? 51 : (i % 3 == 2 ? 3 : kDrumHitRest);
      else if (b.index % 3 == 2)
        t = i % 4 == 0 ? 51 : 3;
      else
        t = i % 4 == 0 ? 51 : (i % 4 == 2 || i == 27 ? 3 : kDrumHitRest);
      steps[static_cast<size_t>(i)] = t;
    }
    // Step 27 holds a fixed extra snare; step 11 is the same place 16 sixteenths earlier and gets
    // one a quarter of the time.
    if (!run.triplet && b.index % 3 != 2) steps[11] = DrumChance(1, 4) ? 3 : kDrumHitRest;
    run.Steps(b, steps, run.triplet ? 16 : kSixteenth);
  }
}

void PlayGagaku(DrumRun& run) {
  for (const DrumBlock& b : run.blocks) {
    DrumSteps steps = FilledDrumSteps(kDrumHitRest);
    steps[0] = 16;
    if (run.triplet) {
      // The gaps shrink towards the end. Steps 6 and 9 fall at 192 and 288 ticks, the same places
      // as the straight steps 8 and 12.
      for (size_t i : {6, 9, 11}) steps[i] = 16;
    } else {
      for (size_t i : {8, 12, 14}) steps[i] = 16;
      if (DrumChance(1, 3)) steps[13] = 16;
      // This comes last and picks an even step from 0 to 14, so it can replace a hit 16, even the
      // opening one.
      if (DrumChance(1, 3)) steps[2 * static_cast<size_t>(GneRandomRange(0, 7))] = 19;
    }
    run.Steps(b, steps, run.triplet ? kTripletEighth : kSixteenth);
  }
}
