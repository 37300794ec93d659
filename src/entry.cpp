// The library's exported entry points.

#include "framework/clap/entry.h"
#include "src/instrument.h"

// Hosts find the CLAP entry by this exported symbol, and the VST3 entry wraps the same instrument
// class.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry =
    framework::clap::make_entry<tolvanel::TolvanelInstrument>();

#include "framework/vst3/entry.h"
FRAMEWORK_VST3_ENTRY(tolvanel::TolvanelInstrument)
