/*
 * Checks how automation values convert, compare and describe themselves, how names are matched,
 * and how servers are started or attached to by ProgID. The server tests register a factory under
 * a ProgID with ScopedServer; createInstance runs it, and attachRunning can then find the object
 * it made. Both calls need a thread that has been initialised, which the fixture does for the
 * test's own thread. Failures are compared by their exact text, so a change of wording in the
 * errors breaks these tests.
 */
#include "platform/automation.h"

#include <gtest/gtest.h>

#include <thread>

#include "scripted_server.h"

namespace lorvane::automation {
namespace {

using lorvane::testing::ScopedServer;
using lorvane::testing::Script;
using lorvane::testing::ScriptedObject;

// Strings are read as the words true and false in any case, with blanks trimmed, or else as
// numbers: "0.0" is false because its value is zero, although the string is not empty.
TEST(Variant, ConvertsToBooleanAsAnAutomationClientDoes) {
  struct Case {
    Variant value;
    bool expected;
  };
  const Case cases[] = {
      {Variant(), false},
      {Variant(true), true},
      {Variant(false), false},
      {Variant(std::int32_t{0}), false},
      {Variant(std::int32_t{-1}), true},
      {Variant(u"True"), true},
      {Variant(u" false "), false},
      {Variant(u"TRUE"), true},
      {Variant(u"0"), false},
      {Variant(u"-1"), true},
      {Variant(u"0.0"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.toBoolean(), c.expected) << describe(c.value);
}

// An empty string is refused although an empty Variant counts as false. A Variant holding a null
// object throws on object() instead of handing out the null.
TEST(Variant, RefusesConversionsThatMakeNoSense) {
  EXPECT_THROW(Variant(u"yes").toBoolean(), AutomationError);
  EXPECT_THROW(Variant(u"").toBoolean(), AutomationError);
  auto script = std::make_shared<Script>();
  EXPECT_THROW(Variant(ObjectPtr(std::make_shared<ScriptedObject>("x", script))).toBoolean(),
               AutomationError);
  EXPECT_THROW(Variant(true).asString(), AutomationError);
  EXPECT_THROW(Variant(std::int32_t{1}).object(), AutomationError);
  EXPECT_THROW(Variant(ObjectPtr()).object(), AutomationError);
}

// Equality does not convert: "0" and 0 are both false as booleans, yet they are unequal.
TEST(Variant, KeepsTypesApartWhenCompared) {
  EXPECT_FALSE(Variant(true) == Variant(std::int32_t{1}));
  EXPECT_FALSE(Variant(u"0") == Variant(std::int32_t{0}));
  EXPECT_TRUE(Variant(u"zqv") == Variant(u"zqv"));
  EXPECT_EQ(describe(Variant(std::int32_t{0})), "Integer(0)");
  EXPECT_EQ(describe(Variant(u"zqv")), "String(\"zqv\")");
}

TEST(Names, MatchWithoutRegardToCase) {
  EXPECT_TRUE(sameName(u"PassWordDocument", u"PASSWORDDOCUMENT"));
  EXPECT_TRUE(sameName(u"visible", u"Visible"));
  EXPECT_FALSE(sameName(u"Visible", u"Visibl"));
  EXPECT_TRUE(sameName(u"ÄNDERN", u"ändern"));
}

class Registry : public ::testing::Test {
 protected:
  // Covers only the thread that runs the test body; a thread started by a test has to initialise
  // itself.
  void SetUp() override { initializeThread(); }
};

TEST_F(Registry, AnUnknownProgIdCannotBeAttachedToOrCreated) {
  try {
    attachRunning(u"Nowhere.application");
    FAIL() << "attached to an unknown ProgID";
  } catch (const AutomationError& e) {
    EXPECT_STREQ(e.what(), "Invalid class string");
  }
  try {
    createInstance(u"Nowhere.application");
    FAIL() << "created an unknown ProgID";
  } catch (const AutomationError& e) {
    EXPECT_STREQ(e.what(), "Invalid class string, ProgID: \"Nowhere.application\"");
  }
}

// The lookup ignores case, but the message repeats the ProgID as the caller spelled it. A failed
// start must leave no running instance to attach to.
TEST_F(Registry, AFailedStartCarriesTheServersTextAndTheProgId) {
  ScopedServer server(u"Broken.application",
                      []() -> ObjectPtr { throw AutomationError("Server execution failed"); });
  try {
    createInstance(u"broken.APPLICATION");
    FAIL() << "a failing server started";
  } catch (const AutomationError& e) {
    EXPECT_STREQ(e.what(), "Server execution failed, ProgID: \"broken.APPLICATION\"");
  }
  EXPECT_THROW(attachRunning(u"Broken.application"), AutomationError);
}

TEST_F(Registry, AStartedServerIsTheRunningInstanceLaterCallsAttachTo) {
  auto script = std::make_shared<Script>();
  // Counts runs of the factory. It is declared before the server because the factory captures it
  // by reference. The count stays at 1 since attaching returns the existing object.
  int starts = 0;
  ScopedServer server(u"Counted.application", [&] {
    ++starts;
    return std::make_shared<ScriptedObject>("application", script);
  });
  try {
    attachRunning(u"Counted.application");
    FAIL() << "attached before any instance ran";
  } catch (const AutomationError& e) {
    EXPECT_STREQ(e.what(), "Operation unavailable");
  }
  ObjectPtr first = createInstance(u"Counted.application");
  ObjectPtr again = attachRunning(u"COUNTED.application");
  EXPECT_EQ(first, again);
  EXPECT_EQ(starts, 1);
}

TEST_F(Registry, AThreadThatDidNotInitialiseCannotAttachOrCreate) {
  auto script = std::make_shared<Script>();
  ScopedServer server(u"Thread.application",
                      [&] { return std::make_shared<ScriptedObject>("application", script); });
  // The texts are carried out of the thread and compared after join. If a call did not throw, its
  // string stays empty and the comparison fails.
  std::string attachError, createError;
  std::thread t([&] {
    try {
      attachRunning(u"Thread.application");
    } catch (const AutomationError& e) {
      attachError = e.what();
    }
    try {
      createInstance(u"Thread.application");
    } catch (const AutomationError& e) {
      createError = e.what();
    }
  });
  t.join();
  EXPECT_EQ(attachError, "CoInitialize has not been called.");
  EXPECT_EQ(createError, "CoInitialize has not been called., ProgID: \"Thread.application\"");
}

}  // namespace
}  // namespace lorvane::automation
