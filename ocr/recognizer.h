// Text in pictures: Tesseract's recognition of a gray page image, and the pages of an
// image file (PNG, JPEG, TIFF, BMP and what else Leptonica reads) recognised one by one.
//
// Everything a file can make large is bounded before it is decoded: the pixels of one
// page (kMaxPixels, read from the header), the pages of a TIFF (kMaxPages), the file's
// bytes (kMaxImageFileBytes). Each recognition has its own time limit (kPageSeconds);
// a page that runs over it is an error, not a hang.
//
// Threading: one Recognizer per thread (Tesseract's engine is not shared); the free
// functions are safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lorvane::ocr {

inline constexpr std::uint64_t kMaxPixels = 40'000'000;  // an A2 sheet at 300 dpi is 35 M
inline constexpr int kMaxPages = 500;
inline constexpr std::uint64_t kMaxImageFileBytes = 256ull << 20;
inline constexpr int kPageSeconds = 60;
inline constexpr const char* kDefaultLanguages = "chi_sim+eng";
// The resolution pages are drawn at for recognition, and images are assumed to have
// where they name none.
inline constexpr int kDpi = 300;

// Why a picture could not be read: what the failure entry's kind follows.
class OcrError : public std::runtime_error {
 public:
  enum class Kind { kTooLarge, kDamaged, kUnsupported, kTimeOut, kNoLanguageData };
  OcrError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class Recognizer {
 public:
  // languages: Tesseract's form, such as "chi_sim+eng". The engine starts on first use;
  // missing language data then throws OcrError (kNoLanguageData).
  explicit Recognizer(std::string languages = kDefaultLanguages);
  ~Recognizer();
  Recognizer(const Recognizer&) = delete;
  Recognizer& operator=(const Recognizer&) = delete;

  // The text of an 8-bit gray image (0 black, 255 white), rows stride bytes apart.
  std::u16string recognizeGray(const unsigned char* pixels, int width, int height, int stride,
                               int dpi = kDpi);

  // Recognises every page of the image file at path in turn, handing page (0-based)
  // and its text to onPage, which answers false to stop. Throws OcrError, or the
  // system's error text as std::runtime_error when the file cannot be read.
  void recognizeFile(const std::string& path,
                     const std::function<bool(int page, std::u16string_view text)>& onPage);

 private:
  struct Engine;
  Engine& engine();
  std::u16string recognizePix(void* pix);

  std::string languages_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace lorvane::ocr
