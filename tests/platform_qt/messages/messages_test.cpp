// Posted and sent messages, window timers, the message-box sink and the text converter.
#include "platform/qt/app_message.h"
#include "platform/qt/qt_message_sink.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/ui_timer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Keeps a copy of each application message it is handed, since the event itself does not outlive
// its delivery. Other custom events give a null pointer from IsAppMessage and are passed over.
class Receiver : public QObject {
 public:
  std::vector<plat::AppMessage> got;
  // 0 until a message is handled, then 1 for the UI thread or 2 for another.
  std::atomic<int> handledOn{0};

 protected:
  void customEvent(QEvent* e) override {
    if (const plat::AppMessage* m = plat::IsAppMessage(e)) {
      got.push_back(*m);
      handledOn = QThread::currentThread() == qApp->thread() ? 1 : 2;
    }
  }
};

// Runs the event loop until `done` or a generous bound.
template <typename Pred>
void PumpUntil(Pred done) {
  // Gives up after 5000 ms without saying so, which is why callers check their condition again
  // afterwards.
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

TEST(AppMessageTest, PostedMessagesArriveInOrderOnTheReceiversThread) {
  Receiver r;
  std::thread worker([&]() {
    plat::PostAppMessage(&r, plat::WM_APP + 19, 7, -3);
    plat::PostAppMessage(&r, plat::WM_APP + 36, 1, 2);
  });
  // Joining before any event is processed works because posting does not wait for the receiver.
  worker.join();
  // The receiver belongs to this thread, whose event loop has not run yet, so both messages are
  // still queued.
  EXPECT_TRUE(r.got.empty()) << "posting does not deliver at once";
  PumpUntil([&]() { return r.got.size() == 2; });
  ASSERT_EQ(r.got.size(), 2u);
  EXPECT_EQ(r.got[0].message, plat::WM_APP + 19);
  EXPECT_EQ(r.got[0].wparam, 7u);
  EXPECT_EQ(r.got[0].lparam, -3);
  EXPECT_EQ(r.got[1].message, plat::WM_APP + 36);
  EXPECT_EQ(r.handledOn.load(), 1);
  EXPECT_FALSE(plat::PostAppMessage(nullptr, 1));
}

TEST(AppMessageTest, SendFromTheUiThreadIsHandledAtOnce) {
  Receiver r;
  EXPECT_TRUE(plat::SendAppMessage(&r, plat::WM_APP + 12));
  // No events are processed in between: the handler ran inside the send call.
  ASSERT_EQ(r.got.size(), 1u);
  EXPECT_EQ(r.got[0].message, plat::WM_APP + 12);
}

TEST(AppMessageTest, SendFromAWorkerWaitsUntilHandled) {
  Receiver r;
  std::atomic<bool> returned{false};
  // Starts at 99, so a worker that never got as far as storing the size cannot pass for a right or
  // an empty result.
  std::atomic<size_t> seenAtReturn{99};
  std::thread worker([&]() {
    plat::SendAppMessage(&r, plat::WM_APP + 30, 5, 0);
    seenAtReturn = r.got.size();
    returned = true;
  });
  // The loop must run before the join. The worker waits for this thread to handle the message, so
  // joining first would leave each thread waiting for the other.
  PumpUntil([&]() { return returned.load(); });
  worker.join();
  EXPECT_EQ(seenAtReturn.load(), 1u);
  EXPECT_EQ(r.handledOn.load(), 1);
}

TEST(UiTimersTest, SetKillAndRestartByNumber) {
  plat::UiTimers timers;
  std::vector<int> fired;
  timers.SetTimer(103, 1, [&](int id) {
    fired.push_back(id);
    // Killing the timer from its own callback must work, and it keeps the 1 ms timer from firing
    // again and adding to the list.
    timers.KillTimer(id);  // a one-shot, as the audition timer is
  });
  EXPECT_TRUE(timers.IsRunning(103));
  PumpUntil([&]() { return !fired.empty(); });
  EXPECT_EQ(fired, std::vector<int>{103});
  EXPECT_FALSE(timers.IsRunning(103));
  timers.KillTimer(999);  // unknown: nothing
  // At 100000 ms it cannot fire within PumpUntil's bound. The second call with the same number
  // must replace both interval and callback; 102 * 10 = 1020 shows which callback ran.
  timers.SetTimer(102, 100000, [](int) {});
  timers.SetTimer(102, 1, [&](int id) { fired.push_back(id * 10); timers.KillTimer(id); });
  PumpUntil([&]() { return fired.size() == 2; });
  EXPECT_EQ(fired.back(), 1020) << "setting a running number replaces it";
}

TEST(UiTimersTest, AllTimersCanBeKilledFromATimersOwnCallback) {
  // As the window's release does when it runs from a timer's work.
  plat::UiTimers timers;
  int fired = 0;
  timers.SetTimer(5, 1, [&](int) {
    ++fired;
    // Destroys or stops the timer whose callback is still running, so the callback has to survive
    // its own removal.
    timers.KillAll();
  });
  timers.SetTimer(6, 100000, [](int) {});
  PumpUntil([&]() { return fired > 0; });
  // More passes of the loop give a timer that was not really stopped the chance to fire again and
  // break the count of 1.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timers.IsRunning(5));
  EXPECT_FALSE(timers.IsRunning(6));
}

TEST(UiTimersTest, AWorkerCanSetATimerThatRunsOnTheUiThread) {
  plat::UiTimers timers;
  std::atomic<int> firedOn{0};
  std::thread worker([&]() {
    timers.SetTimer(102, 1, [&](int id) {
      firedOn = QThread::currentThread() == qApp->thread() ? 1 : 2;
      timers.KillTimer(id);
    });
  });
  // The worker has ended before the loop runs, so the timer cannot depend on that thread; it has
  // to fire on the UI thread.
  worker.join();
  PumpUntil([&]() { return firedOn.load() != 0; });
  EXPECT_EQ(firedOn.load(), 1);
}

// Presses a button of the message box that is open, as soon as there is one.
void AnswerNextBox(QMessageBox::StandardButton button, QString* text = nullptr) {
  // Must be called before the box is opened: Show blocks in an event loop of its own, and this
  // timer fires inside that loop. It looks again each millisecond until a box is visible.
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, [poll, button, text]() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box && box->isVisible()) {
        // Written later, from the timer, so the caller's string has to live until the box is
        // answered.
        if (text) *text = box->text();
        box->button(button)->click();
        poll->stop();
        // Deleted later and not at once, because this code runs inside the timer's own signal.
        poll->deleteLater();
        return;
      }
    }
  });
  poll->start(1);
}

TEST(QtMessageSinkTest, QuestionsAnswerOkOrCancel) {
  plat::QtMessageSink sink("Cantrel");
  QString text;
  AnswerNextBox(QMessageBox::Cancel, &text);
  EXPECT_EQ(sink.Show(plat::BoxKind::Confirm, "曲をクリアしますか？"), plat::kIdCancel);
  // Spelled as UTF-8 bytes, so the expected text does not depend on the encoding of this source
  // file.
  EXPECT_EQ(text, QString::fromUtf8("\xE6\x9B\xB2\xE3\x82\x92\xE3\x82\xAF\xE3\x83\xAA\xE3\x82\xA2"
                                    "\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x81\x8B\xEF\xBC\x9F"));
  AnswerNextBox(QMessageBox::Ok);
  EXPECT_EQ(sink.Show(plat::BoxKind::Confirm, "x"), plat::kIdOk);
  AnswerNextBox(QMessageBox::Ok);
  EXPECT_EQ(sink.Show(plat::BoxKind::Error, "x"), plat::kIdOk);
}

TEST(QtMessageSinkTest, AWorkersBoxRunsOnTheUiThreadAndWaitsForTheAnswer) {
  plat::QtMessageSink sink("Cantrel");
  std::atomic<int> answer{0};
  std::thread worker([&]() { answer = sink.Show(plat::BoxKind::Confirm, "worker"); });
  AnswerNextBox(QMessageBox::Cancel);
  // The box can open and the poll can fire only while this thread processes events, so the join
  // has to wait until the answer is in; 0 stands for no answer yet.
  PumpUntil([&]() { return answer.load() != 0; });
  worker.join();
  EXPECT_EQ(answer.load(), plat::kIdCancel);
}

// The notices on the screen (message boxes shown without a run of their own), by text.
std::vector<QMessageBox*> Notices(const QString& text) {
  std::vector<QMessageBox*> out;
  for (QWidget* w : QApplication::allWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // Visibility matters: a box that is closed but not yet deleted is still among the widgets and
    // must not count.
    if (box && box->isVisible() && box->text() == text) out.push_back(box);
  }
  return out;
}

// A click on a box's OK button (a modal window that blocks the box is the real screen's test's
// matter: here the click reaches the button all the same).
void ClickOk(QMessageBox* box) {
  QAbstractButton* ok = box->button(QMessageBox::Ok);
  QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
}

// A sink whose boxes go over a window on the screen, and the text of the notice it is told.
class SinkOverWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.show();
    sink.SetParent(&window);
  }
  // The window is declared after the sink and so is destroyed before it; clearing the parent first
  // keeps the sink from holding a pointer to a window that is gone.
  void TearDown() override { sink.SetParent(nullptr); }

  plat::QtMessageSink sink{"Cantrel"};
  QWidget window;
  const QString text = QStringLiteral("notice");
};

TEST_F(SinkOverWindowTest, ANoticeOverAModalDialogBelongsToItAndItsOkClosesIt) {
  QDialog dialog(&window);
  bool dialogStayed = false;
  // With a delay of 0 this runs as soon as dialog.exec() starts its event loop, so the notices are
  // told while the dialog is open and modal.
  QTimer::singleShot(0, &dialog, [&] {
    // Told twice while the dialog waits: one notice, over the dialog, modal, closed by its OK.
    sink.Notify("notice");
    sink.Notify("notice");
    const std::vector<QMessageBox*> shown = Notices(text);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->parentWidget(), &dialog);
    EXPECT_TRUE(shown[0]->isModal());
    ClickOk(shown[0]);
    PumpUntil([&] { return Notices(text).empty(); });
    EXPECT_TRUE(Notices(text).empty()) << "the notice's OK did not close it";
    // Read before accept(), which hides the dialog. It proves that the notice's OK closed the
    // notice alone.
    dialogStayed = dialog.isVisible();
    dialog.accept();
  });
  dialog.exec();
  EXPECT_TRUE(dialogStayed);
}

TEST_F(SinkOverWindowTest, ABoxAskedForWhileAModalDialogWaitsBelongsToTheDialog) {
  QDialog dialog(&window);
  QWidget* owner = nullptr;
  QTimer::singleShot(0, &dialog, [&] {
    // Set going before Show, which does not return until the box is answered; the timer fires
    // inside Show's loop and presses OK.
    auto* poll = new QTimer(&dialog);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      for (QWidget* w : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible() || box->text() != QStringLiteral("error")) continue;
        // Stopped before the click, so no later tick handles the same box again. The owner is read
        // while the box certainly exists.
        poll->stop();
        owner = box->parentWidget();
        ClickOk(box);
      }
    });
    poll->start(1);
    EXPECT_EQ(sink.Show(plat::BoxKind::Error, "error"), plat::kIdOk);
    dialog.accept();
  });
  dialog.exec();
  EXPECT_EQ(owner, &dialog);
}

TEST_F(SinkOverWindowTest, ANoticeWaitsForTheBoxThatWaitsForTheUserAndThenComes) {
  // 99 shows that the lambda did not run; 0 is the wanted result, so it cannot be the starting
  // value.
  size_t shownWithTheBox = 99;
  // Told while an error box waits: nothing covers the box; its OK answers it.
  QTimer::singleShot(0, qApp, [&] {
    sink.Notify("notice");
    // Gives a notice that was merely queued the chance to appear before the count is taken.
    QCoreApplication::processEvents();
    shownWithTheBox = Notices(text).size();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box && box->isVisible() && box->text() == QStringLiteral("error")) ClickOk(box);
    }
  });
  EXPECT_EQ(sink.Show(plat::BoxKind::Error, "error"), plat::kIdOk);
  EXPECT_EQ(shownWithTheBox, 0u) << "the notice came over the box";
  // The notice comes from the event loop after the error box has closed, so it has to be waited
  // for. With no dialog open it belongs to the window.
  PumpUntil([&] { return !Notices(text).empty(); });
  const std::vector<QMessageBox*> shown = Notices(text);
  ASSERT_EQ(shown.size(), 1u) << "the notice did not come after the box";
  EXPECT_EQ(shown[0]->parentWidget(), &window);
  ClickOk(shown[0]);
  PumpUntil([&] { return Notices(text).empty(); });
  EXPECT_TRUE(Notices(text).empty());
}

TEST(QtTextTest, ConvertsBothWays) {
  // Mixes both CP932 lengths: the four half-width katakana take one byte each and the three kanji
  // two each.
  const std::string cp932 = "ﾃﾝﾎﾟ小節数";
  const QString q = plat::ToQString(cp932);
  EXPECT_EQ(q, QString::fromUtf8("\xEF\xBE\x83\xEF\xBE\x9D\xEF\xBE\x8E\xEF\xBE\x9F"
                                 "\xE5\xB0\x8F\xE7\xAF\x80\xE6\x95\xB0"));
  EXPECT_EQ(plat::FromQString(q), cp932);
  EXPECT_TRUE(plat::ToQString("").isEmpty());
  // 0x82 is the first byte of a two-byte character with nothing after it. It becomes one
  // replacement character, U+FFFD, and is not dropped.
  EXPECT_EQ(plat::ToQString(std::string("\x82", 1)), QString(QChar(0xFFFD)));
  EXPECT_EQ(plat::FromQString(QString(QChar(0x4E02))), "?") << "no CP932 form";
}

}  // namespace
