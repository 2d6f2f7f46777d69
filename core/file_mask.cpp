#include "core/file_mask.h"

#include "platform/text_codec.h"

namespace lorvane {
namespace {

constexpr int kMaxStarRuns = 30;

std::string patternText(std::u16string_view p) {
  return utf16ToUtf8(p);
}

bool setMatches(const FileMask::Token& t, char16_t c) {
  bool in = false;
  if (c <= 0xFF) {
    char16_t u = asciiUpper(c);
    for (std::size_t k = 0; k + 1 < t.members.size(); k += 2) {
      if (u >= t.members[k] && u <= t.members[k + 1]) {
        in = true;
        break;
      }
    }
  }
  return t.negated ? !in : in;
}

bool tokenMatches(const FileMask::Token& t, char16_t c) {
  switch (t.kind) {
    case FileMask::Token::Literal:
      return asciiUpper(c) == t.ch;
    case FileMask::Token::AnyOne:
      return true;
    case FileMask::Token::Set:
      return setMatches(t, c);
    case FileMask::Token::AnyRun:
      break;
  }
  return false;
}

}  // namespace

void FileMask::compile() {
  tokens_.clear();
  int starRuns = 0;
  const std::u16string& p = pattern_;
  std::size_t i = 0;
  while (i < p.size()) {
    char16_t c = p[i];
    if (c == u'*') {
      ++starRuns;
      // A run of "*" is one; "?" right after it (before any other character) is ignored.
      while (i < p.size() && (p[i] == u'*' || p[i] == u'?')) ++i;
      tokens_.emplace_back(Token::AnyRun);
      continue;
    }
    if (c == u'?') {
      tokens_.emplace_back(Token::AnyOne);
      ++i;
      continue;
    }
    if (c == u'[') {
      Token t(Token::Set);
      ++i;
      if (i < p.size() && p[i] == u'!') {
        t.negated = true;
        ++i;
      }
      bool closed = false;
      bool sawMember = false;
      char16_t previous = 0;  // the last character read into the set
      auto addRange = [&t](char16_t low, char16_t high) {
        if (low <= 0xFF) {  // only characters up to U+00FF can be members
          high = asciiUpper(high);
          t.members.push_back(asciiUpper(low));
          t.members.push_back(high > 0xFF ? char16_t(0xFF) : high);
        }
      };
      while (i < p.size()) {
        char16_t m = p[i];
        if (m == u']') {
          closed = true;
          ++i;
          break;
        }
        if (m == u'-') {
          // Only a "-" with no character before it is an error. After a range it
          // starts another one from that range's last character ("[a-c-e]" is a to e);
          // right before "]" it stands for itself ("[a-]" is "a" or "-").
          if (!sawMember) throw InvalidMaskError("文件名通配符无效：" + patternText(p));
          if (i + 1 < p.size() && p[i + 1] != u']') {
            addRange(previous, p[i + 1]);
            previous = p[i + 1];
            i += 2;
          } else {
            addRange(u'-', u'-');
            previous = u'-';
            ++i;
          }
          continue;
        }
        sawMember = true;
        char16_t high = m;
        ++i;
        if (i + 1 < p.size() && p[i] == u'-' && p[i + 1] != u']') {
          high = p[i + 1];
          i += 2;
        }
        addRange(m, high);
        previous = high;
      }
      if (!closed) throw InvalidMaskError("文件名通配符无效：" + patternText(p));
      if (!sawMember)
        throw InvalidMaskError("文件名通配符无效：" + patternText(p));  // an empty set
      tokens_.push_back(std::move(t));
      continue;
    }
    tokens_.emplace_back(Token::Literal, asciiUpper(c));
    ++i;
  }
  if (starRuns > kMaxStarRuns) throw InvalidMaskError("文件名通配符无效：" + patternText(p));
  compiled_ = true;
}

bool FileMask::matches(std::u16string_view name) {
  if (!compiled_) compile();
  // Iterative wildcard matching that backtracks to the latest "*": equivalent to
  // trying every earlier "*" because each "*" matches any run.
  std::size_t ti = 0, ni = 0;
  std::size_t starToken = std::string::npos, starName = 0;
  const std::size_t tn = tokens_.size();
  while (ni < name.size()) {
    if (ti < tn && tokens_[ti].kind == Token::AnyRun) {
      starToken = ti++;
      starName = ni;
      continue;
    }
    if (ti < tn && tokenMatches(tokens_[ti], name[ni])) {
      ++ti;
      ++ni;
      continue;
    }
    if (starToken == std::string::npos) return false;
    ti = starToken + 1;
    ni = ++starName;
  }
  while (ti < tn && tokens_[ti].kind == Token::AnyRun) ++ti;
  return ti == tn;
}

bool matchesmask(std::u16string_view name, std::u16string_view pattern) {
  FileMask mask{std::u16string(pattern)};
  return mask.matches(name);
}

}  // namespace lorvane
