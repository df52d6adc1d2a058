/*
 * Uploads a MIDI file on a worker thread and turns the answer into a QR picture. Upload starts the
 * worker, which posts a message when the request ends; WindowProc then joins it on the UI thread
 * and ShowReply keeps the address and draws it. A joinable worker_ marks a running upload, and
 * until the join the UI thread may only cancel upload_. CloseDown is reached from both done and
 * the destructor but does its work once: it stops the upload, frees the pictures and then asks for
 * the deletion.
 */
#include "dialogs/qr_dialog.h"

#include "draw/button_picture.h"
#include "draw/offscreen_control.h"
#include "draw/qr_encoder.h"
#include "draw/qr_picture.h"
#include "music/music_data.h"
#include "platform/core/files.h"
#include "platform/qt/app_message.h"
#include "platform/qt/qt_text.h"
#include "util/gne.h"
#include "util/internet.h"
#include "util/registry.h"

#include <algorithm>
#include <cstring>

namespace {

CQrDlg* g_qrDlg = nullptr;

constexpr uint32_t kMsgUploadReply = plat::WM_APP + 200;  // the worker's reply is in
constexpr int kPictureHost = 1066;
constexpr int kButtonHost = 1065;
constexpr int kMargin = 10;
constexpr int kPictureTop = 10;
constexpr int kPictureSide = 120;
constexpr int kMinModulePixels = 3;
constexpr int kReleasedBitmap = 168;
constexpr int kPressedBitmap = 167;
const char kClosedMessage[] = "携帯転送サービスは休止中です。";
const char kUploadName[] = "Cantrel";

constexpr int kDeleteLimitMs = 5000;
// An upload copies both limits before its thread starts, so SetTimeLimits affects later requests
// and not one already running.
std::atomic<int> g_connectLimitMs{10000};
std::atomic<int> g_totalLimitMs{60000};

}  // namespace

CQrDlg::CQrDlg(QWidget* parent) : CDialogSkeleton(kTemplateId, parent) {
  setWindowTitle(plat::ToQString("ダウンロード"));
  setFixedSize(140, 180);
}

CQrDlg::~CQrDlg() {
  CloseDown();
  if (g_qrDlg == this) g_qrDlg = nullptr;
}

CQrDlg* CQrDlg::Current() { return g_qrDlg; }

void CQrDlg::SetTimeLimits(int connectMs, int totalMs) {
  g_connectLimitMs = connectMs;
  g_totalLimitMs = totalMs;
}

// Trailing slashes and spaces are cut because kUploadPath starts with its own slash. A value made
// only of those characters counts as no address.
std::string CQrDlg::ServiceUrl() {
  std::string base;
  if (!GneRegistryGet(kServiceKey, kServiceName, base)) return std::string();
  while (!base.empty() && (base.back() == '/' || base.back() == ' ')) base.pop_back();
  return base.empty() ? std::string() : base + kUploadPath;
}

bool CQrDlg::AddressOfReply(const char* reply, size_t length, std::string* address) {
  // Cleared first, so a refused reply leaves the caller an empty address and not an old one.
  address->clear();
  if (reply == nullptr) return false;
  const std::string text(reply, strnlen(reply, length));
  const size_t comma = text.find(',');
  // The comma's index equals the length of the first field: 255 passes, 256 is refused.
  if (comma == std::string::npos || comma > kMaxFirstField) return false;
  // For "12,abc" the comma is at 2 and the size 6 - 2 - 1 = 3. Only the first comma splits, so the
  // address may contain others.
  const size_t size = text.size() - comma - 1;
  if (size == 0 || size > static_cast<size_t>(kMaxAddress)) return false;
  *address = text.substr(comma + 1);
  return true;
}

std::string CQrDlg::UploadBody(const std::string& fileBytes) {
  // Only .mid files are sent, so the name's extension is always "mid".
  return std::string("name=") + kUploadName + ".mid&data=" +
         GneEncodeBase64(fileBytes.data(), fileBytes.size());
}

bool CQrDlg::OnInitDialog() {
  g_qrDlg = this;
  buttonHost_ = AddPictureHost(kButtonHost);
  pictureHost_ = AddPictureHost(kPictureHost);
  auto press = [](int code) {
    if (g_qrDlg) g_qrDlg->OnButton(code);
  };
  auto release = [](int) {};
  button_ = std::make_unique<CButtonPicture3>(press, release, buttonHost_,
                                              Rect{20, 140, 108, 170}, "    閉じる",
                                              kReleasedBitmap, kPressedBitmap, 0);
  pictureSide_ = kPictureSide;
  picture_ = std::make_unique<CQrPicture>(
      pictureHost_, Rect{kMargin, kPictureTop, kMargin + kPictureSide, kPictureTop + kPictureSide},
      kMargin);
  CButtonPicture3::DrawAll();
  address_.clear();
  // Comes last because a failure shows its message at once and the reply handler moves the button
  // and resizes the picture, which must exist by then.
  Upload(filePath);
  return true;
}

void CQrDlg::CopyPictures() {
  if (button_) CButtonPicture3::BlitAll();
  if (picture_) CQrPicture::BlitAll();
}

void CQrDlg::ErrorMsg() { ShowMessage(kClosedMessage); }

void CQrDlg::OnButton(int code) {
  if (code == 0) CloseAfterButton(QDialog::Accepted, 100);
}

void CQrDlg::Upload(const std::filesystem::path& path) {
  if (!address_.empty()) {
    SendDelete(address_);
    address_.clear();
    if (picture_) CQrPicture::SetText("", 0);
  }
  // Must precede the new thread: assigning to a std::thread that is still joinable ends the
  // program, and the old worker still uses the connection that would be replaced.
  StopUpload();
  const std::string url = ServiceUrl();
  std::string file;
  // A wrong extension, a missing service address and a file that cannot be read within the size
  // limit all end in the same message, before a thread is started.
  if (GneGetExtension(path.filename().string()) != "mid" || url.empty() ||
      !plat::ReadWholeFile(path, file, nullptr, kLargestMusicFile)) {
    ErrorMsg();
    return;
  }
  upload_ = std::make_unique<CInternet>(kReplyCapacity);
  CInternet* net = upload_.get();
  const int connect = g_connectLimitMs, total = g_totalLimitMs;
  // The worker holds a plain pointer to the connection, so upload_ may be released only after a
  // join. The URL, body and limits are copies and need no such care.
  worker_ = std::thread([this, net, url, body = UploadBody(file), connect, total] {
    const int ok = net->PostForm(url.c_str(), body, connect, total);
    Post(kMsgUploadReply, static_cast<uintptr_t>(ok));
  });
}

void CQrDlg::WindowProc(uint32_t message, uintptr_t wparam, intptr_t) {
  // Once StopUpload has joined the worker, a notice still waiting in the queue finds nothing
  // joinable and is dropped.
  if (message != kMsgUploadReply || !worker_.joinable()) return;
  worker_.join();  // it has posted its last word; its results are ours now
  const bool answered = wparam == 1 && upload_->count() > 0;
  // Copied out because the buffer belongs to the connection, which is released before the reply is
  // shown.
  const std::string reply(reinterpret_cast<const char*>(upload_->buffer()),
                          static_cast<size_t>(upload_->count()));
  upload_.reset();
  ShowReply(answered, reply);
}

void CQrDlg::ShowReply(bool answered, const std::string& reply) {
  std::string address;
  if (!answered || !AddressOfReply(reply.data(), reply.size(), &address)) {
    ErrorMsg();
    return;
  }
  // Kept before the symbol is tried, so closing still asks for the deletion if encoding fails.
  address_ = address;
  // Modules of at least three pixels, so that a phone reads even the longest address: the
  // picture grows beyond its usual square when the symbol needs it.
  CQrEncoder qr;
  if (qr.EncodeText(1, 0, 1, -1, address_.c_str(), 0)) {
    // 33 modules need 3 * 33 + 20 = 119 pixels and keep the usual 120; 37 need 131, so the picture
    // grows, the button moves to 151 and the window becomes 151 by 201.
    const int side = std::max(kPictureSide, kMinModulePixels * qr.Size() + 2 * kMargin);
    if (side != pictureSide_) {
      pictureSide_ = side;
      CQrPicture::Resize(Rect{kMargin, kPictureTop, kMargin + side, kPictureTop + side}, 0);
      buttonHost_->move(20, kPictureTop + side + 10);
      setFixedSize(std::max(140, side + 2 * kMargin), kPictureTop + side + 60);
    }
  }
  CQrPicture::SetText(address_.c_str(), 0);
  CQrPicture::BlitAll();
  update();
}

void CQrDlg::SendDelete(const std::string& address) {
  const std::string url = ServiceUrl();
  if (url.empty()) return;
  // Closing waits for it: a shorter limit than an upload's.
  CInternet net(16);
  // Runs on the calling thread, which waits for it. With the default limits of 10000 and 60000 ms
  // both arguments become 5000. The explicit int is needed because an atomic and a plain int would
  // not deduce one type.
  net.PostForm(url.c_str(), "del=" + address, std::min<int>(g_connectLimitMs, kDeleteLimitMs),
               std::min<int>(g_totalLimitMs, kDeleteLimitMs));
  // The answer is not read; only a service that never answered is reported.
  if (net.status() == 0) ErrorMsg();
}

void CQrDlg::StopUpload() {
  if (!worker_.joinable()) return;
  // Cancelled before the join; otherwise the join could wait until the request's total limit runs
  // out.
  upload_->Cancel();
  worker_.join();
  upload_.reset();
}

void CQrDlg::CloseDown() {
  // A dialog that was never created has nothing to release, and the flag keeps the destructor from
  // sending a second deletion after done.
  if (closedDown_ || !Created()) return;
  closedDown_ = true;
  StopUpload();
  button_.reset();
  picture_.reset();
  if (!address_.empty()) SendDelete(address_);
}

void CQrDlg::done(int result) {
  CloseDown();
  CDialogSkeleton::done(result);
}
