#include "sdk/JsonSerializable.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "platform/base/BoundedJson.h"
#include "platform/base/Format.h"
#include "sdk/KiroSDKLog.h"
#include "platform/base/Text.h"

namespace shell::Lumora::SDK {
namespace {

std::mutex g_ctorMutex;
std::unordered_map<std::type_index, JsonInfo::Constructor>& Constructors() {
  static std::unordered_map<std::type_index, JsonInfo::Constructor> map;
  return map;
}

using text::Trim;

const char* KindName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "Dictionary";
    case Json::value_t::array: return "List";
    case Json::value_t::string: return "String";
    case Json::value_t::boolean: return "Boolean";
    case Json::value_t::number_float: return "Double";
    default: return "Int64";
  }
}

Json Dict(const JsonSerializable& r, bool memberNames) {
  Json out = Json::object();
  for (auto& f : r.MappedFields()) {
    Json v = f.get(r, memberNames);
    if (!v.is_null()) out[memberNames ? f.jsonName : f.name] = std::move(v);
  }
  return out;
}

}  // namespace

namespace json_detail {

bool IsTextMap(const Json& v) {
  if (!v.is_object()) return false;
  for (auto& [k, m] : v.items())
    if (!m.is_string()) return false;
  return true;
}

void LogSkipped(const std::exception& e) { KiroSDKLog::Log(e.what()); }

void NotConvertible(const Json& v, const char* typeName) {
  throw JsonConversionError(FormatText("Invalid cast from '{0}' to '{1}'.", KindName(v), typeName));
}

int64_t ToInteger(const Json& v, int64_t min, int64_t max, const char* typeName) {
  auto overflow = [&] { return JsonConversionError(FormatText("Value was either too large or too small for an {0}.", typeName)); };
  switch (v.type()) {
    case Json::value_t::null: throw JsonConversionError("Null object cannot be converted to a value type.");
    case Json::value_t::boolean: return v.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer: {
      int64_t n = v.get<int64_t>();
      if (n < min || n > max) throw overflow();
      return n;
    }
    case Json::value_t::number_unsigned: {
      uint64_t n = v.get<uint64_t>();
      if (n > static_cast<uint64_t>(max)) throw overflow();
      return static_cast<int64_t>(n);
    }
    case Json::value_t::number_float: {
      // Rounded half to even, as numeric conversions round.
      double d = std::nearbyint(v.get<double>());
      if (!(d >= static_cast<double>(min) && d <= static_cast<double>(max))) throw overflow();
      return static_cast<int64_t>(d);
    }
    case Json::value_t::string: {
      std::string_view s = Trim(v.get_ref<const std::string&>());
      if (!s.empty() && s.front() == '+') s.remove_prefix(1);
      int64_t n = 0;
      auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
      if (s.empty() || end != s.data() + s.size()) {
        if (ec == std::errc::result_out_of_range) throw overflow();
        throw JsonConversionError("Input string was not in a correct format.");
      }
      if (ec == std::errc::result_out_of_range || n < min || n > max) throw overflow();
      return n;
    }
    default: NotConvertible(v, typeName);
  }
}

double ToDouble(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: throw JsonConversionError("Null object cannot be converted to a value type.");
    case Json::value_t::boolean: return v.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return v.get<double>();
    case Json::value_t::string: {
      std::string_view s = Trim(v.get_ref<const std::string&>());
      double d = 0;
      auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
      if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        throw JsonConversionError("Input string was not in a correct format.");
      return d;
    }
    default: NotConvertible(v, "Double");
  }
}

bool ToBool(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: throw JsonConversionError("Null object cannot be converted to a value type.");
    case Json::value_t::boolean: return v.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return v.get<double>() != 0;
    case Json::value_t::string: {
      std::string s(Trim(v.get_ref<const std::string&>()));
      for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (s == "true") return true;
      if (s == "false") return false;
      throw JsonConversionError("String was not recognized as a valid Boolean.");
    }
    default: NotConvertible(v, "Boolean");
  }
}

std::optional<std::string> ToText(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return std::nullopt;
    case Json::value_t::string: return v.get<std::string>();
    case Json::value_t::boolean: return v.get<bool>() ? "True" : "False";
    case Json::value_t::number_integer: return std::to_string(v.get<int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(v.get<uint64_t>());
    case Json::value_t::number_float: return FormatArg(v.get<double>()).ToString();
    default: NotConvertible(v, "String");
  }
}

}  // namespace json_detail

void JsonSerializable::Fill(const Json& json) {
  if (json.is_null()) throw JsonArgumentError("json cannot be null");
  if (json.is_string()) return Fill(std::string_view(json.get_ref<const std::string&>()));
  if (!json.is_object()) throw JsonArgumentError("we take Dictionary<string,object> only");
  for (auto& f : MappedFields()) {
    auto it = json.find(f.jsonName);
    if (it == json.end()) continue;
    try {
      f.fill(*this, *it);
    } catch (const JsonArgumentError& e) {
      json_detail::LogSkipped(e);  // this property only
    }
  }
}

void JsonSerializable::Fill(std::string_view text) { Fill(BoundedJson::Parse<Json>(text)); }

Json JsonSerializable::JsonDict() const { return Dict(*this, false); }
Json JsonSerializable::MemberJsonDict() const { return Dict(*this, true); }
std::string JsonSerializable::ToString() const { return MemberJsonDict().dump(); }
std::string JsonSerializable::ToJsonString() const { return JsonDict().dump(); }

std::shared_ptr<JsonSerializable> JsonInfo::InstantiateType(std::type_index type, const Json& value) {
  Constructor make;
  {
    std::lock_guard lock(g_ctorMutex);
    auto it = Constructors().find(type);
    if (it == Constructors().end()) return nullptr;
    make = it->second;
  }
  return make(value);
}

void JsonInfo::AddConstructor(std::type_index type, Constructor c) {
  std::lock_guard lock(g_ctorMutex);
  Constructors().try_emplace(type, std::move(c));
}

}  // namespace shell::Lumora::SDK
