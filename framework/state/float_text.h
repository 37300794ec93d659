#pragma once
// The shortest decimal text that reads back to the same 32-bit float, in the
// layout the saved state uses: "440.0", "0.7942948", "0.00001", "1e-7", "1.5e20".

#include <string>

namespace framework {

// Non-finite values answer "null".
std::string format_f32(float value);

}  // namespace framework
