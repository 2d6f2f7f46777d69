// The messages of the package layer (ZIP archive, OPC container, XML tokenizer),
// side by side. Several carry one "%s" or "%d" argument; format with formatMessage.
#pragma once

#include <string>
#include <string_view>

namespace lorvane::package_messages {

// ZIP archive.
inline constexpr const char* kNotValidZip = "File is not a valid ZIP file";
inline constexpr const char* kUnknownZip = "Unknown zip file";
inline constexpr const char* kFileNotInZip = "Can not find file %s in ZIP";
inline constexpr const char* kZipNotOpen = "ZIP file is not open";
inline constexpr const char* kZlibError = "ZLib decompress error";
// A member whose data yields more bytes than its header declares: a decompression bomb
// or a damaged header. Either way the rest of it cannot be trusted.
inline constexpr const char* kInflatesBeyondSize =
    "ZIP member %s inflates beyond its declared size";
// A member whose data runs past the end of the file (a cut-off download, say).
inline constexpr const char* kMemberCutShort = "ZIP member %s runs past the end of the file";
// The members of a package inflate to far more than any real file of its size: a
// decompression bomb. The argument is the limit in MB.
inline constexpr const char* kInflatesTooMuch =
    "ZIP package too large: its members inflate to more than %d MB";
// Two members whose local headers and data share bytes: each would inflate the shared
// bytes again.
inline constexpr const char* kMembersOverlap = "ZIP members %s and %s overlap";

// OPC container.
inline constexpr const char* kOnlyOneItemOfType = "OPC: only one item of type %s excpected";
inline constexpr const char* kNotOfExpectedType = "OPC Item is not of excpected type \"%s\"";
inline constexpr const char* kAlreadyOpen = "OPC is allready open";
// A part whose relationships lead back to itself or to a part above it.
inline constexpr const char* kRelationshipCycle = "OPC relationship cycle at part %s";
inline constexpr const char* kTooManyRelationships = "OPC package holds more than %d relationships";
inline constexpr const char* kRelationshipsTooDeep = "OPC relationships nest deeper than %d parts";
inline constexpr const char* kTooManyContentTypes = "OPC package holds more than %d content types";

// XML tokenizer.
inline constexpr const char* kNoLessThan = "Syntax error in XML: can not find \"<\"";
inline constexpr const char* kUnexpectedEnd = "Unexpected end of file in XML";
inline constexpr const char* kUnsupportedEncoding =
    "Unsupported encoding of xml: \"%s\". Must be utf-8";
inline constexpr const char* kTextTooLong = "An element's text in XML is longer than %d MB";
inline constexpr const char* kNestedTooDeep = "XML elements nest deeper than %d levels";

}  // namespace lorvane::package_messages

namespace lorvane {

// Replaces the first "%s" or "%d" of a message with the argument.
inline std::string formatMessage(std::string_view message, std::string_view argument) {
  std::string out(message);
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '%' && (out[i + 1] == 's' || out[i + 1] == 'd')) {
      out.replace(i, 2, argument);
      break;
    }
  }
  return out;
}
inline std::string formatMessage(std::string_view message, long long argument) {
  return formatMessage(message, std::to_string(argument));
}

}  // namespace lorvane
