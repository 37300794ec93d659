#pragma once
// What each host wrapper holds of one plug-in instance: the plug-in object, its
// parameters and their table, the background tasks, the process driver, the
// guard that keeps lifecycle calls and processing apart, and the editor. The
// CLAP instance and the VST 3 component each own one and add what their host's
// interfaces need.
//
// The members are made in the order they are declared (the editor is asked for
// once the parameter map exists) and go in the opposite order: the editor
// first, as it may refer to the plug-in's shared objects, and the plug-in
// object last, once the worker of the background tasks has stopped.

#include <memory>

#include "framework/core/editor.h"
#include "framework/core/instance_guard.h"
#include "framework/core/plugin.h"
#include "framework/core/process_driver.h"
#include "framework/core/tasks.h"
#include "framework/params/param_table.h"

namespace framework {

struct InstanceCore {
  explicit InstanceCore(std::unique_ptr<Plugin> product);
  InstanceCore(const InstanceCore&) = delete;
  InstanceCore& operator=(const InstanceCore&) = delete;

  // Activation under the guard: the plug-in takes its layout and buffers, and
  // every smoother jumps to its value at the new rate. Answers the plug-in's
  // answer.
  bool activate(const AudioIOLayout& layout, const BufferConfig& config);
  // The plug-in's reset under the guard, as processing starts.
  void restart();

  std::unique_ptr<Plugin> plugin;
  std::shared_ptr<Params> params;
  ParamTable table;
  std::shared_ptr<BackgroundTasks> tasks;
  ProcessDriver driver;
  InstanceGuard guard;
  std::unique_ptr<Editor> editor;  // null when the plug-in offers none
};

}  // namespace framework
