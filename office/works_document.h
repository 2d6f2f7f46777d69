// Microsoft Works word-processor documents (.wps), the compound-file forms Works 4
// to 9 write: the text of the document from its text stream.
//
// Threading: stateless; safe on any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/compound_file.h"

namespace lorvane::office {

// The main text of a Works word-processor document ("\r" ends a paragraph), or
// nothing when the compound file holds none of the Works text streams. Throws
// DocumentError when the text stream is damaged, too large, or of a form that is not
// read (office_messages::kWorksFormat).
std::optional<std::u16string> worksDocumentText(const CompoundFile& file);

}  // namespace lorvane::office
