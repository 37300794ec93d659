#pragma once
// Graphs drawn column by column, for both back ends. A graph is a path whose
// x never goes back (a move, then Path::graph_to): a response curve, the
// staircase under one. Its stroke (round caps and joins) or its fill (down to
// the straight line that closes it) covers, in each device pixel column, the
// rows between an upper and a lower edge. Both edges are found at the
// column's sides and at three places between them and taken as straight
// between those, and each row gets the exact area those trapezoids cover of
// it. So the cost follows the pixels covered, however steep the lines: a
// scanline rasteriser pays for every row a steep line crosses, many times
// over when it anti-aliases.
//
//   GraphRaster raster;
//   raster.begin(pixels, stride, area);  // or begin(area), a picture of its own
//   for (const Primitive& p : data.primitives) raster.paint(p, offset, scale);
#include <cstdint>
#include <utility>
#include <vector>

#include "toolkit/core/color.h"
#include "toolkit/core/geometry.h"
#include "toolkit/render/geometry.h"

namespace toolkit::render {

// Whether the graph rasteriser draws `p`: a move followed by graph_to lines
// only (a fill may close them), every number finite, a plain colour, and for
// a stroke a positive width, round caps and joins, and no dashes.
bool is_graph(const geometry::Primitive& p);

// Whether every primitive of `g` is a graph (and there is one).
bool is_graph(const geometry::GeometryData& g);

// Device pixels of the target, by the corner and the size.
struct DeviceArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// Paints graphs into device pixels: premultiplied 0xAARRGGBB words row by
// row (Cairo's ARGB32; RGB24 pixels are opaque and take the same blending),
// either a target's or a transparent picture of its own.
class GraphRaster {
 public:
  // Paints over the target's pixels in `area`: `pixels` is the word of device
  // pixel (area.x, area.y), and a row is `stride` words on from the one above.
  void begin(uint32_t* pixels, std::size_t stride, DeviceArea area);
  // Paints over a transparent picture of `area`, picture() (row by row, area.width words to a row).
  void begin(DeviceArea area);
  // Paints `p` (is_graph) over the pixels; its points go to device pixels
  // (x + offset.x) * scale, (y + offset.y) * scale.
  void paint(const geometry::Primitive& p, Vector offset, float scale);

  const DeviceArea& area() const { return area_; }
  const std::vector<uint32_t>& picture() const { return picture_; }
  // Whether a pixel was painted since begin().
  bool painted() const { return painted_; }

 private:
  // A stroke's piece between two points: the sides of the band of the
  // stroke's width along it. Where its ends are, the discs of the joins and
  // caps reach further up and down than the band does.
  struct Segment {
    struct Side {
      float x0, x1, y0;  // from x0 to x1, y0 at x0
    } top, bottom;
    float x0, x1;  // where either side is
    float slope;   // of both sides, down per pixel across
  };
  // Takes [top, bottom] up and down to the sides of `s` at x.
  static void cover_band(const Segment& s, float x, float& top, float& bottom);
  void stroke(float half_width);
  void fill();
  // Covers the columns [from, to), edges(x, top, bottom) telling where the
  // upper and lower edges are at x (a NaN top: outside the shape), then
  // blends the long runs.
  template <class Edges>
  void cover_columns(int from, int to, Edges&& edges);
  // Covers the column at device x `column` with the trapezoids whose upper
  // and lower edges pass through (x[k], top[k]) and (x[k], bottom[k]); a
  // NaN top marks a place outside the shape. Blends the colour through it.
  void cover_column(int column, const float* top, const float* bottom);
  void ramp(float from, float to, float weight);
  void blend_column(int column);
  // Blends the colour over the long runs of rows that blend_column left whole
  // to the pass across the rows, which takes a few columns at a time; where
  // the runs fill little of the rows and columns they span, column by column.
  void blend_runs();

  DeviceArea area_;
  uint32_t* pixels_ = nullptr;
  std::size_t stride_ = 0;
  std::vector<uint32_t> picture_;
  bool painted_ = false;
  uint32_t shades_[256] = {};       // the primitive's colour through each coverage, 0..255
  std::vector<Point> points_;       // the graph in device pixels
  std::vector<Segment> segments_;   // a stroke's pieces between them
  // One column: each row's own share, a share that starts at a row and
  // holds, and a growth of the share from row to row that starts at a row.
  std::vector<float> coverage_, steps_, slopes_;
  std::vector<std::pair<int, int>> spans_;  // the rows each ramp of the column touched, first and last
  // For each column, the rows [first, last) of a run the shape covers whole,
  // blended by blend_runs; first == last where there is none.
  std::vector<int> run_first_, run_last_;
  int run_columns_from_ = 0, run_columns_to_ = 0;  // the columns with a run
  std::size_t run_pixels_ = 0;                      // and the pixels of the runs
};

}  // namespace toolkit::render
