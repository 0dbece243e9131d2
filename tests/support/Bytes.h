#pragma once
// Bytes from text and back, for fixtures that build binary inputs from literals.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell::test {

inline std::vector<uint8_t> ToBytes(std::string_view text) { return {text.begin(), text.end()}; }
inline std::string ToText(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace shell::test
