/*
 * Draws QR Codes onto the off-screen surfaces of host controls and writes them to image files. The
 * picture's instances sit in one static table reached through State(), so the static methods act
 * on the CQrPicture constructed last. AddSymbol, SetText and Resize change a slot and end in
 * DrawSymbol, which encodes the stored text anew and paints the surface; BlitAll is the separate
 * step that brings surfaces to their controls. CQrImageFile does not use the table: it encodes,
 * writes a bitmap of one pixel a module, reads that back and scales it.
 */
#include "draw/qr_picture.h"

#include "draw/bitmap_files.h"
#include "draw/qr_encoder.h"
#include "platform/core/files.h"
#include "platform/qt/image_files.h"

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kLevelM = 1;
constexpr int kLargestSide = 16384;
constexpr int kLargestMargin = 4096;

// One slot of the table. SetUpSlot fills in dc and bitmap together, and they go to DeleteSurface
// as a pair; text ends in a zero at all times, so it can be read as a C string.
struct QrInstance {
  COffScreenControl* control = nullptr;
  plat::Dc* dc = nullptr;
  plat::Bitmap* bitmap = nullptr;
  int width = 0;
  int height = 0;
  char text[CQrPicture::kTextSize] = {};
  int margin = 0;
  plat::ColorRef background = 0xFFFFFF;
};

struct QrPictureState {
  std::array<QrInstance, CQrPicture::kCapacity> instances;
  int count = 0;
  int beeps = 0;
  const void* owner = nullptr;
};

QrPictureState& State() {
  static QrPictureState state;
  return state;
}

// Gives null for an index outside 0 to count - 1, which is how the static methods ignore a bad
// instance number. The pointer is into the fixed array, so adding symbols does not move it.
QrInstance* Find(int instance) {
  QrPictureState& st = State();
  return instance >= 0 && instance < st.count ? &st.instances[instance] : nullptr;
}

// Encodes the text at level M, smallest version, mask by penalty; null when it cannot be.
std::unique_ptr<CQrEncoder> EncodeForShow(const char* text) {
  // The encoder holds its matrix and work arrays inside itself, over 100 KB in all, so it is put
  // on the heap rather than the stack.
  auto qr = std::make_unique<CQrEncoder>();
  if (text == nullptr || !qr->EncodeText(kLevelM, 0, 1, -1, text, 0)) return nullptr;
  return qr;
}

// The symbol as a white bitmap of side size + 2 x margin, each dark module one black pixel.
int WriteSymbolBitmap(const CQrEncoder& qr, int margin, const std::filesystem::path& path) {
  const int n = qr.Size();
  plat::Bitmap bitmap(n + 2 * margin, n + 2 * margin, 0xFFFFFF);
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y)
      if (qr.Module(x, y)) bitmap.SetPixel(x + margin, y + margin, 0);
  return SaveBitmapFile(&bitmap, path, 0);
}

}  // namespace

void CQrPicture::ResetState() {
  // Goes over every slot, not just the first count, and frees whatever still has a surface. The
  // assignment below also clears the beep count and the owner, so a picture still alive then finds
  // it is not the owner and its destructor does nothing.
  for (QrInstance& q : State().instances) {
    if (q.dc || q.bitmap) DeleteSurface(q.bitmap, q.dc);
  }
  State() = QrPictureState();
}

CQrPicture::CQrPicture(COffScreenControl* control, const Rect& rect, int margin) {
  QrPictureState& st = State();
  // The table may still hold the surfaces of an earlier picture; they must go before the slots are
  // overwritten, or their pointers would be lost. Only the beep count is carried over.
  for (int i = 0; i < st.count; ++i) DeleteSurface(st.instances[i].bitmap, st.instances[i].dc);
  const int beeps = st.beeps;
  st = QrPictureState();
  st.beeps = beeps;
  st.owner = this;
  QrInstance& q = st.instances[0];
  // Slot 0 gets its surface here, which is why AddSymbol calls SetUpSlot only for n > 0. Count
  // must be 0 when AddSymbol runs, so that it fills this same slot.
  SetUpSlot(control, rect, &CQrPicture::OnPress, &CQrPicture::OnRelease, q.width, q.height,
            q.bitmap, q.dc);
  SetPaint(&CQrPicture::DrawAll);
  st.count = 0;
  AddSymbol(control, rect, margin);
}

CQrPicture::~CQrPicture() {
  QrPictureState& st = State();
  // A later picture has taken over the table and already freed this one's surfaces; what is there
  // now belongs to the later one.
  if (st.owner != this) return;
  st.owner = nullptr;
  for (int i = 0; i < st.count; ++i) DeleteSurface(st.instances[i].bitmap, st.instances[i].dc);
  st.count = 0;
}

bool CQrPicture::AddSymbol(COffScreenControl* control, const Rect& rect, int margin) {
  QrPictureState& st = State();
  if (st.count >= kCapacity) return false;
  const int n = st.count;
  QrInstance& q = st.instances[n];
  if (n > 0) {
    SetUpSlot(control, rect, &CQrPicture::OnPress, &CQrPicture::OnRelease, q.width, q.height,
              q.bitmap, q.dc);
  }
  q.control = control;
  q.background = 0xFFFFFF;
  q.text[0] = 0;
  q.margin = margin;
  // The count has to rise before the draw, because Find rejects an index not below it. With the
  // text still blank, the draw only fills the background.
  st.count = n + 1;
  DrawSymbol(n);
  return true;
}

void CQrPicture::SetText(const char* text, int instance) {
  QrInstance* q = Find(instance);
  if (!q) return;
  const size_t length = text ? strnlen(text, kTextSize - 1) : 0;
  // A null text copies zero bytes from "", so memcpy does not get a null pointer, and the instance
  // becomes blank.
  std::memcpy(q->text, text ? text : "", length);
  q->text[length] = 0;
  DrawSymbol(instance);
}

void CQrPicture::SetBackground(plat::ColorRef colour, int instance) {
  if (QrInstance* q = Find(instance)) q->background = colour;
}

void CQrPicture::Resize(const Rect& rect, int instance) {
  QrInstance* q = Find(instance);
  if (!q) return;
  COffScreenPicture::Resize(q->control, q->bitmap, q->dc, rect, q->height, q->width);
  DrawSymbol(instance);
}

// Paints the surface only. The background goes on before encoding, so a blank text or one that
// does not fit wipes the old symbol and leaves a plain area.
void CQrPicture::DrawSymbol(int instance) {
  QrInstance* q = Find(instance);
  if (!q || !q->dc || !q->dc->HasSurface()) return;
  plat::Dc* dc = q->dc;
  dc->FillSolidRect(Rect{0, 0, q->width, q->height}, q->background);
  const std::unique_ptr<CQrEncoder> qr = EncodeForShow(q->text);
  if (!qr) return;
  const int side = std::min(q->height - 2 * q->margin, q->width - 2 * q->margin);
  // A side of exactly 0 passes without a beep and draws nothing, as the loops below are then
  // empty. The beep is counted even without a Qt application, when none can sound.
  if (side < 0) {
    ++State().beeps;
    if (qApp != nullptr) QApplication::beep();
    return;
  }
  const int n = qr->Size();
  const double scale = static_cast<double>(side) / n;
  // The module under each pixel column and row, computed once for the square.
  std::vector<int> module(static_cast<size_t>(side));
  // With side 200 and a 21-module symbol the scale is about 9.52: pixel 9 falls in module 0 and
  // pixel 10 in module 1. The min keeps a rounding error at the last pixel from indexing past the
  // matrix.
  for (int i = 0; i < side; ++i) module[i] = std::min(n - 1, static_cast<int>(i / scale));
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      if (qr->Module(module[i], module[j])) dc->SetPixel(q->margin + i, q->margin + j, 0);
}

void CQrPicture::DrawAll() {
  for (int i = 0; i < State().count; ++i) DrawSymbol(i);
}

void CQrPicture::BlitAll() {
  QrPictureState& st = State();
  for (int i = 0; i < st.count; ++i) Blit(st.instances[i].dc, st.instances[i].control);
}

int CQrPicture::SaveBitmap(const std::filesystem::path& path, int instance) {
  QrInstance* q = Find(instance);
  // An unknown instance or one without a surface is still passed on, as a null bitmap, so that the
  // save call decides the result.
  return SaveBitmapFile(q && q->dc ? q->dc->SelectedBitmap() : nullptr, path, 0);
}

int CQrPicture::SaveImage(const std::filesystem::path& path, int instance) {
  QrInstance* q = Find(instance);
  return SaveImageFile(q && q->dc ? q->dc->SelectedBitmap() : nullptr, path);
}

int CQrPicture::Count() { return State().count; }

std::string CQrPicture::Text(int instance) {
  const QrInstance* q = Find(instance);
  return q ? std::string(q->text) : std::string();
}

int CQrPicture::Margin(int instance) {
  const QrInstance* q = Find(instance);
  return q ? q->margin : 0;
}

plat::Dc* CQrPicture::Surface(int instance) {
  QrInstance* q = Find(instance);
  return q ? q->dc : nullptr;
}

COffScreenControl* CQrPicture::Control(int instance) {
  QrInstance* q = Find(instance);
  return q ? q->control : nullptr;
}

int CQrPicture::BeepCount() { return State().beeps; }

void CQrPicture::OnPress(int, int, int) {}

void CQrPicture::OnRelease(int, int, int) {}

// ------------------------------------------------------------------------------ image files

CQrImageFile::CQrImageFile(int pixelSize, const std::filesystem::path& target)
    : target_(target), pixelSize_(pixelSize) {}

// "a.png" gives "a.bmp". A target that already ends in .bmp gives itself, so Save then replaces
// the intermediate image with the scaled one.
std::filesystem::path CQrImageFile::BitmapPathFor(const std::filesystem::path& target) {
  std::filesystem::path path = target;
  return path.replace_extension(".bmp");
}

int CQrImageFile::WriteMarginBitmap(const std::filesystem::path& path, const char* text,
                                    int margin) {
  // Checked before encoding and before the file is touched. The limit also bounds the bitmap: at
  // most 177 + 2 x 4096 = 8369 pixels a side.
  if (margin < 0 || margin > kLargestMargin) return 0;
  const std::unique_ptr<CQrEncoder> qr = EncodeForShow(text);
  return qr ? WriteSymbolBitmap(*qr, margin, path) : 0;
}

int CQrImageFile::WriteBitmap(const std::filesystem::path& path, const char* text, int level,
                              int version, int allowLarger, int mask) {
  auto qr = std::make_unique<CQrEncoder>();
  if (text == nullptr || !qr->EncodeText(level, version, allowLarger, mask, text, 0)) return 0;
  return WriteSymbolBitmap(*qr, 0, path) ? qr->Size() : 0;
}

int CQrImageFile::Save(const char* text, int margin) {
  if (pixelSize_ < 1 || pixelSize_ > kLargestSide) return 0;
  const std::filesystem::path bitmapPath = BitmapPathFor(target_);
  if (!WriteMarginBitmap(bitmapPath, text, margin)) return 0;
  std::vector<uint8_t> bytes;
  // The scaled image is made from the file just written, so a bitmap that cannot be read back or
  // decoded fails the call before the target is written.
  if (!plat::ReadWholeFile(bitmapPath, bytes, nullptr, kLargestBitmapFile)) return 0;
  const QImage symbol = plat::DecodeImage(bytes, "bmp");
  if (symbol.isNull()) return 0;
  // Fast transformation takes the nearest source pixel, which keeps the modules purely black or
  // white; the source is square, so ignoring the aspect ratio distorts nothing.
  const QImage scaled =
      symbol.scaled(pixelSize_, pixelSize_, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return plat::WriteImageFile(scaled, target_, 100) ? 1 : 0;
}
