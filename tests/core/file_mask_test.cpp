#include "core/file_mask.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

TEST(MatchesMask, WildcardsSetsAndCase) {
  struct Case {
    std::u16string name, pattern;
    bool match;
  };
  const std::vector<Case> cases = {
      {u"a.doc", u"*.doc", true},
      {u"A.DOC", u"*.doc", true},
      {u"a.docx", u"*.doc", false},
      {u"a.doc", u"*.docx", false},
      {u"报告.doc", u"报告.doc", true},
      {u"年度报告.doc", u"报告.doc", false},
      {u"我的电脑.doc", u"?的??.doc", true},
      {u"是我的电脑.doc", u"?的??.doc", false},
      {u"a.doc", u"*?.doc", true},  // "?" right after "*" is ignored
      {u".doc", u"*?.doc", true},
      {u"x.doc", u"**.doc", true},
      {u"Alpha.doc", u"[ab]*.doc", true},
      {u"beta.doc", u"[ab]*.doc", true},
      {u"gamma.doc", u"[ab]*.doc", false},
      {u"gamma.doc", u"[!ab]*.doc", true},
      {u"m.doc", u"[a-z].doc", true},
      {u"M.doc", u"[a-z].doc", true},
      {u"é.doc", u"[é].doc", true},
      {u"中.doc", u"[中].doc", false},  // a plain set never matches above U+00FF
      {u"中.doc", u"[!a].doc", true},   // a negated one always does
      {u"é.doc", u"É.doc", false},      // only ASCII letters fold
      {u"\U0001F600.doc", u"\U0001F600.doc", true},
      {u"aXbXc.txt", u"*X*X*.txt", true},
      {u"aXbc.txt", u"*X*X*.txt", false},
      {u"ab]", u"ab]", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchesmask(c.name, c.pattern), c.match)
        << std::string(c.pattern.begin(), c.pattern.end());
}

// "[a-]" and "[a-c-e]" used to end the run as invalid: only a "-" with no character
// before it makes a set invalid.
TEST(MatchesMask, DashAfterACharacterIsNoError) {
  struct Case {
    std::u16string name, pattern;
    bool match;
  };
  const std::vector<Case> cases = {
      // Before "]" the "-" stands for itself.
      {u"a.doc", u"[a-].doc", true},
      {u"-.doc", u"[a-].doc", true},
      {u"b.doc", u"[a-].doc", false},
      {u"-.doc", u"[!a-].doc", false},
      {u"x.doc", u"[!a-].doc", true},
      // After a range it starts the next one from that range's last character.
      {u"d.doc", u"[a-c-e].doc", true},
      {u"E.doc", u"[a-c-e].doc", true},
      {u"-.doc", u"[a-c-e].doc", false},
      {u"f.doc", u"[a-c-e].doc", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matchesmask(c.name, c.pattern), c.match)
        << std::string(c.pattern.begin(), c.pattern.end()) << " "
        << std::string(c.name.begin(), c.name.end());
}

TEST(MatchesMask, InvalidPatternsFailWhenFirstUsed) {
  std::u16string manyRuns;
  for (int k = 0; k < 31; ++k) manyRuns += u"*a";  // 31 separate runs; "**" counts once
  const std::vector<std::u16string> bad = {u"[ab",      u"[].doc",    u"[!].doc",
                                           u"[-a].doc", u"[!-a].doc", manyRuns};
  for (const std::u16string& pattern : bad) {
    FileMask mask(pattern);  // constructing never throws
    EXPECT_THROW(mask.matches(u"a.doc"), InvalidMaskError)
        << std::string(pattern.begin(), pattern.end());
  }
  std::u16string thirty;
  for (int k = 0; k < 30; ++k) thirty += u"*a";
  EXPECT_NO_THROW(matchesmask(u"aaa", thirty));
}

}  // namespace
}  // namespace lorvane
