#pragma once
// Errors crossing the Lua boundary.
//   lua::Error     a Lua error seen by native code (message and traceback).
//   lua::ArgError  a bad argument found while converting one; the trampoline of the bound
//                  function turns it into "bad argument #N to 'Class.Member' (...)".
#include <stdexcept>
#include <string>

namespace shell::lua {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, std::string traceback = {})
      : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
        message_(message),
        traceback_(std::move(traceback)) {}
  // The error text without the traceback.
  const std::string& message() const { return message_; }
  // "stack traceback:\n..." or empty.
  const std::string& traceback() const { return traceback_; }

 private:
  std::string message_;
  std::string traceback_;
};

class ArgError : public std::exception {
 public:
  enum class Kind { Type, Destroyed, Other };
  ArgError(int index, std::string text, Kind kind = Kind::Type) : index_(index), kind_(kind), text_(std::move(text)) {}
  // Stack index of the offending value.
  int index() const { return index_; }
  Kind kind() const { return kind_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  int index_;
  Kind kind_;
  std::string text_;
};

}  // namespace shell::lua
