// HTTP download against a stub server on 127.0.0.1, and the URL helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/test_support.h"
#include "tests/support/stub_http_server.h"
#include "util/internet.h"

namespace {

using cantrel_test::Sink;
using cantrel_test::StubHttpServer;

const char kBoxText[] = "インターネット読み込みエラー";
const char kFailed[] = "読み込みに失敗しました。";

// GoogleTest builds a new fixture for each test, so each one starts with its own server and an
// empty list of requests.
class InternetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loopback server must be reached directly even where a proxy is configured.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY"}) {
      unsetenv(name);
    }
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // server.
    ASSERT_TRUE(server_.ok());
  }

  // The letters repeat from a to z, so lost or shifted bytes show up, and a shorter Body is a
  // prefix of a longer one. That lets a cut reply be compared with the start of the full one.
  static std::string Body(size_t n) {
    std::string body(n, '\0');
    for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>('a' + i % 26);
    return body;
  }

  // Cancels the transfer from another thread once its request has reached the server (which
  // keeps silent): the transfer is then waiting for the reply.
  std::thread CancelOnceAsked(CInternet& net) {
    // The thread holds a reference to `net`, so the caller must join it before `net` goes out of
    // scope.
    return std::thread([this, &net] {
      // The wait is bounded: 6000 rounds of 10 ms are about a minute. Cancel is called even if no
      // request came, so the main thread is not left waiting for it.
      for (int i = 0; i < 6000 && server_.Requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_FALSE(server_.Requests().empty()) << "the request never reached the server";
      net.Cancel();
    });
  }

  StubHttpServer server_;
};

TEST_F(InternetTest, BodiesBelowAtAndAboveTheCapacity) {
  const struct {
    size_t body;
    int result;
    int count;
    size_t boxes;
  } cases[] = {
      {0, 1, 0, 0},
      {40, 1, 40, 0},
      {99, 1, 99, 0},
      {100, 1, 100, 1},      // exactly the capacity: the box once, still a success
      {101, 0, 100, 1},      // one byte more: the box once, stop, failure
      {300000, 0, 100, 1},   // far more: the same
  };
  for (const auto& c : cases) {
    // The sink gathers messages across rows, so it is emptied to count the boxes of this row
    // alone.
    Sink().Clear();
    // An answer holds the status, the body, the target of a redirect and a flag that makes the
    // server keep silent.
    server_.Set("/list", {200, Body(c.body), "", false});
    CInternet net(100);
    const std::string url = server_.Url("/list");
    EXPECT_EQ(net.Download(url.c_str(), 0), c.result) << c.body;
    EXPECT_EQ(net.count(), c.count) << c.body;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(net.buffer()), static_cast<size_t>(net.count())),
              Body(c.body).substr(0, static_cast<size_t>(c.count)));
    // The rest of the buffer must be zero. With a body of 40 bytes, that covers indexes 40 to 99.
    for (int i = net.count(); i < net.capacity(); ++i) ASSERT_EQ(net.buffer()[i], 0) << c.body;
    EXPECT_EQ(Sink().Count(), c.boxes) << c.body;
    if (c.boxes) {
      EXPECT_EQ(Sink().Texts()[0], kBoxText);
    }
    // The error text is empty after a success; otherwise it is the URL followed directly by
    // kFailed.
    EXPECT_EQ(std::string(net.error_text()), c.result ? "" : url + kFailed) << c.body;
  }
}

TEST_F(InternetTest, SendsTheAgentGetHtml) {
  server_.Set("/a", {200, "x", "", false});
  CInternet net(16);
  ASSERT_EQ(net.Download(server_.Url("/a").c_str(), 0), 1);
  ASSERT_EQ(server_.Requests().size(), 1u);
  const std::string head = server_.Requests()[0];
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(head.rfind("GET /a HTTP/1.1\r\n", 0), 0u) << head;
  // The line breaks on both sides make sure that the whole header line matches and not just a part
  // of a longer value.
  EXPECT_NE(head.find("\r\nUser-Agent: GetHtml\r\n"), std::string::npos) << head;
}

TEST_F(InternetTest, ErrorStatusFailsWithTheUrl) {
  for (int status : {404, 500}) {
    server_.Set("/e", {status, "<html>error page</html>", "", false});
    CInternet net(1024);
    const std::string url = server_.Url("/e");
    EXPECT_EQ(net.Download(url.c_str(), 0), 0) << status;
    EXPECT_EQ(net.count(), 0) << status;  // the error page is no body
    EXPECT_EQ(net.buffer()[0], 0);
    EXPECT_EQ(std::string(net.error_text()), url + kFailed);
  }
  // A path the server does not know answers 404 too.
  CInternet net(1024);
  // The time-out of 3000 takes the other path through Download, where a proxy from the environment
  // would count; an error status has to fail there as well.
  EXPECT_EQ(net.Download(server_.Url("/nothing").c_str(), 3000), 0);
  EXPECT_EQ(Sink().Count(), 0u);
}

TEST_F(InternetTest, FollowsRedirectsUpToTen) {
  server_.Set("/final", {200, "song list", "", false});
  server_.Set("/old", {302, "", "/final", false});
  // One object serves all the downloads of this test, so each must start afresh: the last check
  // wants a count of 0 after earlier transfers had filled the buffer.
  CInternet net(64);
  ASSERT_EQ(net.Download(server_.Url("/old").c_str(), 0), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(net.buffer()), "song list");

  // Ten hops arrive; eleven are too many.
  for (int i = 0; i < 11; ++i) {
    server_.Set("/hop" + std::to_string(i), {301, "", "/hop" + std::to_string(i + 1), false});
  }
  server_.Set("/hop11", {200, "end", "", false});
  server_.Set("/hop10", {301, "", "/hop11", false});
  EXPECT_EQ(net.Download(server_.Url("/hop1").c_str(), 0), 1);  // hop1 .. hop11: ten redirects
  EXPECT_EQ(net.Download(server_.Url("/hop0").c_str(), 0), 0);  // eleven
  // A redirect to another scheme is not followed.
  server_.Set("/file", {302, "", "file:///etc/passwd", false});
  // The target is a local file. Following it would let a server's reply choose a file on this
  // machine to read.
  EXPECT_EQ(net.Download(server_.Url("/file").c_str(), 0), 0);
  EXPECT_EQ(net.count(), 0);
}

TEST_F(InternetTest, SilentServerFailsAfterTheLimit) {
  server_.Set("/silent", {200, "", "", true});
  const std::string url = server_.Url("/silent");
  {
    CInternet net(64);
    // The server takes the request and never answers, so only the limit of 300 ms can end the
    // call.
    EXPECT_EQ(net.Download(url.c_str(), 300), 0);  // the caller's time-out
    EXPECT_EQ(std::string(net.error_text()), url + kFailed);
  }
  {
    CInternet net(64);
    net.SetSilenceLimit(300);  // time-out 0: the built-in silence limit (30 s, shortened here)
    EXPECT_EQ(net.Download(url.c_str(), 0), 0);
    EXPECT_EQ(std::string(net.error_text()), url + kFailed);
  }
}

TEST_F(InternetTest, CancelFromAnotherThreadReturnsAtOnce) {
  server_.Set("/silent", {200, "", "", true});
  CInternet net(64);  // time-out 0 and the full 30 s silence limit
  // The thread has to start before Download, which blocks this one until the transfer ends.
  std::thread closer = CancelOnceAsked(net);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(net.Download(server_.Url("/silent").c_str(), 0), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  // Joining here also guarantees that the other thread has finished with `net` before it is used
  // again.
  closer.join();
  EXPECT_LT(took, std::chrono::seconds(10));  // nowhere near the 30 s limit
  // Once cancelled, later downloads do not start.
  server_.Set("/a", {200, "x", "", false});
  // The cancelled state stays with the object: Download does not reset it, even for a URL that
  // would answer at once.
  EXPECT_EQ(net.Download(server_.Url("/a").c_str(), 0), 0);
}

TEST_F(InternetTest, ProxyOnlyWithATimeOut) {
  // A proxy that refuses every connection: time-out 0 goes direct and gets the body; with a
  // time-out the environment's proxy is used, and fails.
  setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(StubHttpServer::ClosedPort())).c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  server_.Set("/a", {200, "direct", "", false});
  CInternet net(64);
  EXPECT_EQ(net.Download(server_.Url("/a").c_str(), 0), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(net.buffer()), "direct");
  EXPECT_EQ(net.Download(server_.Url("/a").c_str(), 3000), 0);
  // The one request is from the direct download; the second call failed at the proxy and never
  // reached the server.
  EXPECT_EQ(server_.Requests().size(), 1u);
  // The environment belongs to the whole process, so the dead proxy must not stay behind for later
  // tests.
  unsetenv("http_proxy");
}

TEST_F(InternetTest, RefusedConnectionFails) {
  const std::string url = "http://127.0.0.1:" + std::to_string(StubHttpServer::ClosedPort()) + "/x";
  CInternet net(64);
  EXPECT_EQ(net.Download(url.c_str(), 0), 0);
  EXPECT_EQ(std::string(net.error_text()), url + kFailed);
  EXPECT_EQ(net.Download(url.c_str(), 2000), 0);
  // A refused connection is reported through the result and the error text alone, without a box,
  // on both time-out paths.
  EXPECT_EQ(Sink().Count(), 0u);
}

TEST_F(InternetTest, OnlyHttpUrlsWithoutControlCharacters) {
  // The list covers missing and foreign schemes as well as http URLs with an empty host.
  const char* urls[] = {"", "ftp://127.0.0.1/x", "file:///etc/passwd", "127.0.0.1/x",
                        "http://", "http:///x", "gopher://a"};
  CInternet net(64);
  for (const char* url : urls) {
    EXPECT_EQ(net.Download(url, 0), 0) << url;
    EXPECT_EQ(std::string(net.error_text()), std::string(url) + kFailed) << url;
  }
  server_.Set("/a", {200, "x", "", false});
  // Sent as it stands, the line break would end the request line early and turn the rest into a
  // header of its own.
  const std::string split = server_.Url("/a") + "\r\nX-Evil: 1";
  EXPECT_EQ(net.Download(split.c_str(), 0), 0);
  // In the error text each control character becomes one space, so CR LF gives two.
  EXPECT_EQ(std::string(net.error_text()), server_.Url("/a") + "  X-Evil: 1" + kFailed);
  EXPECT_TRUE(server_.Requests().empty());
  // The scheme is recognised without regard to case. Below, 0x7f counts as a control character
  // although it lies above the printable ones.
  EXPECT_TRUE(plat::IsHttpUrl("HTTPS://example.com/"));
  EXPECT_FALSE(plat::IsHttpUrl("http://a\x7f"));
}

TEST_F(InternetTest, LongUrlsAreCutInTheErrorText) {
  const std::string base = "http://127.0.0.1:" + std::to_string(StubHttpServer::ClosedPort()) + "/";
  // The padding brings the URL to exactly 999 bytes whatever the number of digits in the port.
  const std::string url999 = base + std::string(999 - base.size(), 'x');
  CInternet net(64);
  EXPECT_EQ(net.Download(url999.c_str(), 0), 0);
  EXPECT_EQ(std::strlen(net.error_text()), 1023u);  // just fits its 1024 bytes
  EXPECT_EQ(std::string(net.error_text()), url999 + kFailed);

  const std::string url5000 = base + std::string(5000, 'y');
  EXPECT_EQ(net.Download(url5000.c_str(), 0), 0);
  const std::string text = net.error_text();
  EXPECT_LE(text.size(), 1023u);
  EXPECT_EQ(text.substr(0, base.size()), base);
  // When the URL is too long, its end gives way to "..." while kFailed stays whole. The 3 is the
  // length of the dots.
  EXPECT_EQ(text.substr(text.size() - std::strlen(kFailed) - 3), std::string("...") + kFailed);
}

TEST_F(InternetTest, SaveToFileWritesTheReceivedBytes) {
  // The length is given because the data holds zero bytes; without it the string would stop after
  // "MThd".
  server_.Set("/song", {200, std::string("MThd\0\0\0\6", 8), "", false});
  CInternet net(4096);
  ASSERT_EQ(net.Download(server_.Url("/song").c_str(), 0), 1);
  const auto path = cantrel_test::TempDir() / "song.mid";
  EXPECT_EQ(net.SaveToFile(path), 1);
  std::ifstream in(path, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, std::string("MThd\0\0\0\6", 8));
  // A folder that does not exist: a box and 0, the program goes on.
  EXPECT_EQ(net.SaveToFile(cantrel_test::TempDir() / "no" / "such" / "x.mid"), 0);
  // Only the failed save raised a box; the successful one before it was silent.
  EXPECT_EQ(Sink().Count(), 1u);
}

// Code 1 has a text of its own, while code 7 shows the name of the function instead.
TEST(InternetErrorMsg, Texts) {
  CInternet::ErrorMsg(1);
  CInternet::ErrorMsg(7);
  EXPECT_EQ(Sink().Texts(), (std::vector<std::string>{kBoxText, "CInternet::ErrorMsg"}));
  EXPECT_EQ(Sink().Boxes()[0].kind, plat::BoxKind::Message);
}

// Both positions are inclusive and count in the source text, line breaks included. Positions 0 to
// 4 of "ab\r\ncd" are a, b, CR, LF and c, which leaves "abc".
TEST(UrlHelpers, CopyWithoutLineBreaks) {
  const struct {
    int first, last;
    const char* text;
    const char* out;
  } cases[] = {
      {0, 4, "ab\r\ncd", "abc"},
      {2, 3, "abcdef", "cd"},
      {0, 100, "abc", "abc"},     // past the end: clamped
      {-5, 1, "abc", "ab"},
      {3, 1, "abcdef", ""},
      {10, 20, "abc", ""},
      {0, 0, "", ""},
  };
  for (const auto& c : cases) {
    char dest[1024];
    // The buffer is filled with a letter first, so a missing terminator would show up as trailing
    // z's.
    std::memset(dest, 'z', sizeof dest);
    CopyWithoutLineBreaks(c.first, c.last, c.text, dest);
    EXPECT_STREQ(dest, c.out) << c.text << " " << c.first << ".." << c.last;
  }
  const std::string long_text(2000, 'q');
  char dest[1024];
  // Positions 0 to 1022 are 1023 characters, which with the terminator fill the 1024 bytes
  // exactly.
  CopyWithoutLineBreaks(0, 1022, long_text.c_str(), dest);
  EXPECT_EQ(std::strlen(dest), 1023u);
  // One character more gives an empty result, not a shortened one.
  CopyWithoutLineBreaks(0, 1023, long_text.c_str(), dest);  // 1024 bytes: too long
  EXPECT_STREQ(dest, "");
}

// The name is what follows the last slash: empty if the URL ends in one, the whole text if there
// is none. Line breaks are dropped from it.
TEST(UrlHelpers, GetUrlFileName) {
  const struct {
    const char* url;
    const char* out;
  } cases[] = {
      {"http://host/songs/abc.mwd", "abc.mwd"},
      {"http://host/dir/", ""},
      {"nofolder.mid", "nofolder.mid"},
      {"http://host/a\r\nb.mid", "ab.mid"},
  };
  for (const auto& c : cases) {
    char dest[1024];
    GetUrlFileName(c.url, dest);
    EXPECT_STREQ(dest, c.out) << c.url;
  }
}

}  // namespace

namespace {

TEST_F(InternetTest, FormPostSendsTheBodyAsItIs) {
  server_.Set("/work/get_file.php", {200, "12,abc", "", false});
  CInternet net(65535);
  // A form body with every byte value the callers send unescaped.
  std::string body = "name=Cantrel.mid&data=ab+/cd==";
  body += std::string(200000, 'Q');  // long enough for several pieces
  ASSERT_EQ(net.PostForm(server_.Url("/work/get_file.php").c_str(), body, 2000, 5000), 1);
  EXPECT_EQ(net.status(), 200);
  EXPECT_STREQ(reinterpret_cast<const char*>(net.buffer()), "12,abc");
  ASSERT_EQ(server_.Requests().size(), 1u);
  const std::string head = server_.Requests()[0];
  EXPECT_EQ(head.rfind("POST /work/get_file.php HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"),
            std::string::npos) << head;
  // With an Expect header the client may hold back a long body until the server sends an interim
  // reply.
  EXPECT_EQ(head.find("Expect:"), std::string::npos) << head;
  EXPECT_EQ(server_.Bodies()[0], body);
}

// Unlike Download, PostForm does not follow redirects, and even a 204 counts as a failure.
// status() still tells the caller which reply came.
TEST_F(InternetTest, FormPostFailures) {
  const struct {
    const char* name;
    StubHttpServer::Answer answer;
    long status;
  } cases[] = {
      {"not found", {404, "gone", "", false}, 404},
      {"server error", {500, "", "", false}, 500},
      {"no content", {204, "", "", false}, 204},
      {"redirect not followed", {302, "", "/elsewhere", false}, 302},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Set("/p", c.answer);
    CInternet net(64);
    EXPECT_EQ(net.PostForm(server_.Url("/p").c_str(), "del=a", 2000, 5000), 0);
    EXPECT_EQ(net.status(), c.status);
  }
  // A long reply keeps its beginning.
  server_.Set("/p", {200, Body(100), "", false});
  CInternet small(10);
  // PostForm treats an overlong reply differently from Download: 100 bytes into a capacity of 10
  // is a success with the first 10 kept, and no box appears.
  EXPECT_EQ(small.PostForm(server_.Url("/p").c_str(), "x=1", 2000, 5000), 1);
  EXPECT_EQ(small.count(), 10);
  // Refused, and never answered: bounded by the total limit.
  CInternet net(64);
  const std::string closed =
      "http://127.0.0.1:" + std::to_string(StubHttpServer::ClosedPort()) + "/p";
  EXPECT_EQ(net.PostForm(closed.c_str(), "x=1", 2000, 5000), 0);
  // A status of 0 means that no reply was received at all.
  EXPECT_EQ(net.status(), 0);
  server_.Set("/silent", {200, "", "", true});
  const auto start = std::chrono::steady_clock::now();
  // The last argument is the total limit, here 300 ms. The connection itself succeeds, so this is
  // what ends the call.
  EXPECT_EQ(net.PostForm(server_.Url("/silent").c_str(), "x=1", 2000, 300), 0);
  // The bound is far above 300 ms, so a slow machine does not fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Sink().Count(), 0u);
}

TEST_F(InternetTest, FormPostCancelledFromAnotherThread) {
  server_.Set("/silent", {200, "", "", true});
  CInternet net(64);
  std::thread canceller = CancelOnceAsked(net);
  const auto start = std::chrono::steady_clock::now();
  // The total limit of 60 seconds is far beyond the 10 checked below, so only the cancel can make
  // this pass.
  EXPECT_EQ(net.PostForm(server_.Url("/silent").c_str(), "x=1", 2000, 60000), 0);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
