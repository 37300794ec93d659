/*
 * Describes the instrument to CLAP and VST3 hosts in one constant record: name, vendor, contacts,
 * identifiers, feature tags and a two-channel main output. The feature list lives in its own array
 * so that the record can point at it.
 */
#pragma once
// What the instrument tells hosts about itself.

#include "framework/core/plugin.h"

namespace tolvanel {

inline constexpr const char* kClapFeatures[] = {"instrument", "synthesizer", "stereo"};

inline constexpr framework::PluginInfo kPluginInfo{
    .name = "Tolvanel",
    .vendor = "Quillmere",
    .url = "https://quillmere.example/tolvanel",
    .email = "tolvanel@quillmere.example",
    .version = "0.1.0",
    .clap_id = "com.quillmere.tolvanel",
    .clap_description = "Tolvanel \u2014 transistor combo organs, computed, no samples",
    .clap_manual_url = "https://quillmere.example/tolvanel",
    .clap_support_url = "",
    .clap_features = kClapFeatures,
    .vst3_class_id = {'q', 'u', 'i', 'l', 'l', 'm', 'e', 'r', 'e', '_', 't', 'o', 'l', 'v', 'a', 'n'},
    .vst3_subcategories = "Instrument|Synth",
    .main_output_channels = 2,
    .note_input_name = "Note Input",
};

}  // namespace tolvanel
