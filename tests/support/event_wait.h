// Waiting for an event in the Qt test programs: the event loop runs until the event has come.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace cantrel_test {

// The most a test waits for an event it needs: far beyond what any event takes on a busy
// machine, so that reaching it means the event never comes (and the test fails on it).
constexpr int kEventWaitMs = 120000;

// The time a poll of a test's (a timer looking for a dialog to act on) goes on looking: until
// kEventWaitMs have passed, or the test that started it has ended.
class PollTime {
 public:
  PollTime() : test_(::testing::UnitTest::GetInstance()->current_test_info()) { spent_.start(); }
  bool Over() const {
    return spent_.elapsed() >= kEventWaitMs ||
           ::testing::UnitTest::GetInstance()->current_test_info() != test_;
  }

 private:
  const ::testing::TestInfo* test_;
  QElapsedTimer spent_;
};

// Runs the event loop until `done` holds, `ms` at the most; whether `done` holds. It looks again
// after each event it handles, and sleeps between them, waking every few milliseconds (a thread
// may change what `done` reads without posting anything): the threads the test waits for keep
// the processor on a busy machine.
inline bool PumpUntil(const std::function<bool()>& done, int ms = kEventWaitMs) {
  QElapsedTimer spent;
  spent.start();
  QTimer wake;
  wake.start(5);
  while (!done()) {
    if (spent.elapsed() >= ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace cantrel_test
