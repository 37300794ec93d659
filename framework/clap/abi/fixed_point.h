// Musical and clock positions in the transport are 64-bit fixed point with 31
// fractional bits: one beat (or one second) is 2^31 units.
#pragma once

#include "framework/clap/abi/macros.h"

static const CLAP_CONSTEXPR int64_t CLAP_BEAT_FACTOR = 1LL << 31;
static const CLAP_CONSTEXPR int64_t CLAP_SECTIME_FACTOR = 1LL << 31;

typedef int64_t clap_beattime;
typedef int64_t clap_sectime;
