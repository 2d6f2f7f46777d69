#include "matchers/office_matcher.h"

#include <exception>
#include <vector>

#include "matchers/failure_log.h"
#include "matchers/failure_messages.h"
#include "matchers/shared_flags.h"
#include "office/document_loader.h"
#include "office/document_server.h"
#include "platform/automation.h"
#include "platform/delimited_list.h"
#include "platform/text_codec.h"

namespace lorvane {
namespace {

using automation::NamedArgument;
using automation::ObjectPtr;
using automation::Variant;

// The running instance, or a new one when none runs. started tells which.
ObjectPtr attachOrStart(const char16_t* progId, bool& started) {
  office::installDocumentServers();
  try {
    ObjectPtr app = automation::attachRunning(progId);
    if (app) {
      started = false;
      return app;
    }
  } catch (const std::exception&) {
    // Not running: start one below.
  }
  started = true;
  return automation::createInstance(progId);
}

ObjectPtr asObject(const Variant& v) {
  ObjectPtr o = v.asObject();
  if (!o) throw automation::AutomationError("Object required");
  return o;
}

// Documents.open with its seven named arguments, in this order: read-only,
// invisible, no conversion or encoding dialog, and the dummy password.
ObjectPtr openDocument(automation::Object& app, const std::string& path) {
  ObjectPtr documents = asObject(app.get(u"Documents"));
  std::vector<NamedArgument> named = {
      {u"filename", Variant(utf8ToUtf16(path))},
      {u"revert", Variant(false)},
      {u"PassWordDocument", Variant(std::u16string(kDocumentOpenPassword))},
      {u"Confirmconversions", Variant(false)},
      {u"visible", Variant(false)},
      {u"ReadOnly", Variant(true)},
      {u"NoEncodingDialog", Variant(true)},
  };
  return asObject(documents->call(u"open", {}, std::move(named)));
}

void closeWithoutSaving(ObjectPtr& doc) {
  doc->call(u"Close", {Variant(std::int32_t{0})});
  doc.reset();
}

}  // namespace

bool findinword(const std::string& path, const std::u16string& texts) {
  ObjectPtr app;
  try {
    bool started = false;
    app = attachOrStart(office::kWordProgId, started);
    // A Word the user already has open stays as it is.
    if (started) app->put(u"visible", Variant(false));
  } catch (const std::exception& e) {
    // No word processor: no fault of the file's.
    failureLog().add(std::string(failure_messages::kWordCreate) + e.what() + "\r\n" + path,
                     FailureKind::kOther);
    wordAvailableFlag = false;
    return false;
  }

  ObjectPtr doc;
  try {
    office::readOtherStories = allTextFlag.load();
    doc = openDocument(*app, path);
  } catch (const std::exception& e) {
    failureLog().add(failure_messages::kWordOpen, e, path);
    return false;
  }

  bool answer = false;
  try {
    for (const std::u16string& text : splitDelimited(texts, u',')) {
      ObjectPtr range = asObject(doc->get(u"Content"));
      // Every step asks the range for its find object anew.
      asObject(range->get(u"Find"))->call(u"ClearFormatting");
      asObject(range->get(u"Find"))->put(u"Text", Variant(text));
      asObject(range->get(u"Find"))->put(u"MatchCase", Variant(matchCaseFlag.load()));
      asObject(range->get(u"Find"))->put(u"Wrap", Variant(std::int32_t{0}));
      answer = asObject(range->get(u"Find"))->call(u"execute").toBoolean();
      if (answer) break;
    }
    closeWithoutSaving(doc);
  } catch (const std::exception& e) {
    failureLog().add(failure_messages::kWordFind, e, path);
    doc.reset();  // released, not closed
  }
  return answer;
}

bool findinwps(const std::string& path, const std::u16string& texts) {
  ObjectPtr app;
  try {
    bool started = false;
    app = attachOrStart(office::kWpsProgId, started);
  } catch (const std::exception& e) {
    failureLog().add(failure_messages::kWpsCreate, e.what(), path, FailureKind::kOther);
    return false;
  }
  // Hidden whether attached to or started. A failure here is not the file's: it
  // ends the run.
  app->put(u"visible", Variant(false));

  ObjectPtr doc;
  try {
    office::readOtherStories = allTextFlag.load();
    doc = openDocument(*app, path);
  } catch (const std::exception& e) {
    failureLog().add(failure_messages::kWpsOpen, e, path);
    return false;
  }

  bool answer = false;
  try {
    for (const std::u16string& text : splitDelimited(texts, u',')) {
      ObjectPtr range = asObject(doc->get(u"Content"));
      answer =
          asObject(range->get(u"Find"))
              ->call(u"execute", {},
                     {{u"FindText", Variant(text)}, {u"MatchCase", Variant(matchCaseFlag.load())}})
              .toBoolean();
      if (answer) break;
    }
    closeWithoutSaving(doc);
  } catch (const std::exception& e) {
    failureLog().add(failure_messages::kWpsFind, e, path);
    doc.reset();  // released, not closed
  }
  return answer;
}

}  // namespace lorvane
