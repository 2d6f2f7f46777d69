// A word-processor stand-in for tests: every call it receives is written to a log
// as one line (object, kind, member, arguments with their types and values), and
// any "object.member" can be told to fail with a given description.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/text_codec.h"

namespace lorvane::testing {

struct Script {
  std::vector<std::string> log;
  std::map<std::string, std::string> failures;  // "find.execute" -> description
  std::u16string hit = u"hit";                  // the text the document "contains"
  automation::Variant executeResult;            // when not empty: what execute returns

  void failOn(const std::string& call, const std::string& description) {
    failures[call] = description;
  }
};

class ScriptedObject : public automation::Object {
 public:
  ScriptedObject(std::string role, std::shared_ptr<Script> script)
      : role_(std::move(role)), script_(std::move(script)) {}

  automation::Variant invoke(std::u16string_view member, unsigned kind,
                             std::span<const automation::Variant> positional,
                             std::span<const automation::NamedArgument> named) override {
    using automation::Variant;
    std::string m = utf16ToUtf8(member);
    std::string line = role_ + " " + kindName(kind) + " " + m + "(";
    bool first = true;
    for (const Variant& v : positional) {
      line += (first ? "" : ", ") + automation::describe(v);
      first = false;
    }
    for (const auto& a : named) {
      line += (first ? "" : ", ") + utf16ToUtf8(a.name) + ":=" + automation::describe(a.value);
      first = false;
    }
    line += ")";
    script_->log.push_back(line);

    std::string lower;
    for (char c : m)
      lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    auto f = script_->failures.find(role_ + "." + lower);
    if (f != script_->failures.end()) throw automation::AutomationError(f->second);

    if (lower == "documents") return child("documents");
    if (lower == "open") return child("document");
    if (lower == "content") return child("range");
    if (lower == "find") {
      if (!find_) find_ = std::make_shared<ScriptedObject>("find", script_);
      return Variant(automation::ObjectPtr(find_));
    }
    if (lower == "text" && (kind & automation::kPropertyPut)) text_ = positional[0].asString();
    if (lower == "execute") {
      if (!script_->executeResult.isEmpty()) return script_->executeResult;
      std::u16string text = text_;
      for (const auto& a : named)
        if (automation::sameName(a.name, u"FindText")) text = a.value.asString();
      return Variant(text == script_->hit);
    }
    return {};
  }

 private:
  static std::string kindName(unsigned kind) {
    using namespace automation;
    if (kind == (kMethod | kPropertyGet)) return "GET";
    if (kind == kMethod) return "CALL";
    if (kind == kPropertyPut) return "PUT";
    return "KIND" + std::to_string(kind);
  }
  automation::Variant child(const std::string& role) {
    return automation::Variant(
        automation::ObjectPtr(std::make_shared<ScriptedObject>(role, script_)));
  }

  std::string role_;
  std::shared_ptr<Script> script_;
  std::shared_ptr<ScriptedObject> find_;
  std::u16string text_;
};

// Puts a server under a ProgID for the life of the object and restores what was
// there (registration and running instance) afterwards.
class ScopedServer {
 public:
  // create == nullptr: the ProgID is not registered at all (not installed).
  ScopedServer(std::u16string progId, std::function<automation::ObjectPtr()> create)
      : progId_(std::move(progId)) {
    automation::revokeRunningObject(progId_);
    if (create) {
      previous_ = automation::registerServer(progId_, {std::move(create), true});
    } else {
      previous_ = automation::registerServer(progId_, {});
      automation::restoreServer(progId_, nullptr);
    }
  }
  ~ScopedServer() {
    automation::revokeRunningObject(progId_);
    automation::restoreServer(progId_, previous_);
  }
  ScopedServer(const ScopedServer&) = delete;
  ScopedServer& operator=(const ScopedServer&) = delete;

 private:
  std::u16string progId_;
  std::shared_ptr<const automation::ServerRegistration> previous_;
};

}  // namespace lorvane::testing
