#pragma once
// A file the build links into the library (embed_files in
// cmake/EmbedFiles.cmake): TOOLKIT_EMBEDDED(symbol) declares its first byte
// and the end, and TOOLKIT_EMBEDDED_BYTES(symbol) gives its bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#define TOOLKIT_EMBEDDED(ident)      \
  extern "C" const uint8_t ident[]; \
  extern "C" const uint8_t ident##_end[];

#define TOOLKIT_EMBEDDED_BYTES(ident) \
  (std::span<const uint8_t>(ident, static_cast<size_t>(ident##_end - ident)))
