/*
 * Constructs the instance's members from the plug-in object, then runs activation and reset while
 * holding the guard, so the audio thread's try_lock fails and it skips processing until they
 * finish.
 */
#include "framework/core/instance_core.h"

namespace framework {

InstanceCore::InstanceCore(std::unique_ptr<Plugin> product)
    : plugin(std::move(product)),
      params(plugin->params()),
      table(params->param_map()),
      tasks(std::make_shared<BackgroundTasks>()),
      driver(*plugin),
      editor(plugin->editor(tasks)) {}

bool InstanceCore::activate(const AudioIOLayout& layout, const BufferConfig& config) {
  guard.lock();
  const bool ok = plugin->initialize(layout, config);
  // The smoothers are updated even when initialize answers false.
  for (const ParamTableEntry& entry : table.entries()) entry.param.param->update_smoother(config.sample_rate, true);
  guard.unlock();
  return ok;
}

void InstanceCore::restart() {
  guard.lock();
  plugin->reset();
  guard.unlock();
}

}  // namespace framework
