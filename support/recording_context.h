#pragma once
// An editor context that records what a host would see of the editor's
// parameter gestures, and sets the values as the framework's would.

#include <string>
#include <vector>

#include "framework/core/editor.h"

namespace tolvanel::test {

class RecordingContext final : public framework::GuiContext {
 public:
  struct Call {
    char what;  // 'b' begin, 's' set, 'e' end
    const framework::Param* param;
    float normalized;  // the value of a set
  };
  std::vector<Call> calls;
  float scale = 1.0f;
  bool refuse_scale = false;  // a window whose host keeps it at its size
  int recorded_window_states = 0;

  void begin_set_parameter(framework::ParamRef p) override { calls.push_back({'b', p.param, 0.0f}); }
  void set_parameter_normalized(framework::ParamRef p, float n) override {
    calls.push_back({'s', p.param, n});
    p.param->set_normalized_value(n);
  }
  void end_set_parameter(framework::ParamRef p) override { calls.push_back({'e', p.param, 0.0f}); }
  void record_window_state() override { ++recorded_window_states; }
  void set_scale_factor(float s) override {
    if (!refuse_scale) scale = s;
  }
  float scale_factor() const override { return scale; }

  // The calls as letters, "bse" per gesture.
  std::string letters() const {
    std::string out;
    for (const Call& c : calls) out += c.what;
    return out;
  }
};

}  // namespace tolvanel::test
