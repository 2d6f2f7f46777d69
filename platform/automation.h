// A small late-bound automation layer: variants, objects whose members are called
// by name with positional and named arguments, per-thread initialisation and a
// registry of servers by ProgID with "attach to the running instance" and "create".
//
// Member names and argument names are matched without regard to case, as
// automation clients expect. Strings are UTF-16, as automation strings are.
//
// Threading: a thread calls initializeThread() before it attaches to or creates
// any object. The registry is locked and may be used from any thread; an object is
// used by one thread at a time (the servers of this program are documented with
// their own contracts).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lorvane::automation {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

// The error of every automation call. Its message is the server's own description
// (or the system's text for a failure of the layer itself), in UTF-8.
class AutomationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class VariantType { Empty, Boolean, Int32, String, Object };

class Variant {
 public:
  Variant() = default;
  Variant(bool b) : value_(b) {}
  Variant(std::int32_t i) : value_(i) {}
  Variant(std::u16string s) : value_(std::move(s)) {}
  Variant(const char16_t* s) : value_(std::u16string(s)) {}
  Variant(ObjectPtr o) : value_(std::move(o)) {}

  VariantType type() const { return static_cast<VariantType>(value_.index()); }
  bool isEmpty() const { return type() == VariantType::Empty; }

  // Exact accessors: throw AutomationError when the variant holds another type.
  bool asBoolean() const;
  std::int32_t asInt32() const;
  const std::u16string& asString() const;
  const ObjectPtr& asObject() const;

  // Conversions as an automation client applies them: empty is false, a number is
  // true when not zero, a string may read "true"/"false" (any case) or a number.
  // Anything else throws AutomationError.
  bool toBoolean() const;
  // The object held; throws AutomationError when the variant holds no object.
  Object& object() const;

  friend bool operator==(const Variant& a, const Variant& b);

 private:
  std::variant<std::monostate, bool, std::int32_t, std::u16string, ObjectPtr> value_;
};

// A readable form for messages and test failures, e.g. Boolean(false), String("zqv").
std::string describe(const Variant& v);

// How a member is called; the bits combine as in automation, so "method or
// property get" is Method | PropertyGet.
enum InvokeKind : unsigned {
  kMethod = 1,
  kPropertyGet = 2,
  kPropertyPut = 4,
};

struct NamedArgument {
  std::u16string name;
  Variant value;
};

// A late-bound object. Servers implement invoke(); clients call it.
class Object {
 public:
  virtual ~Object() = default;
  virtual Variant invoke(std::u16string_view member, unsigned kind,
                         std::span<const Variant> positional,
                         std::span<const NamedArgument> named) = 0;

  // Shorthands for clients.
  Variant get(std::u16string_view member) { return invoke(member, kMethod | kPropertyGet, {}, {}); }
  void put(std::u16string_view member, Variant value) {
    invoke(member, kPropertyPut, std::span<const Variant>(&value, 1), {});
  }
  Variant call(std::u16string_view member, std::vector<Variant> positional = {},
               std::vector<NamedArgument> named = {}) {
    return invoke(member, kMethod, positional, named);
  }
};

// True when two member or argument names are the same without regard to case.
bool sameName(std::u16string_view a, std::u16string_view b);

// Per-thread initialisation (a single-threaded apartment). Attaching and creating
// fail on a thread that has not called it. Calling it again is harmless.
void initializeThread();
void uninitializeThread();
bool threadInitialized();

// A server registered under a ProgID. create() starts a new instance; it throws
// AutomationError with the system's text when the server cannot start.
// registersRunning: a started instance announces itself as the running one, so
// later attach() calls reach it (a word processor does this).
struct ServerRegistration {
  std::function<ObjectPtr()> create;
  bool registersRunning = true;
};

// Installs (or replaces) the server of a ProgID; returns the previous registration,
// if any, so that tests can restore it. ProgIDs are matched without regard to case.
std::shared_ptr<const ServerRegistration> registerServer(std::u16string_view progId,
                                                         ServerRegistration server);
// Puts back a registration returned by registerServer (nullptr removes the ProgID).
void restoreServer(std::u16string_view progId, std::shared_ptr<const ServerRegistration> previous);
bool isRegistered(std::u16string_view progId);

// Announces or withdraws the running instance of a ProgID.
void setRunningObject(std::u16string_view progId, ObjectPtr object);
void revokeRunningObject(std::u16string_view progId);

// The running instance of the ProgID's server. Throws AutomationError (the system's
// text) when the ProgID is unknown or no instance runs.
ObjectPtr attachRunning(std::u16string_view progId);
// Starts an instance of the ProgID's server. A failure throws AutomationError whose
// message is the system's text followed by ", ProgID: " and the ProgID in quotes.
ObjectPtr createInstance(std::u16string_view progId);

}  // namespace lorvane::automation
