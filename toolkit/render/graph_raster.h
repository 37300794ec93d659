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
  // Four floats side by side: the places across a column, the rows of a few.
  typedef float Lanes __attribute__((vector_size(16)));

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
  void stroke(float half_width);
  void fill();
  // Covers the columns [from, to), edges(x, top, bottom) telling where the
  // upper and lower edges are at each of the places x, a few at once (a NaN
  // top: outside the shape), then blends the long runs.
  template <class Edges>
  void cover_columns(int from, int to, Edges&& edges);
  // The upper or the lower edges of a column's pieces, a piece to a lane:
  // each from row `from` down to row `to` across its piece (`spread` is
  // 1 / (2 (to - from)), 0 where it is flat), with the piece's share of
  // the column, negative for the lower edges.
  struct EdgeLanes {
    float from[4], to[4], spread[4], weight[4];
    int count;  // lanes in use: 1 where the edge is one line across the column
    void set(Lanes a, Lanes b, Lanes share);
    void merge(float a, float b);
  };
  // Covers the column at device x `column` with the trapezoids whose upper
  // and lower edges pass through (x[k], top[k]) and (x[k], bottom[k]); a
  // NaN top marks a place outside the shape. Blends the colour through it.
  void cover_column(int column, const float* top, const float* bottom);
  // Blends the colour over the rows [from, to) of the column, a few rows at
  // a time, through the edges of `which` (1 the upper, -1 the lower, 2
  // both), `held` the share the others add to every row.
  void cover_rows(int column, int from, int to, int which, float held);
  // The rows [from, to) of the column, all under `share` of the colour.
  void cover_whole(int column, int from, int to, float share);
  // Blends the colour over the long runs of rows that cover_whole left
  // to the pass across the rows, which takes a few columns at a time; where
  // the runs fill under a quarter of the rows and columns they span, column
  // by column.
  void blend_runs();

  DeviceArea area_;
  uint32_t* pixels_ = nullptr;
  std::size_t stride_ = 0;
  std::vector<uint32_t> picture_;
  bool painted_ = false;
  uint32_t colour_ = 0;             // the primitive's, premultiplied
  std::vector<Point> points_;       // the graph in device pixels
  std::vector<Segment> segments_;   // a stroke's pieces between them
  EdgeLanes edges_[2];              // the column's upper and lower edges
  // For each column, the rows [first, last) of a run the shape covers whole,
  // blended by blend_runs; first == last where there is none.
  std::vector<int> run_first_, run_last_;
  int run_columns_from_ = 0, run_columns_to_ = 0;  // the columns with a run
  std::size_t run_pixels_ = 0;                      // and the pixels of the runs
};

}  // namespace toolkit::render
