// Compiler glue shared by every CLAP declaration: symbol export, calling
// convention and the constexpr spelling that works in both C and C++.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

// The entry symbol must stay visible even though the project builds with
// hidden visibility by default.
#if defined(_WIN32)
#define CLAP_EXPORT __declspec(dllexport)
#else
#define CLAP_EXPORT __attribute__((visibility("default")))
#endif

// Calling convention of every function pointer crossing the boundary. Only
// 32-bit Windows needs a spelled-out one; on Linux it is the platform default.
#if defined(_WIN32) && !defined(_WIN64)
#define CLAP_ABI __cdecl
#else
#define CLAP_ABI
#endif

// Constants are constexpr in C++ so they can size arrays and appear in
// static_asserts, and plain static const objects in C.
#if defined(__cplusplus)
#define CLAP_CONSTEXPR constexpr
#else
#define CLAP_CONSTEXPR
#endif
