// Renders the widget gallery into PNG files, one sheet per zoom and one at
// the largest UI scale, through the Cairo back end and without a display;
// with TOLVANEL_RENDERER=gpu through the OpenGL ES one, offscreen.
//
//   tolvanel-gallery [output directory]      (default: ./gallery)
//
// The images of the previous run move into <output>/previous, so a change can
// be compared with what was there before.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "palewick/canvas.h"
#include "palewick/metrics.h"
#include "palewick/palette.h"
#include "support/toolkit.h"
#include "toolkit/render/cairo_backend.h"
#include "toolkit/render/gles/offscreen.h"
#include "tools/gallery/gallery.h"

namespace {

using namespace tolvanel::gallery;
using toolkit::render::DisplayList;
using toolkit::render::Renderer;

constexpr float kSheetWidth = 1100;
constexpr float kMargin = 24;
constexpr float kGap = 24;           // between shots of a row
constexpr float kTitleHeight = 28;   // an entry's name above its shots
constexpr float kCaptionHeight = 22; // a shot's caption under it
constexpr float kRowGap = 18;

// Lays out every entry and its shots on one sheet, in rows that wrap at the
// sheet's width with the captions of a row on one line; answers the height.
float draw_sheet(DisplayList& list, const std::vector<std::pair<const char*, std::vector<Shot>>>& entries) {
  Renderer r(list);
  const toolkit::Rectangle everything{0, 0, 100000, 100000};
  const auto cell_width = [](const Shot& shot) {
    return std::max(shot.bounds.width, palewick::text_width(shot.caption, 10));
  };
  float y = kMargin;
  for (const auto& [name, shots] : entries) {
    palewick::draw_label(r, name, palewick::GEIST_MONO_MEDIUM, toolkit::HAlign::Left, palewick::TEXT_MUTED,
                         palewick::LABEL_SIZE, kMargin, y + kTitleHeight / 2 - 4, everything);
    y += kTitleHeight;
    std::size_t first = 0;
    while (first < shots.size()) {
      // The shots that fit on this row, and the row's height.
      std::size_t end = first;
      float x = kMargin, height = 0;
      while (end < shots.size() && (end == first || x + cell_width(shots[end]) <= kSheetWidth - kMargin)) {
        x += cell_width(shots[end]) + kGap;
        height = std::max(height, shots[end].bounds.height);
        ++end;
      }
      x = kMargin;
      for (std::size_t i = first; i < end; ++i) {
        const Shot& shot = shots[i];
        r.with_translation({x, y}, [&] {
          for (const auto& c : shot.list.commands) list.commands.push_back(c);
        });
        palewick::draw_label(r, shot.caption, palewick::GEIST, toolkit::HAlign::Left, palewick::TEXT_DIM, 10, x,
                             y + height + kCaptionHeight / 2 + 2, everything);
        x += cell_width(shot) + kGap;
      }
      y += height + kCaptionHeight + kRowGap;
      first = end;
    }
  }
  return y + kMargin - kRowGap;
}

bool write_png(const std::filesystem::path& file, const DisplayList& list, float height, float zoom) {
  const int w = int(std::ceil(kSheetWidth * zoom)), h = int(std::ceil(height * zoom));
  const char* renderer = std::getenv("TOLVANEL_RENDERER");
  if (renderer && std::strcmp(renderer, "gpu") == 0) {
    std::string why;
    static std::unique_ptr<toolkit::render::gles::Offscreen> gpu =
        toolkit::render::gles::Offscreen::create(toolkit::testing::fonts(), why);
    if (!gpu || !gpu->render(list, w, h, zoom, palewick::WINDOW_BG)) {
      std::fprintf(stderr, "no OpenGL ES: %s\n", gpu ? gpu->backend().error().c_str() : why.c_str());
      return false;
    }
    std::vector<uint32_t> pixels = gpu->pixels();
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                   CAIRO_FORMAT_ARGB32, w, h, w * 4);
    const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  static toolkit::render::CairoBackend backend(toolkit::testing::fonts());
  backend.render(list, cr, zoom, palewick::WINDOW_BG);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

// Builds every entry's shots at a UI scale.
std::vector<std::pair<const char*, std::vector<Shot>>> build_rows(float ui_scale) {
  palewick::UiScaleScope scope(ui_scale);
  std::vector<std::pair<const char*, std::vector<Shot>>> rows;
  for (const Entry& e : entries()) rows.emplace_back(e.name, e.shots());
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path out = argc > 1 ? fs::path(argv[1]) : fs::path("gallery");
  std::error_code ec;
  fs::create_directories(out / "previous", ec);
  for (const auto& item : fs::directory_iterator(out, ec)) {
    if (item.path().extension() == ".png") fs::rename(item.path(), out / "previous" / item.path().filename(), ec);
  }

  struct Sheet {
    float zoom, ui_scale;
  };
  const Sheet sheets[] = {{0.5f, 1}, {0.75f, 1}, {0.9f, 1}, {1.0f, 1}, {1.25f, 1}, {1.0f, 1.75f}};
  int failures = 0;
  for (const Sheet& s : sheets) {
    DisplayList list;
    const float height = draw_sheet(list, build_rows(s.ui_scale));
    const fs::path file = out / fmt::format("gallery-zoom{:03d}-ui{:03d}.png", int(std::lround(s.zoom * 100)),
                                            int(std::lround(s.ui_scale * 100)));
    if (write_png(file, list, height, s.zoom)) {
      std::printf("%s\n", file.c_str());
    } else {
      std::fprintf(stderr, "could not write %s\n", file.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
