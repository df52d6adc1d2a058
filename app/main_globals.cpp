/*
 * Defines the main window's shared state with its start values, and one function that returns it
 * to them. Each default stands both here and in ResetMainGlobals, so a change to one needs the
 * same change in the other.
 */
#include "app/main_globals.h"

#include "dialogs/lyric_list.h"

CBrevantDlg* g_mainDialog = nullptr;
MidiOutDevice* g_auditionDevice = nullptr;
CRhythmStaffPicture* g_scorePicture = nullptr;
CButtonPicture* g_toolbarButtons = nullptr;
Midi0Data* g_playingSong = nullptr;
std::atomic<int> g_isPlaying{0};
std::atomic<int> g_composeWorkerRunning{0};
CMelodyDlg* g_melodyPanel = nullptr;
CChordDlg* g_chordPanel = nullptr;
CLyricInputDlg* g_lyricInputPanel = nullptr;
int g_barsPerPage = 0;
int g_rowsPerPage = 0;
int g_barsPerRow = 0;
int g_displayScale = 100;
std::filesystem::path g_programFolder;

// Pointers are only dropped, not deleted, so the objects' owners must free them separately.
void ResetMainGlobals() {
  g_mainDialog = nullptr;
  g_auditionDevice = nullptr;
  g_scorePicture = nullptr;
  g_toolbarButtons = nullptr;
  g_playingSong = nullptr;
  // The two flags are separate atomic stores, so another thread can see one cleared before the
  // other.
  g_isPlaying = 0;
  g_composeWorkerRunning = 0;
  g_melodyPanel = nullptr;
  g_chordPanel = nullptr;
  g_lyricInputPanel = nullptr;
  g_barsPerPage = 0;
  g_rowsPerPage = 0;
  g_barsPerRow = 0;
  g_displayScale = 100;
  g_programFolder.clear();
  // The lyric panel's list lives as long as the program: a new run starts without entries.
  ProgramLyricList().Clear();
}
