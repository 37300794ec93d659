#pragma once
// What the editor benchmarks share: the editor's view of a plug-in, and the
// CPU time clocks they read around a frame.

#include <time.h>

#include "src/editor/gui.h"
#include "src/plugin.h"

namespace bench {

// A clock's time (CLOCK_THREAD_CPUTIME_ID, CLOCK_PROCESS_CPUTIME_ID), in ms.
inline double cpu_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// What the editor reads of `plugin`, as the instrument hands it over.
inline tolvanel::editor::EditorData editor_data(const tolvanel::TolvanelPlugin& plugin) {
  return {plugin.parameter_block(), plugin.note_queue(), plugin.scope(), plugin.mod_source_snapshot(),
          plugin.mod_sum_snapshot(), plugin.rotor_snapshot()};
}

}  // namespace bench
