// Wildcard names: "*" any run, "?" one unit, "[...]" sets with ranges and "!",
// ASCII letters compared without case. The pattern is checked when it is first
// used, so an invalid mask fails only once there is a name to test.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lorvane {

class InvalidMaskError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A pattern compiled once and tested against many names.
class FileMask {
 public:
  explicit FileMask(std::u16string pattern) : pattern_(std::move(pattern)) {}
  // Throws InvalidMaskError when the pattern is invalid.
  bool matches(std::u16string_view name);

  const std::u16string& pattern() const { return pattern_; }

  struct Token {
    enum Kind { Literal, AnyOne, AnyRun, Set };
    explicit Token(Kind k, char16_t c = 0) : kind(k), ch(c) {}
    Kind kind;
    char16_t ch;                    // Literal (upper-cased when an ASCII letter)
    bool negated = false;           // Set
    std::vector<char16_t> members;  // Set: pairs of [low, high], upper-cased
  };

 private:
  void compile();

  std::u16string pattern_;
  bool compiled_ = false;
  std::vector<Token> tokens_;
};

// One-off test of a name against a pattern.
bool matchesmask(std::u16string_view name, std::u16string_view pattern);

}  // namespace lorvane
