#pragma once
// The saved state: one JSON document with the plug-in version, every
// parameter's plain unmodulated value by full id, and the persisted fields.
//
//   {"version":"0.1.0","params":{"gain":{"f32":1.0},...},"fields":{"ui-zoom":"1.0"}}
//
// Members are written without white space, keys in ascending byte order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/params/param.h"
#include "framework/params/param_table.h"

namespace framework::state {

// Largest document a load accepts (256 MiB).
inline constexpr std::uint64_t kMaxDocumentSize = 0x10000000;

std::string write_document(const ParamTable& params, const FieldMap& fields, std::string_view version);

// One stored parameter value.
struct StoredValue {
  enum class Type : std::uint8_t { F32, I32, Bool, String, Unusable } type = Type::Unusable;
  float f32 = 0.0f;
  std::int32_t i32 = 0;
  bool boolean = false;
  std::string string;
};

struct Document {
  std::string version;
  std::vector<std::pair<std::string, StoredValue>> params;  // sorted by key
  FieldMap fields;
};

// Parses a document strictly. Answers nothing for any parse error or value of
// the wrong shape. A float stored as null (a non-finite value was saved) or a
// number beyond the 32-bit float range is kept as Unusable and skipped on load,
// so one bad value cannot make a whole project unloadable.
std::optional<Document> read_document(std::string_view text);

// Sets every parameter the document names (unknown ids and mismatched kinds are
// skipped) and hands the fields to `params`. When the sample rate is known, the
// smoothers of the parameters that were named jump to their new values.
void apply_document(const Document& document, const ParamTable& table, Params& params,
                    std::optional<float> sample_rate);

// JSON string literal of `text`, with its quotes.
std::string json_string(std::string_view text);

}  // namespace framework::state
