// The graph rasteriser alone (Path::graph_to), painting into an opaque
// picture as the Cairo back end paints its target: a display's curves at
// zoom 1.0 and 1.25. "comb": a flanger's comb, steep notches every 23 px,
// 1.8 px wide; "curve": a tone plot's gentle curve, a point every pixel,
// 1.75 px wide; "tint": a translucent staircase of 2 px columns under the
// comb; "area": a translucent fill under the gentle curve. "per_column":
// the time of a paint over the device columns the graph spans.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/render/graph_raster.h"

namespace {

using namespace toolkit;
using namespace toolkit::render;

constexpr float kWidth = 452, kHeight = 284;  // the display's plot, in logical pixels

geometry::Path graph(const std::vector<Point>& points) {
  geometry::Path p;
  p.move_to(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) p.graph_to(points[i]);
  return p;
}

std::vector<Point> comb() {
  std::vector<Point> out;
  for (float x = 0; x <= kWidth; x += 2) {
    const float phase = std::cos(2 * 3.14159265f * x / 23);
    const float db = -20 * std::log10(std::max(1.02f - phase, 0.02f) / 2.02f);
    out.push_back({x, std::clamp(kHeight * (0.15f + db / 40), 0.0f, kHeight)});
  }
  return out;
}

std::vector<Point> curve() {
  std::vector<Point> out;
  for (float x = 0; x <= kWidth; x += 1) out.push_back({x, kHeight * (0.5f + 0.4f * std::sin(x / kWidth * 5))});
  return out;
}

geometry::Primitive stroke(const std::vector<Point>& points, float width) {
  return {graph(points), geometry::Stroke{}
                             .with_color(Color::from_hex(0xE8823A))
                             .with_width(width)
                             .with_cap(geometry::LineCap::Round)
                             .with_join(geometry::LineJoin::Round)};
}

geometry::Primitive tint() {
  std::vector<Point> steps{{0, kHeight}};
  for (const Point& p : comb()) {
    steps.push_back(p);
    steps.push_back({p.x + 2, p.y});
  }
  steps.push_back({steps.back().x, kHeight});
  geometry::Path p = graph(steps);
  p.close();
  return {p, geometry::Fill{Color::from_hex(0xE8823A).with_alpha(0.12f)}};
}

geometry::Primitive area() {
  std::vector<Point> outline{{0, kHeight}};
  for (const Point& p : curve()) outline.push_back(p);
  outline.push_back({kWidth, kHeight});
  geometry::Path p = graph(outline);
  p.close();
  return {p, geometry::Fill{Color::from_hex(0x6C8CFF).with_alpha(0.4f)}};
}

// range(0): the graph, 0 comb, 1 curve, 2 tint, 3 area; range(1): zoom in percent.
void BM_GraphRaster(benchmark::State& state) {
  const geometry::Primitive shapes[] = {stroke(comb(), 1.8f), stroke(curve(), 1.75f), tint(), area()};
  const char* names[] = {"comb", "curve", "tint", "area"};
  const geometry::Primitive& shape = shapes[state.range(0)];
  const float zoom = float(state.range(1)) / 100;
  const DeviceArea device{0, 0, int(std::ceil((kWidth + 8) * zoom)), int(std::ceil((kHeight + 8) * zoom))};
  std::vector<uint32_t> pixels(std::size_t(device.width) * std::size_t(device.height), 0xFF08090Au);
  GraphRaster raster;
  for (auto _ : state) {
    raster.begin(pixels.data(), std::size_t(device.width), device);
    raster.paint(shape, {4, 4}, zoom);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(names[state.range(0)]);
  state.counters["per_column"] = benchmark::Counter(double(state.iterations()) * kWidth * zoom,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GraphRaster)->ArgsProduct({{0, 1, 2, 3}, {100, 125}})->ArgNames({"graph", "zoom%"})->Unit(benchmark::kMicrosecond);

}  // namespace
