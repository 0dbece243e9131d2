#pragma once
// Mapping between decoded JSON objects and record classes. A record derives from
// JsonSerializable and lists its mapped properties once, in declaration order:
//
//   const JsonFieldList& AccountData::Fields() {
//     static const JsonFieldList fields = {
//         JsonProp(&AccountData::AccountId, "AccountId", "account_id"),
//         JsonListProp(&AccountData::Scores, "Scores", "scores"),   // list with its element type
//     };
//     return fields;
//   }
//
// Property types: int32_t, int64_t, double, bool (never null); std::optional<std::string>,
// std::optional<std::vector<T>>, std::optional<std::map<std::string, std::string>> and
// std::shared_ptr<Record> (null when absent). Main thread or one owner per record.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace shell::Lumora::SDK {

// Decoded JSON: objects keep their member order.
using Json = nlohmann::ordered_json;

// An argument the mapper cannot take (null, not an object).
class JsonArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};
// A member value that cannot be converted to its property's type; ends a fill.
class JsonConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JsonSerializable;

// One mapped property: its own name, its JSON member name, and how to read and fill it.
struct JsonField {
  std::string name;
  std::string jsonName;
  bool isList = false;                 // carries the list attribute
  std::type_index listElement = typeid(void);
  // The property's dictionary value, or null when the property is null.
  std::function<Json(const JsonSerializable&, bool memberNames)> get;
  // Fills the property from the member value (the member exists).
  std::function<void(JsonSerializable&, const Json&)> fill;
};
using JsonFieldList = std::vector<JsonField>;

class JsonSerializable {
 public:
  virtual ~JsonSerializable() = default;

  // Fills the mapped properties from a decoded JSON object (a JSON text value is decoded
  // first): absent members leave their property unchanged. Raises JsonArgumentError for null ("json cannot be null") or a
  // non-object ("we take Dictionary<string,object> only"), JsonConversionError for a
  // value that cannot be converted (properties filled before it keep their values).
  void Fill(const Json& json);
  // Decodes `text` first (a decoding error is raised as nlohmann::json::parse_error).
  void Fill(std::string_view text);

  // Non-null properties keyed by their own names / by their JSON member names.
  Json JsonDict() const;
  Json MemberJsonDict() const;
  // JSON text of MemberJsonDict / of JsonDict.
  std::string ToString() const;
  std::string ToJsonString() const;

  // The record type's mapped properties.
  virtual const JsonFieldList& MappedFields() const = 0;
};

// Process-wide record information: mapped properties and one-value constructors by type.
class JsonInfo {
 public:
  using Constructor = std::function<std::shared_ptr<JsonSerializable>(const Json&)>;

  static const JsonFieldList& GetInfo(const JsonSerializable& target) { return target.MappedFields(); }
  template <class T>
    requires(!std::is_base_of_v<JsonSerializable, T>)
  static const JsonFieldList& GetInfo(const T&) {
    static const JsonFieldList none;
    return none;
  }
  // A new record of `type` built from `value` by its one-value constructor; null for a
  // type that is not a known record or has no such constructor.
  static std::shared_ptr<JsonSerializable> InstantiateType(std::type_index type, const Json& value);

  // Makes R known; records with a constructor taking a `const Json&` get it registered.
  template <class R>
  static void Register() {
    if constexpr (std::is_constructible_v<R, const Json&>)
      AddConstructor(typeid(R), [](const Json& v) -> std::shared_ptr<JsonSerializable> { return std::make_shared<R>(v); });
  }

 private:
  static void AddConstructor(std::type_index type, Constructor c);
};

namespace json_detail {

// A text-to-text map: an object whose members are all texts.
bool IsTextMap(const Json& v);
void LogSkipped(const std::exception& e);

template <class T>
struct IsOptionalVector : std::false_type {};
template <class E>
struct IsOptionalVector<std::optional<std::vector<E>>> : std::true_type {
  using Element = E;
};
template <class T>
struct IsRecordPtr : std::false_type {};
template <class R>
  requires std::is_base_of_v<JsonSerializable, R>
struct IsRecordPtr<std::shared_ptr<R>> : std::true_type {
  using Record = R;
};

int64_t ToInteger(const Json& v, int64_t min, int64_t max, const char* typeName);
double ToDouble(const Json& v);
bool ToBool(const Json& v);
std::optional<std::string> ToText(const Json& v);
[[noreturn]] void NotConvertible(const Json& v, const char* typeName);

// The member converted to T, as a value of that type would be converted.
template <class T>
T ConvertTo(const Json& v) {
  if constexpr (std::is_same_v<T, int32_t>) {
    return static_cast<int32_t>(ToInteger(v, INT32_MIN, INT32_MAX, "Int32"));
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return ToInteger(v, INT64_MIN, INT64_MAX, "Int64");
  } else if constexpr (std::is_same_v<T, double>) {
    return ToDouble(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    return ToBool(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    auto t = ToText(v);
    if (!t) NotConvertible(v, "String");
    return *t;
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    return ToText(v);
  } else {
    // Lists and maps without the list attribute: only null converts.
    if (v.is_null()) return T{};
    NotConvertible(v, "a list or map");
  }
}

template <class T>
Json ValueOf(const T& value, bool memberNames);

template <class E>
Json ElementValue(const E& e, bool memberNames) {
  if constexpr (IsRecordPtr<E>::value) {
    return e ? (memberNames ? e->MemberJsonDict() : e->JsonDict()) : Json();
  } else {
    return Json(e);
  }
}

template <class T>
Json ValueOf(const T& value, bool memberNames) {
  if constexpr (IsRecordPtr<T>::value) {
    return value ? (memberNames ? value->MemberJsonDict() : value->JsonDict()) : Json();
  } else if constexpr (IsOptionalVector<T>::value) {
    if (!value) return Json();
    Json list = Json::array();
    for (auto& e : *value) list.push_back(ElementValue(e, memberNames));
    return list;
  } else if constexpr (std::is_same_v<T, std::optional<std::string>> ||
                       std::is_same_v<T, std::optional<std::map<std::string, std::string>>>) {
    return value ? Json(*value) : Json();
  } else {
    return Json(value);
  }
}

}  // namespace json_detail

// A mapped property without the list attribute.
template <class R, class T>
JsonField JsonProp(T R::*member, std::string name, std::string jsonName) {
  using namespace json_detail;
  JsonField f;
  f.name = std::move(name);
  f.jsonName = std::move(jsonName);
  f.get = [member](const JsonSerializable& r, bool memberNames) {
    return ValueOf(static_cast<const R&>(r).*member, memberNames);
  };
  if constexpr (IsRecordPtr<T>::value) {
    using Nested = typename IsRecordPtr<T>::Record;
    JsonInfo::Register<Nested>();
    f.fill = [member](JsonSerializable& r, const Json& v) {
      // Errors inside the nested record's construction end only this property.
      try {
        if (auto made = JsonInfo::InstantiateType(typeid(Nested), v))
          static_cast<R&>(r).*member = std::static_pointer_cast<Nested>(made);
      } catch (const std::exception& e) {
        LogSkipped(e);
      }
    };
  } else {
    f.fill = [member, field = f.name](JsonSerializable& r, const Json& v) {
      if (IsTextMap(v)) {
        if constexpr (std::is_same_v<T, std::optional<std::map<std::string, std::string>>>) {
          static_cast<R&>(r).*member = v.get<std::map<std::string, std::string>>();
        } else {
          // A map stored into a property of another type: an argument error, this property only.
          LogSkipped(JsonArgumentError("Object of type Dictionary cannot be converted to the type of " + field));
        }
        return;
      }
      static_cast<R&>(r).*member = ConvertTo<T>(v);
    };
  }
  return f;
}

// A mapped list property carrying the list attribute with its element type.
template <class R, class E>
JsonField JsonListProp(std::optional<std::vector<E>> R::*member, std::string name, std::string jsonName) {
  using namespace json_detail;
  JsonField f;
  f.name = std::move(name);
  f.jsonName = std::move(jsonName);
  f.isList = true;
  f.listElement = typeid(E);
  f.get = [member](const JsonSerializable& r, bool memberNames) {
    return ValueOf(static_cast<const R&>(r).*member, memberNames);
  };
  if constexpr (IsRecordPtr<E>::value) JsonInfo::Register<typename IsRecordPtr<E>::Record>();
  f.fill = [member](JsonSerializable& r, const Json& v) {
    auto& target = static_cast<R&>(r).*member;
    if (!v.is_array() || target) return;
    std::vector<E> list;
    try {
      for (auto& element : v) {
        if (element.is_object()) {
          if constexpr (IsRecordPtr<E>::value) {
            using Element = typename IsRecordPtr<E>::Record;
            std::shared_ptr<JsonSerializable> made;
            try {
              made = JsonInfo::InstantiateType(typeid(Element), element);
            } catch (const std::exception& e) {
              LogSkipped(e);  // the element's own construction failed: this property only
              return;
            }
            if (!made) throw JsonArgumentError("no constructor of the list's element type takes an object");
            list.push_back(std::static_pointer_cast<Element>(made));
          } else {
            throw JsonArgumentError("the list's element type is not a record");
          }
        } else {
          if constexpr (IsRecordPtr<E>::value) {
            NotConvertible(element, "a record");
          } else {
            list.push_back(ConvertTo<E>(element));
          }
        }
      }
    } catch (const JsonArgumentError& e) {
      LogSkipped(e);
      return;
    }
    target = std::move(list);
  };
  return f;
}

}  // namespace shell::Lumora::SDK
