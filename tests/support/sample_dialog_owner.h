// What the dialogs need of the window, answered quietly, and a short song and settings to open
// them on: for the tests and tools that open the dialogs without a main window.
#pragma once

#include "app/lyric_edits.h"
#include "dialogs/config_block.h"
#include "dialogs/lyric_panel.h"
#include "dialogs/settings_host.h"
#include "song/song_data.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace cantrel_test {

// The owner of the dialogs: the display scale they are shown at, the lyric text they edit.
class SampleDialogOwner : public CDialogOwner, public CLyricPanelOwner, public CSettingsHost {
 public:
  void PostToMain(uint32_t, uintptr_t, intptr_t) override {}
  int InputMode() const override { return 1; }
  int DisplayScale() const override { return scale; }
  void CloseMidiDevices() override {}
  void OpenMidiOut() override {}
  void FillDefaultSettings(ConfigData*) override {}
  int ScreenDefaultMode() const override { return 5; }
  std::string& LyricText() override { return text; }
  void LyricCursor(int* bar, int* eighth) const override {
    *bar = 0;
    *eighth = 0;
  }
  int scale = 100;
  std::string text;
};

// Four bars of 4/4: a tune of quarter notes with a syllable on each.
inline std::unique_ptr<CSongData> FrogSong() {
  auto song = std::make_unique<CSongData>();
  song->Reset(4, 4, 0, 1);
  const int tune[] = {60, 62, 64, 65, 67, 67, 69, 67, 65, 65, 64, 64, 62, 62, 60, -1};
  for (int c = 0; c < song->SongCells(); ++c) {
    song->cells[c].slot[0] = c % 2 == 0 ? tune[c / 2] : NoteSlotHold;
    song->cells[c].slot[1] = NoteSlotHold;
    song->cells[c].slot[2] = NoteSlotVacant;
  }
  lyric_edit::PourLyrics(*song, "か え る の う た が き こ え て く る よ", 0);
  song->BuildLyricText();
  return song;
}

// Settings as a fresh start has them, with a named encoder.
inline ConfigData SampleSettings() {
  ConfigData c{};
  c.keyboardLow = 48, c.keyboardHigh = 83, c.scoreLow = 40, c.scoreHigh = 83;
  c.sendExclusive = 1, c.midiOutDevice = 0, c.midiInDevice = -1, c.adviceShown = 1;
  c.thickenForMobile = 1, c.inputVelocity = 64, c.inputMode = 1, c.screenLayout = 5;
  c.guideShown = 1;
  std::strcpy(c.encoderPath, "/usr/bin/lame");
  return c;
}

}  // namespace cantrel_test
