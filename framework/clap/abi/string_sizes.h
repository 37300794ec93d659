// Capacities of the fixed text fields inside the ABI structs (terminator
// included). Names are short display texts; paths are module paths such as a
// parameter's "Effects/Filter".
#pragma once

enum {
  CLAP_NAME_SIZE = 256,
  CLAP_PATH_SIZE = 1024,
};
