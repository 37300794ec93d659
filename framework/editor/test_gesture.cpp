/*
 * Reads the test-gesture variable as a parameter id and a normalized value when the hook is
 * compiled in, and answers the matching parameter; built without the hook, the function always
 * answers no gesture.
 */
#include "framework/editor/test_gesture.h"

#ifdef TOLVANEL_EDITOR_TEST_GESTURE_HOOK
#include <cstdlib>
#include <string>
#include <string_view>

#include "framework/core/log.h"
#endif

namespace framework::editor {

#ifdef TOLVANEL_EDITOR_TEST_GESTURE_HOOK

std::optional<TestGesture> test_gesture_from_env(Params* params) {
  constexpr std::string_view kLogTarget = "framework::editor";
  const char* text = std::getenv("TOLVANEL_EDITOR_TEST_GESTURE");
  if (text == nullptr || params == nullptr) return std::nullopt;
  const std::string_view request(text);
  // The split is at the last '=', so an id may itself contain '=': "a=b=0.5" gives id "a=b" and
  // value 0.5.
  const std::size_t equals = request.rfind('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string id(request.substr(0, equals));
  const std::string value(request.substr(equals + 1));
  char* end = nullptr;
  const float normalized = std::strtof(value.c_str(), &end);
  // Only text with no leading number is refused; characters after the number are ignored, so
  // "0.5x" gives 0.5.
  if (end == value.c_str()) return std::nullopt;
  // The first entry whose id matches gives the gesture.
  for (const ParamMapEntry& entry : params->param_map()) {
    if (entry.id == id) {
      log(LogLevel::Info, kLogTarget, "Test gesture on \"{}\" to {}", id, normalized);
      return TestGesture{entry.param, normalized};
    }
  }
  log(LogLevel::Warn, kLogTarget, "Test gesture: no parameter \"{}\"", id);
  return std::nullopt;
}

#else

std::optional<TestGesture> test_gesture_from_env(Params*) { return std::nullopt; }

#endif

}  // namespace framework::editor
