// Numeric identifiers of parameters, ports, timers, pages and configurations.
#pragma once

#include "framework/clap/abi/macros.h"

typedef uint32_t clap_id;

// The value that means "no id" wherever an id may be absent.
static const CLAP_CONSTEXPR clap_id CLAP_INVALID_ID = UINT32_MAX;
