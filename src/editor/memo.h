#pragma once
// The memoised parts of the editor's view. The view is built after every
// message, and while audio plays a refresh comes at every frame; each part of
// the window is a toolkit::lazy keyed on what it shows, so a rebuild that
// finds the part's key unchanged keeps its elements, its layout and its
// drawing, and the frame draws only what moved (the oscilloscope, the live
// displays).
//
//   toolkit::ViewKey key;
//   key.add(page);
//   row.push(memo<GuiMessage>(key, [this] { return tab_row<GuiMessage>({"Organ", "FX"}, page, page_message); }));
//
// A part is built at the UI scale of the build it belongs to, and the scale
// is part of its key. `build` runs while the view is diffed, after the view
// function returned: it captures by value, or the application itself.
//
// The lengths a part asks its parent for are its content's: the first build
// of a key happens at once, and the lengths it gave are kept for the next
// builds of that key (at most kSizesKept keys for each place in the code).

#include <array>
#include <cstddef>
#include <utility>

#include "palewick/metrics.h"
#include "toolkit/core/view_key.h"
#include "toolkit/widgets/lazy.h"

namespace tolvanel::editor {

namespace memo_detail {

inline constexpr std::size_t kSizesKept = 16;

// The lengths the content of the keys seen last at one place asked for.
struct Sizes {
  struct Entry {
    toolkit::ViewKey key;
    toolkit::Sizing size, hint;
  };
  std::array<Entry, kSizesKept> entries;
  std::size_t count = 0, next = 0;

  const Entry* find(const toolkit::ViewKey& key) const {
    for (std::size_t i = 0; i < count; ++i)
      if (entries[i].key == key) return &entries[i];
    return nullptr;
  }
  void keep(const toolkit::ViewKey& key, toolkit::Sizing size, toolkit::Sizing hint) {
    entries[next] = {key, size, hint};
    next = (next + 1) % kSizesKept;
    if (count < kSizesKept) ++count;
  }
};

// What a part is built by: the content built already (a key's first build),
// else `build` at the part's scale.
template <class M, class Build>
struct Part {
  float scale;
  Build build;
  mutable toolkit::Element<M> built;
  toolkit::Element<M> operator()(const toolkit::ViewKey&) const {
    if (built) return std::move(built);
    palewick::UiScaleScope at(scale);
    return toolkit::Element<M>(build());
  }
};

}  // namespace memo_detail

template <class M, class Build>
toolkit::Element<M> memo(toolkit::ViewKey key, Build build) {
  const float scale = palewick::ui_scale();
  key.add(scale);
  // One record per place in the code (per builder) and per window thread.
  thread_local memo_detail::Sizes sizes;
  memo_detail::Part<M, Build> part{scale, std::move(build), {}};
  const memo_detail::Sizes::Entry* known = sizes.find(key);
  if (!known) {
    part.built = toolkit::Element<M>(part.build());
    sizes.keep(key, part.built->size(), part.built->size_hint());
    known = sizes.find(key);
  }
  const toolkit::Sizing size = known->size, hint = known->hint;
  return toolkit::lazy<M>(key, std::move(part)).width(size.width).height(size.height).hinted(hint);
}

}  // namespace tolvanel::editor
