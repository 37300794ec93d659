#pragma once
// The instrument the hosts load: the plug-in object with its editor, and the
// editor window's size and scale, which outlive each window it opens.

#include <memory>

#include "framework/core/editor.h"
#include "src/plugin.h"

namespace tolvanel {

class TolvanelInstrument final : public TolvanelPlugin {
 public:
  TolvanelInstrument();

  std::unique_ptr<framework::Editor> editor(std::shared_ptr<framework::BackgroundTasks> tasks) override;

  const std::shared_ptr<framework::EditorWindowState>& window_state() const { return window_state_; }

 private:
  std::shared_ptr<framework::EditorWindowState> window_state_;
};

}  // namespace tolvanel
