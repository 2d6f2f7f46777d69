#include "office/document_server.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "office/document_loader.h"
#include "office/office_messages.h"
#include "platform/text_codec.h"

namespace lorvane::office {
namespace {

using automation::AutomationError;
using automation::kMethod;
using automation::kPropertyGet;
using automation::kPropertyPut;
using automation::NamedArgument;
using automation::ObjectPtr;
using automation::sameName;
using automation::Variant;

// One call as received: the arguments looked up by position or by name.
class Call {
 public:
  Call(std::u16string_view member, unsigned kind, std::span<const Variant> positional,
       std::span<const NamedArgument> named)
      : member_(member), kind_(kind), positional_(positional), named_(named) {}

  bool is(std::u16string_view name) const { return sameName(member_, name); }
  bool isGet() const { return (kind_ & (kMethod | kPropertyGet)) != 0; }
  bool isPut() const { return (kind_ & kPropertyPut) != 0; }
  bool isMethod() const { return (kind_ & kMethod) != 0; }

  // Every named argument must be one of names, and no more positional arguments
  // than names may be given.
  void accept(std::initializer_list<std::u16string_view> names) const {
    if (positional_.size() > names.size())
      throw AutomationError(office_messages::kBadParameterCount);
    for (const NamedArgument& a : named_) {
      bool known = false;
      for (auto n : names) known = known || sameName(a.name, n);
      if (!known) throw AutomationError(office_messages::kParameterNotFound);
    }
    names_.assign(names.begin(), names.end());
  }

  // The argument at index (in the order accept() listed) or named so; null when absent.
  const Variant* arg(std::size_t index) const {
    if (index < positional_.size() && !positional_[index].isEmpty()) return &positional_[index];
    if (index >= names_.size()) return nullptr;
    auto name = names_[index];
    for (const NamedArgument& a : named_)
      if (sameName(a.name, name)) return &a.value;
    return nullptr;
  }

  // The value of a property put.
  const Variant& value() const {
    if (positional_.size() != 1 || !named_.empty())
      throw AutomationError(office_messages::kBadParameterCount);
    return positional_[0];
  }

  void noArguments() const {
    if (!positional_.empty() || !named_.empty())
      throw AutomationError(office_messages::kBadParameterCount);
  }

 private:
  std::u16string_view member_;
  unsigned kind_;
  std::span<const Variant> positional_;
  std::span<const NamedArgument> named_;
  mutable std::vector<std::u16string_view> names_;  // literals: views stay valid
};

[[noreturn]] void unknownMember() {
  throw AutomationError(office_messages::kUnknownName);
}
[[noreturn]] void wrongKind() {
  throw AutomationError(office_messages::kMemberNotFound);
}

// What an opened document shares with its ranges and find objects.
struct OpenedDocument {
  std::u16string fullName;
  MainText text;
  bool closed = false;

  void requireOpen() const {
    if (closed) throw AutomationError(office_messages::kDocumentClosed);
  }
};

class FindObject : public automation::Object {
 public:
  explicit FindObject(std::shared_ptr<OpenedDocument> doc) : doc_(std::move(doc)) {}

  Variant invoke(std::u16string_view member, unsigned kind, std::span<const Variant> positional,
                 std::span<const NamedArgument> named) override {
    Call c(member, kind, positional, named);
    doc_->requireOpen();
    if (c.is(u"ClearFormatting")) {
      c.noArguments();
      return {};
    }
    if (c.is(u"Text")) return property(c, text_, [](const Variant& v) { return v.asString(); });
    if (c.is(u"MatchCase"))
      return property(c, matchCase_, [](const Variant& v) { return v.toBoolean(); });
    if (c.is(u"Forward"))
      return property(c, forward_, [](const Variant& v) { return v.toBoolean(); });
    if (c.is(u"Wrap")) return property(c, wrap_, [](const Variant& v) { return v.asInt32(); });
    if (c.is(u"Execute")) {
      if (!c.isMethod()) wrongKind();
      c.accept({u"FindText", u"MatchCase", u"MatchWholeWord", u"MatchWildcards", u"MatchSoundsLike",
                u"MatchAllWordForms", u"Forward", u"Wrap", u"Format"});
      // Only the plain-text search is offered; a caller asking for more learns so.
      for (std::size_t i = 2; i <= 5; ++i)
        if (const Variant* v = c.arg(i); v && v->toBoolean())
          throw AutomationError(office_messages::kParameterNotFound);
      std::u16string text = text_;
      bool matchCase = matchCase_;
      if (const Variant* v = c.arg(0)) text = v->asString();
      if (const Variant* v = c.arg(1)) matchCase = v->toBoolean();
      try {
        return doc_->text.find(text, matchCase);
      } catch (const std::bad_alloc&) {
        // The upper-cased copy of a long text for a search without match case.
        throw AutomationError(office_messages::kOutOfMemory);
      }
    }
    unknownMember();
  }

 private:
  template <typename T, typename Convert>
  Variant property(const Call& c, T& field, Convert convert) {
    if (c.isPut()) {
      field = convert(c.value());
      return {};
    }
    c.noArguments();
    return Variant(field);
  }

  std::shared_ptr<OpenedDocument> doc_;
  std::u16string text_;
  bool matchCase_ = false;
  bool forward_ = true;
  std::int32_t wrap_ = 0;
};

class RangeObject : public automation::Object {
 public:
  explicit RangeObject(std::shared_ptr<OpenedDocument> doc)
      : doc_(std::move(doc)), find_(std::make_shared<FindObject>(doc_)) {}

  Variant invoke(std::u16string_view member, unsigned kind, std::span<const Variant> positional,
                 std::span<const NamedArgument> named) override {
    Call c(member, kind, positional, named);
    doc_->requireOpen();
    if (!c.isGet()) wrongKind();
    c.noArguments();
    // The range keeps its find settings: every request reaches the same ones.
    if (c.is(u"Find")) return Variant(find_);
    if (c.is(u"Text")) return Variant(doc_->text.text());
    unknownMember();
  }

 private:
  std::shared_ptr<OpenedDocument> doc_;
  ObjectPtr find_;
};

class DocumentObject : public automation::Object {
 public:
  explicit DocumentObject(std::shared_ptr<OpenedDocument> doc) : doc_(std::move(doc)) {}

  Variant invoke(std::u16string_view member, unsigned kind, std::span<const Variant> positional,
                 std::span<const NamedArgument> named) override {
    Call c(member, kind, positional, named);
    doc_->requireOpen();
    if (c.is(u"Close")) {
      if (!c.isMethod()) wrongKind();
      c.accept({u"SaveChanges", u"OriginalFormat", u"RouteDocument"});
      // Opened read-only: there is never anything to save, whatever is asked.
      doc_->closed = true;
      doc_->text = MainText();
      return {};
    }
    if (!c.isGet()) wrongKind();
    c.noArguments();
    if (c.is(u"Content")) return Variant(ObjectPtr(std::make_shared<RangeObject>(doc_)));
    if (c.is(u"FullName")) return Variant(doc_->fullName);
    if (c.is(u"Name")) {
      std::size_t slash = doc_->fullName.rfind(u'/');
      return Variant(slash == std::u16string::npos ? doc_->fullName
                                                   : doc_->fullName.substr(slash + 1));
    }
    if (c.is(u"ReadOnly")) return Variant(true);
    unknownMember();
  }

 private:
  std::shared_ptr<OpenedDocument> doc_;
};

class DocumentsObject : public automation::Object {
 public:
  Variant invoke(std::u16string_view member, unsigned kind, std::span<const Variant> positional,
                 std::span<const NamedArgument> named) override {
    Call c(member, kind, positional, named);
    if (c.is(u"Open")) {
      if (!c.isMethod()) wrongKind();
      c.accept({u"FileName", u"ConfirmConversions", u"ReadOnly", u"AddToRecentFiles",
                u"PasswordDocument", u"PasswordTemplate", u"Revert", u"WritePasswordDocument",
                u"WritePasswordTemplate", u"Format", u"Encoding", u"Visible", u"OpenAndRepair",
                u"DocumentDirection", u"NoEncodingDialog"});
      const Variant* fileName = c.arg(0);
      if (!fileName) throw AutomationError(office_messages::kParameterNotOptional);
      // The other arguments only steer dialogs and windows that this engine never
      // shows, or ask for writing, which it never does. A password cannot open an
      // encrypted document here, so the engine does not look at it.
      auto doc = std::make_shared<OpenedDocument>();
      doc->fullName = fileName->asString();
      try {
        doc->text = loadDocument(utf16ToUtf8(doc->fullName), readOtherStories.load());
      } catch (const DocumentError& e) {
        throw AutomationError(e.what());
      } catch (const std::bad_alloc&) {
        throw AutomationError(office_messages::kOutOfMemory);
      }
      return Variant(ObjectPtr(std::make_shared<DocumentObject>(std::move(doc))));
    }
    if (c.is(u"Count")) {
      if (!c.isGet()) wrongKind();
      c.noArguments();
      return Variant(std::int32_t{0});
    }
    unknownMember();
  }
};

class ApplicationObject : public automation::Object {
 public:
  explicit ApplicationObject(std::u16string name)
      : name_(std::move(name)), documents_(std::make_shared<DocumentsObject>()) {}

  Variant invoke(std::u16string_view member, unsigned kind, std::span<const Variant> positional,
                 std::span<const NamedArgument> named) override {
    Call c(member, kind, positional, named);
    if (c.is(u"Visible")) {
      if (c.isPut()) {
        visible_ = c.value().toBoolean();
        return {};
      }
      c.noArguments();
      return Variant(visible_.load());
    }
    if (c.is(u"Quit")) {
      if (!c.isMethod()) wrongKind();
      return {};
    }
    if (!c.isGet()) wrongKind();
    c.noArguments();
    if (c.is(u"Documents")) return Variant(documents_);
    if (c.is(u"Name")) return Variant(name_);
    unknownMember();
  }

 private:
  std::u16string name_;
  ObjectPtr documents_;
  // Started by automation, a word processor shows no window until asked to.
  std::atomic<bool> visible_{false};
};

}  // namespace

automation::ObjectPtr createDocumentApplication(std::u16string name) {
  return std::make_shared<ApplicationObject>(std::move(name));
}

void installDocumentServers() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!automation::isRegistered(kWordProgId))
      automation::registerServer(
          kWordProgId, {[] { return createDocumentApplication(u"Microsoft Word"); }, true});
    if (!automation::isRegistered(kWpsProgId))
      automation::registerServer(kWpsProgId,
                                 {[] { return createDocumentApplication(u"WPS Office"); }, true});
  });
}

}  // namespace lorvane::office
