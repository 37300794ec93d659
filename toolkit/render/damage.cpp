#include "toolkit/render/damage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "toolkit/core/text_measure.h"
#include "toolkit/render/extents.h"

namespace toolkit::render {
namespace {

bool same_style(const geometry::Style& a, const geometry::Style& b) {
  if (a.index() != b.index()) return false;
  if (auto* c = std::get_if<Color>(&a)) return *c == std::get<Color>(b);
  const auto& ga = std::get<geometry::LinearGradient>(a);
  const auto& gb = std::get<geometry::LinearGradient>(b);
  return ga.start == gb.start && ga.end == gb.end && ga.stops == gb.stops;
}

bool same_geometry(const geometry::Geometry& a, const geometry::Geometry& b) {
  const geometry::GeometryData *da = a.data(), *db = b.data();
  if (da == db) return true;  // immutable: one object, one drawing
  if (!da || !db || da->primitives.size() != db->primitives.size()) return false;
  for (size_t i = 0; i < da->primitives.size(); ++i) {
    const auto &pa = da->primitives[i], &pb = db->primitives[i];
    const auto &oa = pa.path.ops(), &ob = pb.path.ops();
    if (oa.size() != ob.size() || pa.paint.index() != pb.paint.index()) return false;
    for (size_t k = 0; k < oa.size(); ++k)
      if (oa[k].kind != ob[k].kind || oa[k].a != ob[k].a || oa[k].b != ob[k].b || oa[k].c != ob[k].c ||
          oa[k].d != ob[k].d || oa[k].e != ob[k].e)
        return false;
    if (auto* sa = std::get_if<geometry::Stroke>(&pa.paint)) {
      const auto& sb = std::get<geometry::Stroke>(pb.paint);
      if (!same_style(sa->style, sb.style) || sa->width != sb.width || sa->cap != sb.cap || sa->join != sb.join ||
          sa->dash.count != sb.dash.count || sa->dash.offset != sb.dash.offset)
        return false;
      for (int d = 0; d < sa->dash.count; ++d)
        if (sa->dash.segments[size_t(d)] != sb.dash.segments[size_t(d)]) return false;
    } else {
      const auto& fa = std::get<geometry::Fill>(pa.paint);
      const auto& fb = std::get<geometry::Fill>(pb.paint);
      if (!same_style(fa.style, fb.style) || fa.rule != fb.rule) return false;
    }
  }
  return true;
}

bool same_command(const Command& a, const Command& b) {
  if (a.index() != b.index()) return false;
  if (auto* ga = std::get_if<cmd::Group>(&a)) return ga->fragment == std::get<cmd::Group>(b).fragment;
  if (auto* qa = std::get_if<cmd::Quad>(&a)) {
    const auto& qb = std::get<cmd::Quad>(b);
    return qa->quad.bounds == qb.quad.bounds && qa->quad.border == qb.quad.border &&
           qa->quad.shadow == qb.quad.shadow && qa->background == qb.background;
  }
  if (auto* ta = std::get_if<cmd::Text>(&a)) {
    const auto& tb = std::get<cmd::Text>(b);
    const Text &x = ta->text, &y = tb.text;
    return x.content == y.content && x.bounds == y.bounds && x.size == y.size && x.line_height == y.line_height &&
           x.font == y.font && x.align_x == y.align_x && x.align_y == y.align_y && ta->position == tb.position &&
           ta->color == tb.color && ta->clip == tb.clip;
  }
  return same_geometry(std::get<cmd::Geometry>(a).geometry, std::get<cmd::Geometry>(b).geometry);
}

// The commands are compared as they are: in a diff most pairs compared are
// equal, and an unequal pair differs early (a quad's bounds, a text's
// content), so a hash would cost more than it saves.
bool same_item(const DrawnItem& a, const DrawnItem& b) {
  return a.translation == b.translation && a.clip == b.clip && same_command(*a.command, *b.command);
}

constexpr float HUGE_EXTENT = 1e30f;
const Rectangle EVERYWHERE{-HUGE_EXTENT / 2, -HUGE_EXTENT / 2, HUGE_EXTENT, HUGE_EXTENT};

bool finite(const Rectangle& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

const Fragment* group_of(const DrawnItem& item) {
  const auto* g = std::get_if<cmd::Group>(item.command);
  return g ? g->fragment.get() : nullptr;
}

// Whether a replaced fragment is compared command by command with its
// successor: not when its owner is unknown.
bool compared_inside(const Fragment& f) { return f.owner != 0; }

// How many changes two fragments of `n` and `m` items may differ by before
// they are damaged whole: half their items (an oscilloscope whose every
// column moves is not worth matching), at least 16.
int change_limit(size_t n, size_t m) {
  return int(std::min<size_t>(FrameDamage::MAX_CHANGES, std::max<size_t>(16, (n + m) / 2)));
}

// The items of a list, each with the translation and clip it is drawn under
// (in the list's coordinates) and what it covers; commands that draw nothing
// leave no item. The fragments of its groups are made ready first.
void flatten(const DisplayList& list, TextMeasure& text, std::vector<DrawnItem>& out) {
  for (const Command& c : list.commands)
    if (auto* g = std::get_if<cmd::Group>(&c); g && g->fragment) drawn_items(*g->fragment, text);
  thread_local std::vector<Vector> translations;
  thread_local std::vector<Rectangle> clips;
  translations.assign(1, Vector{});
  clips.assign(1, EVERYWHERE);
  out.clear();
  for (const Command& c : list.commands) {
    const Vector t = translations.back();
    Rectangle local;
    if (auto* q = std::get_if<cmd::Quad>(&c)) {
      local = quad_extents(*q);
    } else if (auto* tx = std::get_if<cmd::Text>(&c)) {
      const Text& x = tx->text;
      local = text_extents(*tx, text.measure({x.content, x.font, x.size, x.line_height}));
    } else if (auto* g = std::get_if<cmd::Geometry>(&c)) {
      if (g->geometry.data()) local = geometry_extents(*g->geometry.data());
    } else if (auto* gr = std::get_if<cmd::Group>(&c)) {
      if (!gr->fragment) continue;
      local = gr->fragment->drawn.reach;
    } else if (auto* pc = std::get_if<cmd::PushClip>(&c)) {
      // A clip that is not finite clips everything away, as the back end does.
      const Rectangle b = finite(pc->bounds) ? pc->bounds.translated(t) : Rectangle{};
      clips.push_back(clips.back().intersection(b));
      continue;
    } else if (std::holds_alternative<cmd::PopClip>(c)) {
      if (clips.size() > 1) clips.pop_back();
      continue;
    } else if (auto* pt = std::get_if<cmd::PushTranslation>(&c)) {
      const bool ok = std::isfinite(pt->offset.x) && std::isfinite(pt->offset.y);
      translations.push_back(ok ? t + pt->offset : t);
      continue;
    } else {
      if (translations.size() > 1) translations.pop_back();
      continue;
    }
    if (!(local.width > 0 && local.height > 0)) continue;  // draws nothing
    const Rectangle placed = local.translated(t);
    if (!placed.intersects(clips.back())) continue;
    out.push_back({&c, t, clips.back(), placed.intersection(clips.back())});
  }
}

// A rectangle of a list drawn under `translation` and within `clip`, in window coordinates.
Rectangle window_rect(const Rectangle& r, Vector translation, const Rectangle& clip) {
  const Rectangle placed = r.translated(translation);
  return placed.intersects(clip) ? placed.intersection(clip) : Rectangle{};
}

}  // namespace

const Fragment::Drawn& drawn_items(const Fragment& f, TextMeasure& text) {
  Fragment::Drawn& d = f.drawn;
  if (d.ready) return d;
  flatten(f.list, text, d.items);
  d.reach = {};
  for (size_t i = 0; i < d.items.size(); ++i) d.reach = i == 0 ? d.items[i].extents : d.reach.united(d.items[i].extents);
  d.ready = true;
  return d;
}

DisplayList& FrameDamage::begin_frame() {
  DisplayList& next = lists_[1 - current_];
  next.clear();
  return next;
}

// The classic greedy diff of two sequences (Myers): round d finds, for each
// diagonal, the furthest point reachable with d insertions and deletions.
// Walking the rounds back marks the items that are not common to both.
bool FrameDamage::diff(const Pair& p) {
  const std::vector<Item>& a = *p.before;
  const std::vector<Item>& b = *p.after;
  const int n = int(a.size()), m = int(b.size());
  const int limit = p.limit;
  const int width = 2 * limit + 3, offset = limit + 1;
  trace_.assign(size_t(width), 0);
  furthest_.assign(size_t(width), 0);
  std::vector<int>& v = furthest_;
  int rounds = -1;
  for (int d = 0; d <= limit; ++d) {
    trace_.resize(size_t(width) * size_t(d + 1));
    std::copy(v.begin(), v.end(), trace_.begin() + ptrdiff_t(width) * d);  // the furthest points before round d
    bool done = false;
    for (int k = -d; k <= d; k += 2) {
      int x = (k == -d || (k != d && v[size_t(k - 1 + offset)] < v[size_t(k + 1 + offset)]))
                  ? v[size_t(k + 1 + offset)]
                  : v[size_t(k - 1 + offset)] + 1;
      int y = x - k;
      while (x < n && y < m && same_item(a[size_t(x)], b[size_t(y)])) ++x, ++y;
      v[size_t(k + offset)] = x;
      if (x >= n && y >= m) {
        done = true;
        break;
      }
    }
    if (done) {
      rounds = d;
      break;
    }
  }
  if (rounds < 0) return false;

  removed_.clear();
  added_.clear();
  int x = n, y = m;
  for (int d = rounds; d > 0; --d) {
    const int* before = trace_.data() + ptrdiff_t(width) * d;
    const int k = x - y;
    const bool down = k == -d || (k != d && before[k - 1 + offset] < before[k + 1 + offset]);
    const int prev_k = down ? k + 1 : k - 1;
    const int prev_x = before[prev_k + offset], prev_y = prev_x - prev_k;
    while (x > prev_x && y > prev_y) --x, --y;  // common items
    if (down) changed(b[size_t(prev_y)], p, added_);  // an item added
    else changed(a[size_t(prev_x)], p, removed_);     // an item removed
    x = prev_x;
    y = prev_y;
  }
  match_groups(p);
  return true;
}

// Two lists of as many items that differ at most places (an oscilloscope's
// columns, all moved): not worth a diff, which would only find as much.
bool FrameDamage::mostly_changed(const Pair& p) {
  const std::vector<Item>&a = *p.before, &b = *p.after;
  if (a.size() != b.size() || a.size() < 16) return false;
  size_t changed = 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_item(a[i], b[i]) && ++changed > a.size() / 2) return true;
  return false;
}

// A removed or added item damages what it covers, unless it is a group whose
// fragment may be compared with its owner's other one.
void FrameDamage::changed(const Item& item, const Pair& p, std::vector<const Item*>& groups) {
  const Fragment* f = group_of(item);
  if (f && compared_inside(*f)) groups.push_back(&item);
  else add_damage(item.extents, p);
}

// An owner's old and new fragment in the same place are compared in turn;
// every other removed or added group damages what it covers.
void FrameDamage::match_groups(const Pair& p) {
  for (const Item* old_item : removed_) {
    const Fragment& before = *group_of(*old_item);
    auto match = std::find_if(added_.begin(), added_.end(), [&](const Item* n) {
      const Fragment* after = n ? group_of(*n) : nullptr;
      return after && after->owner == before.owner && n->translation == old_item->translation &&
             n->clip == old_item->clip;
    });
    if (match == added_.end()) {
      add_damage(old_item->extents, p);
      continue;
    }
    const Fragment& after = *group_of(**match);
    pending_.push_back({&before.drawn.items, &after.drawn.items, p.translation + old_item->translation,
                        window_rect(old_item->clip, p.translation, p.clip),
                        change_limit(before.drawn.items.size(), after.drawn.items.size()), before.drawn.reach,
                        after.drawn.reach});
    *match = nullptr;
  }
  for (const Item* n : added_)
    if (n) add_damage(n->extents, p);
}

void FrameDamage::add_damage(const Rectangle& in_list, const Pair& p) {
  const Rectangle r = window_rect(in_list, p.translation, p.clip);
  if (!(r.width > 0 && r.height > 0)) return;
  // Outward to whole device pixels, with one more for antialiasing.
  const double s = scale_;
  const double x0 = std::floor(double(r.x) * s) - 1, y0 = std::floor(double(r.y) * s) - 1;
  const double x1 = std::ceil(double(r.right()) * s) + 1, y1 = std::ceil(double(r.bottom()) * s) + 1;
  const int l = int(std::clamp(x0, 0.0, double(width_))), t = int(std::clamp(y0, 0.0, double(height_)));
  const int rr = int(std::clamp(x1, 0.0, double(width_))), b = int(std::clamp(y1, 0.0, double(height_)));
  if (rr > l && b > t) rects_.push_back({l, t, rr - l, b - t});
}

namespace {

PixelRect united(const PixelRect& a, const PixelRect& b) {
  const int l = std::min(a.x, b.x), t = std::min(a.y, b.y);
  const int r = std::max(a.x + a.width, b.x + b.width), bt = std::max(a.y + a.height, b.y + b.height);
  return {l, t, r - l, bt - t};
}
bool touch(const PixelRect& a, const PixelRect& b) {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}
int64_t area(const PixelRect& r) { return int64_t(r.width) * int64_t(r.height); }

}  // namespace

void FrameDamage::merge(int width, int height) {
  // Neighbours in drawing order often touch (the columns of a scope, the
  // pieces of a curve): one pass joins those first, so that a strip of many
  // small changes counts as one before the limit below.
  size_t kept = 0;
  for (size_t i = 0; i < rects_.size(); ++i) {
    if (kept > 0 && touch(rects_[kept - 1], rects_[i])) rects_[kept - 1] = united(rects_[kept - 1], rects_[i]);
    else rects_[kept++] = rects_[i];
  }
  rects_.resize(kept);
  if (rects_.size() > 64) {
    PixelRect all = rects_[0];
    for (const PixelRect& r : rects_) all = united(all, r);
    rects_.assign(1, all);
  }
  // Overlapping and touching rectangles become one, so no pixel is painted twice.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < rects_.size() && !merged; ++i)
      for (size_t j = i + 1; j < rects_.size() && !merged; ++j)
        if (touch(rects_[i], rects_[j])) {
          rects_[i] = united(rects_[i], rects_[j]);
          rects_.erase(rects_.begin() + ptrdiff_t(j));
          merged = true;
        }
  }
  // Then the pairs whose union adds the least area, until few enough remain.
  while (rects_.size() > MAX_RECTS) {
    size_t bi = 0, bj = 1;
    int64_t best = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < rects_.size(); ++i)
      for (size_t j = i + 1; j < rects_.size(); ++j) {
        const int64_t grow = area(united(rects_[i], rects_[j])) - area(rects_[i]) - area(rects_[j]);
        if (grow < best) best = grow, bi = i, bj = j;
      }
    rects_[bi] = united(rects_[bi], rects_[bj]);
    rects_.erase(rects_.begin() + ptrdiff_t(bj));
  }
  int64_t total = 0;
  for (const PixelRect& r : rects_) total += area(r);
  // Most of the surface: one whole repaint costs less than many pieces.
  if (total * 10 > int64_t(width) * int64_t(height) * 6) whole_ = true;
}

void FrameDamage::finish_frame(TextMeasure& text, float scale, int width, int height) {
  const int next = 1 - current_;
  flatten(lists_[next], text, items_[next]);
  rects_.clear();
  whole_ = !has_previous_ || invalidated_ || scale != scale_ || width != width_ || height != height_;
  scale_ = scale;
  width_ = width;
  height_ = height;
  if (!whole_) {
    // The pair being compared is a copy: the comparison adds pairs to
    // pending_, which may move its elements.
    pending_.clear();
    whole_ = !diff(Pair{&items_[current_], &items_[next], {}, EVERYWHERE, MAX_CHANGES, {}, {}});
    // The pairs of fragments the lists' comparison found, and theirs in turn;
    // a pair with too many changes damages all both hold.
    for (size_t i = 0; i < pending_.size() && !whole_; ++i) {
      const Pair p = pending_[i];
      if (!mostly_changed(p) && diff(p)) continue;
      add_damage(p.before_reach, p);
      add_damage(p.after_reach, p);
    }
  }
  if (!whole_) merge(width, height);
  if (whole_) rects_.assign(1, PixelRect{0, 0, width, height});
  current_ = next;
  has_previous_ = true;
  invalidated_ = false;
}

}  // namespace toolkit::render
