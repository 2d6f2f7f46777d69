// Conversions between the encodings Lorvane meets and UTF-16, the form in which
// all matching happens. Decoding never fails: malformed input becomes U+FFFD.
// Everything here is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lorvane {

inline constexpr char16_t kReplacementChar = 0xFFFD;

// The code page that stands in for the Windows "ANSI code page": Chinese
// Windows systems use 936 (GBK), and so do the files our users bring.
inline constexpr int kAnsiCodePage = 936;

// UTF-8 to UTF-16. Overlong forms, encoded surrogates, stray continuation
// bytes and cut-off sequences each give one U+FFFD per maximal bad subpart.
std::u16string utf8ToUtf16(std::string_view bytes);
void appendUtf8AsUtf16(std::string_view bytes, std::u16string& out);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// UTF-16 from raw bytes in either byte order; an odd last byte becomes U+FFFD.
void appendUtf16Le(std::span<const std::uint8_t> bytes, std::u16string& out);
void appendUtf16Be(std::span<const std::uint8_t> bytes, std::u16string& out);

// Bytes in a Windows code page (936, 1252, ...) to UTF-16. Code page 936 uses a
// built-in table; others go through iconv. Unknown code pages decode as 1252.
std::u16string decodeCodePage(std::span<const std::uint8_t> bytes, int codePage);
void appendCodePage(std::span<const std::uint8_t> bytes, int codePage, std::u16string& out);
inline std::u16string decodeAnsi(std::span<const std::uint8_t> bytes) {
  return decodeCodePage(bytes, kAnsiCodePage);
}

// Decoding a text that arrives in pieces. Each decodes the longest prefix of bytes
// whose characters cannot change with the bytes that follow it, and returns its
// length; the caller puts the rest (at most three bytes) in front of the next piece
// and decodes the last piece with the function above. Together they give exactly what
// decoding all the bytes at once gives.
std::size_t appendUtf8AsUtf16Partial(std::string_view bytes, std::u16string& out);
std::size_t appendCodePagePartial(std::span<const std::uint8_t> bytes, int codePage,
                                  std::u16string& out);

// The encodings a text is decoded from.
enum class TextEncoding { kUtf8, kUtf16Le, kUtf16Be, kCodePage };
// Decodes bytes in an encoding (codePage for kCodePage) onto out. Unless last, stops
// before the bytes whose characters depend on what follows, as the partial functions
// above do (for UTF-16, an odd last byte), and returns how many bytes it decoded.
std::size_t appendDecoded(std::span<const std::uint8_t> bytes, TextEncoding encoding, int codePage,
                          bool last, std::u16string& out);

// The simple one-to-one Unicode upper-case mapping of one UTF-16 code unit:
// no locale rules, no expansions; surrogates map to themselves.
char16_t upperCaseUnit(char16_t unit);
// Upper-cases every unit in place with upperCaseUnit.
void upperCaseInPlace(std::u16string& text);
// True when no other unit upper-cases to the same unit as this one: the unit then
// matches only itself when case is ignored (CJK, digits, most punctuation).
bool isCaseless(char16_t unit);
// True when every unit that upper-cases like this one is ASCII (true for ASCII
// letters except those with non-ASCII variants, such as I with U+0131).
bool hasOnlyAsciiCaseVariants(char16_t unit);
// ASCII-only upper-casing for char and char16_t strings.
inline char16_t asciiUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - 32 : c;
}

}  // namespace lorvane

namespace lorvane {
// Strict UTF-8 validity (no overlongs, surrogates, cut-off or stray bytes).
bool isValidUtf8(std::string_view bytes);
// The length (1 to 4) of the well-formed UTF-8 sequence that starts at bytes[at], or
// 0 when the bytes there are not one. at < bytes.size().
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t at);

// A text file's bytes as UTF-8: a byte-order mark selects UTF-8 (the bytes after it,
// as they are) or UTF-16 LE/BE; without one, valid UTF-8 stays as it is and anything
// else is taken as the ANSI code page (a file from a Chinese Windows system).
std::string textFileToUtf8(const std::string& bytes);

// The bytes of text in a code page, when every character has exactly one encoding
// there (so decoding any byte stream yields text only where these bytes occur).
// False when a character has none or several.
bool encodeUniqueInCodePage(std::u16string_view text, int codePage, std::string& out);
}  // namespace lorvane
