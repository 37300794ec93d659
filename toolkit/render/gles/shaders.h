#pragma once
// The OpenGL ES back end's GLSL sources, from the files in shaders/, which
// the build embeds in the library. A program's stage is the common part, the
// part its stage shares, then its family's own source, after a head of
// #version and the variant's #defines.
#include <string_view>

namespace toolkit::render::gles::shaders {

struct Family {
  std::string_view vertex, fragment;
};

std::string_view common();
std::string_view vertex_common();
std::string_view fragment_common();

Family box();
Family flat();  // the inside of an opaque box
Family glyph();
Family arc();
Family path();

}  // namespace toolkit::render::gles::shaders
