/*
 * Reads and writes the saved-state JSON. write_document builds the text by hand, with parameters
 * sorted by id and each value tagged by its type. read_document runs nlohmann's SAX parser over
 * DocumentReader, which checks the document's shape event by event and collects the values.
 * apply_document then sets every known parameter from those values and hands the fields on.
 */
#include "framework/state/state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "framework/params/float_param.h"
#include "framework/params/int_param.h"
#include "framework/state/float_text.h"

namespace framework::state {

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

namespace {

// Each value is written as an object with one member named by its type, which is the shape
// DocumentReader's key() accepts under a parameter.
std::string encode_value(const ParamRef& ref) {
  switch (ref.kind) {
    case ParamKind::Float:
      // A non-finite float is written as null, and a load keeps it as Unusable.
      return "{\"f32\":" + format_f32(static_cast<const FloatParam*>(ref.param)->unmodulated_value()) + "}";
    case ParamKind::Int:
      return fmt::format("{{\"i32\":{}}}", static_cast<const IntParam*>(ref.param)->unmodulated_value());
    case ParamKind::Bool:
      return static_cast<const BoolParam*>(ref.param)->unmodulated_value() ? "{\"bool\":true}" : "{\"bool\":false}";
    case ParamKind::Enum: {
      const auto* e = static_cast<const EnumParam*>(ref.param);
      // An enum is saved by its variant id, not by its index, so the saved choice stays tied to
      // the variant's id rather than its position.
      const std::int32_t index = std::clamp(e->unmodulated_value(), 0, std::int32_t(e->variants().size()) - 1);
      return "{\"string\":" + json_string(e->variants()[std::size_t(index)].id) + "}";
    }
  }
  return "null";
}

// A strict, streaming reader of the document's shape. It stops at the first
// value that does not fit, so nothing is built for a malformed document.
class DocumentReader {
 public:
  using json = nlohmann::json;

  // Valid only when sax_parse succeeds. read_document moves it out afterwards.
  Document document;
  // Set when the "params" object opens. end_object of the root requires both this flag and
  // saw_fields.
  bool saw_params = false;
  bool saw_fields = false;

  bool null() { return value(Event::Null); }
  bool boolean(bool b) {
    bool_value_ = b;
    return value(Event::Bool);
  }
  // Every number also keeps its nearest 32-bit float, rounded once from the
  // number itself: rounding to a double first and then to a float can land
  // one float away (the text "7.038531e-26" that a save writes, or a whole
  // number beyond 2^53), and a saved value would not load back to itself.
  bool number_integer(json::number_integer_t v) {
    // Keeps both forms because an integer can fill an i32 slot or an f32 slot.
    int_value_ = v;
    f32_value_ = static_cast<float>(v);
    return value(Event::Integer);
  }
  bool number_unsigned(json::number_unsigned_t v) {
    f32_value_ = static_cast<float>(v);
    // Values above INT64_MAX fit no integer slot. Reported as Float, they can still fill an f32.
    if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
      // Too large for any integer we store; still a number for a float.
      return value(Event::Float);
    }
    int_value_ = std::int64_t(v);
    return value(Event::Integer);
  }
  bool number_float(json::number_float_t v, const json::string_t& text) {
    float f = 0.0f;
    // The float is parsed straight from the original text. The double v is used only when
    // from_chars does not take the whole text.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), f);
    // Beyond the float range either way the double's rounding is the right one:
    // an infinity (the value is unusable) or a zero.
    f32_value_ = error == std::errc() && end == text.data() + text.size() ? f : static_cast<float>(v);
    return value(Event::Float);
  }
  bool string(json::string_t& s) {
    string_value_ = std::move(s);
    return value(Event::String);
  }
  // Binary values cannot occur in JSON text. Any that did would be rejected.
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Event::Object); }
  bool start_array(std::size_t) { return open(Event::Array); }
  // open() refuses arrays except inside skipped values, so every end_array closes a skipped level.
  bool end_array() {
    --skip_depth_;
    return true;
  }
  bool key(json::string_t& k) {
    // Keys inside skipped values are not checked, not even for duplicates.
    if (skip_depth_ > 0) return true;
    // Each open object has its own key set, so the same id may appear in different objects but not
    // twice in one.
    if (!keys_.back().insert(k).second) return false;  // a member appears twice
    key_ = std::move(k);
    switch (where_) {
      case Where::Root:
        if (key_ == "version") {
          expect_ = Expect::Version;
        } else if (key_ == "params") {
          expect_ = Expect::ParamsObject;
        } else if (key_ == "fields") {
          expect_ = Expect::FieldsObject;
        } else {
          // Unknown root members are accepted. open() and value() then skip their values at any
          // depth.
          expect_ = Expect::Anything;
        }
        return true;
      case Where::Params:
        param_key_ = key_;
        expect_ = Expect::ParamValueObject;
        return true;
      case Where::ParamValue:
        // The key was already inserted, so a size above 1 means a second member.
        if (keys_.back().size() > 1) return false;  // exactly one member
        if (key_ == "f32") {
          expect_ = Expect::F32;
        } else if (key_ == "i32") {
          expect_ = Expect::I32;
        } else if (key_ == "bool") {
          expect_ = Expect::Bool;
        } else if (key_ == "string") {
          expect_ = Expect::String;
        } else {
          return false;
        }
        return true;
      case Where::Fields:
        expect_ = Expect::FieldString;
        return true;
      case Where::Start:
        return false;
    }
    return false;
  }
  bool end_object() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    keys_.pop_back();
    switch (where_) {
      case Where::Root:
        // Closing the root succeeds only when both "params" and "fields" were present. "version"
        // may be missing.
        return saw_params && saw_fields;
      case Where::Params:
      case Where::Fields:
        where_ = Where::Root;
        return true;
      case Where::ParamValue:
        // An empty value object reaches here without a value and is rejected.
        if (!have_param_value_) return false;  // {} holds no value
        have_param_value_ = false;
        where_ = Where::Params;
        return true;
      case Where::Start:
        return false;
    }
    return false;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Event { Null, Bool, Integer, Float, String, Object, Array };
  enum class Where { Start, Root, Params, ParamValue, Fields };
  enum class Expect { Root, Version, ParamsObject, FieldsObject, Anything, ParamValueObject, F32, I32, Bool, String,
                      FieldString };

  // Called for each '{' or '['. Inside skipped content, or under an unknown root key, it only
  // counts depth. Otherwise only an object expected at this place is opened, and it gets a fresh
  // key set.
  bool open(Event event) {
    if (skip_depth_ > 0 || expect_ == Expect::Anything) {
      ++skip_depth_;
      return true;
    }
    if (event != Event::Object) return false;
    switch (expect_) {
      case Expect::Root:
        where_ = Where::Root;
        break;
      case Expect::ParamsObject:
        // Rejects a second "params" object. A duplicate key would already have been refused by
        // key().
        if (saw_params) return false;
        saw_params = true;
        where_ = Where::Params;
        break;
      case Expect::FieldsObject:
        if (saw_fields) return false;
        saw_fields = true;
        where_ = Where::Fields;
        break;
      case Expect::ParamValueObject:
        where_ = Where::ParamValue;
        break;
      default:
        return false;
    }
    keys_.emplace_back();
    return true;
  }

  // Checks a scalar against what the current key expects. Only parameter values reach
  // document.params. The version and field strings are stored directly.
  bool value(Event event) {
    if (skip_depth_ > 0) return true;
    StoredValue stored;
    switch (expect_) {
      case Expect::Anything:
        return true;
      case Expect::Version:
        if (event != Event::String) return false;
        document.version = std::move(string_value_);
        return true;
      case Expect::FieldString:
        if (event != Event::String) return false;
        document.fields[key_] = std::move(string_value_);
        return true;
      case Expect::F32: {
        if (event == Event::Null) {
          stored.type = StoredValue::Type::Unusable;
        } else if (event == Event::Integer || event == Event::Float) {
          // A number beyond the float range gives a non-finite f32_value_ and is stored as
          // Unusable, not rejected.
          stored.type = std::isfinite(f32_value_) ? StoredValue::Type::F32 : StoredValue::Type::Unusable;
          stored.f32 = f32_value_;
        } else {
          return false;
        }
        break;
      }
      case Expect::I32:
        // i32 takes only integer tokens within int32 range. "2.0" is a Float event and is
        // rejected.
        if (event != Event::Integer || int_value_ < std::numeric_limits<std::int32_t>::min() ||
            int_value_ > std::numeric_limits<std::int32_t>::max()) {
          return false;
        }
        stored.type = StoredValue::Type::I32;
        stored.i32 = std::int32_t(int_value_);
        break;
      case Expect::Bool:
        if (event != Event::Bool) return false;
        stored.type = StoredValue::Type::Bool;
        stored.boolean = bool_value_;
        break;
      case Expect::String:
        if (event != Event::String) return false;
        stored.type = StoredValue::Type::String;
        stored.string = std::move(string_value_);
        break;
      default:
        return false;
    }
    // have_param_value_ marks the value object as filled for end_object.
    document.params.emplace_back(param_key_, std::move(stored));
    have_param_value_ = true;
    return true;
  }

  Where where_ = Where::Start;
  Expect expect_ = Expect::Root;
  // The nesting depth of values being skipped. Objects and arrays both raise it, and their ends
  // lower it.
  int skip_depth_ = 0;
  std::vector<std::set<std::string>> keys_;
  std::string key_;
  std::string param_key_;
  bool have_param_value_ = false;
  bool bool_value_ = false;
  std::int64_t int_value_ = 0;
  float f32_value_ = 0.0f;
  std::string string_value_;
};

}  // namespace

std::string write_document(const ParamTable& params, const FieldMap& fields, std::string_view version) {
  // std::map orders string_view keys by their bytes, which gives the ascending key order of the
  // written document.
  std::map<std::string_view, const ParamTableEntry*> sorted;
  for (const ParamTableEntry& entry : params.entries()) sorted.emplace(entry.id, &entry);

  // The version is escaped like any other string.
  std::string out = "{\"version\":" + json_string(version) + ",\"params\":{";
  bool first = true;
  for (const auto& [id, entry] : sorted) {
    if (!first) out += ',';
    first = false;
    out += json_string(id);
    out += ':';
    out += encode_value(entry->param);
  }
  out += "},\"fields\":{";
  first = true;
  // Fields are written in the FieldMap's own iteration order.
  for (const auto& [key, text] : fields) {
    if (!first) out += ',';
    first = false;
    out += json_string(key);
    out += ':';
    out += json_string(text);
  }
  out += "}}";
  return out;
}

std::optional<Document> read_document(std::string_view text) {
  // The JSON reader takes a NUL byte for the end of its input, so a document
  // followed by a NUL and anything at all would pass as complete. No JSON text
  // holds a raw NUL (not even inside a string), so any NUL is malformed.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  DocumentReader reader;
  bool ok = false;
  try {
    // The fourth argument, true, makes the parse strict: anything after the root value fails. The
    // fifth, false, leaves comments unaccepted.
    ok = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true, false);
  } catch (...) {
    ok = false;
  }
  if (!ok) return std::nullopt;
  // Sorting by id keeps the documented order of Document::params. Duplicate keys were already
  // rejected.
  std::stable_sort(reader.document.params.begin(), reader.document.params.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return std::move(reader.document);
}

void apply_document(const Document& document, const ParamTable& table, Params& params,
                    std::optional<float> sample_rate) {
  std::vector<Param*> touched;
  // Values are applied in the document's sorted order.
  for (const auto& [id, stored] : document.params) {
    const ParamTableEntry* entry = table.find_by_id(id);
    if (entry == nullptr) continue;
    Param* param = entry->param.param;
    // Every known id is recorded even when its stored type does not match, so its smoother is
    // still updated below.
    touched.push_back(param);
    using Type = StoredValue::Type;
    switch (entry->param.kind) {
      case ParamKind::Float:
        if (stored.type == Type::F32) static_cast<FloatParam*>(param)->set_plain_value(stored.f32);
        break;
      case ParamKind::Int:
        if (stored.type == Type::I32) static_cast<IntParam*>(param)->set_plain_value(stored.i32);
        break;
      case ParamKind::Bool:
        if (stored.type == Type::Bool) static_cast<BoolParam*>(param)->set_plain_value(stored.boolean);
        break;
      case ParamKind::Enum: {
        auto* e = static_cast<EnumParam*>(param);
        if (stored.type == Type::String) {
          e->set_from_id(stored.string);
        } else if (stored.type == Type::I32 && stored.i32 >= 0 && std::size_t(stored.i32) < e->variants().size()) {
          e->set_plain_value(stored.i32);
        }
        break;
      }
    }
  }
  if (sample_rate) {
    // Smoothers are updated only after every value is set.
    for (Param* param : touched) param->update_smoother(*sample_rate, true);
  }
  // Fields are handed over after the parameters.
  params.deserialize_fields(document.fields);
}

}  // namespace framework::state
