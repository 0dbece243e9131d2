#pragma once
// Collection helpers the scripts and native code share: first/last elements, filters,
// unions, joins, sub-arrays and character search. Stateless.
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace shell::Lumora::Extend {

class ToolExtensions {
 public:
  template <class T>
  using KFilterAction = std::function<bool(const T&)>;
  template <class K, class V>
  using KFilterPairAction = std::function<bool(const K&, const V&)>;

  // Shuffles in place with a new random generator.
  template <class T>
  static void Shuffle(std::vector<T>& list) {
    std::mt19937 rng(std::random_device{}());
    for (size_t i = list.size(); i >= 2; --i) {
      std::uniform_int_distribution<size_t> pick(0, i - 1);
      std::swap(list[pick(rng)], list[i - 1]);
    }
  }
  template <class T>
  static T KFirstOrDefault(const std::vector<T>* source) {
    return source && !source->empty() ? source->front() : T{};
  }
  template <class T>
  static std::vector<T> KFirst(const std::vector<T>* source, int num) {
    if (!source || num <= 0) return {};
    size_t n = std::min(source->size(), static_cast<size_t>(num));
    return std::vector<T>(source->begin(), source->begin() + n);
  }
  template <class T>
  static T KLastOrDefault(const std::vector<T>* source) {
    return source && !source->empty() ? source->back() : T{};
  }
  template <class T>
  static std::vector<T> KLast(const std::vector<T>* source, int num) {
    if (!source || num <= 0) return {};
    size_t n = std::min(source->size(), static_cast<size_t>(num));
    return std::vector<T>(source->end() - n, source->end());
  }
  template <class T>
  static std::vector<T> KFilter(const std::vector<T>* source, const KFilterAction<T>& test) {
    std::vector<T> out;
    if (source)
      for (const T& e : *source)
        if (test(e)) out.push_back(e);
    return out;
  }
  template <class K, class V>
  static std::map<K, V> KFilter(const std::map<K, V>* pairs, const KFilterPairAction<K, V>& test) {
    std::map<K, V> out;
    if (pairs)
      for (const auto& [k, v] : *pairs)
        if (test(k, v)) out.emplace(k, v);
    return out;
  }
  // Adds every item; true only when each one was new.
  template <class T>
  static bool AddRange(std::set<T>& set, const std::vector<T>& items) {
    bool allNew = true;
    for (const T& e : items) allNew = set.insert(e).second && allNew;
    return allNew;
  }
  template <class T>
  static std::vector<T> KToList(const std::vector<T>& source) {
    return source;
  }
  template <class T, class Eq = std::equal_to<T>>
  static std::vector<T> KUnion(const std::vector<T>& first, const std::vector<T>& second, Eq comparer = {}) {
    std::vector<T> out;
    auto add = [&](const T& e) {
      for (const T& kept : out)
        if (comparer(kept, e)) return;
      out.push_back(e);
    };
    for (const T& e : first) add(e);
    for (const T& e : second) add(e);
    return out;
  }
  // Texts joined with `sp`, which goes before an element only once the text is not empty.
  static std::string KJoin(const std::vector<std::string>& source, std::string_view sp) {
    std::string out;
    for (const std::string& e : source) {
      if (!out.empty()) out += sp;
      out += e;
    }
    return out;
  }
  template <class T>
  static bool KContains(const std::vector<T>& source, const T& value) {
    return std::find(source.begin(), source.end(), value) != source.end();
  }
  // Throws std::out_of_range when the range does not lie inside `data`.
  template <class T>
  static std::vector<T> SubArray(const std::vector<T>& data, int index, int length) {
    if (index < 0 || length < 0 || static_cast<size_t>(index) + static_cast<size_t>(length) > data.size())
      throw std::out_of_range("SubArray: range outside the array");
    return std::vector<T>(data.begin() + index, data.begin() + index + length);
  }
  // Index of the expectSearch-th `c` in `str`, -1 when there are fewer (or str is shorter
  // than expectSearch); 0 for expectSearch <= 0 and a non-empty string.
  static int SearchCharIndex(std::string_view str, int expectSearch, char c) {
    if (static_cast<int>(str.size()) < expectSearch) return -1;
    if (expectSearch <= 0) return str.empty() ? -1 : 0;
    int count = 0;
    for (size_t i = 0; i < str.size(); ++i)
      if (str[i] == c && ++count == expectSearch) return static_cast<int>(i);
    return -1;
  }
};

class CorvelToolExtensions {
 public:
  template <class T>
  static bool KContains(const std::vector<T>& source, const T& value) {
    return ToolExtensions::KContains(source, value);
  }
};

}  // namespace shell::Lumora::Extend
