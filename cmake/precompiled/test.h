// The headers every test program includes, precompiled once for all of them
// (cmake/PrecompiledHeaders.cmake).
#include "std.h"

#include <gtest/gtest.h>
