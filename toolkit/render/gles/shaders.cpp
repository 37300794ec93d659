/*
 * Gives the GLSL sources the build embeds as string views over the embedded bytes. The three
 * shared parts come one by one, and each family pairs its vertex source with its fragment source.
 */
#include "toolkit/render/gles/shaders.h"

#include "toolkit/core/embedded.h"

// Every source named through TOOLKIT_SHADER below needs its declaration here, under the name
// toolkit_shader_<name>_glsl.
TOOLKIT_EMBEDDED(toolkit_shader_common_glsl)
TOOLKIT_EMBEDDED(toolkit_shader_vertex_common_glsl)
TOOLKIT_EMBEDDED(toolkit_shader_fragment_common_glsl)
TOOLKIT_EMBEDDED(toolkit_shader_box_vertex_glsl)
TOOLKIT_EMBEDDED(toolkit_shader_box_fragment_glsl)
TOOLKIT_EMBEDDED(toolkit_shader_flat_vertex_glsl)
TOOLKIT_EMBEDDED(toolkit_shader_flat_fragment_glsl)
TOOLKIT_EMBEDDED(toolkit_shader_glyph_vertex_glsl)
TOOLKIT_EMBEDDED(toolkit_shader_glyph_fragment_glsl)
TOOLKIT_EMBEDDED(toolkit_shader_arc_vertex_glsl)
TOOLKIT_EMBEDDED(toolkit_shader_arc_fragment_glsl)
TOOLKIT_EMBEDDED(toolkit_shader_path_vertex_glsl)
TOOLKIT_EMBEDDED(toolkit_shader_path_fragment_glsl)

namespace toolkit::render::gles::shaders {
namespace {

// The view spans exactly the embedded bytes, with no terminating null expected.
std::string_view text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// Pastes the short name into the embedded symbol, e.g. box_vertex becomes
// toolkit_shader_box_vertex_glsl.
#define TOOLKIT_SHADER(name) text(TOOLKIT_EMBEDDED_BYTES(toolkit_shader_##name##_glsl))

std::string_view common() { return TOOLKIT_SHADER(common); }
std::string_view vertex_common() { return TOOLKIT_SHADER(vertex_common); }
std::string_view fragment_common() { return TOOLKIT_SHADER(fragment_common); }

// The vertex source comes first, matching the order of Family's fields.
Family box() { return {TOOLKIT_SHADER(box_vertex), TOOLKIT_SHADER(box_fragment)}; }
Family flat() { return {TOOLKIT_SHADER(flat_vertex), TOOLKIT_SHADER(flat_fragment)}; }
Family glyph() { return {TOOLKIT_SHADER(glyph_vertex), TOOLKIT_SHADER(glyph_fragment)}; }
Family arc() { return {TOOLKIT_SHADER(arc_vertex), TOOLKIT_SHADER(arc_fragment)}; }
Family path() { return {TOOLKIT_SHADER(path_vertex), TOOLKIT_SHADER(path_fragment)}; }

}  // namespace toolkit::render::gles::shaders
