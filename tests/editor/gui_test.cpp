// The editor application without a window: what each message does to the
// state, the host gestures and the note queue; the window-wide event filters;
// what is ended when the window goes; and the main window's header as drawn.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "src/editor/gui.h"
#include "src/plugin.h"
#include "src/presets.h"
#include "support/display_list.h"
#include "support/leaf_harness.h"
#include "support/recording_context.h"
#include "support/toolkit.h"
#include "toolkit/widgets/icons.h"

namespace tolvanel::editor {
namespace {

using test::RecordingContext;
using toolkit::Status;

// Runs the editor application, TolvanelGui, without a window against a real TolvanelPlugin, and
// reads each outcome from the plugin's parameter block and note queue or from a RecordingContext.
// The tests compare that context's letters() with strings such as "bse" for a gesture's begin, set
// and end. The Gui fixture holds one plugin, one context and one application built from them.
// make() builds more applications on the same plugin, so parameters and the note queue are shared
// across them. Some tests wrap the application in toolkit::Runtime to draw a display list or
// dispatch pointer events, then look for text and quad commands in what was drawn.
EditorData data_of(const TolvanelPlugin& plugin) {
  return {plugin.parameter_block(), plugin.note_queue(), plugin.scope(), plugin.mod_source_snapshot(),
          plugin.mod_sum_snapshot(), plugin.rotor_snapshot()};
}

// What the audio thread would take from the note queue, as "+60" and "-60".
std::string drain_notes(NoteQueue& queue) {
  // Each note becomes "+n " or "-n ", with a trailing space, so an empty queue gives "" and
  // expected strings end in a space. Every NoteOn must carry velocity 0.7, so a keyboard path that
  // sends any other velocity fails inside this helper.
  std::string out;
  queue.drain([&](const NoteRequest& r) {
    out += r.kind == NoteRequest::Kind::NoteOn ? "+" : "-";
    out += std::to_string(r.note);
    if (r.kind == NoteRequest::Kind::NoteOn) {
      EXPECT_FLOAT_EQ(r.velocity, 0.7f);
    }
    out += " ";
  });
  return out;
}

class Gui : public ::testing::Test {
 protected:
  // Clears SYNTH_PAGE so a value left in the environment cannot move the start page away from 0.
  Gui() { unsetenv("SYNTH_PAGE"); }
  TolvanelGui make() { return TolvanelGui(data_of(plugin), context); }
  params::TolvanelParams& params() { return *plugin.parameter_block(); }
  void send(UiMessage m) { gui.update(GuiMessage{std::move(m)}); }

  // The declaration order matters: gui is initialised by make(), which reads plugin and context,
  // so both must be declared above it.
  TolvanelPlugin plugin;
  std::shared_ptr<RecordingContext> context = std::make_shared<RecordingContext>();
  TolvanelGui gui = make();
};

TEST_F(Gui, StartsOnTheOrganPageWithTheKeyboardOfTheModel) {
  EXPECT_EQ(gui.page, 0u);
  EXPECT_EQ(gui.rack.selected, fernhook::effects::EffectKind::Reverb);
  EXPECT_EQ(gui.browser.preset_order.size(), 51u);
  EXPECT_EQ(gui.browser.preset_order[0], 0);
  EXPECT_EQ(gui.browser.preset_order[1], 16);
  EXPECT_EQ(gui.keyboard_height, 56.0f);
  EXPECT_EQ(gui.key_range, (std::pair<std::uint8_t, std::uint8_t>{36, 96}));
  EXPECT_TRUE(gui.is_continental);
  EXPECT_FALSE(gui.preset_edited);
  // Building the application alone must not send anything to the host.
  EXPECT_TRUE(context->calls.empty());
}

TEST(StartPage, FromTheEnvironment) {
  struct Case {
    const char* text;
    unsigned page;
  } cases[] = {{"1", 1}, {"+1", 1}, {"7", 7}, {"0", 0}, {"-1", 0}, {"x", 0}, {"", 0}, {"+", 0}, {"1x", 0},
               {" 1", 0}, {"4294967295", 4294967295u}, {"4294967296", 0}, {"99999999999999999999", 0}};
  // parse_start_page accepts only an optional '+' followed by decimal digits, across the whole
  // string, that fit in 32 bits. So "4294967295" gives the largest unsigned value, while
  // "4294967296", a leading space, trailing letters, a lone '+' or a minus sign all give 0.
  for (const Case& c : cases) EXPECT_EQ(parse_start_page(c.text), c.page) << '"' << c.text << '"';
  EXPECT_EQ(parse_start_page(nullptr), 0u);
  // The same "+1" read through the environment at construction opens page 1; it is unset again so
  // later tests start on page 0.
  setenv("SYNTH_PAGE", "+1", 1);
  TolvanelPlugin plugin;
  EXPECT_EQ(TolvanelGui(data_of(plugin), std::make_shared<RecordingContext>()).page, 1u);
  unsetenv("SYNTH_PAGE");
}

TEST_F(Gui, ParameterEditsAndTheModelSwitchReachTheHostAsGestures) {
  const framework::ParamRef gain = framework::ParamRef::of(params().gain);
  gui.update(ParamEdit::begin(gain));
  gui.update(ParamEdit::set(gain, 0.25f));
  gui.update(ParamEdit::end(gain));
  gui.update(ParamEdit::set_once(gain, 0.5f));
  // set_once sends a whole begin, set and end by itself, so the four edits make two complete
  // gestures.
  EXPECT_EQ(context->letters(), "bsebse");
  context->calls.clear();
  gui.update(SetModel{1});
  ASSERT_EQ(context->letters(), "bse");
  // calls[1] is the set within the model's begin, set and end, carrying normalized 1.0 for model
  // 1.
  EXPECT_EQ(context->calls[1].param, &params().model);
  EXPECT_EQ(context->calls[1].normalized, 1.0f);
  EXPECT_TRUE(params().is_compact());
}

TEST_F(Gui, TheKeyboardsNotesGoIntoTheNoteQueue) {
  send(ui::NoteOn{60});
  send(ui::NoteOn{64});
  send(ui::NoteOff{60});
  EXPECT_EQ(drain_notes(*plugin.note_queue()), "+60 +64 -60 ");
  // input().sounding follows the keys still down: 64 was never released, 60 was.
  EXPECT_TRUE(gui.input().sounding(64));
  EXPECT_FALSE(gui.input().sounding(60));
}

TEST_F(Gui, ClosingTheWindowEndsHeldNotesAndOpenGestures) {
  const framework::ParamRef gain = framework::ParamRef::of(params().gain);
  const framework::ParamRef tuning = framework::ParamRef::of(params().tuning);
  {
    TolvanelGui open = make();
    open.update(UiMessage{ui::NoteOn{48}});
    open.update(UiMessage{ui::NoteOn{52}});
    open.update(UiMessage{ui::NoteOff{52}});
    open.update(ParamEdit::begin(gain));
    open.update(ParamEdit::set(gain, 0.4f));
    open.update(ParamEdit::begin(tuning));
    open.update(ParamEdit::end(tuning));
    // Only the moved-into application may end things on destruction; the moved-from one must send
    // nothing, or the notes and gestures would end twice.
    TolvanelGui moved = std::move(open);  // as the toolkit moves the application in
    EXPECT_EQ(drain_notes(*plugin.note_queue()), "+48 +52 -52 ");
    // Cleared so that only what the destructor sends remains to be checked.
    context->calls.clear();
  }
  // 52 was already released and tuning's gesture already ended, so the destructor sends one
  // NoteOff for 48 and one End for gain.
  EXPECT_EQ(drain_notes(*plugin.note_queue()), "-48 ") << "only the note still held, once";
  ASSERT_EQ(context->letters(), "e") << "only the gesture still open, once";
  EXPECT_EQ(context->calls[0].param, gain.param);
}

// The editor as the window runs it, without the window: a drag the view cuts
// short ends on the very rebuild that drops its widget, and only once.
class RunningGui : public Gui {
 protected:
  // Kept in an optional so a test can reset it to stand for the window closing mid-drag.
  RunningGui() { rt.emplace(make(), toolkit::testing::fonts(), toolkit::Size{1100, 700}); }

  std::optional<toolkit::Runtime<TolvanelGui>> rt;

  // Presses on a drawn text, `above` it (a slider's track, a knob's face), and drags up.
  void drag_from(std::string_view label, float above) {
    toolkit::render::DisplayList list;
    rt->draw(list, {});
    std::optional<toolkit::Point> at;
    for (const auto& t : test::commands_of<toolkit::render::cmd::Text>(list)) {
      if (t.text.content == label) at = toolkit::Point{t.position.x, t.position.y - above};
    }
    // An ASSERT inside a void helper returns only from the helper, so the calling test carries on
    // and fails on its own checks.
    ASSERT_TRUE(at) << label;
    // The pointer moves onto the point before pressing, then the press is followed by a drag 20
    // pixels up, which is what starts a gesture and its first set.
    rt->dispatch(toolkit::testing::move(at->x, at->y));
    rt->dispatch(toolkit::testing::press());
    rt->dispatch(toolkit::testing::move(at->x, at->y - 20));
  }
  // The host changes a parameter and tells the editor, as its refresh does.
  void host_sets(framework::Param& p, float normalized) {
    // Sets the value directly, then sends a Refresh, so the editor learns of the change only
    // through that refresh.
    p.set_normalized_value(normalized);
    rt->send(GuiMessage{UiMessage{ui::Refresh{}}});
  }
};

TEST_F(RunningGui, AModelSwitchUnderAFootageDragEndsItsGestureAtOnceAndOnce) {
  // 60 pixels above the "16'" label lands on the first footage slider, which becomes the parameter
  // of the first begin.
  drag_from("16'", 60);
  ASSERT_GE(context->letters().size(), 2u);
  EXPECT_EQ(context->letters().substr(0, 2), "bs");
  EXPECT_EQ(context->calls[0].param, &params().sliders[0]);
  context->calls.clear();

  host_sets(params().model, 1.0f);  // automation: the Compact's page takes the place
  // Switching the model rebuilds the view without that slider, and the End must already have been
  // sent when the refresh returns.
  ASSERT_EQ(context->letters(), "e") << "ended on the rebuild, before any further event";
  EXPECT_EQ(context->calls[0].param, &params().sliders[0]);
  rt->dispatch(toolkit::testing::move(10, 300));
  rt->dispatch(toolkit::testing::release());
  host_sets(params().model, 0.0f);
  // The calls were not cleared, so still a single "e": neither the late release nor switching back
  // sends a second End.
  EXPECT_EQ(context->letters(), "e");
}

TEST_F(RunningGui, ClosingTheWindowMidDragEndsTheGestureOnce) {
  drag_from("Gain", 34);
  ASSERT_EQ(context->letters().substr(0, 2), "bs");
  const framework::Param* dragged = context->calls[0].param;
  context->calls.clear();
  // Destroying the runtime while the pointer is still down stands for the window closing mid-drag.
  rt.reset();
  ASSERT_EQ(context->letters(), "e");
  EXPECT_EQ(context->calls[0].param, dragged);
}

TEST_F(Gui, RefreshLightsHeldKeysAndZonesTheManualBass) {
  // The held bits are set on the note queue directly; the refresh copies them into lit.
  plugin.note_queue()->held.set(60);
  plugin.note_queue()->held.set(100);
  send(ui::Refresh{});
  EXPECT_TRUE(gui.lit[60]);
  EXPECT_TRUE(gui.lit[100]);
  EXPECT_FALSE(gui.lit[61]);
  EXPECT_TRUE(gui.zones.empty()) << "the Continental has no manual bass";

  params().model.set_plain_value(1);
  struct Case {
    int octave;
    std::optional<std::pair<int, int>> zone;
  } cases[] = {{0, {{36, 47}}}, {-1, {{48, 59}}}, {-2, {{60, 71}}}, {1, std::nullopt}, {2, std::nullopt}};
  for (const Case& c : cases) {
    params().octave.set_plain_value(c.octave);
    send(ui::Refresh{});
    EXPECT_FALSE(gui.is_continental);
    if (!c.zone) {
      EXPECT_TRUE(gui.zones.empty()) << "octave " << c.octave;
      continue;
    }
    ASSERT_EQ(gui.zones.size(), 1u) << "octave " << c.octave;
    EXPECT_EQ(gui.zones[0].label, "Manual bass");
    EXPECT_EQ((std::pair<int, int>(gui.zones[0].lowest, gui.zones[0].highest)), *c.zone) << "octave " << c.octave;
  }
}

TEST_F(Gui, OnlySettingsAPresetCarriesMarkItEdited) {
  send(ui::Refresh{});
  EXPECT_FALSE(gui.preset_edited);
  params().tuning.set_plain_value(params().tuning.unmodulated_value() + 10.0f);
  params().octave.set_plain_value(1);
  send(ui::Refresh{});
  EXPECT_FALSE(gui.preset_edited) << "tuning and octave are the player's own";
  // Picks 1 or 7 so that the new value surely differs from the current one, whatever it is.
  params().sliders[1].set_plain_value(params().sliders[1].unmodulated_value() > 4 ? 1.0f : 7.0f);
  send(ui::Refresh{});
  EXPECT_TRUE(gui.preset_edited) << "a footage slider";
}

TEST_F(Gui, APresetLoadGoesOutInListOrderAndStaysPendingUntilTheHostShowsIt) {
  send(ui::Browser{browser::Select{5}});
  const auto changes = preset_param_changes(fernhook::presets::factory_preset_data(5), params(), 5);
  // Every change from the preset goes out as its own begin, set and end, in the order
  // preset_param_changes lists them.
  ASSERT_EQ(context->calls.size(), 3 * changes.size());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    EXPECT_EQ(context->letters().substr(3 * i, 3), "bse");
    EXPECT_EQ(context->calls[3 * i].param, changes[i].param.param) << "entry " << i;
  }
  EXPECT_EQ(context->calls.back().param, &params().preset) << "the preset choice comes last";
  // The load is remembered as preset 5 with a countdown of 30 refreshes.
  EXPECT_EQ(gui.pending_preset, (PendingPreset{5, 30}));

  // A host that has not shown the load yet: the next step starts from the preset just chosen.
  params().preset.set_plain_value(0);
  context->calls.clear();
  // The step goes on from the pending preset 5, not from the 0 the parameter shows. The
  // next-to-last call is the set carrying that next preset's normalized value.
  send(ui::Browser{browser::Step{true}});
  const auto& order = gui.browser.preset_order;
  const auto after_five = std::find(order.begin(), order.end(), FactoryPreset(5)) + 1;
  EXPECT_EQ(gui.pending_preset->preset, *after_five);
  EXPECT_EQ(context->calls.back().param, &params().preset);
  EXPECT_EQ(context->calls[context->calls.size() - 2].normalized,
            palewick::normalized_of(params().preset, *after_five));

  // Never shown: still pending after 30 refreshes, gone at the 31st.
  params().preset.set_plain_value(0);
  // Each refresh that does not show the preset counts down once: after 30 the countdown reads 0
  // and the load is still pending, and the 31st refresh drops it.
  for (int i = 0; i < 30; ++i) send(ui::Refresh{});
  ASSERT_TRUE(gui.pending_preset);
  EXPECT_EQ(gui.pending_preset->countdown, 0);
  send(ui::Refresh{});
  EXPECT_FALSE(gui.pending_preset);

  // Shown: gone at the next refresh.
  send(ui::Browser{browser::Select{7}});
  send(ui::Refresh{});
  EXPECT_FALSE(gui.pending_preset);
}

TEST_F(Gui, OpeningTheBrowserAsksToFocusItsSearchField) {
  // update returns a task when there is something to do, here a focus request naming the search
  // field. Opening the browser sends nothing to the host.
  const auto task = gui.update(UiMessage{ui::Browser{browser::Toggle{0}}});
  ASSERT_TRUE(task && task->focus);
  EXPECT_EQ(task->focus->name, "preset-browser-search");
  EXPECT_TRUE(gui.browser.open);
  EXPECT_TRUE(context->calls.empty());
}

TEST_F(Gui, ZoomSetsTheWindowScaleAndTheSavedCellOrKeepsBothWhenRefused) {
  send(ui::SetZoom{1.25f});
  EXPECT_EQ(context->scale, 1.25f);
  EXPECT_EQ(params().zoom->load(), 1.25f);
  EXPECT_EQ(gui.shown_zoom(), 1.25f);

  // A window that keeps its scale (its host refused the size) keeps the cell too.
  auto refusing = std::make_shared<RecordingContext>();
  refusing->refuse_scale = true;
  TolvanelGui stubborn(data_of(plugin), refusing);
  stubborn.update(UiMessage{ui::SetZoom{0.5f}});
  EXPECT_EQ(params().zoom->load(), 1.0f);
}

TEST(ZoomChoice, AScaleOutsideTheChoicesShowsTheNearest) {
  struct Case {
    float scale, shown;
  } cases[] = {{1.0f, 1.0f}, {1.1f, 1.0f}, {1.2f, 1.25f}, {3.0f, 1.25f}, {0.3f, 0.5f},
               {0.825f, 0.75f}, {0.95f, 0.9f}, {NAN, 1.0f}, {INFINITY, 1.0f}};
  // A scale outside the choices shows the nearest one: 3.0 shows the largest, 1.25, and 0.3 the
  // smallest, 0.5. 0.825 and 0.95, each halfway between two choices, show the lower one. NaN and
  // infinity fall back to 1.0.
  for (const Case& c : cases) EXPECT_EQ(nearest_zoom_choice(c.scale), c.shown) << c.scale;
}

TEST_F(Gui, ARackDropAppliesTheEightSlotsAndPagesSwitch) {
  gui.update(FxRackMessage{palewick::fx_rack::Press{fernhook::effects::EffectKind::Reverb}});
  gui.update(FxRackMessage{palewick::fx_rack::Enter{1}});
  gui.update(FxRackMessage{palewick::fx_rack::Release{}});
  // Pressing on Reverb, entering slot 1 and releasing rewrites the whole order, one gesture for
  // each of the eight slots.
  EXPECT_EQ(context->letters(), "bsebsebsebsebsebsebsebse");
  EXPECT_EQ(params().fx.order().at(1), fernhook::effects::EffectKind::Reverb);
  gui.update(SetPage{1});
  EXPECT_EQ(gui.page, 1u);
  gui.update(SetPage{0});
  EXPECT_EQ(gui.page, 0u);
}

TEST_F(Gui, APageSwitchClearsTheModulationHoverFlashAndDropTarget) {
  namespace mod = palewick::modulation;
  gui.update(ModulationMessage{mod::SlotHover{1}});
  gui.update(ModulationMessage{mod::TargetEnter{3}});
  gui.mod_edit.flash = mod::Flash{3, mod::Clock::now() + std::chrono::seconds(3)};
  // A page switch must clear the hover, the flash and the drop target together, so nothing from
  // the old page is left showing.
  gui.update(SetPage{1});
  EXPECT_FALSE(gui.mod_edit.hovered_slot);
  EXPECT_FALSE(gui.mod_edit.flash);
  EXPECT_EQ(gui.mod_edit.drop_target, mod::kNone);
}

TEST_F(Gui, ADroppedSourceBecomesARouteAndItsChipFollowsThePointerMeanwhile) {
  namespace mod = palewick::modulation;
  gui.update(ModulationMessage{mod::PointerMoved{{400, 300}}});
  gui.update(ModulationMessage{mod::DragStart{6}});
  gui.update(ModulationMessage{mod::PointerMoved{{420, 320}}});
  {
    // The application is moved into the runtime, and rt.app() reaches it again, so the drag state
    // set up before the move is still in place.
    toolkit::Runtime<TolvanelGui> rt(std::move(gui), toolkit::testing::fonts(), {1100, 700});
    toolkit::render::DisplayList list;
    rt.draw(list, {});
    const auto all = test::texts(list);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], "MW") << "drawn last, over everything";
    EXPECT_EQ(all.back(), "Mod wheel");
    for (const auto& t : test::commands_of<toolkit::render::cmd::Text>(list)) {
      if (t.text.content == "MW") {
        // The chip is drawn offset to the right of the pointer at x 420, more than 12 pixels away.
        EXPECT_GT(t.position.x, 420 + 12);
      }
    }
    TolvanelGui& g = rt.app();
    g.update(ModulationMessage{mod::TargetEnter{3}});  // Filter Cutoff's ring
    g.update(ModulationMessage{mod::PointerReleased{}});
    // Dropping on a target fills a free slot with three gestures, one each for source, destination
    // and amount.
    EXPECT_EQ(context->letters(), "bsebsebse") << "source, destination and amount of a free slot";
    EXPECT_FALSE(g.mod_edit.dragging());
  }
  const auto& slots = params().mod_matrix.slots;
  // Read after the runtime is gone: the route stays in the shared parameter block.
  const auto routed = std::find_if(slots.begin(), slots.end(), [](const auto& s) { return s.dst.unmodulated_value() == 3; });
  ASSERT_NE(routed, slots.end());
  EXPECT_EQ(routed->src.unmodulated_value(), 6);
}

TEST(EventFilters, EachTakesItsOwnEventsCapturedOrNot) {
  using toolkit::testing::key;
  using toolkit::keyboard::Named;
  const toolkit::Event origin = toolkit::window::Event{toolkit::window::Moved{{0, 0}}};
  const toolkit::Event moved = toolkit::window::Event{toolkit::window::Moved{{0, 1}}};
  const toolkit::Event resized = toolkit::window::Event{toolkit::window::Resized{{1100, 700}}};
  // Every filter gives the same answer whether a widget captured the event or not, except for
  // Enter, which is checked below.
  for (const Status s : {Status::Ignored, Status::Captured}) {
    EXPECT_TRUE(refresh_event_filter(origin, s));
    // The refresh is recognised by a window move to exactly (0, 0); a move to (0, 1) is an
    // ordinary move.
    EXPECT_FALSE(refresh_event_filter(moved, s)) << "only a move to exactly (0, 0) is the refresh";
    EXPECT_TRUE(window_resized_filter(resized, s));
    EXPECT_FALSE(window_resized_filter(origin, s));
    EXPECT_TRUE(fx_rack_event_filter(toolkit::testing::release(), s));
    EXPECT_TRUE(modulation_event_filter(toolkit::testing::move(3, 4), s));
    EXPECT_TRUE(modulation_event_filter(toolkit::testing::release(), s));
    EXPECT_TRUE(modulation_event_filter(test::cursor_left(), s));
    EXPECT_TRUE(modulation_event_filter(toolkit::testing::key(Named::Escape), s));
    EXPECT_FALSE(modulation_event_filter(toolkit::testing::press(), s));
    EXPECT_FALSE(fx_rack_event_filter(toolkit::testing::press(), s));
    for (const Named k : {Named::ArrowDown, Named::ArrowUp, Named::Escape}) {
      EXPECT_TRUE(preset_browser_keys(key(k), s)) << "arrows and Escape act while the search field has focus";
    }
  }
  EXPECT_TRUE(preset_browser_keys(key(Named::Enter), Status::Ignored));
  EXPECT_FALSE(preset_browser_keys(key(Named::Enter), Status::Captured)) << "a field took the Enter";
  const auto step = preset_browser_keys(key(Named::ArrowUp), Status::Ignored);
  ASSERT_TRUE(step);
  const auto* b = std::get_if<ui::Browser>(&*step);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(std::holds_alternative<browser::Step>(b->message));
  // ArrowUp steps to the previous preset, so next is false.
  EXPECT_FALSE(std::get<browser::Step>(b->message).next);
}

TEST_F(Gui, TheBrowserKeysListenOnlyWhileTheBrowserIsOpen) {
  const auto collect = [&](const toolkit::Event& e) {
    std::vector<GuiMessage> out;
    // collect appends the messages of every filter currently subscribed, so the count shows which
    // filters are listening.
    gui.subscription().collect(e, Status::Ignored, out);
    return out.size();
  };
  const toolkit::Event escape = toolkit::testing::key(toolkit::keyboard::Named::Escape);
  EXPECT_EQ(collect(escape), 1u) << "the modulation's Escape alone";
  gui.browser.open = true;
  EXPECT_EQ(collect(escape), 2u) << "and the browser's Cancel";
  // A release reaches both the modulation and the rack whether the browser is open or not.
  EXPECT_EQ(collect(toolkit::testing::release()), 2u) << "the modulation's and the rack's release";
}

// ---- The header as drawn ----------------------------------------------------------

class Header : public Gui {
 protected:
  toolkit::render::DisplayList draw(toolkit::Size window = {1100, 700}) {
    // Builds a fresh application on the shared plugin each time, so its window size can differ
    // from call to call.
    toolkit::Runtime<TolvanelGui> rt(make(), toolkit::testing::fonts(), window);
    toolkit::render::DisplayList list;
    rt.draw(list, {});
    return list;
  }
  static std::vector<toolkit::render::cmd::Quad> quads_of_size(const toolkit::render::DisplayList& list, float w,
                                                              float h) {
    std::vector<toolkit::render::cmd::Quad> out;
    for (const auto& q : test::commands_of<toolkit::render::cmd::Quad>(list)) {
      if (std::abs(q.quad.bounds.width - w) < 0.01f && std::abs(q.quad.bounds.height - h) < 0.01f) out.push_back(q);
    }
    return out;
  }
};

TEST_F(Header, ReadsLeftToRightAndTheZoomListFitsBesideTheScope) {
  const auto list = draw();
  std::vector<std::string> header;
  for (const std::string& t : test::texts(list)) {
    // The first 11 texts drawn are taken as the header, read left to right.
    if (header.size() < 11) header.push_back(t);
  }
  ASSERT_GE(header.size(), 11u);
  EXPECT_EQ(header, (std::vector<std::string>{"Tolvanel", "Continental", "Compact", "\u2039", "Init",
                                              "Init \u00b7 1/51", toolkit::icons::DROPDOWN_ARROW, "\u203a", "Organ",
                                              "FX", "100%"}));

  const auto scope = quads_of_size(list, 112, 32);
  ASSERT_FALSE(scope.empty());
  toolkit::Rectangle zoom;
  for (const auto& t : test::commands_of<toolkit::render::cmd::Text>(list)) {
    // An estimate of the zoom list's box: 10 pixels to the left of its text and 54 wide.
    if (t.text.content == "100%") zoom = {t.position.x - 10, 0, 54, 10};
  }
  EXPECT_GE(zoom.x, scope[0].quad.bounds.right() + 12 - 0.01f) << "the zoom list starts a gap after the scope";
  // The right limit is the 1100-pixel width minus the window margin of 3 and the header's padding
  // of 13.
  EXPECT_LE(zoom.right(), 1100 - 3 - 13 + 0.01f) << "and ends inside the header's padding";
  const toolkit::Rectangle drawn = test::drawn_extent(list, &toolkit::testing::fonts());
  EXPECT_LE(drawn.right(), 1100.01f);
}

TEST_F(Header, ScaledSizesFollowAWindowLargerThanTheBaseAndFixedOnesDoNot) {
  const auto title_x = [](const toolkit::render::DisplayList& list) {
    for (const auto& t : test::commands_of<toolkit::render::cmd::Text>(list)) {
      if (t.text.content == "Tolvanel") return t.position.x;
    }
    return -1.0f;
  };
  // The window margin of 3, plus px16 at scale 1, minus 3, gives 16. At 2200 by 1400 the scale is
  // 1.75, so px16 becomes 28 and the title sits at 28.
  EXPECT_EQ(title_x(draw()), 3 + 16 - 3) << "the window's margin, then px16 - 3";
  EXPECT_EQ(title_x(draw({2200, 1400})), 3 + 28 - 3) << "px16 at UI scale 1.75";
  EXPECT_EQ(quads_of_size(draw({2200, 1400}), 112, 32).size(), 1u) << "the scope keeps its 112 x 32";
}

TEST_F(Header, PageTabsAre24HighWithTheirLabelsCentred) {
  const auto list = draw();
  // The selected tab: the raised segment with its drop shadow.
  const auto segments = quads_of_size(list, (150 - 4 - 2) / 2.0f, 24);
  ASSERT_FALSE(segments.empty());
  const toolkit::Rectangle organ = segments.back().quad.bounds;
  bool found = false;
  for (const auto& t : test::commands_of<toolkit::render::cmd::Text>(list)) {
    if (t.text.content != "Organ") continue;
    found = true;
    EXPECT_EQ(t.text.align_y, toolkit::VAlign::Center);
    EXPECT_FLOAT_EQ(t.position.y, organ.center().y);
    EXPECT_FLOAT_EQ(t.position.x, organ.center().x);
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tolvanel::editor
