#pragma once
// The organ page: every control of the organ itself, for the model that
// "Model" selects. The Continental gets its six footage and tone sliders, the
// Compact its voice tabs, Multi-Tone Booster and manual bass; both get the
// voicing knobs over their response plots, the vibrato, the octave and the
// output. Status lines say what the setting does and warn when it silences
// the organ.
//
// The page is built from the parameters at every view build, each plot, row
// of knobs and card memoised on the parameters it shows (src/editor/memo.h),
// keeps no state of its own and emits only ParamEdit; the application lifts
// them at the seam:
//   Element<ParamEdit>(organ_page(params)).map(param_message)

#include <cstddef>
#include <cstdint>
#include <string>

#include "palewick/palette.h"
#include "palewick/param_edit.h"
#include "src/editor/organ_captions.h"
#include "toolkit/core/widget.h"

namespace tolvanel::params {
class TolvanelParams;
}

namespace tolvanel::editor {

using PageElement = toolkit::Element<palewick::ParamEdit>;

// The page's own colours: ivory for the footage sliders, the voice tabs and
// the vibrato tabs; green for the booster tabs (the tone sliders take the
// reed red of the plots).
inline constexpr palewick::Color IVORY{0.93f, 0.92f, 0.89f, 1.0f};
inline constexpr palewick::Color BOOSTER_GREEN{0.30f, 0.62f, 0.38f, 1.0f};

PageElement organ_page(const params::TolvanelParams& params);

// ---- Building blocks ----

// A card in the panel look: its title bar over the content, px8 around it.
PageElement titled_card(std::string title, PageElement content);
// A section heading over its content, px8 apart.
PageElement labelled_group(std::string title, PageElement content);
// A box taking n shares of its row's width and the whole height.
PageElement portion_box(std::uint16_t n, PageElement content);
// A status line in a well: the text in the given font and size over the hint
// in Geist 11. A warning turns the hint to the accent and dims the text.
PageElement caption_text(const Caption& caption, toolkit::Font font, float size);
// The footage sliders first .. end - 1 (0-based: 0 is 16', 5 is M) in a row,
// each 48 wide and as high as the row, their handles in a colour.
PageElement slider_row(const params::TolvanelParams& params, std::size_t first, std::size_t end,
                       palewick::Color handle);
// A small text: Geist 11 in a colour.
PageElement small_text(std::string text, palewick::Color colour = palewick::TEXT_MUTED);

}  // namespace tolvanel::editor
