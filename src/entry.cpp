// The library's exported entry points.

#include "framework/clap/entry.h"
#include "src/plugin.h"

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = framework::clap::make_entry<tolvanel::TolvanelPlugin>();

#include "framework/vst3/entry.h"
FRAMEWORK_VST3_ENTRY(tolvanel::TolvanelPlugin)
