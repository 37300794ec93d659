// The memoised view: an editor that has been running, whose parts keep what
// they built, drew and laid out while their keys stay, draws after any change
// what an editor built afresh from the same state draws. Every parameter a
// page shows is changed in turn, on the organ page of both models and on the
// effects page with each effect's panel, and so is the state of the editor
// itself (the modulation editing, the rack, the browser, the held keys).

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "src/editor/gui.h"
#include "src/plugin.h"
#include "support/display_list.h"
#include "support/recording_context.h"
#include "support/toolkit.h"
#include "toolkit/runtime/application.h"

namespace tolvanel::editor {
namespace {

using fernhook::effects::EffectKind;
namespace render = toolkit::render;

EditorData data_of(const TolvanelPlugin& plugin) {
  return {plugin.parameter_block(), plugin.note_queue(), plugin.scope(), plugin.mod_source_snapshot(),
          plugin.mod_sum_snapshot()};
}

// The drawing as text, groups read in place: equal texts draw equal pixels.
struct Fingerprint {
  std::ostringstream out;

  void put(float v) { out << std::bit_cast<std::uint32_t>(v) << ','; }
  void put(toolkit::Rectangle r) { put(r.x), put(r.y), put(r.width), put(r.height); }
  void put(toolkit::Color c) { put(c.r), put(c.g), put(c.b), put(c.a); }
  void put(const toolkit::Background& b) {
    out << b.index() << ':';
    if (const auto* c = std::get_if<toolkit::Color>(&b)) put(*c);
    if (const auto* g = std::get_if<toolkit::Gradient>(&b)) {
      put(g->angle);
      for (const toolkit::ColorStop& s : g->stops) put(s.offset), put(s.color);
    }
  }
  void put(const toolkit::geometry::Style& s) {
    out << s.index() << ':';
    if (const auto* c = std::get_if<toolkit::Color>(&s)) put(*c);
  }
  void put(const render::Command& c) {
    out << c.index() << '[';
    if (const auto* q = std::get_if<render::cmd::Quad>(&c)) {
      put(q->quad.bounds), put(q->quad.border.color), put(q->quad.border.width);
      for (const float r : q->quad.border.radius.corners) put(r);
      put(q->quad.shadow.color), put(q->quad.shadow.offset.x), put(q->quad.shadow.offset.y);
      put(q->quad.shadow.blur_radius), put(q->background);
    } else if (const auto* t = std::get_if<render::cmd::Text>(&c)) {
      out << t->text.content << '|' << int(t->text.font.weight) << '|' << int(t->text.align_x) << ','
          << int(t->text.align_y) << '|';
      put(t->text.size), put(t->text.bounds.width), put(t->text.bounds.height), put(t->position.x), put(t->position.y), put(t->color), put(t->clip);
    } else if (const auto* g = std::get_if<render::cmd::Geometry>(&c)) {
      if (g->geometry.data()) {
        for (const auto& prim : g->geometry.data()->primitives) {
          for (const auto& op : prim.path.ops()) out << int(op.kind), put(op.a), put(op.b), put(op.c), put(op.d), put(op.e);
          if (const auto* s = std::get_if<toolkit::geometry::Stroke>(&prim.paint)) put(s->style), put(s->width);
          else put(std::get<toolkit::geometry::Fill>(prim.paint).style);
        }
      }
    } else if (const auto* pc = std::get_if<render::cmd::PushClip>(&c)) {
      put(pc->bounds);
    } else if (const auto* pt = std::get_if<render::cmd::PushTranslation>(&c)) {
      put(pt->offset.x), put(pt->offset.y);
    }
    out << "]\n";
  }
};

std::string fingerprint(const render::DisplayList& list) {
  Fingerprint f;
  test::for_each_command(list, [&](const render::Command& c) { f.put(c); });
  return f.out.str();
}

const toolkit::Event kRefresh = toolkit::window::Event{toolkit::window::Moved{{0.0f, 0.0f}}};

// What the editor itself holds, apart from the parameters: copied into the
// editor built afresh.
void copy_state(const TolvanelGui& from, TolvanelGui& to) {
  to.page = from.page;
  to.rack = from.rack;
  to.mod_edit = from.mod_edit;
  to.browser = from.browser;
  to.keyboard_height = from.keyboard_height;
  to.key_range = from.key_range;
  to.display_clock = from.display_clock;
}

// Time stands still for the animated displays of both editors.
toolkit::Instant frozen() { return toolkit::Instant{} + std::chrono::hours(1); }

class Memo : public ::testing::Test {
 protected:
  Memo() {
    unsetenv("SYNTH_PAGE");
    for (const std::uint8_t n : {48, 60, 64, 67}) plugin.note_queue()->held.set(n);
  }

  void open(unsigned page, EffectKind effect) {
    TolvanelGui gui(data_of(plugin), context);
    gui.page = page;
    gui.rack.selected = effect;
    gui.display_clock = &frozen;
    running.emplace(std::move(gui), toolkit::testing::fonts(), toolkit::Size{1100, 700});
    draw_running();
  }
  std::string draw_running() { return frame(*running); }
  // A refresh and its frame, with the frames asked for until a second from now.
  std::string frame(toolkit::Runtime<TolvanelGui>& rt) {
    rt.dispatch(kRefresh);
    rt.run_timers(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    render::DisplayList list;
    rt.draw(list, {});
    return fingerprint(list);
  }
  // After a change: the running editor refreshes; one built afresh from the
  // same state draws the same.
  // (Where a display works out its picture on another thread, the reverb's
  // tail, both sides are drawn again until they agree, for up to a second.)
  void expect_same(const std::string& what) {
    std::string memoised = draw_running();
    TolvanelGui gui(data_of(plugin), context);
    copy_state(running->app(), gui);
    toolkit::Runtime<TolvanelGui> fresh(std::move(gui), toolkit::testing::fonts(), toolkit::Size{1100, 700});
    std::string afresh = frame(fresh);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (settle && afresh != memoised && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      memoised = draw_running();
      afresh = frame(fresh);
    }
    EXPECT_EQ(first_difference(memoised, afresh), "") << what;
  }
  // The first command that differs, from each side; empty when none does.
  static std::string first_difference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string lx, ly;
    for (int n = 0;; ++n) {
      const bool more_x = bool(std::getline(x, lx)), more_y = bool(std::getline(y, ly));
      if (!more_x && !more_y) return "";
      if (!more_x || !more_y || lx != ly)
        return "command " + std::to_string(n) + ":\n  memoised " + (more_x ? lx : "(none)") + "\n  afresh   " +
               (more_y ? ly : "(none)");
    }
  }
  // Each parameter moved away from its value and back.
  void each_param(const std::vector<const framework::Param*>& shown, const std::string& where) {
    for (const framework::Param* p : shown) {
      auto* param = const_cast<framework::Param*>(p);
      const float before = param->unmodulated_normalized_value();
      param->set_normalized_value(before < 0.5f ? before + 0.37f : before - 0.41f);
      expect_same(where + ": " + param->name() + " moved");
      param->set_normalized_value(before);
      expect_same(where + ": " + param->name() + " back");
    }
  }

  TolvanelPlugin plugin;
  std::shared_ptr<test::RecordingContext> context = std::make_shared<test::RecordingContext>();
  std::optional<toolkit::Runtime<TolvanelGui>> running;
  bool settle = false;
};

TEST_F(Memo, TheOrganPageOfEitherModelDrawsAfterEveryChangeWhatAFreshEditorDraws) {
  for (const float model : {0.0f, 1.0f}) {
    plugin.parameter_block()->model.set_normalized_value(model);
    open(0, EffectKind::Reverb);
    each_param(running->app().shown_params().organ, model == 0 ? "Continental" : "Compact");
  }
}

TEST_F(Memo, EveryEffectPanelDrawsAfterEveryChangeWhatAFreshEditorDraws) {
  const TolvanelGui::ShownParams shown = TolvanelGui(data_of(plugin), context).shown_params();
  for (std::uint8_t k = 0; k < fernhook::effects::kEffectCount; ++k) {
    const EffectKind kind = EffectKind(k);
    SCOPED_TRACE(int(k));
    settle = kind == EffectKind::Reverb;
    open(1, kind);
    // The chain card shows every effect's switch and mix: all of them with the
    // Reverb's panel, the panel's own with the others'.
    fernhook::params::FxParams& fx = plugin.parameter_block()->fx;
    const framework::ParamMap map = fx.param_map();
    // The panel's own parameters: those whose ids begin as its On switch's.
    std::string prefix;
    for (const framework::ParamMapEntry& e : map) {
      if (e.param.param == &fx.on_switch(kind)) prefix = e.id.substr(0, e.id.size() - 2);
    }
    ASSERT_FALSE(prefix.empty());
    std::vector<const framework::Param*> params = shown.matrix;
    params.push_back(&plugin.parameter_block()->pedal_hold);
    for (const framework::ParamMapEntry& e : map) {
      if (kind == EffectKind::Reverb || e.id.starts_with(prefix)) params.push_back(e.param.param);
    }
    each_param(params, prefix);
  }
}

TEST_F(Memo, TheEditorsOwnStateDrawsAfterEveryChangeWhatAFreshEditorDraws) {
  namespace mod = palewick::modulation;
  open(1, EffectKind::Filter);
  struct Step {
    const char* what;
    std::function<void(TolvanelGui&)> change;
  };
  const Step steps[] = {
      {"a source is selected", [](TolvanelGui& g) { g.mod_edit.selected_source = 6; }},
      {"the selection ends", [](TolvanelGui& g) { g.mod_edit.selected_source = mod::kNone; }},
      {"a slot row is hovered", [](TolvanelGui& g) { g.mod_edit.hovered_slot = 0; }},
      {"a source is hovered", [](TolvanelGui& g) { g.mod_edit.hovered_source = 11; }},
      {"a notice shows",
       [](TolvanelGui& g) { g.mod_edit.notice = mod::Notice{"Both slots are taken", mod::Clock::now() + std::chrono::hours(1)}; }},
      {"the notice ends", [](TolvanelGui& g) { g.mod_edit.notice.reset(); }},
      {"a knob flashes",
       [](TolvanelGui& g) { g.mod_edit.flash = mod::Flash{1, mod::Clock::now() + std::chrono::hours(1)}; }},
      {"a row is hovered", [](TolvanelGui& g) { g.rack.hovered = 2; }},
      {"a row is dragged", [](TolvanelGui& g) { g.rack.dragged = std::uint8_t(EffectKind::Delay); }},
      {"the drag ends", [](TolvanelGui& g) { g.rack.dragged = palewick::fx_rack::kNoEffect, g.rack.hovered.reset(); }},
      {"another panel", [](TolvanelGui& g) { g.rack.selected = EffectKind::Rotary; }},
      {"the organ page", [](TolvanelGui& g) { g.page = 0; }},
      {"the browser opens", [](TolvanelGui& g) { g.browser.open = true; }},
      {"a query", [](TolvanelGui& g) { g.browser.query = "reed"; }},
      {"a type", [](TolvanelGui& g) { g.browser.type_filter = 3; }},
      {"the browser closes", [](TolvanelGui& g) { g.browser.open = false; }},
      {"a smaller keyboard", [](TolvanelGui& g) { g.keyboard_height = 48; }},
      {"another key range", [](TolvanelGui& g) { g.key_range = {{24, 108}}; }},
  };
  for (const Step& s : steps) {
    s.change(running->app());
    expect_same(s.what);
  }
  plugin.note_queue()->held.set(72);
  expect_same("a key sounds");
  plugin.note_queue()->held.clear(48);
  expect_same("a key is let go");
}

}  // namespace
}  // namespace tolvanel::editor
