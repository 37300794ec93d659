// The built Tolvanel.clap's editor under Xvfb in a host that has activated
// the plug-in and processes nothing (its transport stopped): the host reads
// and sets parameters on its main thread and flushes them when asked, and the
// keys come from the X server with the pointer away from the editor.

#include <gtest/gtest.h>

#include <string_view>

#include "editor/clap_gui.h"
#include "editor/stopped_host.h"
#include "support/plugin_log.h"
#include "tools/clap_host/clap_host.h"

namespace tools::clap_host {
namespace {

using tolvanel::test::host_id;

class ClapStopped : public tolvanel::test::StoppedHostTest {
 protected:
  void SetUp() override {
    StoppedHostTest::SetUp();
    if (IsSkipped()) return;
    library = open_tolvanel("clap-stopped-test");
    ASSERT_TRUE(library);
    plugin = Plugin::create(library, host, "com.quillmere.tolvanel");
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->activate(48000, 1, 512));
  }
  void TearDown() override {
    release_button();
    if (plugin != nullptr) gui_of(*plugin).destroy(plugin->clap());
  }

  bool open_editor() override { return open_in(*plugin, parent); }
  double host_value(std::string_view id) override { return plugin->param_value(host_id(id)).value_or(-1.0); }
  void host_sets(std::string_view id, double normalized) override {
    // A choice's host value counts its steps; a float's is normalized.
    double steps = 1.0;
    for (const clap_param_info_t& info : plugin->param_infos()) {
      if (info.id == host_id(id) && info.max_value > 1.0) steps = info.max_value;
    }
    EventList in, out;
    in.push(param_value(0, host_id(id), normalized * steps));
    ASSERT_TRUE(plugin->flush_params(in, out));
  }
  void idle() override {
    EventList in, out;
    plugin->flush_params(in, out);
  }

  std::shared_ptr<Library> library;
  Host host;
  std::unique_ptr<Plugin> plugin;
};

TEST_F(ClapStopped, TheModelSwitchRepaintsTheKeyboard) { model_switch_repaints_the_keyboard(); }

TEST_F(ClapStopped, AFootageDragMarksThePresetEditedAndABrowserLoadClearsTheMark) {
  footage_drag_marks_the_preset_edited_and_a_load_clears_it();
}

TEST_F(ClapStopped, TheReverbDisplayFollowsAHostChange) { reverb_display_follows_a_host_change(); }

TEST_F(ClapStopped, TheOpenBrowserKeepsTheKeysWithThePointerAway) {
  browser_keeps_the_keys([this](Key key) { return press_x_key(key) == 0; });
}

}  // namespace
}  // namespace tools::clap_host
