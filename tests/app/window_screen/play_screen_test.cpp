// The program on a real X screen driven as a user drives it (Xvfb and xdotool): a right click on
// a bar's score row opens the bar menu, whose compose command fills the bar; after the play
// button, the knob turns while the song is arranged, then the play marker and the bar counter
// follow the song to its end. There is no audio output here: one message says so and the song
// plays silently. The exit button then ends the program. And the notice of silent play, told
// while the modal melody-channel dialog of an import previews a channel, belongs to that dialog
// and closes with a click on its OK. A number half typed into 小節数 waits through the box's own
// menu and another program's window taking the keyboard. No window manager runs. Every step waits
// for what the screen shows, with generous limits.
#include "app/page_geometry.h"
#include "platform/core/files.h"
#include "song/song_data.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <signal.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A virtual screen of its own, 1280 x 1024, ended with the test.
class XScreen {
 public:
  explicit XScreen(const fs::path& dir) : dir_(dir) {}
  ~XScreen() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }

  bool Start() {
    // The server outlives the script that starts it; its display and process id are kept.
    const fs::path script = dir_ / "xvfb.sh", display = dir_ / "display", pid = dir_ / "xvfb.pid";
    {
      std::ofstream out(script);
      out << "#!/bin/sh\n"
          << cantrel_test::XvfbStartLines(1280, 1024, dir_)
          << "echo \"$DISPLAY\" >" << Quote(display.string()) << "\n"
          << "echo \"$XVFB_PID\" >" << Quote(pid.string()) << "\n";
    }
    if (std::system(("sh " + Quote(script.string()) + " >/dev/null 2>&1").c_str()) != 0)
      return false;
    pid_ = std::atoi(ReadText(pid).c_str());
    name_ = ReadText(display);
    while (!name_.empty() && name_.back() == '\n') name_.pop_back();
    return pid_ > 0 && !name_.empty();
  }

  // A command run with this screen as its display.
  int Run(const std::string& command, std::string* out = nullptr) const {
    const fs::path capture = dir_ / "out.txt";
    const int status =
        std::system(("export DISPLAY=" + name_ + "; " + command + " >" + Quote(capture.string()) +
                     " 2>/dev/null").c_str());
    if (out) *out = ReadText(capture);
    return status;
  }

  QImage Shot() const {
    const fs::path shot = dir_ / "shot.png";
    if (Run("import -window root " + Quote(shot.string())) != 0) return QImage();
    return QImage(QString::fromStdString(shot.string()));
  }

  const std::string& Name() const { return name_; }

  // The server, for a failure's report: its display, whether its process lives and whether it
  // answers, and the windows on its screen (their ids, names, classes and places).
  std::string Report() const {
    std::ostringstream out;
    out << "the test's screen: " << name_ << ", its server (process " << pid_ << ") "
        << (pid_ > 0 && kill(pid_, 0) == 0 ? "runs" : "is gone") << " and "
        << (Run("xdpyinfo") == 0 ? "answers" : "does not answer") << "\n";
    std::string tree;
    Run("xwininfo -root -tree", &tree);
    out << "the windows on that screen:\n" << tree;
    return out.str();
  }

 private:
  fs::path dir_;
  std::string name_;
  int pid_ = 0;
};

// The program started on a screen in a folder of its own, with no sound server and no ALSA (the
// built-in synthesizer has nowhere to play) and no window manager; ended with the test when it
// is still running.
class SilentProgram {
 public:
  explicit SilentProgram(const fs::path& dir)
      : dir_(dir), log_(dir / "program.log"), status_(dir / "status"), pid_file_(dir / "pid") {}
  ~SilentProgram() {
    const int pid = std::atoi(ReadText(pid_file_).c_str());
    if (pid > 0 && !fs::exists(status_)) kill(pid, SIGTERM);
  }

  // `song`, when given, is the song file the program opens as it starts.
  bool Start(const XScreen& screen, const fs::path& song = fs::path()) {
    const fs::path program = fs::path(CANTREL_BINARY_DIR) / "app" / "cantrel";
    if (!fs::exists(program)) return false;
    // The display the program is given is kept beside its output, for a failure's report.
    const std::string start =
        "(echo \"$DISPLAY\" >" + Quote((dir_ / "display_used").string()) + "; cd " +
        Quote(dir_.string()) + " && XDG_DATA_HOME=" + Quote((dir_ / "data").string()) +
        " QT_QPA_PLATFORM=xcb QT_ENABLE_HIGHDPI_SCALING=0 ASAN_OPTIONS=detect_leaks=0"
        " PULSE_SERVER=unix:/nonexistent PIPEWIRE_REMOTE=/nonexistent"
        " ALSA_CONFIG_PATH=/nonexistent/alsa.conf " +
        Quote(program.string()) + (song.empty() ? "" : " " + Quote(song.string())) + " 2>" +
        Quote(log_.string()) + " & echo $! >" +
        Quote(pid_file_.string()) + "; wait $!; echo $? >" + Quote(status_.string()) +
        ") >/dev/null 2>&1 &";
    return screen.Run(start) == 0;
  }
  bool Ended() const { return fs::exists(status_); }
  std::string Log() const { return ReadText(log_); }

  // Why the program is not there, for a failure's message: how it ended (its exit status, or the
  // signal that ended it) or that it still runs, the display it was given, the test's screen and
  // its windows, and the program's output.
  std::string Report(const XScreen& screen) const {
    std::ostringstream out;
    out << "\n";
    if (Ended()) {
      // The status is written whole once its line has ended.
      const auto limit = Clock::now() + std::chrono::seconds(5);
      while (ReadText(status_).find('\n') == std::string::npos && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const int status = std::atoi(ReadText(status_).c_str());
      out << "the program ended with exit status " << status;
      if (status > 128) {
        out << " (signal " << status - 128 << ": " << strsignal(status - 128) << ")";
      }
      out << "\n";
    } else {
      out << "the program still runs (process " << ReadText(pid_file_) << ")\n";
    }
    std::string display = ReadText(dir_ / "display_used");
    while (!display.empty() && display.back() == '\n') display.pop_back();
    out << "the display it was given: " << display << "\n" << screen.Report();
    out << "program output:\n" << Log();
    return out.str();
  }

 private:
  fs::path dir_, log_, status_, pid_file_;
};

// A small rectangle of the screen read straight from the X server every few milliseconds (a
// screen shot through import takes half a second, and the knob turns faster), from Start to
// Stop: every picture it showed, each kept once when it changes.
class RectWatcher {
 public:
  RectWatcher(const std::string& display, const PageRect& r) : rect_(r) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~RectWatcher() {
    Stop();
    xcb_disconnect(connection_);
  }
  bool Ok() const { return root_ != 0; }

  void Start() {
    thread_ = std::thread([this] {
      while (!stop_) {
        QImage picture = Grab();
        if (!picture.isNull() && (pictures_.empty() || picture != pictures_.back()))
          pictures_.push_back(picture);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  const std::vector<QImage>& Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return pictures_;
  }

  // The rectangle as the screen shows it now.
  QImage Grab() {
    const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(rect_.left),
                      int16_t(rect_.top), uint16_t(w), uint16_t(h), ~0u),
        nullptr);
    if (!reply) return QImage();
    QImage picture;
    // A 24-bit screen keeps its pixels in 32 bits, as QImage's RGB32 does.
    if (reply->depth == 24 && xcb_get_image_data_length(reply) >= w * h * 4) {
      picture = QImage(w, h, QImage::Format_RGB32);
      const uint8_t* data = xcb_get_image_data(reply);
      for (int y = 0; y < h; ++y) std::memcpy(picture.scanLine(y), data + y * w * 4, size_t(w) * 4);
    }
    std::free(reply);
    return picture;
  }

 private:
  PageRect rect_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<QImage> pictures_;
};

// The angles, in the knob's degrees (0 down, 90 right, 180 up), at which its ring shows the green
// arc of its value, among those that the counter in its middle (`hidden`) leaves in sight. At
// value 0 the arc runs from 180 to 237; the value turns it back by 3.6 degrees a unit.
std::vector<int> ArcAngles(const QImage& knob, const PageRect& hidden) {
  const int cx = knob.width() / 2, cy = knob.height() / 2;
  std::vector<int> angles;
  for (int t = 0; t < 360; ++t) {
    const double a = t * M_PI / 180;
    const int x = int(std::sin(a) * 15 + cx), y = int(std::cos(a) * 15 + cy);
    if (x >= hidden.left && x < hidden.right && y >= hidden.top && y < hidden.bottom) continue;
    const QColor c(knob.pixel(x, y));
    if (c.green() > c.red() + 16) angles.push_back(t);
  }
  return angles;
}

// Whether two screens differ inside a rectangle (screen pixels), outside `hole` when given.
bool Differs(const QImage& a, const QImage& b, const PageRect& r, const PageRect* hole = nullptr) {
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      if (hole && x >= hole->left && x < hole->right && y >= hole->top && y < hole->bottom)
        continue;
      if (a.pixel(x, y) != b.pixel(x, y)) return true;
    }
  }
  return false;
}

PageRect Shift(const PageRect& r, int dx, int dy) {
  return PageRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Whether a picture holds more than one colour: something is drawn there.
bool HasDrawing(const QImage& picture) {
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixel(x, y) != picture.pixel(0, 0)) return true;
  return false;
}

// Polls a rectangle of the screen until `done` holds for what it shows, or the time is up.
bool WaitForRect(const std::string& display, const PageRect& r,
                 const std::function<bool(const QImage&)>& done, int seconds) {
  RectWatcher watcher(display, r);
  if (!watcher.Ok()) return false;
  const auto limit = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < limit) {
    const QImage picture = watcher.Grab();
    if (!picture.isNull() && done(picture)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(PlayScreenTest, ComposeABarFromItsMenuAndPlayTheSongSilently) {
  for (const char* tool : {"Xvfb", "xdpyinfo", "xdotool", "xprop", "import"}) {
    CANTREL_NEED(OnPath(tool), std::string(tool) + " (packages xvfb, xdotool, x11-utils, imagemagick)");
  }
  const fs::path dir = cantrel_test::TempDir();
  const fs::path log = dir / "program.log", status = dir / "status";

  XScreen screen(dir);
  ASSERT_TRUE(screen.Start()) << "Xvfb did not start";
  SilentProgram program(dir);
  ASSERT_TRUE(program.Start(screen));

  PageLayout L;
  ASSERT_TRUE(ComputePageLayout(5, 100, 1280, 1024, &L));
  // Without a window manager the client area lies where the mode puts the window.
  const int ox = L.geometry.x, oy = 0;
  auto at = [&](const QImage& img, int x, int y) { return QColor(img.pixel(ox + x, oy + y)); };
  const fs::path artifacts = fs::path(CANTREL_BINARY_DIR) / "artifacts";

  // Message boxes (the program's dialog windows) are answered with Enter so that they hide
  // nothing and hold nothing up; every box seen is kept. The main window is a normal window. A
  // box that comes before the main window is kept on a screen shot first (a box the start shows
  // may be what ends the program).
  std::set<std::string> boxes;
  std::set<std::string> normal;
  std::vector<std::string> early;  // the screen shots of the boxes met before the main window
  auto handle_boxes = [&] {
    std::string ids;
    screen.Run("xdotool search --onlyvisible --class cantrel", &ids);
    std::istringstream in(ids);
    std::string id;
    while (in >> id) {
      std::string type;
      screen.Run("xprop -id " + id + " _NET_WM_WINDOW_TYPE", &type);
      if (type.find("_NET_WM_WINDOW_TYPE_NORMAL") != std::string::npos) normal.insert(id);
      if (type.find("_NET_WM_WINDOW_TYPE_DIALOG") == std::string::npos) continue;
      if (boxes.insert(id).second && normal.empty()) {
        fs::create_directories(artifacts);
        const fs::path kept = artifacts / ("play_screen_early_box_" + id + ".png");
        screen.Shot().save(QString::fromStdString(kept.string()));
        early.push_back(kept.string());
      }
      screen.Run("xdotool windowfocus " + id + " key Return");
    }
  };
  // What a failure says: the boxes answered before the main window showed, how the program ended
  // or that it runs, the display, the screen and its windows, the program's output.
  auto report = [&] {
    std::string said = "\nboxes answered before the main window showed: " +
                       std::to_string(early.size());
    for (const std::string& shot_file : early) said += "\n  " + shot_file;
    return said + program.Report(screen);
  };
  // Clicks, and takes the pointer off the window so that no tool tip comes up.
  auto click = [&](int x, int y, int button) {
    screen.Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " +
               std::to_string(button));
    if (button == 1) screen.Run("xdotool mousemove 1200 1000");
  };

  // Polls the screen until `done` holds for a shot, or the time is up.
  QImage shot;
  auto wait_for = [&](const std::function<bool(const QImage&)>& done, int seconds) {
    const auto limit = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < limit) {
      if (fs::exists(status)) return false;
      handle_boxes();
      shot = screen.Shot();
      if (!shot.isNull() && shot.width() == 1280 && done(shot)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The last screen is kept for whoever looks at the failed run.
    fs::create_directories(artifacts);
    shot.save(QString::fromStdString((artifacts / "play_screen_failed.png").string()));
    return false;
  };

  // The window comes up and draws (slowly on a busy machine).
  const PageRect& chord = L.chordCells[0];
  ASSERT_TRUE(wait_for(
      [&](const QImage& s) {
        return at(s, chord.left + 4, chord.top + 4) == QColor(220, 255, 180);
      },
      180))
      << "the window never showed" << report();
  EXPECT_FALSE(normal.empty()) << "the main window is not shown as a normal window";
  // The screen that stands still once everything is drawn: two shots in a row alike.
  auto wait_still = [&](int seconds) {
    QImage last;
    return wait_for(
        [&](const QImage& s) {
          const bool same = s == last;
          last = s;
          return same;
        },
        seconds);
  };
  ASSERT_TRUE(wait_still(60)) << "the window never stood still" << report();
  const QImage idle = shot;

  // A right click on bar 1's score row; the menu: the last group (automatic composing), its
  // third command (melody and chords of this bar). A melody drawn for one bar may now and then
  // be all rests, which leave the melody box as it was: the user composes the bar again.
  const PageRect row = Shift(L.scoreRows[0], ox, oy);
  const PageRect melody = Shift(L.melodyBoxes[0], ox, oy);
  const PageRect whole{0, 0, 1280, 1024};
  const int cx = row.left + 40, cy = row.top + 30;
  bool composed = false;
  for (int attempt = 0; attempt < 6 && !composed; ++attempt) {
    ASSERT_TRUE(wait_for([](const QImage&) { return true; }, 30));
    const QImage closed = shot;
    click(cx, cy, 3);
    const PageRect near_menu{cx + 4, cy + 4, cx + 60, cy + 40};
    ASSERT_TRUE(wait_for([&](const QImage& s) { return Differs(s, closed, near_menu); }, 60))
        << "the bar menu never opened" << report();
    // The pointer leaves the menu's corner, so that it highlights nothing: Up then reaches the
    // last group, Right opens it on its first command. Each key that moves in the menu is sent
    // once the menu has drawn what the last one did: a key that comes while a menu is still
    // opening may go to the other menu.
    screen.Run("xdotool mousemove 1200 1000");
    ASSERT_TRUE(wait_still(60)) << "the bar menu never stood still" << report();
    for (const char* key : {"Up", "Right", "Down", "Down"}) {
      ASSERT_TRUE(wait_for([](const QImage&) { return true; }, 30));
      const QImage before = shot;
      screen.Run(std::string("xdotool key ") + key);
      ASSERT_TRUE(wait_for([&](const QImage& s) { return Differs(s, before, whole); }, 60))
          << "the bar menu did not take " << key << report();
    }
    screen.Run("xdotool key Return");
    composed = wait_for([&](const QImage& s) { return Differs(s, idle, melody); }, 15);
  }
  ASSERT_TRUE(composed) << "the bar was not composed" << report();

  // Play, with the knob watched from the click until the song plays.
  RectWatcher knob(screen.Name(), Shift(L.knob, ox, oy));
  ASSERT_TRUE(knob.Ok()) << "cannot read the screen from the X server";
  knob.Start();
  const PageRect play = Shift(L.toolbar[8].rect, ox, oy);
  click((play.left + play.right) / 2, (play.top + play.bottom) / 2, 1);
  const PageRect counter = Shift(L.counter, ox, oy);
  const QColor marker(255, 200, 200);
  auto marked_slot = [&](const QImage& s) {
    for (int slot = 0; slot < L.barsPerPage; ++slot) {
      const PageRect& r = L.scoreRows[slot];
      for (const int y : {r.top + 3, r.bottom - 4})
        if (at(s, r.left + 3, y) == marker) return slot;
    }
    return -1;
  };
  std::vector<int> rows;          // the marked row of each shot that had one, in order
  std::vector<QImage> counters;    // the screen at each new marked row
  int unmarked_after = 0;
  const bool ended = wait_for(
      [&](const QImage& s) {
        const int slot = marked_slot(s);
        if (slot >= 0 && rows.empty()) knob.Stop();
        if (slot >= 0) {
          if (rows.empty() || rows.back() != slot) counters.push_back(s);
          rows.push_back(slot);
          unmarked_after = 0;
        } else if (!rows.empty()) {
          ++unmarked_after;
        }
        return unmarked_after >= 3;
      },
      300);
  ASSERT_FALSE(rows.empty()) << "the play marker never showed" << report();
  // While the song was arranged the knob turned: each progress step draws it anew, and the last
  // one stays in sight while the song plays. Value 0 is all it shows otherwise: its arc stands
  // where value 0 puts it. Any other picture is one the steps drew (the arc elsewhere or
  // behind the counter, or the second display mode's circle).
  const PageRect hidden = Shift(L.counter, -L.knob.left, -L.knob.top);
  const std::vector<QImage>& pictures = knob.Stop();
  int turned = 0;
  std::string seen;
  for (const QImage& picture : pictures) {
    const std::vector<int> arc = ArcAngles(picture, hidden);
    const bool drawn = [&] {  // anything but the knob's background outside the counter
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
          if (!(x >= hidden.left && x < hidden.right && y >= hidden.top && y < hidden.bottom) &&
              picture.pixel(x, y) != picture.pixel(0, 0))
            return true;
      return false;
    }();
    if (drawn && (arc.empty() || std::any_of(arc.begin(), arc.end(), [](int t) {
                    return t < 174 || t > 243;
                  })))
      ++turned;
    seen += arc.empty() ? " (none)"
                        : " " + std::to_string(arc.front()) + "-" + std::to_string(arc.back());
  }
  EXPECT_GE(turned, 1)
      << "the knob did not turn while the song was arranged; its arcs:" << seen;
  EXPECT_TRUE(ended) << "the song never ended";
  // The marker walks from the first bar forward, bar by bar. A bar lasts two seconds, and on a
  // busy machine a screen may take longer than that: the first one seen may show the second.
  EXPECT_LE(rows.front(), 1);
  std::set<int> distinct(rows.begin(), rows.end());
  EXPECT_GE(distinct.size(), 2u) << "the marker never moved";
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i], rows[i - 1]);
  // The counter shows another number when the marker stands on another bar.
  ASSERT_GE(counters.size(), 2u);
  EXPECT_TRUE(Differs(counters.front(), counters.back(), counter)) << "the counter stood still";

  // No audio output: a message said so (notices of parts the arrangement leaves silent may come
  // before it), and the song played on all the same.
  EXPECT_GE(boxes.size(), 1u) << "no message told of the missing audio output";

  // The exit button ends the program, which saves the song.
  const PageRect exit = Shift(L.toolbar[0].rect, ox, oy);
  click((exit.left + exit.right) / 2, (exit.top + exit.bottom) / 2, 1);
  const auto limit = Clock::now() + std::chrono::seconds(120);
  while (!fs::exists(status) && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(fs::exists(status)) << "the exit did not end the program" << report();
  // The status is written whole once its line has ended.
  while (ReadText(status).find('\n') == std::string::npos && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadText(status), "0\n") << ReadText(log);
  EXPECT_EQ(plat::FileSize(dir / "data" / "cantrel" / "data_kv.dat"), 121880);
}

// A window of the program on the screen.
struct ShownWindow {
  std::string id, name;
  int x = 0, y = 0, width = 0, height = 0;
};

// The program's windows that are on the screen now, with their places (without a window manager
// a window's place is its client area's).
std::vector<ShownWindow> ProgramWindows(const XScreen& screen) {
  std::vector<ShownWindow> out;
  std::string ids;
  screen.Run("xdotool search --onlyvisible --class cantrel", &ids);
  std::istringstream in(ids);
  std::string id;
  while (in >> id) {
    ShownWindow w;
    w.id = id;
    screen.Run("xdotool getwindowname " + id, &w.name);
    while (!w.name.empty() && w.name.back() == '\n') w.name.pop_back();
    std::string geometry;
    screen.Run("xdotool getwindowgeometry --shell " + id, &geometry);
    std::istringstream lines(geometry);
    std::string line;
    while (std::getline(lines, line)) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      const int value = std::atoi(line.c_str() + eq + 1);
      if (key == "X") w.x = value;
      if (key == "Y") w.y = value;
      if (key == "WIDTH") w.width = value;
      if (key == "HEIGHT") w.height = value;
    }
    out.push_back(w);
  }
  return out;
}

// The window that another window is kept above (its owner), as xprop names it ("" for none).
std::string OwnerOf(const XScreen& screen, const std::string& id) {
  std::string said;
  screen.Run("xprop -id " + id + " WM_TRANSIENT_FOR", &said);
  const size_t hash = said.find("# ");
  if (hash == std::string::npos) return "";
  return std::to_string(std::strtoul(said.c_str() + hash + 2, nullptr, 16));
}

TEST(PlayScreenTest, TheSilentPlayNoticeOverAModalDialogClosesWithAClickOnItsOk) {
  for (const char* tool : {"Xvfb", "xdpyinfo", "xdotool", "xprop"}) {
    CANTREL_NEED(OnPath(tool), std::string(tool) + " (packages xvfb, xdotool, x11-utils)");
  }
  const fs::path song = cantrel_test::DataPath("midi/songs/band_f1.mid");
  ASSERT_TRUE(fs::exists(song)) << song;
  const fs::path dir = cantrel_test::TempDir();
  XScreen screen(dir);
  ASSERT_TRUE(screen.Start()) << "Xvfb did not start";
  SilentProgram program(dir);
  ASSERT_TRUE(program.Start(screen));

  auto click = [&](int x, int y) {
    screen.Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  };
  // Waits until a window of the program shows that `match` takes, or the time is up.
  auto wait_window = [&](const std::function<bool(const ShownWindow&)>& match, int seconds,
                         ShownWindow* found) {
    const auto limit = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < limit && !program.Ended()) {
      for (const ShownWindow& w : ProgramWindows(screen)) {
        if (match(w)) {
          if (found) *found = w;
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  };
  // Waits until the window is no longer on the screen, or the time is up.
  auto wait_gone = [&](const std::string& id, int seconds) {
    const auto limit = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < limit) {
      const std::vector<ShownWindow> shown = ProgramWindows(screen);
      if (std::none_of(shown.begin(), shown.end(), [&](const ShownWindow& w) { return w.id == id; }))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  };
  auto named = [](const std::string& name) {
    return [name](const ShownWindow& w) { return w.name == name; };
  };

  ShownWindow main;
  ASSERT_TRUE(wait_window(named("Cantrel"), 180, &main))
      << "the window never showed" << program.Report(screen);
  PageLayout L;
  ASSERT_TRUE(ComputePageLayout(5, 100, 1280, 1024, &L));
  // It draws its page: the first chord cell shows its colour.
  const PageRect& cell = L.chordCells[0];
  ASSERT_TRUE(WaitForRect(
      screen.Name(), Shift(cell, main.x, main.y),
      [](const QImage& s) { return QColor(s.pixel(4, 4)) == QColor(220, 255, 180); }, 180))
      << "the window never drew its page" << program.Report(screen);

  // 外部/印刷, then the menu's import button (its client area at 10, 10 - 98, 40).
  const PageRect& external = L.toolbar[4].rect;
  click(main.x + (external.left + external.right) / 2, main.y + (external.top + external.bottom) / 2);
  ShownWindow menu;
  ASSERT_TRUE(wait_window(named(u8"外部入出力/印刷"), 60, &menu)) << program.Report(screen);
  click(menu.x + 54, menu.y + 25);

  // The file dialog takes the song's path; the boxes that reading it brings are answered.
  ShownWindow open;
  ASSERT_TRUE(wait_window(named(u8"開く"), 60, &open)) << program.Report(screen);
  screen.Run("xdotool windowfocus --sync " + open.id + " type --delay 20 " + Quote(song.string()));
  screen.Run("xdotool key Return");
  ShownWindow channel;
  const bool asked = wait_window(
      [&](const ShownWindow& w) {
        if (w.name == "Melody Channel") return true;
        if (w.id != main.id && w.name == "Cantrel")
          screen.Run("xdotool windowfocus --sync " + w.id + " key Return");
        return false;
      },
      120, &channel);
  ASSERT_TRUE(asked) << "the melody channel was not asked for" << program.Report(screen);

  // 試聴 (its client area at 93, 50 - 181, 80): the preview plays on the silent device, and the
  // notice comes over the dialog, owned by it.
  ASSERT_TRUE(WaitForRect(screen.Name(),
                          PageRect{channel.x + 93, channel.y + 50, channel.x + 181, channel.y + 80},
                          HasDrawing, 60))
      << "the dialog never drew its preview button" << program.Report(screen);
  click(channel.x + 137, channel.y + 65);
  ShownWindow notice;
  ASSERT_TRUE(wait_window(
      [&](const ShownWindow& w) {
        return w.name == "Cantrel" && w.id != main.id && w.id != channel.id;
      },
      60, &notice))
      << "no notice told of the silent play" << program.Report(screen);
  EXPECT_EQ(OwnerOf(screen, notice.id), channel.id) << "the notice is not the dialog's";

  // A real click on its OK (the box's one button, at its lower right) closes it; the dialog
  // stays and waits for its own buttons.
  const PageRect ok{notice.x + notice.width - 90, notice.y + notice.height - 36,
                    notice.x + notice.width - 10, notice.y + notice.height - 8};
  ASSERT_TRUE(WaitForRect(screen.Name(), ok, HasDrawing, 60))
      << "the notice never drew its button" << program.Report(screen);
  click(notice.x + notice.width - 50, notice.y + notice.height - 22);
  const bool closed = wait_gone(notice.id, 20);
  EXPECT_TRUE(closed) << "the notice's OK did not close it";
  ShownWindow still;
  EXPECT_TRUE(wait_window(named("Melody Channel"), 5, &still)) << "the dialog went with it";

  // 読込 (its client area at 5, 50 - 93, 80) takes the channel and closes the dialog.
  click(channel.x + 49, channel.y + 65);
  const bool dialogGone = wait_gone(channel.id, 60);
  EXPECT_TRUE(dialogGone) << "its load button did not close the dialog" << program.Report(screen);
  EXPECT_FALSE(program.Ended()) << program.Report(screen);
}

// On a real X screen, driven with xdotool (no window manager runs): "1" typed into 小節数 on the
// way to 12 over a song of eight bars whose chords differ, then the box's own menu opened with a
// right click and left with Escape, and the keyboard given to another program's window and taken
// back. The platform's own focus moves (the menu's, the other window's) leave the "1" waiting:
// meanwhile the page still shows eight bars, and End, "2" and Tab give twelve, every chord kept,
// as the song the exit saves holds. (Without a window manager its own menu cannot be opened;
// what it does to the program, taking the keyboard away, is what the other window does.)
TEST(PlayScreenTest, AHalfTypedBarCountWaitsThroughTheBoxsMenuAndAnotherProgram) {
  for (const char* tool : {"Xvfb", "xdpyinfo", "xdotool", "xmessage"}) {
    CANTREL_NEED(OnPath(tool), std::string(tool) + " (packages xvfb, xdotool, x11-utils)");
  }
  const fs::path dir = cantrel_test::TempDir();
  const fs::path song = dir / "eight.mwd";
  // C, FM7, CM7, FM7, G7, CM7, FM7 and G7sus4: roots and chord types.
  const std::vector<std::pair<int, int>> chords = {{0, 0}, {5, 3}, {0, 3}, {5, 3},
                                                   {7, 2}, {0, 3}, {5, 3}, {7, 8}};
  {
    CSongData eight;
    eight.Reset(8, 4, 0, 1);
    for (int bar = 0; bar < 8; ++bar) {
      eight.SetChord(bar, 0, chords[bar].first, chords[bar].second, 4, 0, false);
    }
    fs::path target = song;
    ASSERT_TRUE(eight.SaveAs(4, 0, &target, 1));
  }
  XScreen screen(dir);
  ASSERT_TRUE(screen.Start()) << "Xvfb did not start";
  SilentProgram program(dir);
  ASSERT_TRUE(program.Start(screen, song));
  // The main window, named after the song it opened.
  auto mainWindow = [&](ShownWindow* found) {
    const auto limit = Clock::now() + std::chrono::seconds(180);
    while (Clock::now() < limit && !program.Ended()) {
      for (const ShownWindow& w : ProgramWindows(screen)) {
        if (w.name == "eight.mwd") {
          *found = w;
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  };
  ShownWindow main;
  ASSERT_TRUE(mainWindow(&main)) << "the window never showed" << program.Report(screen);
  PageLayout L;
  ASSERT_TRUE(ComputePageLayout(5, 100, 1280, 1024, &L));
  // A melody box of a bar of the song is green, one past its end grey.
  const QColor past(200, 200, 200);
  const PageRect page{main.x, main.y, main.x + L.clientWidth, main.y + L.clientHeight};
  auto shows = [&](int songBars) {
    return WaitForRect(
        screen.Name(), page,
        [&](const QImage& s) {
          auto box = [&](int bar) {
            return QColor(s.pixel(L.melodyBoxes[bar].left + 5, L.melodyBoxes[bar].top + 5));
          };
          return box(songBars - 1) != past && box(songBars) == past;
        },
        180);
  };
  ASSERT_TRUE(shows(8)) << "the song of eight bars never showed" << program.Report(screen);

  // 小節数 clicked into, its "8" selected with the keys and "1" typed over it; the pointer then
  // leaves the window, so that no tool tip comes up.
  const PageRect& edit = L.topLine[kTopBarCountEdit];
  const int bx = main.x + edit.left + 6, by = main.y + (edit.top + edit.bottom) / 2;
  const std::string overBox = "xdotool mousemove " + std::to_string(bx) + " " + std::to_string(by);
  screen.Run(overBox + " click 1 mousemove 1200 1000");
  screen.Run("xdotool key End shift+Home 1");
  // Below the box, where its menu opens: what the page shows there once it stands still.
  const PageRect nearMenu{bx + 4, by + 14, bx + 80, by + 60};
  QImage below;
  ASSERT_TRUE(WaitForRect(
      screen.Name(), nearMenu,
      [&](const QImage& s) {
        const bool still = s == below;
        below = s;
        return still;
      },
      60));

  // The box's own menu, opened with a right click and left with Escape.
  screen.Run(overBox + " click 3 mousemove 1200 1000");
  ASSERT_TRUE(WaitForRect(screen.Name(), nearMenu, [&](const QImage& s) { return s != below; }, 60))
      << "the box's menu never opened" << program.Report(screen);
  screen.Run("xdotool key Escape");
  EXPECT_TRUE(shows(8)) << "the song keeps its eight bars" << program.Report(screen);
  ASSERT_TRUE(WaitForRect(screen.Name(), nearMenu, [&](const QImage& s) { return s == below; }, 60))
      << "the box's menu never closed, or the page changed" << program.Report(screen);

  // Another program's window takes the keyboard, then the program's window takes it back.
  screen.Run("(xmessage -geometry +1000+900 elsewhere >/dev/null 2>&1 &)");
  std::string other;
  ASSERT_EQ(screen.Run("xdotool search --sync --onlyvisible --class Xmessage | head -n 1", &other),
            0);
  while (!other.empty() && other.back() == '\n') other.pop_back();
  ASSERT_FALSE(other.empty());
  ASSERT_EQ(screen.Run("xdotool windowfocus --sync " + other), 0);
  EXPECT_TRUE(shows(8)) << "while the user is away the song keeps its eight bars"
                        << program.Report(screen);
  ASSERT_EQ(screen.Run("xdotool windowfocus --sync " + main.id), 0);
  EXPECT_TRUE(shows(8));

  // End, "2" and Tab: twelve bars.
  screen.Run("xdotool key End 2 Tab");
  ASSERT_TRUE(shows(12)) << "the song never showed twelve bars" << program.Report(screen);

  // The exit saves the song: twelve bars, the chords of the first eight as they were.
  const std::string pid = ReadText(dir / "pid");
  ASSERT_EQ(std::system(("kill -TERM " + pid).c_str()), 0);
  const auto limit = Clock::now() + std::chrono::seconds(120);
  while (!program.Ended() && Clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(program.Ended()) << program.Report(screen);
  int songBars = 0, beats = 4, key = 0;
  bool read = false;
  const std::unique_ptr<CSongData> saved = CSongData::LoadFromFile(
      dir / "data" / "cantrel" / "data_kv.dat", &songBars, &beats, &key, nullptr, &read);
  ASSERT_TRUE(read && saved);
  EXPECT_EQ(songBars, 12);
  for (int bar = 0; bar < 8; ++bar) {
    int root = -1, type = -1, chordKey = 0, bass = -1;
    saved->GetChord(bar, 0, &root, &type, &chordKey, &bass, 0);
    EXPECT_EQ(std::make_pair(root, type), chords[bar]) << "bar " << bar + 1;
  }
}

}  // namespace
