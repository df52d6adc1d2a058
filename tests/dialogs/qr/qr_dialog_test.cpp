// The mobile-transfer dialog against a stub service on 127.0.0.1: the request it sends, the
// address it draws (read back by zbarimg), the delete at closing, and every refusal.
#include "tests/support/event_wait.h"
#include "dialogs/qr_dialog.h"

#include "draw/qr_picture.h"
#include "tests/support/stub_http_server.h"
#include "tests/support/test_support.h"
#include "tests/support/zbar.h"
#include "util/registry.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;
using cantrel_test::StubHttpServer;
using cantrel_test::TempDir;

// Every refusal below expects this one text, whatever its cause.
const char kClosed[] = "携帯転送サービスは休止中です。";
// What the form body holds before the Base64 text of the file.
const char kPrefix[] = "name=Cantrel.mid&data=";

class FakeOwner : public CDialogOwner {
 public:
  void PostToMain(uint32_t, uintptr_t, intptr_t) override {}
  int InputMode() const override { return 1; }
  int DisplayScale() const override { return 100; }
};

// A small song whose Base64 text holds "+", "/" and "=".
std::string SongBytes() {
  // The length is given because the text holds zero bytes, at which a plain conversion would stop
  // after "MThd". It is a format 0 header with one track and 96 ticks a quarter, then a track of 4
  // bytes with just its end event.
  std::string bytes("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x04\0\xff\x2f\0", 26);
  // From an offset of 27 (three bytes a Base64 group): "++++////", then "AQ==".
  bytes += std::string("\0\xfb\xef\xbe\xff\xff\xff\x01", 8);
  return bytes;
}

// Each test sets the stub's answer and calls Open, whose Create starts the upload. The reply then
// gives the address and its picture, and Close makes the dialog send its delete request. Requests
// add up in the server over a whole test, so loops compare counts from before and after.
class QrDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A proxy set in the environment could otherwise take the requests meant for the local stub.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    ASSERT_TRUE(server_.ok());
    // The dialog finds its service through this stored value, so it has to be written before a
    // dialog is created.
    ASSERT_TRUE(GneRegistrySet(CQrDlg::kServiceKey, CQrDlg::kServiceName, server_.Url("")));
    // Shorter than the limits TearDown puts back, so that a reply that never comes does not hold
    // the tests up for long.
    CQrDlg::SetTimeLimits(2000, 3000);
    song_ = WriteFile("upload.mid", SongBytes());
  }
  void TearDown() override {
    // The dialog goes while the stub server still stands and before the limits change.
    dlg_.reset();
    CQrDlg::SetTimeLimits(10000, 60000);
  }

  static fs::path WriteFile(const std::string& name, const std::string& bytes) {
    const fs::path path = TempDir() / name;
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the path is used.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Has to be called before Open, which sends the request at once.
  void Answer(StubHttpServer::Answer answer) { server_.Set(CQrDlg::kUploadPath, answer); }

  static bool PumpUntil(const std::function<bool()>& done) { return cantrel_test::PumpUntil(done); }

  // Opens the dialog on the file and waits for the service's answer.
  void Open(const fs::path& file) {
    dlg_ = std::make_unique<CQrDlg>();
    dlg_->SetOwner(&owner_);
    dlg_->filePath = file;
    dlg_->Create();
    // The upload also counts as over when it was refused or never sent, so this wait serves the
    // failure tests too.
    ASSERT_TRUE(PumpUntil([&] { return !dlg_->Uploading(); }));
  }

  void Close() {
    // The tests count the deletes right after Close, without running events, so the request must
    // have reached the service by the time the dialog is gone.
    dlg_->done(QDialog::Accepted);
    dlg_.reset();
  }

  static bool PictureBlank() {
    // The surface belongs to the picture class, not to a dialog. One pixel that is not white is
    // enough to say no.
    plat::Dc* dc = CQrPicture::Surface(0);
    for (int x = 0; x < dc->Width(); ++x)
      for (int y = 0; y < dc->Height(); ++y)
        if (dc->GetPixel(x, y) != 0xFFFFFF) return false;
    return true;
  }

  static std::string PictureReads() {
    const fs::path png = TempDir() / "picture.png";
    // The text returned on failure equals none of the expected addresses, so a failed save shows
    // up as a mismatch.
    if (CQrPicture::SaveImage(png, 0) != 1) return "(not saved)";
    return cantrel_test::ZbarRead(png);
  }

  // Bodies of the delete requests the service received.
  std::vector<std::string> Deletes() const {
    // A search backwards from position 0 can match only at the start, so the test below means
    // "begins with del=" and passes over the uploads.
    std::vector<std::string> deletes;
    for (const std::string& body : server_.Bodies())
      if (body.rfind("del=", 0) == 0) deletes.push_back(body);
    return deletes;
  }

  StubHttpServer server_;
  FakeOwner owner_;
  fs::path song_;
  // Declared last and so destroyed first, before the owner it points to and the server it talks
  // to.
  std::unique_ptr<CQrDlg> dlg_;
};

TEST_F(QrDialogTest, UploadsTheFileAsAFormAndDecodesBack) {
  CANTREL_NEED_TOOL("base64");
  Answer({200, "12,abc", "", false});
  Open(song_);
  ASSERT_EQ(server_.Requests().size(), 1u);
  const std::string head = server_.Requests()[0];
  EXPECT_EQ(head.rfind("POST /work/get_file.php HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"),
            std::string::npos) << head;
  const std::string body = server_.Bodies()[0];
  ASSERT_EQ(body.rfind(kPrefix, 0), 0u) << body;
  // The size of the array counts its closing zero, hence the minus one.
  const std::string data = body.substr(sizeof kPrefix - 1);
  // The three characters must arrive as they are, not percent-encoded, although the body is sent
  // as a form.
  for (char c : {'+', '/', '='}) EXPECT_NE(data.find(c), std::string::npos) << c;
  std::string decoded;
  // Decoding with the system's tool checks the text without relying on the program's own Base64
  // code.
  ASSERT_EQ(cantrel_test::RunTool({"base64", "-d"}, &decoded, data), 0);
  EXPECT_EQ(decoded, SongBytes());
  EXPECT_EQ(Sink().Count(), 0u);
}

TEST_F(QrDialogTest, DrawsTheAddressAndDeletesItAtClosing) {
  CANTREL_NEED_TOOL("zbarimg");
  const struct {
    const char* reply;
    const char* address;
    const char* file;
  } cases[] = {
      {"12,abc", "abc", "upload.mid"},
      {"1,a,b", "a,b", "upload.mid"},  // the address keeps its own commas
      {"7,http://127.0.0.1/m/x", "http://127.0.0.1/m/x", "SONG.MID"},
  };
  // A reply is a field, a comma and the address, cut at the first comma only: "1,a,b" gives "a,b".
  // The last case also shows that an upper-case file extension is accepted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const fs::path file = WriteFile(c.file, SongBytes());
    Answer({200, c.reply, "", false});
    Open(file);
    EXPECT_EQ(dlg_->Address(), c.address);
    EXPECT_EQ(PictureReads(), c.address);
    EXPECT_EQ(dlg_->PictureSide(), 120);
    // Earlier rounds leave their deletes in the server: the third starts with 2 and must end with
    // 3.
    const size_t before = Deletes().size();
    Close();
    ASSERT_EQ(Deletes().size(), before + 1);
    EXPECT_EQ(Deletes().back(), std::string("del=") + c.address);
  }
  EXPECT_EQ(Sink().Count(), 0u);
}

TEST_F(QrDialogTest, LongAddressesGrowThePictureAndStillDecode) {
  CANTREL_NEED_TOOL("zbarimg");
  // 259 is the longest address the dialog accepts; 260 is among the refusals below.
  for (size_t length : {60, 150, 200, 259}) {
    SCOPED_TRACE(length);
    // The start has 29 characters, so the filling begins with 'a' + 29 % 26, a 'd', and runs
    // through the alphabet from there.
    std::string address = "http://127.0.0.1:8080/work/m/";
    while (address.size() < length) address += static_cast<char>('a' + address.size() % 26);
    Answer({200, "9," + address, "", false});
    Open(song_);
    ASSERT_EQ(dlg_->Address(), address);
    EXPECT_EQ(PictureReads(), address);
    EXPECT_GE(dlg_->PictureSide(), 120);
    EXPECT_GE(dlg_->height(), dlg_->PictureSide() + 60);  // the close button stays below it
    Close();
  }
  EXPECT_EQ(Sink().Count(), 0u);
}

TEST_F(QrDialogTest, EveryFailureShowsTheOneMessage) {
  enum Setting { kSong, kMissingFile, kTextFile, kNoService };
  struct Case {
    const char* name;
    StubHttpServer::Answer answer;
    Setting setting;
  };
  // Where the status, the file or the setting is at fault, the answer is otherwise well formed, so
  // nothing but the named cause can bring the refusal.
  const Case cases[] = {
      {"status 404", {404, "1,abc", "", false}, kSong},
      {"empty reply", {200, "", "", false}, kSong},
      {"no comma", {200, "abc", "", false}, kSong},
      {"empty address", {200, "12,", "", false}, kSong},
      {"first field of 256", {200, std::string(256, '1') + ",abc", "", false}, kSong},
      {"address over 259 bytes", {200, "1," + std::string(260, 'a'), "", false}, kSong},
      {"server never answers", {200, "", "", true}, kSong},
      {"missing file", {200, "1,abc", "", false}, kMissingFile},
      {"not a MIDI file", {200, "1,abc", "", false}, kTextFile},
      {"no service set", {200, "1,abc", "", false}, kNoService},
  };
  // The case that never answers has to run into the second limit, so it is cut from 3000 to 500.
  CQrDlg::SetTimeLimits(2000, 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(GneRegistrySet(CQrDlg::kServiceKey, CQrDlg::kServiceName,
                               c.setting == kNoService ? "" : server_.Url("")));
    Sink().Clear();
    Answer(c.answer);
    // Taken before Open, so that the check at the end of the round counts only this round's
    // requests.
    const size_t requests = server_.Requests().size();
    Open(c.setting == kMissingFile ? TempDir() / "gone.mid"
         : c.setting == kTextFile  ? WriteFile("song.txt", "x")
                                   : song_);
    ASSERT_EQ(Sink().Count(), 1u);
    EXPECT_EQ(Sink().Texts()[0], kClosed);
    EXPECT_EQ(dlg_->Address(), "");
    EXPECT_TRUE(PictureBlank());
    Close();
    // No address was ever held, so closing has nothing to delete. The server keeps all bodies, so
    // this covers the earlier rounds as well.
    EXPECT_TRUE(Deletes().empty());
    EXPECT_EQ(Sink().Count(), 1u);
    // Only a request that could be sent was.
    EXPECT_LE(server_.Requests().size(), requests + 1);
  }
  // With no service set no request is made at all.
  GneRegistrySet(CQrDlg::kServiceKey, CQrDlg::kServiceName, "");
  const size_t requests = server_.Requests().size();
  Open(song_);
  EXPECT_EQ(server_.Requests().size(), requests);
}

TEST_F(QrDialogTest, ClosingDuringAnUploadStopsIt) {
  // With the second limit far above the 5 seconds allowed below, a quick end can only come from
  // the closing.
  CQrDlg::SetTimeLimits(2000, 60000);
  Answer({200, "", "", true});
  dlg_ = std::make_unique<CQrDlg>();
  dlg_->SetOwner(&owner_);
  dlg_->filePath = song_;
  dlg_->Create();
  // Open would wait for an answer that never comes. Waiting for the request instead makes sure the
  // upload is under way when the dialog closes.
  ASSERT_TRUE(PumpUntil([&] { return !server_.Requests().empty(); }));
  const auto start = std::chrono::steady_clock::now();
  Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Sink().Count(), 0u);
  EXPECT_TRUE(Deletes().empty());
}

TEST_F(QrDialogTest, SendingAgainDeletesTheHeldAddressFirst) {
  Answer({200, "1,first", "", false});
  Open(song_);
  ASSERT_EQ(dlg_->Address(), "first");
  Answer({200, "2,second", "", false});
  // The same dialog sends again while it still holds "first".
  dlg_->Upload(song_);
  ASSERT_TRUE(PumpUntil([&] { return !dlg_->Uploading(); }));
  EXPECT_EQ(dlg_->Address(), "second");
  Close();
  const std::vector<std::string> bodies = server_.Bodies();
  // Upload, delete of the first address, upload, delete of the second: the old address goes before
  // the new one is asked for.
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_EQ(bodies[1], "del=first");
  EXPECT_EQ(bodies[2].rfind(kPrefix, 0), 0u);
  EXPECT_EQ(bodies[3], "del=second");
}

// The field before the comma may be empty and takes up to 255 bytes; the address needs 1 to 259.
TEST(QrDialogReply, AddressesOfReplies) {
  const struct {
    std::string reply;
    bool ok;
    std::string address;
  } cases[] = {
      {"12,abc", true, "abc"},
      {"1,a,b", true, "a,b"},
      {",x", true, "x"},
      {std::string(255, '9') + ",x", true, "x"},
      {std::string(256, '9') + ",x", false, ""},
      {"1," + std::string(259, 'a'), true, std::string(259, 'a')},
      {"1," + std::string(260, 'a'), false, ""},
      {"abc", false, ""},
      {"12,", false, ""},
      {"", false, ""},
      {std::string("1,ab\0cd", 7), true, "ab"},  // read as text, up to a zero byte
  };
  for (const auto& c : cases) {
    // A refused reply must clear the string, not leave the earlier text in it.
    std::string address = "stale";
    EXPECT_EQ(CQrDlg::AddressOfReply(c.reply.data(), c.reply.size(), &address), c.ok) << c.reply;
    EXPECT_EQ(address, c.address) << c.reply;
  }
}

}  // namespace
