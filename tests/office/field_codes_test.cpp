// Fields that show the text of their instruction: EQ fields, which Word writes without
// a result (phonetic guides, combined characters, bracketed and boxed text). Their
// characters belong to the paragraph in every form a document takes.
#include "office/field_codes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "office/document_loader.h"
#include "platform/text_codec.h"

namespace lorvane::office {
namespace {

std::string fixture(const std::string& name) {
  return std::string(LORVANE_SOURCE_DIR) + "/tests/office/data/" + name;
}

std::string textOfBytes(const std::string& bytes) {
  return utf16ToUtf8(loadDocumentBytes(bytes).text());
}

TEST(EqField, TheArgumentsAreShownWithoutSwitchesNumbersAndBrackets) {
  struct Case {
    const char16_t* instruction;
    const char16_t* shown;
  } cases[] = {
      // A phonetic guide as Word writes it: formatting switches, then the guide over
      // the base text.
      {u" EQ \\* jc2 \\* \"Font:MS Mincho\" \\* hps10 \\o\\ad(\\s\\up 9(とうきょう),東京)",
       u"とうきょう東京"},
      {u"eq \\o\\al(\\s\\up11(ぺきん),北京)", u"ぺきん北京"},
      {u"EQ \\x\\to\\bo(Boxed words)", u"Boxed words"},
      {u"EQ \\b\\lc\\[\\rc\\](bracketed)", u"bracketed"},
      {u"EQ \\b \\bc\\{ (set)", u"set"},
      {u"EQ \\f(1,2)", u"12"},
      {u"EQ \\a\\al\\co2\\vs3\\hs3(A,B,C,D)", u"ABCD"},
      {u"EQ \\s\\up8(2)\\s\\do8(i)", u"2i"},
      {u"EQ \\r(3,x)", u"3x"},
      {u"EQ \\x(a\\,b\\(c\\))", u"a,b(c)"},  // escaped characters stand for themselves
      {u"EQ", u""},
      {u"EQ \\o(", u""},  // cut short: what there is
      // Not an EQ field: nothing.
      {u" PAGE ", u""},
      {u"EQUATION x", u""},
      {u"HYPERLINK \"EQ\"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf16ToUtf8(eqFieldText(c.instruction)), utf16ToUtf8(c.shown))
        << utf16ToUtf8(c.instruction);
  }
  EXPECT_TRUE(isEqField(u"  eq\\o(x)"));
  EXPECT_FALSE(isEqField(u"SEQ Figure"));
}

// One document written by LibreOffice in the three forms: the binary and RTF forms
// store the guide as an EQ field without a result, the package as w:ruby. All three
// give the paragraph with guide and base.
TEST(EqField, PhoneticGuideTwinsGiveTheSameParagraph) {
  for (const char* name : {"stories.doc", "stories.docx", "stories.rtf"}) {
    const std::string text = utf16ToUtf8(loadDocument(fixture(name)).text());
    EXPECT_NE(text.find("\rRuby line とうきょう東京 here\r"), std::string::npos)
        << name << ": " << text;
    EXPECT_EQ(text.find("EQ"), std::string::npos) << name;
  }
}

TEST(EqField, WordXmlFieldsWithoutAResultShowTheirText) {
  auto doc = [](const std::string& body) {
    return "<?xml version=\"1.0\"?><w:wordDocument "
           "xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"><w:body>" +
           body + "</w:body></w:wordDocument>";
  };
  auto run = [](const std::string& inner) { return "<w:r>" + inner + "</w:r>"; };
  const std::string begin = run("<w:fldChar w:fldCharType=\"begin\"/>");
  const std::string separate = run("<w:fldChar w:fldCharType=\"separate\"/>");
  const std::string end = run("<w:fldChar w:fldCharType=\"end\"/>");
  auto instr = [&](const std::string& t) { return run("<w:instrText>" + t + "</w:instrText>"); };
  auto text = [&](const std::string& t) { return run("<w:t>" + t + "</w:t>"); };
  struct Case {
    std::string body;
    std::string expected;
  } cases[] = {
      // An EQ field in pieces of instruction, without a separator.
      {"<w:p>" + text("a") + begin + instr(" EQ \\o\\ad(\\s\\up 10(と") + instr("うきょう),東京)") +
           end + text("b") + "</w:p>",
       "aとうきょう東京b\r"},
      // A field with a result shows the result only, EQ or not.
      {"<w:p>" + begin + instr("EQ \\x(old)") + separate + text("new") + end + "</w:p>", "new\r"},
      {"<w:p>" + begin + instr("PAGE") + end + "</w:p>", "\r"},
      // The instruction in an attribute.
      {"<w:p><w:fldSimple w:instr=\"EQ \\x(框)\"/>" + text("z") + "</w:p>", "框z\r"},
      {"<w:p><w:fldSimple w:instr=\"EQ \\x(a)\">" + text("shown") + "</w:fldSimple></w:p>",
       "shown\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(textOfBytes(doc(c.body)), c.expected) << c.body;
}

TEST(EqField, RtfFieldsWithoutAResultShowTheirText) {
  struct Case {
    std::string body;
    std::string expected;
  } cases[] = {
      {"a{\\field{\\*\\fldinst { EQ \\\\o\\\\ad(\\\\s\\\\up 10(\\u12392?\\u12358?),"
       "\\u26481?\\u20140?)}}{\\fldrslt {}}}b\\par",
       "aとう東京b\r"},
      // No result group at all.
      {"a{\\field{\\*\\fldinst EQ \\\\x(boxed)}}b\\par", "aboxedb\r"},
      // A result with text: the result only.
      {"a{\\field{\\*\\fldinst EQ \\\\x(boxed)}{\\fldrslt shown}}b\\par", "ashownb\r"},
      {"a{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}b\\par", "alinkb\r"},
      // A field inside an instruction: its result is part of the outer instruction.
      {"{\\field{\\*\\fldinst EQ \\\\x({\\field{\\*\\fldinst PAGE}{\\fldrslt 7}})}}\\par", "7\r"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(textOfBytes("{\\rtf1\\ansi " + c.body + "}"), c.expected) << c.body;
}

}  // namespace
}  // namespace lorvane::office
