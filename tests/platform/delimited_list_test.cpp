#include "platform/delimited_list.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

TEST(DelimitedList, SplitsByTheOneRule) {
  struct Case {
    std::u16string in;
    std::vector<std::u16string> out;
  };
  const std::vector<Case> cases = {
      {u"", {}},
      {u"a", {u"a"}},
      {u"合同, 协议", {u"合同", u" 协议"}},  // not trimmed
      {u"a,,b", {u"a", u"", u"b"}},
      {u"a,", {u"a", u""}},
      {u",", {u"", u""}},
      {u"\"x,y\",z", {u"x,y", u"z"}},
      {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
      {u"\"open,quote", {u"open,quote"}},     // runs to the end
      {u"\"ab\"cd,e", {u"ab", u"cd", u"e"}},  // text after the closing quote is one more item
      {u"\"\",a", {u"", u"a"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(splitDelimited(c.in, u','), c.out) << std::string(c.in.begin(), c.in.end());
  EXPECT_EQ(splitDelimited(std::string("/a;/b;"), ';'), (std::vector<std::string>{"/a", "/b", ""}));
}

}  // namespace
}  // namespace lorvane
