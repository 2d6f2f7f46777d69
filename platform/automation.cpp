/*
 * Implements the variant conversions and a process-wide registry that maps case-folded ProgIDs to
 * server registrations and to running objects. A client thread first sets its own flag with
 * initializeThread; attachRunning and createInstance check that flag before they touch the
 * registry. createInstance looks up a registration, runs its factory and may announce the result
 * as running, which is what attachRunning later hands out. One mutex guards both maps, and it is
 * not held while a factory runs. Failures detected here are thrown as AutomationError.
 */
#include "platform/automation.h"

#include <map>
#include <mutex>

#include "platform/text_codec.h"

namespace lorvane::automation {
namespace {

// The system's texts for failures of the layer itself, side by side.
constexpr const char* kNotInitialized = "CoInitialize has not been called.";
constexpr const char* kInvalidClassString = "Invalid class string";
constexpr const char* kOperationUnavailable = "Operation unavailable";
constexpr const char* kTypeMismatch = "Type mismatch.";
constexpr const char* kNotAnObject = "Variant does not reference an automation object";

// A plain flag, not a count: one uninitializeThread call undoes any number of initializeThread
// calls on the same thread.
thread_local bool tInitialized = false;

const char* typeName(VariantType t) {
  switch (t) {
    case VariantType::Empty:
      return "Empty";
    case VariantType::Boolean:
      return "Boolean";
    case VariantType::Int32:
      return "Integer";
    case VariantType::String:
      return "String";
    case VariantType::Object:
      return "Dispatch";
  }
  return "?";
}

// For a string that is no number the text reads: Could not convert variant of type (String) into
// type (Boolean).
[[noreturn]] void conversionError(VariantType from, const char* to) {
  throw AutomationError(std::string("Could not convert variant of type (") + typeName(from) +
                        ") into type (" + to + ")");
}

// ProgIDs and member names compare by the simple upper-case mapping of each unit.
std::u16string foldName(std::u16string_view s) {
  std::u16string out(s);
  upperCaseInPlace(out);
  return out;
}

// Both maps are keyed by foldName(ProgID), so each lookup must fold its key first. The entries in
// running are owning pointers: an announced object stays alive until it is revoked or replaced.
struct Registry {
  std::mutex mutex;
  std::map<std::u16string, std::shared_ptr<const ServerRegistration>> servers;
  std::map<std::u16string, ObjectPtr> running;
};

Registry& registry() {
  // Built on first use, so code that registers a server during static initialisation finds it
  // ready.
  static Registry r;
  return r;
}

void requireInitialized() {
  if (!tInitialized) throw AutomationError(kNotInitialized);
}

std::string withProgId(const std::string& systemText, std::u16string_view progId) {
  return systemText + ", ProgID: \"" + utf16ToUtf8(progId) + "\"";
}

}  // namespace

bool Variant::asBoolean() const {
  if (auto* b = std::get_if<bool>(&value_)) return *b;
  throw AutomationError(kTypeMismatch);
}

std::int32_t Variant::asInt32() const {
  if (auto* i = std::get_if<std::int32_t>(&value_)) return *i;
  throw AutomationError(kTypeMismatch);
}

const std::u16string& Variant::asString() const {
  if (auto* s = std::get_if<std::u16string>(&value_)) return *s;
  throw AutomationError(kTypeMismatch);
}

const ObjectPtr& Variant::asObject() const {
  if (auto* o = std::get_if<ObjectPtr>(&value_)) return *o;
  throw AutomationError(kTypeMismatch);
}

// Stricter than asObject, which returns a null ObjectPtr as it is: here a null pointer fails with
// the same error as a variant of another type, so the reference is always to a real object.
Object& Variant::object() const {
  const ObjectPtr* o = std::get_if<ObjectPtr>(&value_);
  if (!o || !*o) throw AutomationError(kNotAnObject);
  return **o;
}

bool Variant::toBoolean() const {
  // type() is a cast of the std::variant index, so the enumerators must stay in the order of the
  // alternatives of value_.
  switch (type()) {
    case VariantType::Empty:
      return false;
    case VariantType::Boolean:
      return std::get<bool>(value_);
    case VariantType::Int32:
      return std::get<std::int32_t>(value_) != 0;
    case VariantType::String: {
      std::u16string s = foldName(std::get<std::u16string>(value_));
      std::size_t b = s.find_first_not_of(u' ');
      std::size_t e = s.find_last_not_of(u' ');
      // Only spaces are trimmed. A blank string becomes empty and, having no digit, ends in the
      // conversion error rather than in false.
      s = b == std::u16string::npos ? std::u16string() : s.substr(b, e - b + 1);
      if (s == u"TRUE") return true;
      if (s == u"FALSE") return false;
      // A number: optional sign, digits, optional fraction.
      std::size_t i = (!s.empty() && (s[0] == u'-' || s[0] == u'+')) ? 1 : 0;
      bool digits = false, nonZero = false, dot = false;
      // The value is never computed; it is enough to know whether some digit is not zero. "-0.50"
      // gives true through its 5, "0.0" gives false. A lone "." has no digit and fails.
      for (; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= u'0' && c <= u'9') {
          digits = true;
          nonZero = nonZero || c != u'0';
        } else if (c == u'.' && !dot) {
          dot = true;
        } else {
          // Clearing digits rejects the whole string, even after valid digits: "1E5" stops at the
          // E and "1.2.3" at the second dot, and both throw.
          digits = false;
          break;
        }
      }
      if (!digits) conversionError(type(), "Boolean");
      return nonZero;
    }
    case VariantType::Object:
      conversionError(type(), "Boolean");
  }
  conversionError(type(), "Boolean");
}

bool operator==(const Variant& a, const Variant& b) {
  // Variants of different types are unequal without conversion, so Int32 1 differs from Boolean
  // true. Objects compare by pointer identity.
  return a.value_ == b.value_;
}

std::string describe(const Variant& v) {
  switch (v.type()) {
    case VariantType::Empty:
      return "Empty";
    case VariantType::Boolean:
      return v.asBoolean() ? "Boolean(true)" : "Boolean(false)";
    case VariantType::Int32:
      return "Integer(" + std::to_string(v.asInt32()) + ")";
    case VariantType::String:
      return "String(\"" + utf16ToUtf8(v.asString()) + "\")";
    case VariantType::Object:
      return "Dispatch";
  }
  return "?";
}

bool sameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperCaseUnit(a[i]) != upperCaseUnit(b[i])) return false;
  return true;
}

void initializeThread() {
  tInitialized = true;
}
void uninitializeThread() {
  tInitialized = false;
}
bool threadInitialized() {
  return tInitialized;
}

std::shared_ptr<const ServerRegistration> registerServer(std::u16string_view progId,
                                                         ServerRegistration server) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Creates an empty slot for a new ProgID, so previous is then nullptr, the value with which
  // restoreServer removes the ProgID again.
  auto& slot = r.servers[foldName(progId)];
  auto previous = std::move(slot);
  slot = std::make_shared<const ServerRegistration>(std::move(server));
  return previous;
}

// Changes the registration only. A running object stays in its map, but attachRunning refuses it
// while the ProgID has no server.
void restoreServer(std::u16string_view progId, std::shared_ptr<const ServerRegistration> previous) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::u16string key = foldName(progId);
  if (previous) {
    r.servers[key] = std::move(previous);
  } else {
    r.servers.erase(key);
  }
}

bool isRegistered(std::u16string_view progId) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.servers.count(foldName(progId)) != 0;
}

void setRunningObject(std::u16string_view progId, ObjectPtr object) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.running[foldName(progId)] = std::move(object);
}

void revokeRunningObject(std::u16string_view progId) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.running.erase(foldName(progId));
}

ObjectPtr attachRunning(std::u16string_view progId) {
  requireInitialized();
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::u16string key = foldName(progId);
  // The registration is checked first, so an object announced under an unregistered ProgID cannot
  // be reached. Unlike createInstance, the errors here do not carry the ProgID.
  if (!r.servers.count(key)) throw AutomationError(kInvalidClassString);
  auto it = r.running.find(key);
  // A null pointer stored by setRunningObject counts as no running instance.
  if (it == r.running.end() || !it->second) throw AutomationError(kOperationUnavailable);
  return it->second;
}

ObjectPtr createInstance(std::u16string_view progId) {
  try {
    requireInitialized();
  } catch (const AutomationError& e) {
    throw AutomationError(withProgId(e.what(), progId));
  }
  std::shared_ptr<const ServerRegistration> server;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.servers.find(foldName(progId));
    if (it == r.servers.end()) throw AutomationError(withProgId(kInvalidClassString, progId));
    // The shared copy keeps the registration and its factory alive if another thread replaces or
    // removes it while the server starts.
    server = it->second;
  }
  // The server starts outside the lock: starting may take a while, and a server
  // may itself consult the registry.
  ObjectPtr instance;
  try {
    // An empty create function and a factory that returns null both end in the same "Operation
    // unavailable" error below.
    instance = server->create ? server->create() : nullptr;
  } catch (const std::exception& e) {
    throw AutomationError(withProgId(e.what(), progId));
  }
  if (!instance) throw AutomationError(withProgId(kOperationUnavailable, progId));
  if (server->registersRunning) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto& slot = r.running[foldName(progId)];
    // The first instance stays the running one: a second createInstance returns its own new
    // object, while attachRunning still yields the first until it is revoked or replaced.
    if (!slot) slot = instance;
  }
  return instance;
}

}  // namespace lorvane::automation
