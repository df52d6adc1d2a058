/*
 * Loads a MIDI file off the UI thread, draws four bars of one channel on shared score rows, writes
 * bars of the main song into it and plays the shown bars. StartParse launches ParseThread, whose
 * result waits in parsed_ under parseMutex_ until a posted message brings OnParseDone, where it
 * becomes ImportToolSong. firstBar_, channel_ and beats_ then decide what drawing, writing and
 * preview work on. Parses and previews are numbered so that a late message can be told from a
 * current one. SetLinks and SetFirstRow have to come before the rows can show anything.
 */
#include "dialogs/import_tool_dialog.h"

#include "draw/button_picture.h"
#include "draw/knob_picture.h"
#include "draw/offscreen_control.h"
#include "draw/orvanta_common.h"
#include "draw/staff_picture.h"
#include "music/midi0_data.h"
#include "music/midi1_data.h"
#include "music/midi_event.h"
#include "music/midi_out_device.h"
#include "music/midi_player.h"
#include "music/play_thread.h"
#include "platform/qt/app_message.h"
#include "platform/qt/keyboard_hook.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/ui_timer.h"
#include "song/song_data.h"
#include "util/gne_files.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <vector>

Midi1Data* ImportToolSong = nullptr;

namespace {

CImportToolDlg* g_importTool = nullptr;

constexpr int kPreviewButton = 24;
const char* const kPlayCaption = "    PLAY";
const char* const kStopCaption = "    STOP";

constexpr int kTrackCapacity = COrvantaCommon::kTrackCapacity;

// A new tool song: 17 empty tracks in note mode, each with its End of Track.
Midi1Data* NewToolSong() {
  auto* song = new Midi1Data(CImportToolDlg::kDivision, 0x60000);
  for (int t = 0; t < COrvantaCommon::kSlotCount; ++t) {
    auto* track = new Midi1Track(kTrackNotes, kTrackCapacity);
    track->AddEndOfTrack();
    song->AddTrack(track);
  }
  song->state = kSongNotes;
  return song;
}

// Deletes the notes of a note-mode track that start within [from, to].
void ClearNotesBetween(MidiTrack* track, int64_t from, int64_t to) {
  // The start ticks are taken once, before anything is deleted. Walking from the last event down
  // keeps each remaining lower index in step with this snapshot.
  const std::vector<int64_t> ticks = track->EventTicks();
  for (int32_t i = track->event_count - 1; i >= 0; --i) {
    const MidiEvent* e = track->Event(i);
    if (e == nullptr || e->status != kStatusNote) continue;
    // Both ends count, and only the start of a note is tested: one that begins before `from` and
    // sounds into the range stays.
    if (ticks[static_cast<size_t>(i)] >= from && ticks[static_cast<size_t>(i)] <= to) {
      track->DeleteEvent(i);
    }
  }
}

}  // namespace

CImportToolDlg::CImportToolDlg(QWidget* parent) : CDialogSkeleton(kTemplateId, parent) {
  setWindowTitle(plat::ToQString("インポートツール"));
  for (int k = 0; k < kRowCount; ++k) rowHosts[k] = AddPictureHost(1077 + k);
  headerHost = AddPictureHost(1081);
  knobHost = AddPictureHost(1027);
  for (int b = 0; b < 3; ++b) buttonHosts[b] = AddPictureHost(1074 + b);
  channelList = MakeControl<QComboBox>(1082);
  scrollBar = MakeControl<QScrollBar>(1083);
  scrollBar->setOrientation(Qt::Horizontal);
  timers_ = new plat::UiTimers(this);
}

CImportToolDlg::~CImportToolDlg() {
  // Set before the wait, because WaitForParse runs the event loop and may deliver the worker's
  // message: OnParseDone then returns at once instead of taking a song into a dying panel. The
  // worker uses this object, so it has to be joined before the members go.
  closing_ = true;
  WaitForParse();
  StopPreview();
  delete ImportToolSong;
  ImportToolSong = nullptr;
  if (g_importTool == this) g_importTool = nullptr;
}

CImportToolDlg* CImportToolDlg::Instance() { return g_importTool; }

void CImportToolDlg::SetLinks(ConfigData* config, std::atomic<int>* isPlaying,
                              MidiOutDevice** auditionDevice, CRhythmStaffPicture** scorePicture) {
  config_ = config;
  isPlaying_ = isPlaying;
  auditionDevice_ = auditionDevice;
  scorePicture_ = scorePicture;
}

bool CImportToolDlg::OnInitDialog() {
  g_importTool = this;
  for (int c = 1; c <= 16; ++c) {
    char text[24];
    std::snprintf(text, sizeof text, "Channel %d", c);
    channelList->addItem(QString::fromLatin1(text));
  }
  channelList->setCurrentIndex(0);
  firstBar_ = 0;
  channel_ = 0;
  beats_ = 4;
  knobPosition_ = 0;
  for (int k = 0; k < kRowCount; ++k) rowHosts[k]->setGeometry(106 + 224 * k, 5, 224, 96);
  headerHost->setGeometry(10, 5, 96, 96);
  const bool at100 = AtScale100();
  knobHost->setGeometry(10, at100 ? 110 : 140, 36, 36);
  resize(1019, at100 ? 182 : 220);
  setFixedSize(size());
  scrollBar->setGeometry(at100 ? 400 : 370, at100 ? 116 : 140, 480, 18);
  PlaceControls({{1082, at100 ? 280 : 250, at100 ? 116 : 142, (at100 ? 280 : 250) + 110, 400}});
  scrollBar->setRange(0, 0);

  connect(channelList, QOverload<int>::of(&QComboBox::activated), this,
          [this](int) { OnChannelChanged(); });
  // Each action is worked out here from the tool's own position; the thumb counts when it is
  // let go.
  scrollBar->setTracking(false);
  connect(scrollBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
    int code = -1;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: code = kLineLeft; break;
      case QAbstractSlider::SliderSingleStepAdd: code = kLineRight; break;
      case QAbstractSlider::SliderPageStepSub: code = kPageLeft; break;
      case QAbstractSlider::SliderPageStepAdd: code = kPageRight; break;
      case QAbstractSlider::SliderToMinimum: code = kFarLeft; break;
      case QAbstractSlider::SliderToMaximum: code = kFarRight; break;
      // A drag arrives as SliderMove and is left alone here; sliderReleased hands over the final
      // position.
      default: return;
    }
    OnScroll(code, 0);
    // Qt has already moved the slider by its own step but not yet taken that as the value. Setting
    // the position here makes the tool's own result the one that counts.
    scrollBar->setSliderPosition(firstBar_);
  });
  connect(scrollBar, &QAbstractSlider::sliderReleased, this,
          [this] { OnScroll(kThumbPosition, scrollBar->sliderPosition()); });
  return true;
}

// ------------------------------------------------------------------------------------ reading

void CImportToolDlg::OpenSmfWithDialog() {
  // Cleared before the dialog opens, so a cancelled choice leaves ChosenPath() empty.
  path_.clear();
  std::filesystem::path chosen;
  int picked;
  {
    // The block limits the pause to the time the file dialog is open; it is over before the parse
    // starts. Without an owner the condition is false.
    const KeyboardHookPause pause(Owner() && Owner()->InputMode() == 0);
    picked = GneOpenFileDialog("mid", "SMF files|*.mid|", &chosen);
  }
  if (picked != 1) return;
  path_ = chosen;
  setWindowTitle(QString::fromStdString(chosen.string()));
  StartParse(chosen);
}

bool CImportToolDlg::StartParse(const std::filesystem::path& path) {
  if (parsing_.load()) return false;
  // The worker of the last parse has ended (its result came); its thread is let go here.
  if (worker_.joinable()) worker_.join();
  firstBar_ = 0;
  channel_ = 0;
  channelList->setCurrentIndex(0);
  // From here until the result is handled, parsing_ turns away a second StartParse and the panel
  // takes no input. The timer below only turns the knob.
  parsing_ = true;
  setEnabled(false);
  timers_->SetTimer(kParseTimer, kParseTimerMs, [this](int) { OnParseTimer(); });
  {
    // The last run's flag and song are cleared before the new thread exists; otherwise
    // WaitForParse could take the old workerDone_ for the new worker's.
    std::lock_guard<std::mutex> lock(parseMutex_);
    workerDone_ = false;
    parsed_.reset();
  }
  const uintptr_t generation = ++parseGeneration_;
  worker_ = std::thread([this, path, generation] { ParseThread(path, generation); });
  return true;
}

void CImportToolDlg::ParseThread(const std::filesystem::path& path, uintptr_t generation) {
  Midi1Data* song = nullptr;
  const int loaded = COrvantaCommon::LoadSmf(path.string(), &song, 0);
  {
    std::lock_guard<std::mutex> lock(parseMutex_);
    // After a failed load parsed_ stays null, which OnParseDone reads as "no song". workerDone_ is
    // set either way, so a waiter is released after a failure too.
    if (loaded == 1) parsed_.reset(song);
    workerDone_ = true;
  }
  parseEnded_.notify_all();
  // The UI thread takes the song; the worker touches no window.
  plat::PostAppMessage(this, kMsgParsed, generation);
}

void CImportToolDlg::WaitForParse() {
  if (!worker_.joinable()) return;
  std::unique_lock<std::mutex> lock(parseMutex_);
  while (!workerDone_) {
    // A box the worker raises is shown by this thread: it is served while waiting.
    parseEnded_.wait_for(lock, std::chrono::milliseconds(20));
    if (workerDone_) break;
    // The mutex is given up while events are served: the worker needs it to hand over its result,
    // and OnParseDone, which may run inside processEvents, locks it as well.
    lock.unlock();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    lock.lock();
  }
  lock.unlock();
  worker_.join();
  // Still set when no OnParseDone has dealt with this parse, so the bookkeeping is ended here.
  if (parsing_.load()) {
    // Whatever the worker read is dropped.
    ++parseGeneration_;
    FinishParse();
  }
}

// Ends a parse without using its song, where OnParseDone would move it out and show it.
void CImportToolDlg::FinishParse() {
  timers_->KillTimer(kParseTimer);
  parsing_ = false;
  std::lock_guard<std::mutex> lock(parseMutex_);
  parsed_.reset();
}

void CImportToolDlg::OnParseDone(uintptr_t generation) {
  // A message that arrives after WaitForParse has already ended the parse finds parsing_ false and
  // changes nothing.
  if (closing_ || !parsing_.load()) return;
  // Posting the message is the worker's last act, so this join only waits for the thread to leave.
  if (worker_.joinable()) worker_.join();
  std::unique_ptr<Midi1Data> song;
  {
    std::lock_guard<std::mutex> lock(parseMutex_);
    song = std::move(parsed_);
  }
  timers_->KillTimer(kParseTimer);
  parsing_ = false;
  // The panel is enabled before the result is judged, so a dropped or unreadable file also gives
  // it back to the user.
  setEnabled(true);
  // A clear while the file was read leaves the tool empty; a file that was no Standard MIDI
  // File leaves the tool as it was.
  if (generation != parseGeneration_ || !song) return;
  // The old song goes only once a new one is in hand. firstBar_ and channel_ were already set to 0
  // by StartParse.
  delete ImportToolSong;
  ImportToolSong = song.release();
  ShowRows();
  UpdateScrollRange();
}

// The knob shows that work goes on, not how far it is: it moves on by 4 at every 100 ms tick,
// whatever the file's size.
void CImportToolDlg::OnParseTimer() {
  CKnobPicture::SetValue(knobPosition_, kKnob);
  CKnobPicture::DrawKnob(kKnob);
  CKnobPicture::BlitAll();
  knobPosition_ += 4;
}

void CImportToolDlg::WindowProc(uint32_t message, uintptr_t wparam, intptr_t) {
  if (message == kMsgParsed) {
    OnParseDone(wparam);
  } else if (message == kMsgPreviewEnd) {
    // Suppose preview 5 is stopped: the counter becomes 6, and a message still queued with number
    // 5 no longer matches, so it cannot end a preview started later as 7.
    if (preview_ && wparam == previewGeneration_) OnPreviewEnd();
  }
}

// ------------------------------------------------------------------------------------ showing

void CImportToolDlg::CopyRows() {
  CRhythmStaffPicture* picture = Picture();
  if (!picture || firstRow_ < 0) return;
  // The end passed is the header row behind the four score rows, so the metre is copied along with
  // them. With firstRow_ 10 the range is 10 to 14; a shorter picture ends it at its last row.
  picture->BlitRange(firstRow_, std::min(firstRow_ + kRowCount, picture->RowCount() - 1));
}

void CImportToolDlg::ShowRows() {
  CRhythmStaffPicture* picture = Picture();
  // Only the four score rows have to exist here; the header row is not drawn by this method.
  if (!picture || firstRow_ < 0 || firstRow_ + kRowCount > picture->RowCount()) return;
  COrvantaCommon::ShowTracksOnStaff(1, kRowCount, picture, firstRow_, ImportToolSong, firstBar_,
                                    channel_, beats_);
  CopyRows();
}

// Tracks 1 to 16 are searched for one that already carries the channel, wherever it stands, and
// the lowest number wins. Track 0 is left out. Reading callers pass false; only WriteBarsToChannel
// asks for an unused track. The result is -1 when there is none.
int CImportToolDlg::ChannelTrack(bool allowUnused) const {
  if (!ImportToolSong || channel_ < 0 || channel_ > 15) return -1;
  for (int t = 1; t <= 16; ++t) {
    const MidiTrack* track = ImportToolSong->Track(t);
    if (track && track->GetChannel() == channel_) return t;
  }
  if (!allowUnused) return -1;
  // The channel's own place when nothing there has a channel yet.
  const MidiTrack* own = ImportToolSong->Track(channel_ + 1);
  // With channel_ 3 this is track 4. If that track already carries another channel the answer is
  // -1, so a write cannot mix two channels in one track.
  return own && own->GetChannel() == kNoChannel ? channel_ + 1 : -1;
}

int CImportToolDlg::ScrollLimit() const {
  if (!ImportToolSong) return 0;
  const int t = ChannelTrack(false);
  // A loaded song without this channel still gets a limit of 1, while no song at all gives 0 and a
  // scroll bar that cannot move.
  if (t < 0) return 1;
  const int64_t length = ImportToolSong->Track(t)->GetLength();
  const int64_t bar = int64_t{beats_} * ImportToolSong->division;
  if (bar <= 0) return 1;
  // Bars are rounded up, then 3 are taken off so that the last position shows the end of the
  // channel. At 240 ticks and 4 beats a bar is 960 ticks: a length of 9600 gives 10 bars and a
  // limit of 7, where the rows show bars 7 to 10 counted from 0, the last one empty.
  const int64_t limit = (length + bar - 1) / bar - 3;
  return static_cast<int>(std::clamp<int64_t>(limit, 1, INT32_MAX));
}

void CImportToolDlg::UpdateScrollRange() {
  const QSignalBlocker block(scrollBar);
  scrollBar->setRange(0, ScrollLimit());
  // firstBar_ itself is not corrected here, and the scroll bar clamps only its own value. That is
  // why OnChannelChanged and SetBeatsPerBar lower firstBar_ to the new limit first.
  scrollBar->setValue(firstBar_);
}

void CImportToolDlg::OnScroll(int code, int thumb) {
  // The range was set when the song, the channel or the metre last changed.
  const int limit = scrollBar->maximum();
  int bar = firstBar_;
  switch (code) {
    case kLineLeft: bar -= 1; break;
    case kLineRight: bar += 1; break;
    // A page is half of the four visible bars, so two rows stay in view.
    case kPageLeft: bar -= 2; break;
    case kPageRight: bar += 2; break;
    case kThumbPosition: bar = thumb; break;
    case kFarLeft: bar = 0; break;
    case kFarRight: bar = limit; break;
    // kThumbTrack and kEndScroll end here without redrawing.
    default: return;
  }
  // With a limit of 7, a page right from bar 6 asks for 8 and gets 7.
  firstBar_ = std::clamp(bar, 0, limit);
  {
    const QSignalBlocker block(scrollBar);
    scrollBar->setValue(firstBar_);
  }
  ShowRows();
}

void CImportToolDlg::OnChannelChanged() {
  // A list without a selection reports -1, which becomes channel 0.
  channel_ = std::clamp(channelList->currentIndex(), 0, 15);
  // A shorter channel is shown from a bar it has.
  firstBar_ = std::min(firstBar_, ScrollLimit());
  ShowRows();
  UpdateScrollRange();
}

void CImportToolDlg::SetBeatsPerBar(int beats) {
  if (beats <= 0) return;
  // Positions are kept in bars, so a new metre moves the view in time: bar 4 starts at tick 3840
  // with 4 beats and at tick 2880 with 3.
  beats_ = beats;
  CRhythmStaffPicture* picture = Picture();
  // Strictly less, unlike the test in ShowRows, because row firstRow_ + kRowCount, the header, is
  // itself drawn. It is updated even when no song is loaded.
  if (picture && firstRow_ >= 0 && firstRow_ + kRowCount < picture->RowCount()) {
    picture->SetTimeSignature(firstRow_ + kRowCount, beats);
    picture->Blit(firstRow_ + kRowCount);
  }
  if (ImportToolSong) {
    firstBar_ = std::min(firstBar_, ScrollLimit());
    ShowRows();
    UpdateScrollRange();
  }
}

void CImportToolDlg::ClearImport() {
  firstBar_ = 0;
  // A file still being read is dropped when it arrives.
  ++parseGeneration_;
  StopPreview();
  delete ImportToolSong;
  ImportToolSong = nullptr;
  CRhythmStaffPicture* picture = Picture();
  if (picture && firstRow_ >= 0 && firstRow_ + kRowCount <= picture->RowCount()) {
    COrvantaCommon::ClearStaffRows(1, kRowCount, picture, firstRow_);
    for (int k = 0; k < kRowCount; ++k) picture->ClearLabels(firstRow_ + k);
    picture->FlushAll();
    CopyRows();
  }
  // With the song gone the limit is 0, so the scroll bar returns to 0 and stays there.
  UpdateScrollRange();
}

// ------------------------------------------------------------------------------------ writing

bool CImportToolDlg::WriteBarsToChannel(int row, int songBar, const CSongData* song) {
  if (!song || row < 0 || row >= kRowCount || songBar < 0 || songBar >= song->bar_count) {
    return false;
  }
  // A bar can be dropped before any file was read; the tool then starts a song of its own.
  if (!ImportToolSong) ImportToolSong = NewToolSong();
  const int t = ChannelTrack(true);
  if (t < 0) return false;
  MidiTrack* track = ImportToolSong->Track(t);
  const int64_t bar = int64_t{beats_} * kDivision;
  const int64_t target = firstBar_ + row;
  // With firstBar_ 5 and row 2 the target is bar 7; at 4 beats that is ticks 6720 to 7679.
  const int64_t start = bar * target;
  // The bar is emptied first, so a second write replaces the notes instead of doubling them.
  ClearNotesBetween(track, start, start + bar - 1);

  // The bar's slots in order: an eighth whose third slot is vacant has two slots of a
  // sixteenth, otherwise three of a triplet eighth.
  struct Pending {
    int64_t tick = -1;
    int value = NoteSlotHold;
  } pending;
  // Writes the pending note, if there is one, as ending at `at`. Slot values outside 0 to 127 are
  // no pitches: they cut off the note before them but add none. The note sounds for 80% of its
  // span, so a sixteenth of 60 ticks becomes 48 and leaves a gap before the next.
  auto end = [&](int64_t at) {
    if (pending.tick >= 0 && pending.value >= 0 && pending.value <= 127) {
      const int length = static_cast<int>(at - pending.tick);
      track->AddNoteAtTime(channel_, static_cast<int32_t>(start + pending.tick), pending.value,
                           127, static_cast<int>(length * 0.8));
    }
  };
  int64_t at = 0;
  // The source bar is walked by its song's own beats, while the target bar is measured with
  // beats_. The two agree only after SetBeatsPerBar was given the song's metre.
  const int eighths = song->beats_per_bar * 2;
  for (int e = 0; e < eighths; ++e) {
    NoteCell cell{};
    if (!song->GetCell(songBar, e, &cell)) break;
    const bool pair = cell.slot[2] == NoteSlotVacant;
    const int slotCount = pair ? 2 : 3;
    // Two steps of 60 or three of 40 both make the 120 ticks of an eighth, so `at` stands on an
    // eighth boundary after every cell.
    const int step = pair ? kDivision / 4 : kDivision / 6;
    for (int s = 0; s < slotCount; ++s) {
      // A hold only lets the pending note grow. At the start of the bar nothing is pending, so a
      // note held over from the bar before is not written.
      if (cell.slot[s] != NoteSlotHold) {
        end(at);
        pending.tick = at;
        pending.value = cell.slot[s];
      }
      at += step;
    }
  }
  // The last note has no successor in the bar and is closed at the tick reached.
  end(at);
  ShowRows();
  UpdateScrollRange();
  return true;
}

// ------------------------------------------------------------------------------------ preview

std::unique_ptr<Midi0Data> CImportToolDlg::MakePreviewSong() const {
  if (!ImportToolSong) return nullptr;
  // The cuts below remove events, so they are made on a copy and the tool's song stays whole.
  Midi1Data copy(*ImportToolSong, std::max<int32_t>(0x60000, ImportToolSong->capacity));
  const int32_t bar = beats_ * ImportToolSong->division;
  // One pair of start and end ticks. With firstBar_ 5, 4 beats and 240 ticks it is 4800 and 8640.
  const int32_t ranges[2] = {firstBar_ * bar, (firstBar_ + kRowCount) * bar};
  copy.KeepRanges(ranges, 1);
  copy.KeepOnlyChannel(channel_);
  auto preview = std::make_unique<Midi0Data>(kSongNotes, copy.division, 0x60000);
  copy.MergeToFormat0(*preview);
  if (preview->track) preview->track->MoveSysExFirst();
  return preview;
}

void CImportToolDlg::StopPreview() {
  // Without a preview nothing is touched, above all not isPlaying_, which may then be set for the
  // main window's own playing. Callers need not check first.
  if (!preview_) return;
  ++previewGeneration_;  // the end of the stopped preview changes nothing any more
  preview_->StopPlay();
  preview_.reset();
  if (isPlaying_) *isPlaying_ = 0;
  CButtonPicture::SetCaption(kPreviewButton, kPlayCaption);
  CopyRows();
}

void CImportToolDlg::TogglePreview() {
  if (!ImportToolSong) return;
  if (isPlaying_ && isPlaying_->load() == 1) {
    // The main window plays its own song: the tool leaves it alone.
    if (!preview_) return;
    StopPreview();
    return;
  }
  if (isPlaying_) *isPlaying_ = 1;
  // The device is reached through the main window's own pointer, so setting that to null after the
  // delete tells the main window it is gone.
  if (auditionDevice_ && *auditionDevice_) {
    (*auditionDevice_)->Close();
    delete *auditionDevice_;
    *auditionDevice_ = nullptr;
  }
  preview_ = MakePreviewSong();
  CButtonPicture::SetCaption(kPreviewButton, kStopCaption);
  if (config_) PlayerSettings().ReportingDeviceId = config_->midiOutDevice;
  QPointer<CImportToolDlg> self(this);
  // Numbered before playing starts, so even a preview that ends at once posts the current number.
  const uintptr_t generation = ++previewGeneration_;
  const int started = preview_->PlayWithCallback(
      [self, generation] {
        // The player's thread tells the panel, which acts on its own thread.
        if (self) plat::PostAppMessage(self.data(), kMsgPreviewEnd, generation);
      },
      nullptr, 1, 0);
  // A failed start is undone by the same path as a stop: the flag, the caption and the player go
  // back.
  if (started != 1) StopPreview();
}

// Runs from the posted message, so the player is deleted on the UI thread and not inside its own
// callback.
void CImportToolDlg::OnPreviewEnd() {
  if (isPlaying_) *isPlaying_ = 0;
  preview_.reset();
  CButtonPicture::SetCaption(kPreviewButton, kPlayCaption);
  CopyRows();
}

void CImportToolDlg::CopyPictures() {
  CopyRows();
  CKnobPicture::BlitAll();
}
