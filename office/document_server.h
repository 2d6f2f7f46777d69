// The word-processor automation servers of this program: "Word.application" and
// "Kwps.application", one document engine behind both. They open documents
// read-only from their native formats and search their main text; nothing is
// ever written.
//
// Object model (members matched without regard to case):
//   application: Visible (get/put), Documents, Name, Quit
//   documents:   Open(FileName, ConfirmConversions, ReadOnly, AddToRecentFiles,
//                PasswordDocument, PasswordTemplate, Revert, WritePasswordDocument,
//                WritePasswordTemplate, Format, Encoding, Visible, OpenAndRepair,
//                DocumentDirection, NoEncodingDialog), Count
//   document:    Content, Close(SaveChanges), FullName, Name
//   range:       Find, Text
//   find:        ClearFormatting, Text, MatchCase, Wrap, Forward (get/put),
//                Execute(FindText, MatchCase, ...)
//
// Threading: an application may be attached to from any thread, one call at a time
// per object; each opened document belongs to the thread that opened it.
#pragma once

#include <string>

#include "platform/automation.h"

namespace lorvane::office {

inline constexpr char16_t kWordProgId[] = u"Word.application";
inline constexpr char16_t kWpsProgId[] = u"Kwps.application";

// A new application object of the engine, named as the word processor it serves.
automation::ObjectPtr createDocumentApplication(std::u16string name);

// Registers both servers with the automation registry, once per process. A ProgID
// that already has a server (a test's) keeps it.
void installDocumentServers();

}  // namespace lorvane::office
