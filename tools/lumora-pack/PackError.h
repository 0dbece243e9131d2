#pragma once
// A problem with the packer's input; the message says what and where.
#include <stdexcept>
#include <string>

namespace shell::pack {

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace shell::pack
