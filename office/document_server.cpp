#include "office/document_server.h"

#include <mutex>

#include "office/document_loader.h"
#include "office/office_messages.h"

namespace lorvane::office {
namespace {

// The system's text for a class name that is not registered.
constexpr const char* kNoSuchServer = "Invalid class string";

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::mutex gMutex;
DocumentServer* gWord = nullptr;
DocumentServer* gWps = nullptr;
ServerFault gWordFault, gWpsFault;

ServerFault* faultOf(std::string_view progId) {
  if (sameName(progId, kWordProgId)) return &gWordFault;
  if (sameName(progId, kWpsProgId)) return &gWpsFault;
  return nullptr;
}

std::string withProgId(const std::string& text, std::string_view progId) {
  return text + ", ProgID: \"" + std::string(progId) + "\"";
}

}  // namespace

DocumentServer& DocumentServer::attachOrStart(std::string_view progId, bool& started) {
  std::lock_guard lock(gMutex);
  ServerFault* fault = faultOf(progId);
  if (!fault) throw ServerError(withProgId(kNoSuchServer, progId));
  if (!fault->start.empty()) throw ServerError(withProgId(fault->start, progId));
  DocumentServer*& server = fault == &gWordFault ? gWord : gWps;
  if (!server) server = new DocumentServer(fault == &gWordFault ? kWordProgId : kWpsProgId);
  started = !server->running_;
  server->running_ = true;
  return *server;
}

void DocumentServer::hide() {
  std::lock_guard lock(gMutex);
  ServerFault* fault = faultOf(progId_);
  if (fault && !fault->hide.empty()) throw ServerError(fault->hide);
}

MainText DocumentServer::open(const std::string& path, bool otherStories) const {
  try {
    return loadDocument(path, otherStories);
  } catch (const std::bad_alloc&) {
    throw DocumentError(office_messages::kOutOfMemory, FailureKind::kTooLarge);
  }
}

void setServerFault(std::string_view progId, ServerFault fault) {
  std::lock_guard lock(gMutex);
  if (ServerFault* f = faultOf(progId)) {
    *f = std::move(fault);
    // A server made unavailable is no longer running: the next attach starts it.
    DocumentServer* server = f == &gWordFault ? gWord : gWps;
    if (server && !f->start.empty()) server->running_ = false;
  }
}

}  // namespace lorvane::office
