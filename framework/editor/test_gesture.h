#pragma once
// A gesture for the editor tests of the built plug-in, which have no widget to
// click: TOLVANEL_EDITOR_TEST_GESTURE set to "<parameter id>=<normalized
// value>" makes every window, on its first frame, begin a gesture on that
// parameter, set the value and end the gesture, all on the window thread
// through the editor context.
//
// Only a tree that builds the tests compiles the reading of the variable in
// (TOLVANEL_EDITOR_TEST_GESTURE_HOOK); a plug-in built without the tests, as
// scripts/install.sh builds it, never reads it and makes no such gesture.

#include <optional>

#include "framework/params/param.h"

namespace framework::editor {

struct TestGesture {
  ParamRef param;
  float normalized = 0.0f;
};

// The gesture the variable asks for, when the parameter exists.
std::optional<TestGesture> test_gesture_from_env(Params* params);

}  // namespace framework::editor
