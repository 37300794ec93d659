#pragma once
// The editor on our GUI toolkit: a toolkit window, embedded in the host's
// window, running one application on the window's own thread.
//
// Nothing graphical starts before a window opens: making the editor only keeps
// the handles, so a plug-in loads and plays on a machine without a display.
//
// Every frame the window takes the shared refresh flag (one atomic exchange)
// and, when it was set, hands the application a window-moved event at (0, 0):
// the application's cue to read the shared state again. The audio thread sets
// the flag after each block, the host's parameter changes set it, and so does
// each value the editor itself sets, so the view stays current while the host
// processes nothing.
//
// In a tree that builds the tests, a window can also make a gesture of its own
// on its first frame (framework/editor/test_gesture.h).

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "framework/core/editor.h"
#include "toolkit/core/color.h"
#include "toolkit/core/geometry.h"
#include "toolkit/runtime/application.h"

namespace framework::editor {

// What the editor shares with the plug-in object.
struct EditorHandles {
  std::shared_ptr<EditorWindowState> window_state;
  std::shared_ptr<std::atomic<bool>> refresh;
  // Reads the persisted zoom. A usable value becomes the scale factor when the
  // editor is made, and again whenever it differs from the last one seen when
  // the window opens or its size is asked for (a state load brought a new
  // one). Empty: no persisted zoom.
  std::function<float()> persisted_zoom;
  // Writes the persisted zoom: the window's zoom after every change, whether
  // the editor or the host made it. Empty: nothing is written.
  std::function<void(float)> store_zoom;
  // Searched by id for the test gesture only; may be null.
  std::shared_ptr<Params> params;
};

struct WindowSettings {
  toolkit::Size logical_size{1100, 700};
  // The scale factors a host may pick by size (set_size, adjust_size).
  std::vector<float> zoom_choices{1.0f};
  toolkit::Color background = toolkit::Color::BLACK;
  toolkit::Color text_color = toolkit::Color::WHITE;
  float default_text_size = 16;
};

// Builds the application's program factory for one window; the factory then
// runs on the window's thread. `context` stays valid for the window's life.
using ProgramMaker = std::function<toolkit::ProgramFactory(std::shared_ptr<GuiContext> context)>;

std::unique_ptr<Editor> create_toolkit_editor(EditorHandles handles, WindowSettings settings, ProgramMaker make);

// The same for an application type `App` that `make(context)` builds on the
// window thread each time a window opens.
template <class App, class Make>
std::unique_ptr<Editor> create_editor(EditorHandles handles, WindowSettings settings, Make make) {
  return create_toolkit_editor(std::move(handles), std::move(settings),
                               [make = std::move(make)](std::shared_ptr<GuiContext> context) {
                                 return toolkit::make_program<App>([make, context] { return make(context); });
                               });
}

// A scale factor the window can take: finite and within 0.25..4.
bool usable_scale(float scale);

// A key the host passed on, as the window's own keys read: a named key or the
// character (a letter in lower case), what it types, and the modifiers.
toolkit::Event toolkit_key_event(const HostKey& key);

}  // namespace framework::editor
