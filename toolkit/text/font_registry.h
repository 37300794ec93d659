#pragma once
// The process-wide set of font faces: the embedded files, registered from
// memory when the first window opens, and the system fonts that fontconfig
// finds for characters none of them has. Faces are never removed, so an
// index stays valid for the life of the process; one FreeType face and one
// cairo face per font are shared by all windows (cairo locks the FreeType
// face while it rasterises, and HarfBuzz fonts are immutable).
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/core/font.h"

struct hb_face_t;
struct hb_font_t;
struct hb_blob_t;
struct FT_FaceRec_;
struct _cairo_font_face;

namespace toolkit::text {

struct Face {
  std::string family;
  int weight = 400;
  bool system = false;  // found through fontconfig
  bool outlines = false;  // scalable glyphs without colour: they can be filled as paths
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;  // at a scale of one unit per font unit
  FT_FaceRec_* ft_face = nullptr;
  _cairo_font_face* cairo_face = nullptr;
  float upem = 1000;
  float ascender = 800, descender = -200;  // font units, descender negative

  bool has_glyph(char32_t cp) const;
};

class FontRegistry {
 public:
  static FontRegistry& instance();

  // Registers a font kept in memory for the life of the process; the same
  // bytes registered twice give the same face. Returns -1 on a bad file.
  int register_memory(std::span<const uint8_t> bytes);
  // Registers the embedded fonts (once).
  void register_embedded();

  // The face for a family and weight: the family's face of the nearest
  // weight; an unknown family falls back to the first registered face.
  int match(const Font& font);
  // A face that has the character: first the registered files, then a system
  // font through fontconfig. -1 when there is none.
  int fallback_for(char32_t cp, int primary);

  const Face& face(int index);
  int count();

 private:
  FontRegistry() = default;
  int add_face(hb_blob_t* blob, FT_FaceRec_* ft, bool system);
  int find_system_font(char32_t cp);

  std::mutex mutex_;
  std::vector<std::unique_ptr<Face>> faces_;
  std::unordered_map<const uint8_t*, int> by_data_;
  std::unordered_map<std::string, int> by_file_;
  std::unordered_map<char32_t, int> fallback_cache_;
  void* ft_library_ = nullptr;
  bool embedded_done_ = false;
  bool fontconfig_ready_ = false;
};

}  // namespace toolkit::text
