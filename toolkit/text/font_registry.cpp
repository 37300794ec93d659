/*
 * Keeps one process-wide list of font faces, each opened with FreeType, HarfBuzz and a cairo face,
 * and hands out indices into that list. Embedded fonts are registered from memory. match chooses
 * among them by family and nearest weight. fallback_for searches them for a code point and only
 * then asks Fontconfig for a system file. Faces are only ever appended, so an index stays valid.
 * Every public call takes the mutex, and add_face and find_system_font run under it.
 */
#include "toolkit/text/font_registry.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <cstdlib>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "toolkit/core/log.h"
#include "toolkit/text/embedded_fonts.h"

namespace toolkit::text {
namespace {

// An absent name entry gives an empty string, so callers move on to the next source of a family
// name; a longer name is cut to fit the 256-byte buffer.
std::string name_of(hb_face_t* face, hb_ot_name_id_t id) {
  char buf[256];
  unsigned len = sizeof(buf);
  unsigned n = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &len, buf);
  return n ? std::string(buf, len) : std::string();
}

}  // namespace

// Glyph 0 is the missing-glyph slot, so a code point mapped there counts as absent.
bool Face::has_glyph(char32_t cp) const {
  hb_codepoint_t g = 0;
  return hb_font_get_nominal_glyph(hb_font, cp, &g) && g != 0;
}

FontRegistry& FontRegistry::instance() {
  // Created on first use (when a window opens or text is first measured),
  // never at library load; it lives as long as the process.
  static FontRegistry* registry = new FontRegistry();
  return *registry;
}

// Scales the HarfBuzz font to units per em, so shaping answers in font units. The family is taken
// from the typographic name, then the family name, then FreeType's. Weight, the cairo face and
// outlines are set only when there is a FreeType face.
int FontRegistry::add_face(hb_blob_t* blob, FT_FaceRec_* ft, bool system) {
  auto f = std::make_unique<Face>();
  // Only the low 16 bits of FreeType's face_index select a face within a collection file.
  f->hb_face = hb_face_create(blob, ft ? unsigned(ft->face_index & 0xFFFF) : 0);
  f->upem = float(hb_face_get_upem(f->hb_face));
  f->hb_font = hb_font_create(f->hb_face);
  hb_font_set_scale(f->hb_font, int(f->upem), int(f->upem));
  hb_font_make_immutable(f->hb_font);
  hb_font_extents_t ext{};
  if (hb_font_get_h_extents(f->hb_font, &ext)) {
    f->ascender = float(ext.ascender);
    f->descender = float(ext.descender);
  }
  f->family = name_of(f->hb_face, HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY);
  if (f->family.empty()) f->family = name_of(f->hb_face, HB_OT_NAME_ID_FONT_FAMILY);
  if (f->family.empty() && ft && ft->family_name) f->family = ft->family_name;
  if (ft) {
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) f->weight = os2->usWeightClass;
    f->cairo_face = cairo_ft_font_face_create_for_ft_face(ft, 0);
    f->outlines = FT_IS_SCALABLE(ft) && !FT_HAS_COLOR(ft);
  }
  f->ft_face = ft;
  f->system = system;
  faces_.push_back(std::move(f));
  return int(faces_.size()) - 1;
}

int FontRegistry::register_memory(std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  // Registering the same data pointer again answers the first index and loads nothing.
  if (auto it = by_data_.find(bytes.data()); it != by_data_.end()) return it->second;
  if (!ft_library_) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
      log_line("FreeType could not start");
      return -1;
    }
    ft_library_ = lib;
  }
  FT_Face ft = nullptr;
  if (FT_New_Memory_Face(static_cast<FT_Library>(ft_library_), bytes.data(), FT_Long(bytes.size()), 0, &ft) != 0) {
    log_line("a font file could not be read");
    return -1;
  }
  // The blob refers to the caller's bytes without copying them, so those bytes must outlive the
  // registry. The face takes its own reference, which is why the local one can be dropped.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  int index = add_face(blob, ft, false);
  hb_blob_destroy(blob);
  by_data_[bytes.data()] = index;
  return index;
}

// Only the flag is set under the lock, because register_memory takes the lock itself.
void FontRegistry::register_embedded() {
  {
    std::lock_guard lock(mutex_);
    if (embedded_done_) return;
    embedded_done_ = true;
  }
  for (const FontData& f : embedded_fonts()) {
    if (register_memory(f.bytes) < 0) log_line(std::string("embedded font unusable: ") + f.name);
  }
}

// An absent family matches only faces with an empty family name. On a tie the earlier face wins:
// asking for weight 550 among faces of 500 and 600 gives 500. With no match it answers face 0, or
// -1 when there are no faces.
int FontRegistry::match(const Font& font) {
  std::lock_guard lock(mutex_);
  int best = -1, best_distance = 1 << 30;
  std::string_view family(font.family ? font.family : "");
  for (size_t i = 0; i < faces_.size(); ++i) {
    const Face& f = *faces_[i];
    if (f.system || f.family != family) continue;
    int d = std::abs(f.weight - int(font.weight));
    if (d < best_distance) {
      best = int(i);
      best_distance = d;
    }
  }
  if (best >= 0) return best;
  return faces_.empty() ? -1 : 0;
}

// The cache is keyed by code point alone, and a result of -1 is cached too, so that code point is
// never searched again.
int FontRegistry::fallback_for(char32_t cp, int primary) {
  std::lock_guard lock(mutex_);
  if (auto it = fallback_cache_.find(cp); it != fallback_cache_.end()) return it->second;
  int found = -1;
  for (size_t i = 0; i < faces_.size() && found < 0; ++i)
    if (int(i) != primary && !faces_[i]->system && faces_[i]->has_glyph(cp)) found = int(i);
  if (found < 0) found = find_system_font(cp);
  fallback_cache_[cp] = found;
  return found;
}

// The FreeType library must already have been started by register_memory.
int FontRegistry::find_system_font(char32_t cp) {
  if (!ft_library_) return -1;
  if (!fontconfig_ready_) {
#if defined(__SANITIZE_ADDRESS__)
    // Fontconfig keeps a little of its parsed configuration for good; that is
    // its own, once per process, and not a leak of ours.
    __lsan::ScopedDisabler keep_fontconfig_config;
#endif
    if (!FcInit()) return -1;
    fontconfig_ready_ = true;
  }
  FcPattern* pat = FcPatternCreate();
  FcCharSet* cs = FcCharSetCreate();
  FcCharSetAddChar(cs, cp);
  FcPatternAddCharSet(pat, FC_CHARSET, cs);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
  int found = -1;
  for (int i = 0; set && i < set->nfont && found < 0; ++i) {
    FcCharSet* have = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &have) != FcResultMatch || !FcCharSetHasChar(have, cp))
      continue;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
    // File and face index together make the key, so a system face that is already loaded is reused
    // rather than opened again.
    std::string key = std::string(reinterpret_cast<const char*>(file)) + "#" + std::to_string(index);
    if (auto it = by_file_.find(key); it != by_file_.end()) {
      found = it->second;
      break;
    }
    FT_Face ft = nullptr;
    if (FT_New_Face(static_cast<FT_Library>(ft_library_), reinterpret_cast<const char*>(file), index, &ft) != 0)
      continue;
    hb_blob_t* blob = hb_blob_create_from_file(reinterpret_cast<const char*>(file));
    found = add_face(blob, ft, true);
    hb_blob_destroy(blob);
    by_file_[key] = found;
  }
  if (set) FcFontSetDestroy(set);
  FcCharSetDestroy(cs);
  FcPatternDestroy(pat);
  return found;
}

// The reference stays usable after the lock is released, because faces are never removed. The
// index must not be -1.
const Face& FontRegistry::face(int index) {
  std::lock_guard lock(mutex_);
  return *faces_[size_t(index)];
}

int FontRegistry::count() {
  std::lock_guard lock(mutex_);
  return int(faces_.size());
}

}  // namespace toolkit::text
