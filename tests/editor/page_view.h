#pragma once
// Runs one view of the editor without a window: a function of the test's
// state builds the element, the toolkit's runtime lays it out at the page's
// size, and the test reads what it drew or sends it events. Messages collect
// in `received`; a test applies them itself where it wants their effect.
//
//   PageView<ParamEdit> page([&] { return organ_page(params); });
//   EXPECT_THAT(page.texts(), Contains("Middle C plays C4."));

#include <cairo.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/canvas.h"
#include "support/display_list.h"
#include "support/toolkit.h"
#include "toolkit/runtime/application.h"

namespace tolvanel::test {

// The body of the window: 1100 x 700 less the header (52), the keyboard (56)
// and the gaps and margins of 3 around them.
inline constexpr toolkit::Size kPageArea{1094, 583};

template <class M>
class PageView {
 public:
  struct App {
    using Message = M;
    std::function<toolkit::Element<M>()> build;
    std::vector<M>* received;
    void update(M m) { received->push_back(std::move(m)); }
    toolkit::Element<M> view() const { return build(); }
  };

  explicit PageView(std::function<toolkit::Element<M>()> build, toolkit::Size area = kPageArea)
      : area_(area), runtime_(App{std::move(build), &received}, toolkit::testing::fonts(), area) {}

  // Builds the view again from the current state, as a handled message does.
  // (The runtime rebuilds on a message or a new size; the test state changes
  // outside both, so the size steps away and back.)
  void rebuild() {
    runtime_.resize({area_.width, area_.height + 1});
    runtime_.resize(area_);
  }
  void send(const toolkit::Event& e) { runtime_.dispatch(e); }

  toolkit::render::DisplayList draw() {
    toolkit::render::DisplayList list;
    runtime_.draw(list, {});
    return list;
  }
  std::vector<std::string> texts() { return test::texts(draw()); }

  // The drawn text with this content, if it is drawn exactly once; or, with
  // an occurrence, the one drawn that many times before.
  std::optional<toolkit::render::cmd::Text> text(std::string_view content,
                                                 std::optional<std::size_t> occurrence = std::nullopt) {
    std::vector<toolkit::render::cmd::Text> found;
    for (const auto& t : commands_of<toolkit::render::cmd::Text>(draw())) {
      if (t.text.content == content) found.push_back(t);
    }
    if (occurrence) return *occurrence < found.size() ? std::optional(found[*occurrence]) : std::nullopt;
    return found.size() == 1 ? std::optional(found[0]) : std::nullopt;
  }

  // Writes the view as a PNG at a device scale (for looking at it).
  void write_png(const std::string& path, float scale = 1.0f) {
    Canvas canvas(int(area_.width * scale), int(area_.height * scale), scale);
    canvas.paint(draw(), toolkit::Color::BLACK);
    cairo_surface_write_to_png(canvas.surface(), path.c_str());
  }

  std::vector<M> received;

 private:
  toolkit::Size area_;
  toolkit::Runtime<App> runtime_;
};

}  // namespace tolvanel::test
