// The CLAP host loader in one include: Library (the .clap file), Host (the
// host object and its record of calls), Plugin (one instance's lifecycle),
// EventList and the event builders, and the memory streams for state.
#pragma once

#include "tools/clap_host/events.h"
#include "tools/clap_host/host.h"
#include "tools/clap_host/library.h"
#include "tools/clap_host/plugin.h"
#include "tools/clap_host/streams.h"
