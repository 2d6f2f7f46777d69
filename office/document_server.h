// The two document servers, "Word.application" and "Kwps.application": one document
// engine behind both (document_loader.h). They are asked for by name, attached to
// when one already runs in this process or started (once; a started server keeps
// running, hidden), and open documents read-only from their native formats, by the
// path's bytes whatever their encoding. Nothing is ever written.
//
// What a caller sees is what a word processor driven by automation shows: a server
// that cannot be started fails with the system's text, ", ProgID: " and the name in
// double quotes; a document that cannot be opened fails with the reason.
//
// Threading: any thread; a server may be used by several at once, an opened
// document by the thread that opened it.
#pragma once

#include <string>
#include <string_view>

#include "office/main_text.h"
#include "platform/reader_error.h"

namespace lorvane::office {

inline constexpr char kWordProgId[] = "Word.application";
inline constexpr char kWpsProgId[] = "Kwps.application";

// The error of a server that cannot be started or hidden: the reason as the caller
// shows it.
class ServerError : public ReaderError {
 public:
  explicit ServerError(const std::string& message) : ReaderError(message, FailureKind::kOther) {}
};

// What a test makes a server do instead of working: fail to start, or fail to hide,
// with the given system text (empty: that step works). Both empty: the server works.
struct ServerFault {
  std::string start;
  std::string hide;
};
void setServerFault(std::string_view progId, ServerFault fault);

class DocumentServer {
 public:
  // The server named progId (matched without regard to case): the running one, or a
  // new one; started tells which. Throws ServerError when it cannot be started (an
  // unknown name, or a server made unavailable by setServerFault).
  static DocumentServer& attachOrStart(std::string_view progId, bool& started);

  // Hides the server's window (it never shows one); throws ServerError where a
  // fault says so.
  void hide();
  // The main text of the document at path (its bytes), opened read-only; with
  // otherStories, its other stories follow (loadDocument). Throws DocumentError with
  // the reason.
  MainText open(const std::string& path, bool otherStories = false) const;

  const char* progId() const { return progId_; }

 private:
  explicit DocumentServer(const char* progId) : progId_(progId) {}
  friend void setServerFault(std::string_view progId, ServerFault fault);
  const char* progId_;
  bool running_ = false;
};

}  // namespace lorvane::office
