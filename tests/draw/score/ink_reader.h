// Reading score rows from their ink alone, bar after bar, as a player reads a page. The reader
// knows what a player knows of a row before reading its notes: where its staff lines and the
// places of its lines and spaces stand, the key, and the shapes of heads, signs and letters (the
// mark texts set in the sizes of the row's face). It never asks the row what it planned: the heads
// are found in the ink at every line and space wherever they stand, the marks and the heads' own
// signs by their letters, a mark's extent by the dashed line and hook after it (a line running on
// to the row's end with no hook: to there, the next row stating its mark again where it goes on;
// where it has no line, it speaks until the next mark of its band, and on into the next rows), the
// accidentals by their strokes. What it reads is then compared with the notes put in, which are
// the truth and no reading aid. Shared by the score tests, the window's, the print's and the
// import tool's.
#pragma once

#include "draw/skin_resources.h"
#include "draw/staff_picture.h"
#include "draw/text_ink.h"
#include "tests/draw/score/head_reading.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ink_reader {

using score_test::InkGrid;
using score_test::PixelAt;
using score_test::Sign;

// The notes' and the marks' ink as a player sees it: grey to black, but not the staff lines' grey
// nor the labels' colour (chord names, lyrics and bar numbers, which a player reads apart).
inline bool NoteInk(plat::ColorRef c) {
  c &= 0xFFFFFF;
  if (c == 0x646464 || c == (CLongStaffPicture::kLabelColour & 0xFFFFFF)) return false;
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return (r + g + b) / 3 < 160;
}

// ---- What a player knows of a row before reading it ----

struct Staff {
  int width = 0;
  int height = 0;
  double s = 0;  // a space
  std::vector<int> lineY;        // every line position, top to bottom
  std::vector<char> staffLine;   // per line position: a staff line (else a ledger line's place)
  int topLine = 0;               // the y of the upper staff's top line
  int bottomLine = 0;            // of the lower staff's bottom line
  // Every white key whose line or space the row has, lowest first, and the top of a head there.
  std::vector<std::pair<int, int>> places;
  plat::LogFont font;  // the face the row sets its texts in

  bool IsLineRow(int y) const {
    return std::find(lineY.begin(), lineY.end(), y) != lineY.end();
  }
  bool IsLedgerRow(int y) const {
    for (size_t i = 0; i < lineY.size(); ++i) {
      if (lineY[i] == y && !staffLine[i]) return true;
    }
    return false;
  }
  std::vector<int> LedgerRows() const {
    std::vector<int> rows;
    for (size_t i = 0; i < lineY.size(); ++i) {
      if (!staffLine[i]) rows.push_back(lineY[i]);
    }
    return rows;
  }
};

// The staff of a score row: its lines, the places of its white keys and its face.
inline Staff StaffOf(CLongStaffPicture& p, int row) {
  Staff staff;
  staff.width = p.RowWidth(row);
  staff.height = p.RowHeight(row);
  staff.s = p.Spacing(row);
  bool first = true;
  for (int i = 0; i < p.LineCount(row); ++i) {
    staff.lineY.push_back(p.LineY(row, i));
    staff.staffLine.push_back(p.IsDrawnLine(row, i) ? 1 : 0);
    if (!p.IsDrawnLine(row, i)) continue;
    if (first) staff.topLine = p.LineY(row, i);
    staff.bottomLine = p.LineY(row, i);
    first = false;
  }
  for (int white = 0; white < 128; ++white) {
    StaffPosition pos;
    if (score_test::IsWhiteKey(white) && p.Position(row, white, p.Spelling(row), &pos)) {
      staff.places.emplace_back(white, pos.top);
    }
  }
  if (plat::Dc* dc = p.Surface(row)) staff.font = dc->CurrentFont();
  return staff;
}

// The name of a white key's line or space ("C4" is middle C).
inline std::string PlaceName(int white) {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F",
                                         "F#", "G", "G#", "A", "A#", "B"};
  return std::string(kNames[((white % 12) + 12) % 12]) + std::to_string(white / 12 - 1);
}

// ---- The row's ink ----

// The colours of a row's pixels, line after line.
using Colours = std::vector<uint32_t>;

inline Colours ColoursOf(const Staff& staff, const PixelAt& pixel) {
  Colours colours(static_cast<size_t>(staff.width) * staff.height);
  for (int y = 0; y < staff.height; ++y) {
    for (int x = 0; x < staff.width; ++x) colours[static_cast<size_t>(y) * staff.width + x] = pixel(x, y) & 0xFFFFFF;
  }
  return colours;
}

// The colours of a row's surface as drawn.
inline Colours ColoursOf(const Staff& staff, plat::Dc& dc) {
  Colours colours(static_cast<size_t>(staff.width) * staff.height, 0xFFFFFF);
  const QImage& image = dc.SelectedBitmap()->Image();
  for (int y = 0; y < staff.height && y < image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < staff.width && x < image.width(); ++x) {
      colours[static_cast<size_t>(y) * staff.width + x] =
          static_cast<uint32_t>(qRed(line[x]) | (qGreen(line[x]) << 8) | (qBlue(line[x]) << 16));
    }
  }
  return colours;
}

// The ink of a row as a bitmap, with its sums for counting (see score_test::InkGrid).
inline InkGrid GridOf(const Staff& staff, const Colours& colours) {
  return InkGrid(staff.width, staff.height,
                 [&](int x, int y) { return plat::ColorRef{colours[static_cast<size_t>(y) * staff.width + x]}; },
                 NoteInk);
}
inline InkGrid GridOf(const Staff& staff, const PixelAt& pixel) {
  return GridOf(staff, ColoursOf(staff, pixel));
}

// The ink of a row's letters: its ink without the grey the score image fills the inside corners
// of black shapes with (CLongStaffPicture::SmoothRow: a white pixel three of whose neighbours
// in a square of four are black), which thickens the letters but is no part of their shapes.
inline InkGrid LettersOf(const Staff& staff, const Colours& colour, const InkGrid& ink) {
  const int w = staff.width, h = staff.height;
  bool grey = false;
  for (uint32_t c : colour) grey = grey || c == 0x7F7F7F;
  InkGrid letters = ink;
  if (!grey) return letters;
  auto black = [&](int x, int y) {
    return ink.At(x, y) && colour[static_cast<size_t>(y) * w + x] == 0;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!ink.At(x, y) || colour[static_cast<size_t>(y) * w + x] != 0x7F7F7F) continue;
      bool corner = false;
      for (int dy : {-1, 0}) {
        for (int dx : {-1, 0}) {
          const int n = black(x + dx, y + dy) + black(x + dx + 1, y + dy) + black(x + dx, y + dy + 1) +
                        black(x + dx + 1, y + dy + 1);
          corner = corner || n == 3;
        }
      }
      if (corner) letters.Clear(x, y);
    }
  }
  letters.Sum();
  return letters;
}

// ---- Heads ----

enum class HeadKind { kFilled, kOpen, kWhole };

// A head's shape at a row's size, as a player knows it: the skin's mask scaled to a space, each
// pixel counted by the mask's cells on it. A pixel its cells darken to ink on white is sure; one
// they darken less shows only where it stands on a line (maybe); inside an open head, the white
// its ring closes in is hollow; the rest of its box stays white (outside).
struct HeadShape {
  HeadKind kind = HeadKind::kFilled;
  int w = 0;
  int h = 0;
  std::vector<std::pair<int, int>> sure, maybe, hollow, outside;
  // How many places side by side a lone head matches at (its ink fits the shape there too).
  int slack = 1;
};

inline HeadShape MakeHeadShape(HeadKind kind, double s) {
  HeadShape shape;
  shape.kind = kind;
  const GlyphMask& m = GetGlyph(kind == HeadKind::kFilled ? Glyph::FilledHead : Glyph::OpenHead);
  const bool mirror = kind == HeadKind::kWhole;
  const double k = s / 16;
  int w = 0, h = 0;
  // The pixels of each cell, as the row paints a mask from a whole pixel.
  auto spans = [&](int c, int r, int* x1, int* x2, int* y1, int* y2) {
    *y1 = static_cast<int>(r * k);
    *y2 = std::max(static_cast<int>((r + 1) * k), *y1 + 1);
    *x1 = static_cast<int>(c * k);
    *x2 = std::max(static_cast<int>((c + 1) * k), *x1 + 1);
  };
  for (int r = 0; r < m.height; ++r) {
    for (int c = 0; c < m.width; ++c) {
      int x1, x2, y1, y2;
      spans(c, r, &x1, &x2, &y1, &y2);
      w = std::max(w, x2);
      h = std::max(h, y2);
    }
  }
  std::vector<int> cells(static_cast<size_t>(w) * h, 0);
  for (int r = 0; r < m.height; ++r) {
    for (int c = 0; c < m.width; ++c) {
      if (!m.At(mirror ? m.width - 1 - c : c, r)) continue;
      int x1, x2, y1, y2;
      spans(c, r, &x1, &x2, &y1, &y2);
      for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) ++cells[static_cast<size_t>(y) * w + x];
      }
    }
  }
  // (Each cell darkens its pixel by a step: a fourth of white where four or more cells share a
  // pixel, all of it where fewer do.)
  const int perAxis = k > 0.5 ? 1 : static_cast<int>(1.0 / k);
  const int step = std::max(64, 255 / (perAxis * perAxis));
  std::vector<uint8_t> ink(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) ink[i] = cells[i] * step > 95 ? 1 : 0;
  // The white that reaches the box's border, side to side.
  std::vector<uint8_t> open(cells.size(), 0);
  std::vector<std::pair<int, int>> todo;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if ((x == 0 || y == 0 || x == w - 1 || y == h - 1) && !ink[static_cast<size_t>(y) * w + x]) {
        open[static_cast<size_t>(y) * w + x] = 1;
        todo.emplace_back(x, y);
      }
    }
  }
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    const std::pair<int, int> next[4] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto& [nx, ny] : next) {
      if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
      const size_t i = static_cast<size_t>(ny) * w + nx;
      if (ink[i] || open[i]) continue;
      open[i] = 1;
      todo.emplace_back(nx, ny);
    }
  }
  shape.w = w;
  shape.h = h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (ink[i]) {
        shape.sure.emplace_back(x, y);
      } else if (!open[i] && kind != HeadKind::kFilled) {
        shape.hollow.emplace_back(x, y);
      } else if (cells[i] == 0) {
        shape.outside.emplace_back(x, y);
      } else {
        shape.maybe.emplace_back(x, y);
      }
    }
  }
  return shape;
}

// Whether a head of the shape stands with its box's top left corner at (x, y): its sure pixels
// ink, its hollow white (but where a line runs through it).
inline bool HeadFits(const HeadShape& shape, const InkGrid& grid, const Staff& staff, int x, int y) {
  if (x < 0 || y < 0 || x + shape.w > grid.width || y + shape.h > grid.height) return false;
  for (const auto& [dx, dy] : shape.sure) {
    if (!grid.At(x + dx, y + dy)) return false;
  }
  for (const auto& [dx, dy] : shape.hollow) {
    if (grid.At(x + dx, y + dy) && !staff.IsLineRow(y + dy)) return false;
  }
  return true;
}

// The ink round a head of the shape at (x, y) where a lone head leaves white.
inline int OutsideInk(const HeadShape& shape, const InkGrid& grid, int x, int y) {
  int inked = 0;
  for (const auto& [dx, dy] : shape.outside) inked += grid.At(x + dx, y + dy) ? 1 : 0;
  return inked;
}

// The shapes of a row's heads at its size, the slack of each found on a lone head drawn by
// itself, on white and on a line.
inline const std::vector<HeadShape>& HeadShapes(double s) {
  static std::map<double, std::vector<HeadShape>> kept;
  auto it = kept.find(s);
  if (it != kept.end()) return it->second;
  std::vector<HeadShape> shapes;
  for (HeadKind kind : {HeadKind::kFilled, HeadKind::kOpen, HeadKind::kWhole}) {
    HeadShape shape = MakeHeadShape(kind, s);
    Staff bare;
    bare.width = shape.w + 12;
    bare.height = shape.h + 12;
    for (bool line : {false, true}) {
      const int lineRow = 6 + shape.h / 2;
      if (line) {
        bare.lineY = {lineRow};
        bare.staffLine = {0};
      }
      const PixelAt pixel = [&](int x, int y) -> plat::ColorRef {
        if (line && y == lineRow && x >= 3 && x < bare.width - 3) return 0;
        const int dx = x - 6, dy = y - 6;
        for (const auto& p : shape.sure) {
          if (p.first == dx && p.second == dy) return 0;
        }
        return 0xFFFFFF;
      };
      const InkGrid grid(bare.width, bare.height, pixel, NoteInk);
      int fits = 0;
      for (int x = 0; x + shape.w <= bare.width; ++x) fits += HeadFits(shape, grid, bare, x, 6) ? 1 : 0;
      shape.slack = std::max(shape.slack, fits);
    }
    shapes.push_back(std::move(shape));
  }
  return kept.emplace(s, std::move(shapes)).first->second;
}

// Whether a second head stands half hidden beside the head of the shape at (x, y), on its place:
// on most of the head's lines the ink runs on two pixels or more past the head's own, on one side,
// as a second head's does (a stem, a sign or a ledger line by a lone head leaves a few such
// lines at most).
inline bool HalfHidden(const HeadShape& shape, const InkGrid& grid, const Staff& staff, int x, int y) {
  int lines = 0, left = 0, right = 0;
  for (int dy = 0; dy < shape.h; ++dy) {
    int lo = INT_MAX, hi = INT_MIN;
    for (const auto& [px, py] : shape.sure) {
      if (py != dy) continue;
      lo = std::min(lo, px);
      hi = std::max(hi, px);
    }
    if (lo > hi || staff.IsLedgerRow(y + dy)) continue;
    int l = x + (lo + hi) / 2, r = l;
    if (!grid.At(l, y + dy)) continue;
    while (grid.At(l - 1, y + dy)) --l;
    while (grid.At(r + 1, y + dy)) ++r;
    ++lines;
    left += x + lo - l >= 2 ? 1 : 0;
    right += r - (x + hi) >= 2 ? 1 : 0;
  }
  return lines > 0 && (left * 10 >= lines * 7 || right * 10 >= lines * 7);
}

// A head found in the ink: the white key of its line or space, its box's left and top, its kind,
// and how many places side by side it fits at (more than a lone head: two heads on one place).
struct FoundHead {
  int white = 0;
  int x = 0;
  int top = 0;
  HeadKind kind = HeadKind::kFilled;
  int run = 1;
  bool overlapped = false;  // a second head stands on its place, half hidden under it
};

// Every head of the row, at every line and space, wherever it stands: each place side by side
// where a head's shape fits the ink, the runs of such places taken as one head each (its place
// the one leaving least ink round it).
// (`letters`: the row's ink without the score image's smoothing, where a second head is looked
// for beside a head; none: the ink itself.)
inline std::vector<FoundHead> FindHeads(const Staff& staff, const InkGrid& grid,
                                        const InkGrid* letters = nullptr) {
  std::vector<FoundHead> heads;
  const std::vector<HeadShape>& shapes = HeadShapes(staff.s);
  for (const std::pair<int, int>& place : staff.places) {
    // (Named apart, not bound: the step below captures them.)
    const int white = place.first, top = place.second;
    for (const HeadShape& shape : shapes) {
      // (A head lies off the row's bar lines at its edges.)
      int runStart = -1, best = -1, bestOutside = INT_MAX;
      auto close = [&](int end) {
        if (runStart < 0) return;
        FoundHead found{white, best, top, shape.kind, end - runStart, false};
        found.overlapped =
            found.run > shape.slack && HalfHidden(shape, letters ? *letters : grid, staff, best, top);
        heads.push_back(found);
        runStart = -1;
        bestOutside = INT_MAX;
      };
      const int sure = static_cast<int>(shape.sure.size());
      for (int x = 1; x + shape.w <= grid.width - 1; ++x) {
        if (grid.Count(x, top, x + shape.w, top + shape.h) < sure || !HeadFits(shape, grid, staff, x, top)) {
          close(x);
          continue;
        }
        if (runStart < 0) runStart = x;
        const int outside = OutsideInk(shape, grid, x, top);
        if (outside < bestOutside) {
          bestOutside = outside;
          best = x;
        }
      }
      close(grid.width - 1);
    }
  }
  std::sort(heads.begin(), heads.end(), [](const FoundHead& a, const FoundHead& b) {
    return a.x != b.x ? a.x < b.x : a.white < b.white;
  });
  return heads;
}


// ---- Texts: the octave marks and the heads' own signs, read by their letters ----

// A mark's text as a player reads it: what it says (semitones from the written pitch to the
// sounding one: "8va" an octave up, "Nma" (N - 1) / 7 octaves up, "8vb" and "Nmb" as many down,
// "loco" none) and whether it stands in parentheses (then it is a sign of its own for one head
// wherever it stands).
struct MarkForm {
  std::string text;
  int shift = 0;
  bool parenthesized = false;
};

inline const std::vector<MarkForm>& MarkForms() {
  static const std::vector<MarkForm> forms = [] {
    std::vector<std::pair<std::string, int>> plain{{"8va", 12}, {"8vb", -12}, {"loco", 0}};
    for (int n = 15; n <= 78; n += 7) {
      plain.emplace_back(std::to_string(n) + "ma", 12 * ((n - 1) / 7));
      plain.emplace_back(std::to_string(n) + "mb", -12 * ((n - 1) / 7));
    }
    std::vector<MarkForm> all;
    for (const auto& [text, shift] : plain) {
      all.push_back(MarkForm{text, shift, false});
      all.push_back(MarkForm{"(" + text + ")", shift, true});
    }
    return all;
  }();
  return forms;
}

// A piece of ink: pixels joined side to side or corner to corner, and their box.
struct Piece {
  Rect box;
  std::vector<std::pair<int, int>> pixels;
};

// The pieces of a set of pixels.
inline std::vector<Piece> PiecesOf(const std::vector<std::pair<int, int>>& pixels) {
  std::set<std::pair<int, int>> left(pixels.begin(), pixels.end());
  std::vector<Piece> pieces;
  while (!left.empty()) {
    Piece piece;
    std::vector<std::pair<int, int>> todo{*left.begin()};
    left.erase(left.begin());
    while (!todo.empty()) {
      const auto p = todo.back();
      todo.pop_back();
      piece.pixels.push_back(p);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const auto it = left.find({p.first + dx, p.second + dy});
          if (it == left.end()) continue;
          todo.push_back(*it);
          left.erase(it);
        }
      }
    }
    Rect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto& [x, y] : piece.pixels) {
      box = Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                 std::max(box.bottom, y + 1)};
    }
    piece.box = box;
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// A piece's shape, for looking it up: its size and which pixels of its box it holds.
inline std::string ShapeKey(const Piece& piece) {
  const int w = piece.box.right - piece.box.left, h = piece.box.bottom - piece.box.top;
  std::string key(static_cast<size_t>(2 + (w * h + 7) / 8), '\0');
  key[0] = static_cast<char>(w);
  key[1] = static_cast<char>(h);
  for (const auto& [x, y] : piece.pixels) {
    const int bit = (y - piece.box.top) * w + (x - piece.box.left);
    key[static_cast<size_t>(2 + bit / 8)] = static_cast<char>(key[static_cast<size_t>(2 + bit / 8)] | (1 << (bit % 8)));
  }
  return key;
}

// The mark texts set in every size of a face, as a player knows letters in any size: each text's
// pixels from the corner it is drawn from, and the pieces of its letters, looked up by shape.
struct TextShapes {
  struct Shape {
    std::vector<std::pair<int, int>> pixels;
    Rect box;
  };
  // Where a piece stands in a text drawn in a size: its box's top left from the text's corner.
  struct Part {
    int form = 0;
    int size = 0;
    int dx = 0;
    int dy = 0;
  };
  std::vector<plat::LogFont> sizes;
  std::vector<std::vector<Shape>> shapes;  // [size][form]
  std::unordered_map<std::string, std::vector<Part>> parts;
  int widest = 0;   // the widest and tallest piece
  int tallest = 0;
};

inline const TextShapes& TextShapesOf(const plat::LogFont& font) {
  static std::map<std::string, std::unique_ptr<TextShapes>> kept;
  const std::string name = font.faceName + "/" + std::to_string(font.height) + "/" +
                           std::to_string(font.width) + "/" + std::to_string(font.weight) + "/" +
                           std::to_string(font.italic);
  auto it = kept.find(name);
  if (it != kept.end()) return *it->second;
  auto shapes = std::make_unique<TextShapes>();
  // The face itself and every size of it from 6 pixels of character height up; sizes that set
  // the texts alike count once.
  std::vector<plat::LogFont> candidates{font};
  for (int em = 6; em <= 24; ++em) {
    plat::LogFont f = font;
    f.height = -em;
    candidates.push_back(f);
  }
  std::set<std::vector<std::pair<int, int>>> seen;
  for (const plat::LogFont& f : candidates) {
    std::vector<TextShapes::Shape> row;
    for (const MarkForm& form : MarkForms()) {
      const TextInk& ink = MeasureTextInk(f, form.text, 400, 100);
      TextShapes::Shape shape;
      for (const plat::Point& p : ink.pixels) shape.pixels.emplace_back(p.x, p.y);
      shape.box = ink.box;
      row.push_back(std::move(shape));
    }
    // (The longest text tells one size from another.)
    std::vector<std::pair<int, int>> probe;
    for (const TextShapes::Shape& shape : row) probe.insert(probe.end(), shape.pixels.begin(), shape.pixels.end());
    if (row.empty() || row.front().pixels.empty() || !seen.insert(probe).second) continue;
    const int size = static_cast<int>(shapes->sizes.size());
    shapes->sizes.push_back(f);
    for (int form = 0; form < static_cast<int>(row.size()); ++form) {
      for (const Piece& piece : PiecesOf(row[static_cast<size_t>(form)].pixels)) {
        shapes->parts[ShapeKey(piece)].push_back(
            TextShapes::Part{form, size, piece.box.left, piece.box.top});
        shapes->widest = std::max(shapes->widest, piece.box.right - piece.box.left);
        shapes->tallest = std::max(shapes->tallest, piece.box.bottom - piece.box.top);
      }
    }
    shapes->shapes.push_back(std::move(row));
  }
  return *kept.emplace(name, std::move(shapes)).first->second;
}

// The pieces of a row's ink no larger than a letter (larger ones are passed over).
inline std::vector<Piece> SmallPieces(const InkGrid& grid, int widest, int tallest) {
  std::vector<Piece> pieces;
  std::vector<uint8_t> seen(static_cast<size_t>(grid.width) * grid.height, 0);
  std::vector<std::pair<int, int>> todo;
  for (int y0 = 0; y0 < grid.height; ++y0) {
    for (int x0 = 0; x0 < grid.width; ++x0) {
      if (!grid.At(x0, y0) || seen[static_cast<size_t>(y0) * grid.width + x0]) continue;
      Piece piece;
      bool large = false;
      Rect box{x0, y0, x0 + 1, y0 + 1};
      todo.assign(1, {x0, y0});
      seen[static_cast<size_t>(y0) * grid.width + x0] = 1;
      while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        box = Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                   std::max(box.bottom, y + 1)};
        large = large || box.right - box.left > widest || box.bottom - box.top > tallest;
        if (!large) piece.pixels.emplace_back(x, y);
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (!grid.At(nx, ny) || seen[static_cast<size_t>(ny) * grid.width + nx]) continue;
            seen[static_cast<size_t>(ny) * grid.width + nx] = 1;
            todo.emplace_back(nx, ny);
          }
        }
      }
      if (large) continue;
      piece.box = box;
      pieces.push_back(std::move(piece));
    }
  }
  return pieces;
}

// A text found on the row: its form, its ink's box and its pixels.
struct FoundText {
  int form = 0;
  Rect box;
  std::vector<std::pair<int, int>> pixels;
};

// The mark texts standing on the row: every piece of ink shaped as a piece of a mark text says
// where that text would stand; a text stands there when every pixel of it is ink (ink touching
// or crossing it aside). Of texts sharing pixels, the one with more ink ("(8va)" over "8va").
// The pieces shaped as letters that no text takes are handed back in `stray`.
inline std::vector<FoundText> FindTexts(const Staff& staff, const InkGrid& grid,
                                        std::vector<Piece>* stray = nullptr) {
  const TextShapes& shapes = TextShapesOf(staff.font);
  const std::vector<Piece> pieces = SmallPieces(grid, shapes.widest, shapes.tallest);
  std::vector<FoundText> found;
  std::set<std::tuple<int, int, int, int>> tried;
  std::vector<size_t> lettered;  // the pieces shaped as letters
  for (size_t k = 0; k < pieces.size(); ++k) {
    const auto it = shapes.parts.find(ShapeKey(pieces[k]));
    if (it == shapes.parts.end()) continue;
    lettered.push_back(k);
    for (const TextShapes::Part& part : it->second) {
      const int x = pieces[k].box.left - part.dx, y = pieces[k].box.top - part.dy;
      if (!tried.insert({part.form, part.size, x, y}).second) continue;
      const TextShapes::Shape& shape =
          shapes.shapes[static_cast<size_t>(part.size)][static_cast<size_t>(part.form)];
      bool all = true;
      for (const auto& [px, py] : shape.pixels) {
        if (!grid.At(x + px, y + py)) {
          all = false;
          break;
        }
      }
      if (!all) continue;
      FoundText text{part.form,
                     Rect{x + shape.box.left, y + shape.box.top, x + shape.box.right, y + shape.box.bottom},
                     {}};
      for (const auto& [px, py] : shape.pixels) text.pixels.emplace_back(x + px, y + py);
      found.push_back(std::move(text));
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const FoundText& a, const FoundText& b) {
    return a.pixels.size() > b.pixels.size();
  });
  std::vector<FoundText> kept;
  std::set<std::pair<int, int>> taken;
  for (FoundText& text : found) {
    bool shares = false;
    for (const auto& p : text.pixels) shares = shares || taken.count(p) > 0;
    if (shares) continue;
    taken.insert(text.pixels.begin(), text.pixels.end());
    kept.push_back(std::move(text));
  }
  if (stray) {
    for (size_t k : lettered) {
      bool mine = false;
      for (const auto& p : pieces[k].pixels) mine = mine || taken.count(p) > 0;
      if (!mine) stray->push_back(pieces[k]);
    }
  }
  std::sort(kept.begin(), kept.end(),
            [](const FoundText& a, const FoundText& b) { return a.box.left < b.box.left; });
  return kept;
}

// The dashed line after a mark's text and the hook it ends in (a short stroke towards the staff:
// down from a mark above the upper staff, up from one below the lower staff): the hook's x and
// the pixels of the line and the hook. False where no such line follows the text. A dash is a
// line of ink a pixel high (a stem may cross it); the dashes follow one another on one pixel
// line, the first a little after the text. `open`: where no line ends in a hook, whether one runs
// on with no hook to the row's end (the bar line there), as a mark whose heads go on into the
// next row is drawn.
inline bool LineAfter(const Staff& staff, const InkGrid& grid, const Rect& box, bool above,
                      const std::set<std::pair<int, int>>& texts, int* hookX,
                      std::vector<std::pair<int, int>>* pixels, bool* open = nullptr) {
  const int gap = std::max(3, static_cast<int>(1.5 * staff.s));
  const int longest = static_cast<int>(2 * staff.s) + 2;  // a hook's length at most
  const int way = above ? 1 : -1;
  bool found = false;
  int bestDashes = 0;
  for (int y = box.top - 1; y <= box.bottom; ++y) {
    auto ink = [&](int x, int yy) { return grid.At(x, yy) && texts.count({x, yy}) == 0; };
    int x = box.right;
    while (x <= box.right + gap && !ink(x, y)) ++x;
    if (x > box.right + gap) continue;
    std::vector<std::pair<int, int>> line;
    int dashes = 0, end = -1;
    while (true) {
      int e = x, thick = 0;
      while (ink(e, y)) {
        thick += ink(e, y - 1) || ink(e, y + 1) ? 1 : 0;
        ++e;
      }
      // (Ink after the last dash that is no dash, a pixel of a sign or a stem, is not the line's.)
      if (e - x < 2 || thick > std::max(1, (e - x) / 3)) break;
      for (int d = x; d < e; ++d) line.emplace_back(d, y);
      ++dashes;
      end = e - 1;
      int next = e + 1;
      while (next <= e + gap && !ink(next, y)) ++next;
      if (next > e + gap) break;
      x = next;
    }
    if (dashes == 0) continue;
    // (A line ends a pixel before the bar line at the row's end, its last dash up to a gap
    // before that.)
    if (open && end + 2 + gap >= staff.width - 1) *open = true;
    // The hook at the line's end, towards the staff, short and ending in white.
    for (int hx : {end, end - 1, end + 1}) {
      int length = 0;
      while (length <= longest && ink(hx, y + way * (length + 1))) ++length;
      if (length < 2 || length > longest) continue;
      if (dashes > bestDashes) {
        bestDashes = dashes;
        found = true;
        *hookX = hx;
        pixels->assign(line.begin(), line.end());
        for (int i = 1; i <= length; ++i) pixels->emplace_back(hx, y + way * i);
      }
      break;
    }
  }
  if (open && found) *open = false;
  return found;
}

// ---- Reading a row ----

// A text read on the row and what a player takes it for.
struct TextRead {
  enum class Role { kUpper, kLower, kSign, kUnclear };
  std::string text;
  int shift = 0;
  Role role = Role::kSign;
  Rect box;
  int hookX = INT_MIN;  // a mark followed by a dashed line: where its hook stands
  bool open = false;     // a mark whose dashed line runs on to the row's end with no hook
  bool touched = false;  // other ink touches or crosses its letters
  int head = -1;         // a sign: the head it speaks for (its index among the row's heads)
};

// A head read on the row: where it stands, the sign read before it, the pitch it is written at
// (-1: nothing tells it) and the pitch a player reads it at (-1: the marks in force disagree).
struct HeadRead {
  FoundHead found;
  Sign sign = Sign::kNone;
  int written = -1;
  int sound = -1;
  std::string doubt;  // why it reads at no pitch
};

struct RowRead {
  std::vector<HeadRead> heads;  // from left to right
  std::vector<TextRead> texts;
  // What a player finds wrong on the row before knowing the notes: two heads on one place, a
  // text's letters touched, a text read as neither mark nor sign, ink leaving the row.
  std::vector<std::string> faults;
  int overlaps = 0;
  int touched = 0;
  int unread = 0;
};

// A mark with no line, in force at the end of the rows read so far: a player carries it on
// into the next rows until the next mark of its band.
struct Carried {
  bool upper = false;
  int upperShift = 0;
  bool lower = false;
  int lowerShift = 0;
};

// ---- Rests, stems and flags, which a player tells from signs by their shapes ----

// The pixels a mask paints scaled by k from the corner (fx, fy) (0 <= fx, fy < 1; flip: upside
// down), as the row paints a glyph: a glyph drawn from (x + fx, y + fy) paints these moved by
// (x, y).
inline std::vector<std::pair<int, int>> MaskPixels(const GlyphMask& m, double fx, double fy, double k,
                                                   bool flip) {
  std::set<std::pair<int, int>> pixels;
  for (int r = 0; r < m.height; ++r) {
    const int y1 = static_cast<int>(r * k + fy);
    const int y2 = std::max(static_cast<int>((r + 1) * k + fy), y1 + 1);
    for (int c = 0; c < m.width; ++c) {
      if (!m.At(c, flip ? m.height - 1 - r : r)) continue;
      const int x1 = static_cast<int>(c * k + fx);
      const int x2 = std::max(static_cast<int>((c + 1) * k + fx), x1 + 1);
      for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) pixels.insert({x, y});
      }
    }
  }
  return std::vector<std::pair<int, int>>(pixels.begin(), pixels.end());
}

// The shapes of the rests, and of the stems with their flags, at a row's spacing: the rests as
// the row scales them from a whole pixel, a stem up from a whole pixel across and its head's top
// less four spaces down, a stem down from a space left of its head and half a space below its
// top, upside down. Those with flags first (a stem alone is part of them).
inline const std::vector<std::vector<std::pair<int, int>>>& StrokeShapes(double s) {
  static std::map<double, std::vector<std::vector<std::pair<int, int>>>> kept;
  auto it = kept.find(s);
  if (it != kept.end()) return it->second;
  std::vector<std::vector<std::pair<int, int>>> shapes;
  auto frac = [](double v) { return v - std::floor(v); };
  for (Glyph g : {Glyph::StemTwoFlags, Glyph::StemOneFlag}) {
    const GlyphMask& m = GetGlyph(g);
    shapes.push_back(MaskPixels(m, 0, frac(-4 * s), s / 8, false));
    shapes.push_back(MaskPixels(m, frac(-s), frac(s / 2), s / 8, true));
  }
  const struct {
    Glyph glyph;
    double G, L;
  } rests[] = {{Glyph::SixteenthRest, 24, 1.8}, {Glyph::EighthRest, 24, 1.8},
               {Glyph::QuarterRest, 32, 4.0}, {Glyph::BarRest, 24, 1.8}};
  for (const auto& r : rests) shapes.push_back(MaskPixels(GetGlyph(r.glyph), 0, 0, s * r.L / r.G, false));
  return kept.emplace(s, std::move(shapes)).first->second;
}

// Clears from `grid` every rest, and every stem with its flags, that stands whole in `ink` (ink
// over it aside; cut off by the row's edge, with at least two thirds of it on the row).
inline void ClearStrokes(const Staff& staff, const InkGrid& ink, InkGrid* grid) {
  // (Each shape holds a line of pixels one above the other, its longest: it can stand only
  // where the ink holds as long a line there.)
  std::vector<int> down(static_cast<size_t>(ink.width) * ink.height, 0);
  for (int x = 0; x < ink.width; ++x) {
    for (int y = ink.height - 1; y >= 0; --y) {
      const size_t i = static_cast<size_t>(y) * ink.width + x;
      down[i] = ink.At(x, y) ? 1 + (y + 1 < ink.height ? down[i + static_cast<size_t>(ink.width)] : 0) : 0;
    }
  }
  // (The ink's lines one above the other: where each begins and how long it runs.)
  struct Line {
    int x, y, run;
  };
  std::vector<Line> lines;
  for (int y = 0; y < ink.height; ++y) {
    for (int x = 0; x < ink.width; ++x) {
      const int run = down[static_cast<size_t>(y) * ink.width + x];
      if (run > 0 && (y == 0 || !ink.At(x, y - 1))) lines.push_back(Line{x, y, run});
    }
  }
  for (const auto& shape : StrokeShapes(staff.s)) {
    if (shape.empty()) continue;
    const std::set<std::pair<int, int>> mine(shape.begin(), shape.end());
    int ax = 0, ay = 0, length = 0;
    for (const auto& [x, y] : shape) {
      if (mine.count({x, y - 1})) continue;
      int n = 1;
      while (mine.count({x, y + n})) ++n;
      if (n > length) {
        ax = x;
        ay = y;
        length = n;
      }
    }
    const int size = static_cast<int>(shape.size());
    // The places where the shape's longest line meets as long a line of ink: wholly on the row,
    // or cut off by its top or its foot.
    std::set<std::pair<int, int>> places;
    for (const Line& line : lines) {
      // (Wholly on the row: the shape's line anywhere along the ink's, as long.)
      for (int py = line.y; py + length <= line.y + line.run; ++py) places.insert({line.x - ax, py - ay});
      if (line.y == 0) {
        for (int y = -ay - length + 1; y < -ay; ++y) {
          if (y + ay + length <= line.run) places.insert({line.x - ax, y});
        }
      }
      if (line.y + line.run == ink.height) {
        for (int y = ink.height - ay - length + 1; y <= ink.height - 1 - ay; ++y) {
          if (y + ay >= line.y) places.insert({line.x - ax, y});
        }
      }
    }
    for (const auto& [x, y] : places) {
      int on = 0;
      bool all = true;
      for (const auto& [dx, dy] : shape) {
        const int px = x + dx, py = y + dy;
        if (px < 0 || py < 0 || px >= ink.width || py >= ink.height) continue;
        if (!ink.At(px, py)) {
          all = false;
          break;
        }
        ++on;
      }
      if (!all || on * 3 < size * 2) continue;
      // (Where other ink runs on beside it, as a sign's bar crossed by a stem, the crossing
      // stays: the sign keeps its bar whole.)
      for (const auto& [dx, dy] : shape) {
        const bool crossed = (!mine.count({dx - 1, dy}) && ink.At(x + dx - 1, y + dy)) ||
                             (!mine.count({dx + 1, dy}) && ink.At(x + dx + 1, y + dy));
        if (!crossed) grid->Clear(x + dx, y + dy);
      }
    }
  }
}

// The columns of the heads read (from left to right): heads one above the other, and a head a
// space right of one a second below it or on its place, which stands beside its chord's column
// (and so on, a space right of such a head beside it a second below it or on its place: a
// cluster's unison of two spellings beside a second). Each column's heads (their indexes, left
// to right) and its left.
inline std::vector<std::pair<std::vector<size_t>, int>> ColumnsOf(const std::vector<FoundHead>& heads,
                                                                  double s) {
  std::vector<std::pair<std::vector<size_t>, int>> columns;
  for (size_t i = 0; i < heads.size(); ++i) {
    const FoundHead& h = heads[i];
    int into = -1;
    for (size_t c = 0; c < columns.size() && into < 0; ++c) {
      const int x = columns[c].second;
      if (std::abs(h.x - x) <= 1) {
        into = static_cast<int>(c);
        continue;
      }
      const int apart = h.x - x;
      for (int beside = 1; (beside - 1) * static_cast<int>(s) < apart; ++beside) {
        const int way = beside * static_cast<int>(s);
        if (apart < way - 1 || apart > way + 1) continue;
        const int from = x + (beside - 1) * static_cast<int>(s);
        for (size_t j : columns[c].first) {
          const int step = h.white - heads[j].white;
          if (step >= 0 && step <= 2 && std::abs(heads[j].x - from) <= 1) into = static_cast<int>(c);
        }
      }
    }
    if (into < 0) {
      columns.push_back({{i}, h.x});
    } else {
      columns[static_cast<size_t>(into)].first.push_back(i);
    }
  }
  return columns;
}

// The written pitches of the heads: each column's signs, seen left of its heads one by one and
// taken for the head each stands level with (see score_test::FindSign); a head's pitch is its
// white key moved by its own sign, else by the sign shown before it at its line or space in the
// row (the bar), else by the key.
inline void ReadSigns(const Staff& staff, InkGrid grid, const std::array<int, 12>& key,
                      std::vector<HeadRead>* heads) {
  const double s = staff.s;
  const int size = score_test::SignSize(s);
  const std::vector<int> ledgers = staff.LedgerRows();
  // A sign's middle level with its line or space (see score_test::SignTopFor).
  auto signTop = [&](const HeadRead& h) { return h.found.top + s / 2 - 0.8 * s; };
  std::vector<FoundHead> found;
  for (const HeadRead& h : *heads) found.push_back(h.found);
  std::vector<std::vector<size_t>> columns;
  std::vector<int> columnX;
  for (auto& [members, left] : ColumnsOf(found, s)) {
    columns.push_back(members);
    columnX.push_back(left);
  }
  constexpr int kUnsure = 99;
  std::map<int, int> shown;
  for (size_t c = 0; c < columns.size(); ++c) {
    const int x = columnX[c];
    std::vector<size_t>& column = columns[c];
    double highest = 1e9, lowest = -1e9;
    for (size_t i : column) {
      highest = std::min(highest, signTop((*heads)[i]));
      lowest = std::max(lowest, signTop((*heads)[i]));
    }
    const int reach = std::max(static_cast<int>(s / 2) - 1, 1);
    const int topFrom = std::max(0, static_cast<int>(std::lround(highest)) - reach);
    const int topTo =
        std::max(topFrom, std::min(grid.height - size, static_cast<int>(std::lround(lowest)) + reach));
    const int leftTo = x - size + 2;
    const int leftFrom = leftTo - static_cast<int>(column.size()) * (size + 1) - 2;
    std::vector<bool> signed_(column.size(), false);
    std::vector<int> lefts(column.size(), 0);  // of the sign taken for each head
    for (size_t seen = 0; seen <= column.size(); ++seen) {
      if (std::find(signed_.begin(), signed_.end(), false) == signed_.end()) break;
      // (No sign where the ink left of the heads is less than a sign's.)
      if (grid.Count(leftFrom, topFrom, x - 1, topTo + size) < size) break;
      const score_test::FoundSign sign =
          score_test::FindSign(grid, s, leftFrom, leftTo, topFrom, topTo, x - 1, ledgers);
      if (sign.sign == Sign::kNone) break;
      size_t nearest = column.size();
      double distance = s / 2;
      for (size_t k = 0; k < column.size(); ++k) {
        const double top = signTop((*heads)[column[k]]);
        const double dy = std::abs(sign.top - top);
        const bool clamped = sign.top == 0 && top < 0;
        if (!signed_[k] && (dy < distance || clamped)) {
          distance = clamped ? 0 : dy;
          nearest = k;
        }
      }
      if (nearest < column.size()) {
        (*heads)[column[nearest]].sign = sign.sign;
        signed_[nearest] = true;
        lefts[nearest] = sign.left;
      }
      // (Seen: its ink is no other sign's.)
      const std::vector<uint8_t> shape = score_test::SignShape(sign.sign, size);
      for (int y = 0; y < size; ++y) {
        for (int xx = 0; xx < size; ++xx) {
          if (shape[static_cast<size_t>(y) * size + xx]) grid.Clear(sign.left + xx, sign.top + y);
        }
      }
      grid.Sum();
    }
    // (The signs of heads side by side at one line or space stand in the heads' order, as
    // engravers set a unison of two spellings: the leftmost sign the leftmost head's.)
    for (size_t k = 0; k < column.size(); ++k) {
      std::vector<size_t> level;  // the signed heads at k's line or space
      for (size_t j = 0; j < column.size(); ++j) {
        if (signed_[j] && (*heads)[column[j]].found.white == (*heads)[column[k]].found.white) {
          level.push_back(j);
        }
      }
      if (level.size() < 2 || level.front() != k) continue;
      std::vector<std::pair<int, Sign>> signs;
      for (size_t j : level) signs.emplace_back(lefts[j], (*heads)[column[j]].sign);
      std::sort(signs.begin(), signs.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      std::sort(level.begin(), level.end(), [&](size_t a, size_t b) {
        return (*heads)[column[a]].found.x < (*heads)[column[b]].found.x;
      });
      for (size_t n = 0; n < level.size(); ++n) {
        (*heads)[column[level[n]]].sign = signs[n].second;
        lefts[level[n]] = signs[n].first;
      }
    }
    std::map<int, int> after;
    for (size_t i : column) {
      HeadRead& h = (*heads)[i];
      // (Two heads side by side at one line or space, one with a sign: one note sounding twice.)
      Sign sign = h.sign;
      for (size_t j : column) {
        if (sign == Sign::kNone && (*heads)[j].found.white == h.found.white) sign = (*heads)[j].sign;
      }
      int alter;
      if (sign != Sign::kNone) {
        alter = score_test::AlterationOf(sign);
      } else {
        const auto it = shown.find(h.found.white);
        alter = it != shown.end() ? it->second : key[static_cast<size_t>(h.found.white % 12)];
      }
      h.written = alter == kUnsure ? -1 : h.found.white + alter;
      if (h.written < 0) h.doubt = "two signs at " + PlaceName(h.found.white);
      if (h.sign != Sign::kNone) {
        const auto it = after.find(h.found.white);
        after[h.found.white] = it == after.end() || it->second == alter ? alter : kUnsure;
      }
    }
    for (const auto& a : after) shown[a.first] = a.second;
  }
}

// Reads a row as a player does, left to right, after the rows before it (`carried`: the marks
// with no line in force after them, updated for the rows after it).
//   Texts: a mark text above the upper staff (its box above the top staff line, reaching at
//     most onto it) is a mark of the upper staff, one below the lower staff a mark of the lower
//     staff; a text in parentheses, or standing elsewhere, is a sign of its own for the head it
//     stands nearest to, and speaks for that head alone. A text reaching a pixel or two past the
//     staff line that bounds its band (a quarter of a space) is read as neither: a reader cannot
//     tell.
//   Marks: a mark followed by a dashed line ending in a hook speaks for the heads of its staff
//     from its text's left to the hook; a mark with no line from its left until the next mark
//     of its band ("loco" ending it), on into the next rows.
//   Heads: above the middle-C line of the upper staff, below it of the lower staff, on it of
//     both, whose marks must then agree.
inline RowRead ReadRow(const Staff& staff, const Colours& colours, const std::array<int, 12>& key,
                       Carried* carried) {
  RowRead read;
  InkGrid grid = GridOf(staff, colours);
  const InkGrid letters = LettersOf(staff, colours, grid);
  const double s = staff.s;

  // The texts, and the lines after the marks.
  std::vector<Piece> stray;
  const std::vector<FoundText> found = FindTexts(staff, letters, &stray);
  std::set<std::pair<int, int>> textPixels;
  for (const FoundText& t : found) textPixels.insert(t.pixels.begin(), t.pixels.end());
  std::vector<std::vector<std::pair<int, int>>> lines(found.size());
  for (size_t k = 0; k < found.size(); ++k) {
    const FoundText& t = found[k];
    const MarkForm& form = MarkForms()[static_cast<size_t>(t.form)];
    TextRead text;
    text.text = form.text;
    text.shift = form.shift;
    text.box = t.box;
    // (Reaching a pixel or two past the line, it stands neither clearly in the band nor
    // clearly by a head.)
    const int reachIn = std::max(1, static_cast<int>(s / 4));
    if (form.parenthesized) {
      text.role = TextRead::Role::kSign;
    } else if (t.box.bottom <= staff.topLine + 1) {
      text.role = TextRead::Role::kUpper;
    } else if (t.box.top >= staff.bottomLine) {
      text.role = TextRead::Role::kLower;
    } else if (t.box.bottom <= staff.topLine + 1 + reachIn || t.box.top >= staff.bottomLine - reachIn) {
      text.role = TextRead::Role::kUnclear;
    } else {
      text.role = TextRead::Role::kSign;
    }
    if (text.role == TextRead::Role::kUpper || text.role == TextRead::Role::kLower) {
      LineAfter(staff, letters, t.box, text.role == TextRead::Role::kUpper, textPixels, &text.hookX,
                &lines[k], &text.open);
    }
    read.texts.push_back(text);
  }
  // Letters touched or crossed: ink by a letter's pixels, or in the text's box, that is neither
  // the text's own nor its line's.
  for (size_t k = 0; k < found.size(); ++k) {
    const FoundText& t = found[k];
    std::set<std::pair<int, int>> own(t.pixels.begin(), t.pixels.end());
    own.insert(lines[k].begin(), lines[k].end());
    std::set<std::pair<int, int>> near;
    for (const auto& [x, y] : t.pixels) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) near.insert({x + dx, y + dy});
      }
    }
    for (int y = t.box.top; y < t.box.bottom; ++y) {
      for (int x = t.box.left; x < t.box.right; ++x) near.insert({x, y});
    }
    for (const auto& p : near) {
      if (own.count(p) || !letters.At(p.first, p.second)) continue;
      TextRead& text = read.texts[k];
      text.touched = true;
      break;
    }
  }
  // Pieces shaped as letters that no mark text takes: a text a player cannot read, where two
  // such pieces stand side by side or one is a letter of some size (not a dot or a stroke).
  {
    std::vector<bool> told(stray.size(), false);
    for (size_t a = 0; a < stray.size(); ++a) {
      const Rect& box = stray[a].box;
      const bool letter = box.right - box.left >= 3 && box.bottom - box.top >= 3 &&
                          stray[a].pixels.size() >= 8;
      bool neighbour = false;
      for (size_t b = 0; b < stray.size(); ++b) {
        const Rect& o = stray[b].box;
        neighbour = neighbour || (b != a && o.left - box.right <= static_cast<int>(s) &&
                                  box.left - o.right <= static_cast<int>(s) && o.top < box.bottom &&
                                  box.top < o.bottom);
      }
      if (!letter && !neighbour) continue;
      told[a] = true;
      bool before = false;
      for (size_t b = 0; b < a; ++b) {
        const Rect& o = stray[b].box;
        before = before || (told[b] && o.left - box.right <= static_cast<int>(s) &&
                            box.left - o.right <= static_cast<int>(s) && o.top < box.bottom &&
                            box.top < o.bottom);
      }
      if (before) continue;
      ++read.unread;
      read.faults.push_back("a text read as neither mark nor sign");
    }
  }
  for (const TextRead& text : read.texts) {
    if (text.role == TextRead::Role::kUnclear) {
      ++read.unread;
      read.faults.push_back("\"" + text.text + "\" half in the staff: neither mark nor sign");
    }
  }

  // The heads (none of them the ink of a text or a mark's line).
  std::set<std::pair<int, int>> owned = textPixels;
  for (const auto& line : lines) owned.insert(line.begin(), line.end());
  for (const FoundHead& f : FindHeads(staff, grid, &letters)) {
    const HeadShape& shape = HeadShapes(s)[static_cast<size_t>(f.kind)];
    int mine = 0;
    for (const auto& [dx, dy] : shape.sure) mine += owned.count({f.x + dx, f.top + dy}) ? 1 : 0;
    if (mine * 2 > static_cast<int>(shape.sure.size())) continue;
    HeadRead h;
    h.found = f;
    read.heads.push_back(h);
  }
  // Two heads on one place, or heads covering each other beyond their rims.
  for (size_t a = 0; a < read.heads.size(); ++a) {
    const FoundHead& f = read.heads[a].found;
    const HeadShape& shape = HeadShapes(s)[static_cast<size_t>(f.kind)];
    if (f.overlapped) {
      ++read.overlaps;
      read.faults.push_back("two heads on one place at " + PlaceName(f.white));
    }
    // (Heads sharing the pixels of their rims, as heads a third apart do, are apart.)
    std::set<std::pair<int, int>> mine;
    for (const auto& [dx, dy] : shape.sure) mine.insert({f.x + dx, f.top + dy});
    for (size_t b = 0; b < a; ++b) {
      const FoundHead& g = read.heads[b].found;
      const HeadShape& other = HeadShapes(s)[static_cast<size_t>(g.kind)];
      int shared = 0;
      for (const auto& [dx, dy] : other.sure) shared += mine.count({g.x + dx, g.top + dy}) ? 1 : 0;
      if (shared > 2) {
        ++read.overlaps;
        read.faults.push_back("heads at " + PlaceName(g.white) + " and " + PlaceName(f.white) +
                              " on each other");
      }
    }
  }
  // Their signs and written pitches: the row's ink without the texts, the lines, the heads, the
  // rests and the stems with their flags (and any line of ink a pixel or two wide, longer than
  // two spaces), but where other ink crosses them. (A sign at the row's start may stand on the
  // bar line, which then makes its stroke.)
  {
    InkGrid signs = letters;
    for (const auto& p : owned) signs.Clear(p.first, p.second);
    for (const HeadRead& h : read.heads) {
      const HeadShape& shape = HeadShapes(s)[static_cast<size_t>(h.found.kind)];
      for (const auto* part : {&shape.sure, &shape.maybe}) {
        for (const auto& [dx, dy] : *part) signs.Clear(h.found.x + dx, h.found.top + dy);
      }
    }
    ClearStrokes(staff, letters, &signs);
    const int stemWidth = std::max(1, static_cast<int>(std::ceil(s / 8)));
    const int stemLength = static_cast<int>(2.2 * s);
    for (int x = 1; x < letters.width - 1; ++x) {
      for (int y = 0; y < letters.height;) {
        int end = y;
        while (end < letters.height && letters.At(x, end)) ++end;
        if (end - y >= stemLength) {
          for (int yy = y; yy < end; ++yy) {
            int l = x, r = x;
            while (letters.At(l - 1, yy)) --l;
            while (letters.At(r + 1, yy)) ++r;
            if (r - l + 1 <= stemWidth + 1) signs.Clear(x, yy);
          }
        }
        y = end + 1;
      }
    }
    signs.Sum();
    ReadSigns(staff, signs, key, &read.heads);
  }

  // What each head says: its own sign, else the marks in force in the bands of its staff.
  for (size_t k = 0; k < read.texts.size(); ++k) {
    TextRead& text = read.texts[k];
    if (text.role != TextRead::Role::kSign) continue;
    auto distance = [&](const FoundHead& f) {
      const HeadShape& shape = HeadShapes(s)[static_cast<size_t>(f.kind)];
      const double dx = (text.box.left + text.box.right) / 2.0 - (f.x + shape.w / 2.0);
      const double dy = (text.box.top + text.box.bottom) / 2.0 - (f.top + shape.h / 2.0);
      return std::sqrt(dx * dx + dy * dy);
    };
    int nearest = -1;
    double best = 1e9, second = 1e9;
    for (size_t i = 0; i < read.heads.size(); ++i) {
      const double d = distance(read.heads[i].found);
      if (d < best) {
        second = best;
        best = d;
        nearest = static_cast<int>(i);
      } else if (d < second) {
        second = d;
      }
    }
    const double width = text.box.right - text.box.left;
    if (nearest < 0 || best > 2.5 * s + width / 2) {
      ++read.unread;
      read.faults.push_back("\"" + text.text + "\" stands by no head");
      continue;
    }
    if (second - best < s / 5) {
      ++read.unread;
      read.faults.push_back("\"" + text.text + "\" stands as near " +
                            PlaceName(read.heads[static_cast<size_t>(nearest)].found.white) +
                            " as another head");
      continue;
    }
    text.head = nearest;
  }
  // The marks of each band, left to right, and the move each says at a head.
  struct Band {
    std::vector<const TextRead*> marks;
    bool carried = false;
    int carriedShift = 0;
  };
  Band upper, lower;
  upper.carried = carried->upper;
  upper.carriedShift = carried->upperShift;
  lower.carried = carried->lower;
  lower.carriedShift = carried->lowerShift;
  for (const TextRead& text : read.texts) {
    if (text.role == TextRead::Role::kUpper) upper.marks.push_back(&text);
    if (text.role == TextRead::Role::kLower) lower.marks.push_back(&text);
  }
  auto says = [](const Band& band, int x) {
    const TextRead* last = nullptr;
    for (const TextRead* m : band.marks) {
      if (m->box.left <= x) last = m;
    }
    if (!last) return band.carried ? band.carriedShift : 0;
    if (last->hookX != INT_MIN) return x <= last->hookX ? last->shift : 0;
    return last->shift;
  };
  for (size_t i = 0; i < read.heads.size(); ++i) {
    HeadRead& h = read.heads[i];
    if (h.written < 0) continue;
    const TextRead* own = nullptr;
    for (const TextRead& text : read.texts) {
      if (text.head == static_cast<int>(i)) own = &text;
    }
    if (own) {
      h.sound = h.written + own->shift;
      continue;
    }
    const int up = says(upper, h.found.x), down = says(lower, h.found.x);
    const int white = h.found.white;
    if (white == 60 && up != down) {
      h.doubt = "the marks of the two staves disagree on the middle-C line";
      continue;
    }
    h.sound = h.written + (white > 60 ? up : white < 60 ? down : up);
  }
  for (auto* band : {&upper, &lower}) {
    if (band->marks.empty()) continue;
    // (A mark whose line runs on to the row's end goes on where the next row states it again:
    // a row that states none has none in force, as its heads stand under no line.)
    const TextRead* last = band->marks.back();
    band->carried = last->hookX == INT_MIN && !last->open;
    band->carriedShift = last->shift;
  }
  carried->upper = upper.carried;
  carried->upperShift = upper.carriedShift;
  carried->lower = lower.carried;
  carried->lowerShift = lower.carriedShift;

  for (const TextRead& text : read.texts) {
    if (!text.touched) continue;
    ++read.touched;
    static const char* const kWhere[] = {" above the upper staff", " below the lower staff", "", ""};
    read.faults.push_back("\"" + text.text + "\"" + kWhere[static_cast<int>(text.role)] +
                          " touched by other ink");
  }
  // Ink leaving the row: ink on its top or bottom line of pixels (a beam or a stem cut off).
  for (int y : {0, grid.height - 1}) {
    for (int x = 1; x < grid.width - 1; ++x) {
      if (!grid.At(x, y) || owned.count({x, y})) continue;
      read.faults.push_back(std::string("ink leaves the row at its ") + (y == 0 ? "top" : "foot"));
      break;
    }
  }
  return read;
}

// ---- What was read against the notes put in ----

// The voice of each of a row's notes (-1: a rest, or a chord with no stem): the note of its
// stem, as a player sees one stem carry its heads. Notes struck within a ninety-sixth of the
// row of a chord's first are its chord; a note whose value has a stem is its own voice, a
// chord's member with none (a continuation) is in the voice of the note before it at its
// chord, else of the one after it.
inline std::vector<long> VoicesOf(const std::vector<StaffNote>& notes, int ticksPerRow) {
  // (The values drawn with a stem of their own.)
  const auto stemmed = [](int type) {
    return (type >= kNoteSixteenth && type <= kNoteDottedEighth) ||
           (type >= kNoteQuarter && type <= kNoteHalf) || type == kNoteDottedHalf ||
           type == kNoteDoubleDottedHalf ||
           (type >= kNoteDrumCross && type <= kNoteSixteenthAfterDotted);
  };
  std::vector<size_t> order;
  for (size_t i = 0; i < notes.size(); ++i) {
    if (notes[i].pitch >= 0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return notes[a].start < notes[b].start; });
  std::vector<long> voices(notes.size(), -1);
  for (size_t from = 0; from < order.size();) {
    const int tick = notes[order[from]].start;
    size_t to = from;
    while (to < order.size() && notes[order[to]].start - tick <= ticksPerRow / 96) ++to;
    // (The chord's notes in the row's order.)
    std::vector<size_t> chord(order.begin() + static_cast<std::ptrdiff_t>(from),
                              order.begin() + static_cast<std::ptrdiff_t>(to));
    std::sort(chord.begin(), chord.end());
    for (size_t k = 0; k < chord.size(); ++k) {
      if (stemmed(notes[chord[k]].type)) {
        voices[chord[k]] = static_cast<long>(chord[k]);
      } else if (k > 0) {
        voices[chord[k]] = voices[chord[k - 1]];
      }
    }
    for (size_t k = chord.size(); k-- > 1;) {
      if (voices[chord[k - 1]] < 0) voices[chord[k - 1]] = voices[chord[k]];
    }
    from = to;
  }
  return voices;
}

// A chord put in: notes struck within a ninety-sixth of the row of its first (one column to a
// player), its notes' pitches lowest first, and the tick of each. A pitch one voice (see
// VoicesOf) gives twice at one tick is one note: a player reads a doubled pitch of one stem as
// one head, and the row draws one. This is what the row says, not a tolerance: the truth counts
// the head once. A pitch two voices give at one tick (a note held from the bar before and struck
// again) sounds twice, two heads side by side; given by more voices, no more than twice.
struct Chord {
  int tick = 0;
  std::vector<std::pair<int, int>> notes;  // pitch, tick
};

inline std::vector<Chord> ChordsOf(const std::vector<StaffNote>& notes, int ticksPerRow) {
  const std::vector<long> voices = VoicesOf(notes, ticksPerRow);
  // (Per tick and pitch, the voices that give it, in tick order.)
  std::map<std::pair<int, int>, std::set<long>> given;
  for (size_t i = 0; i < notes.size(); ++i) {
    if (notes[i].pitch >= 0) given[{notes[i].start, notes[i].pitch}].insert(voices[i]);
  }
  std::vector<Chord> chords;
  for (const auto& [at, by] : given) {
    const auto& [tick, pitch] = at;
    if (chords.empty() || tick - chords.back().tick > ticksPerRow / 96) chords.push_back(Chord{tick, {}});
    for (size_t times = std::min<size_t>(by.size(), 2); times > 0; --times) {
      chords.back().notes.emplace_back(pitch, tick);
    }
  }
  for (Chord& c : chords) std::sort(c.notes.begin(), c.notes.end());
  return chords;
}

// The measures a reading is judged by.
struct Measures {
  int rows = 0;
  int notes = 0;
  int misread = 0;     // heads read at another pitch than the note put in
  int unread = 0;      // notes with no head read
  int invented = 0;    // heads read where no note was put
  int overlaps = 0;    // two heads on one place
  int touched = 0;     // texts whose letters other ink touches or crosses
  int textsUnread = 0; // texts read as neither mark nor sign
  Measures& operator+=(const Measures& o) {
    rows += o.rows;
    notes += o.notes;
    misread += o.misread;
    unread += o.unread;
    invented += o.invented;
    overlaps += o.overlaps;
    touched += o.touched;
    textsUnread += o.textsUnread;
    return *this;
  }
};

inline std::string Describe(const Measures& m) {
  return std::to_string(m.rows) + " rows, " + std::to_string(m.notes) + " notes: " +
         std::to_string(m.misread) + " misread, " + std::to_string(m.unread) + " unread, " +
         std::to_string(m.invented) + " invented, " + std::to_string(m.overlaps) +
         " on one place; texts: " + std::to_string(m.touched) + " touched, " +
         std::to_string(m.textsUnread) + " unread";
}

// Matches the heads read with the chords put in and tells every fault, one line each, after
// `where` (the row's name): chords in tick order against the heads' columns from left to right
// (heads one above the other, and a head a space right of one a second below it), aligned so
// that a chord may meet one column or more (its voices giving one pitch stand in columns of their
// own, two heads to a column, up to four columns), two chords one column, and a chord or a column
// nothing; within a pair, the pitches read and put in that differ, lowest with lowest.
inline std::vector<std::string> Compare(const Staff& staff, const RowRead& read,
                                        const std::vector<Chord>& chords, const std::string& where,
                                        Measures* measures) {
  std::vector<std::string> faults;
  for (const std::string& f : read.faults) faults.push_back(where + ": " + f);
  Measures m;
  m.rows = 1;
  for (const Chord& c : chords) m.notes += static_cast<int>(c.notes.size());
  m.overlaps = read.overlaps;
  m.touched = read.touched;
  m.textsUnread = read.unread;
  // The columns read.
  std::vector<FoundHead> found;
  for (const HeadRead& h : read.heads) found.push_back(h.found);
  std::vector<std::vector<size_t>> columns;
  for (auto& column : ColumnsOf(found, staff.s)) columns.push_back(column.first);
  // (The pitches read in columns, each head once, and put in chords, each note once.)
  auto pitchesOf = [&](size_t from, size_t count, std::vector<size_t>* unsure) {
    std::vector<int> pitches;
    for (size_t c = from; c < from + count && c < columns.size(); ++c) {
      for (size_t i : columns[c]) {
        if (read.heads[i].sound >= 0) {
          pitches.push_back(read.heads[i].sound);
        } else if (unsure) {
          unsure->push_back(i);
        }
      }
    }
    std::sort(pitches.begin(), pitches.end());
    return pitches;
  };
  auto chordPitches = [&](size_t from, size_t count) {
    std::vector<int> pitches;
    for (size_t c = from; c < from + count && c < chords.size(); ++c) {
      for (const auto& note : chords[c].notes) pitches.push_back(note.first);
    }
    std::sort(pitches.begin(), pitches.end());
    return pitches;
  };
  auto unsureCount = [&](size_t from, size_t count) {
    std::vector<size_t> unsure;
    pitchesOf(from, count, &unsure);
    return static_cast<int>(unsure.size());
  };
  // The cost of a pairing, in half notes: a note put in and read nowhere, or a head read for no
  // note, costs two; a note read at another pitch three (so that a chord whose heads read wrong
  // still meets its column rather than leave both unmatched); two chords against one column, or
  // one against more, one more than the same against one.
  auto cost = [&](size_t chord, size_t chordCount, size_t column, size_t columnCount) {
    const std::vector<int> a = chordPitches(chord, chordCount);
    const std::vector<int> b = pitchesOf(column, columnCount, nullptr);
    std::vector<int> onlyPut, onlyRead;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyPut));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyRead));
    const int put = static_cast<int>(onlyPut.size());
    const int read = static_cast<int>(onlyRead.size()) + unsureCount(column, columnCount);
    return 2 * (put + read) - std::min(put, read) + (chordCount + columnCount > 2 ? 1 : 0);
  };
  const size_t n = chords.size(), k = columns.size();
  constexpr int kFar = INT_MAX / 4;
  // best[i][j]: the least cost of the first i chords against the first j columns; how: the step.
  std::vector<std::vector<int>> best(n + 1, std::vector<int>(k + 1, kFar));
  std::vector<std::vector<std::pair<int, int>>> how(n + 1, std::vector<std::pair<int, int>>(k + 1));
  best[0][0] = 0;
  for (size_t i = 0; i <= n; ++i) {
    for (size_t j = 0; j <= k; ++j) {
      if (best[i][j] >= kFar) continue;
      const std::pair<int, int> steps[] = {{1, 1}, {2, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 0}, {0, 1}};
      for (const auto& [di, dj] : steps) {
        const size_t ni = i + static_cast<size_t>(di), nj = j + static_cast<size_t>(dj);
        if (ni > n || nj > k) continue;
        int c;
        if (dj == 0) {
          c = 2 * static_cast<int>(chordPitches(i, 1).size());
        } else if (di == 0) {
          c = 2 * (static_cast<int>(pitchesOf(j, 1, nullptr).size()) + unsureCount(j, 1));
        } else {
          c = cost(i, static_cast<size_t>(di), j, static_cast<size_t>(dj));
        }
        // (Of equal costs, one chord against one column.)
        const int total = best[i][j] + c;
        const bool one = di == 1 && dj == 1;
        if (total < best[ni][nj] ||
            (total == best[ni][nj] && one && how[ni][nj] != std::make_pair(1, 1))) {
          best[ni][nj] = total;
          how[ni][nj] = {di, dj};
        }
      }
    }
  }
  std::vector<std::tuple<size_t, size_t, size_t, size_t>> pairs;  // chord, count, column, count
  for (size_t i = n, j = k; i > 0 || j > 0;) {
    const auto [di, dj] = how[i][j];
    i -= static_cast<size_t>(di);
    j -= static_cast<size_t>(dj);
    pairs.emplace_back(i, static_cast<size_t>(di), j, static_cast<size_t>(dj));
  }
  std::reverse(pairs.begin(), pairs.end());
  for (const auto& [chord, chordCount, column, columnCount] : pairs) {
    // The notes put in, with their ticks, and the heads read: a note meets a head reading its
    // pitch; the notes left and the heads left pair up lowest with lowest.
    std::vector<std::pair<int, int>> put;  // pitch, tick
    for (size_t c = chord; c < chord + chordCount; ++c) {
      put.insert(put.end(), chords[c].notes.begin(), chords[c].notes.end());
    }
    std::sort(put.begin(), put.end());
    std::vector<size_t> heads;
    for (size_t c = column; c < column + columnCount; ++c) {
      heads.insert(heads.end(), columns[c].begin(), columns[c].end());
    }
    std::stable_sort(heads.begin(), heads.end(), [&](size_t a, size_t b) {
      const int pa = read.heads[a].sound, pb = read.heads[b].sound;
      return (pa < 0 ? INT_MAX : pa) < (pb < 0 ? INT_MAX : pb);
    });
    std::vector<bool> used(heads.size(), false);
    std::vector<std::pair<int, int>> missing;
    for (const auto& [pitch, tick] : put) {
      bool met = false;
      for (size_t h = 0; h < heads.size() && !met; ++h) {
        if (used[h] || read.heads[heads[h]].sound != pitch) continue;
        used[h] = true;
        met = true;
      }
      if (!met) missing.emplace_back(pitch, tick);
    }
    std::vector<size_t> extra;
    for (size_t h = 0; h < heads.size(); ++h) {
      if (!used[h]) extra.push_back(heads[h]);
    }
    const size_t paired = std::min(missing.size(), extra.size());
    for (size_t p = 0; p < missing.size(); ++p) {
      const auto& [pitch, tick] = missing[p];
      const std::string note = std::to_string(pitch) + " at tick " + std::to_string(tick);
      if (p < paired) {
        const HeadRead& h = read.heads[extra[p]];
        ++m.misread;
        if (h.sound >= 0) {
          faults.push_back(where + ": " + note + " read as " + std::to_string(h.sound) +
                           " (written " + std::to_string(h.written) + " on " +
                           PlaceName(h.found.white) + ")");
        } else {
          faults.push_back(where + ": " + note + " read at no pitch (on " + PlaceName(h.found.white) +
                           ": " + h.doubt + ")");
        }
      } else {
        ++m.unread;
        faults.push_back(where + ": " + note + " has no head read");
      }
    }
    for (size_t p = paired; p < extra.size(); ++p) {
      const HeadRead& h = read.heads[extra[p]];
      ++m.invented;
      const std::string tick =
          chordCount > 0 ? " by tick " + std::to_string(chords[chord].tick) : std::string();
      faults.push_back(where + ": a head on " + PlaceName(h.found.white) + tick + " read as " +
                       (h.sound >= 0 ? std::to_string(h.sound) : std::string("no pitch")) +
                       " where no note was put");
    }
  }
  if (measures) *measures += m;
  return faults;
}

// The pixels of a surface a pixel round a text's box that are not paper ("x,y" each, none: "").
inline std::string InkRound(plat::Dc* dc, const plat::Rect& b) {
  std::string found;
  for (int x = b.left - 1; x <= b.right; ++x) {
    for (int y = b.top - 1; y <= b.bottom; ++y) {
      if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) continue;
      if ((dc->GetPixel(x, y) & 0xFFFFFF) == 0xFFFFFF) continue;
      found += (found.empty() ? "" : " ") + std::to_string(x) + "," + std::to_string(y);
    }
  }
  return found;
}

// The rows of a picture read one after another: each row's staff and pixels (`pixel` gives a
// row's pixels; empty: its surface), the key, and each row's name for the faults.
struct RowToRead {
  int row = 0;
  std::string name;
  PixelAt pixel;  // empty: the row's surface
};

inline std::vector<std::string> ReadRows(CLongStaffPicture& p, const std::vector<RowToRead>& rows,
                                         const std::array<int, 12>& key, Carried* carried,
                                         Measures* measures) {
  std::vector<std::string> faults;
  for (const RowToRead& r : rows) {
    const Staff staff = StaffOf(p, r.row);
    const Colours colours = r.pixel ? ColoursOf(staff, r.pixel) : ColoursOf(staff, *p.Surface(r.row));
    const RowRead read = ReadRow(staff, colours, key, carried);
    const std::vector<std::string> found =
        Compare(staff, read, ChordsOf(p.Notes(r.row), p.TicksPerRow(r.row)), r.name, measures);
    faults.insert(faults.end(), found.begin(), found.end());
  }
  return faults;
}

}  // namespace ink_reader
