/*
 * Recognises text in gray pixel buffers and image files, decoding with Leptonica and reading with
 * Tesseract. Both public entries check the pixel count, hold the picture in a PIX and pass it to
 * recognizePix, which gets the engine from engine(). The engine starts with the first picture and
 * serves the later ones. A file's header picks its way: a TIFF is walked page by page, another
 * format gives one page.
 */
#include "ocr/recognizer.h"

#include <allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <cstring>
#include <new>

#include "platform/file_system.h"
#include "platform/text_codec.h"

namespace lorvane::ocr {
namespace {

// pixDestroy takes the pointer's address and sets the pointer to null, so it gets the deleter's
// own copy.
struct PixDeleter {
  void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

void quietLeptonica() {
  // Leptonica writes its complaints about damaged files to standard error; the
  // failure entry says what went wrong instead.
  static const bool once = (setMsgSeverity(L_SEVERITY_NONE), true);
  (void)once;
}

void checkPixels(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0)
    throw OcrError(OcrError::Kind::kDamaged, "The picture has no pixels");
  // The 64-bit product holds what an int could not: 50000 x 50000 is 2,500,000,000. The bound
  // itself passes: 8000 x 5000 is accepted, 8000 x 5001 is not.
  if (width * height > kMaxPixels) {
    throw OcrError(OcrError::Kind::kTooLarge,
                   "The picture is too large to recognise (" + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels, at most " +
                       std::to_string(kMaxPixels / 1'000'000) + " million)");
  }
}

}  // namespace

struct Recognizer::Engine {
  tesseract::TessBaseAPI api;
};

Recognizer::Recognizer(std::string languages) : languages_(std::move(languages)) {}

// Defined here because destroying engine_ needs the complete Engine.
Recognizer::~Recognizer() {
  if (engine_) engine_->api.End();
}

Recognizer::Engine& Recognizer::engine() {
  if (engine_) return *engine_;
  // Built in a local and stored only when fully set up: after a failed Init engine_ stays null and
  // the next call tries again.
  auto engine = std::make_unique<Engine>();
  // Tesseract finds its language data where Debian puts it (TESSDATA_PREFIX overrides).
  if (engine->api.Init(nullptr, languages_.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
    throw OcrError(OcrError::Kind::kNoLanguageData,
                   "No recognition data for the languages " + languages_ +
                       " (install tesseract-ocr-chi-sim and tesseract-ocr-eng)");
  }
  engine->api.SetPageSegMode(tesseract::PSM_AUTO);
  // Chinese lines come back without a blank between every two characters.
  engine->api.SetVariable("preserve_interword_spaces", "1");
  engine->api.SetVariable("debug_file", "/dev/null");
  engine_ = std::move(engine);
  return *engine_;
}

std::u16string Recognizer::recognizePix(void* pixel) {
  Engine& e = engine();
  PIX* pix = static_cast<PIX*>(pixel);
  e.api.SetImage(pix);
  const int dpi = pixGetXRes(pix);
  // A picture without a resolution reports 0, which lies outside 70 to 2400 and becomes 300; 200
  // is kept.
  e.api.SetSourceResolution(dpi >= 70 && dpi <= 2400 ? dpi : kDpi);
  tesseract::ETEXT_DESC monitor;
  monitor.set_deadline_msecs(kPageSeconds * 1000);
  // The deadline is asked even when Recognize returns 0, so text cut off by it is not taken for a
  // whole page. Clear frees the page's image and results but keeps the language data, ready for
  // the next page.
  if (e.api.Recognize(&monitor) != 0 || monitor.deadline_exceeded()) {
    e.api.Clear();
    if (monitor.deadline_exceeded()) {
      throw OcrError(OcrError::Kind::kTimeOut, "Recognising a page took more than " +
                                                   std::to_string(kPageSeconds) + " seconds");
    }
    throw OcrError(OcrError::Kind::kDamaged, "The picture could not be recognised");
  }
  std::unique_ptr<char[]> text(e.api.GetUTF8Text());
  e.api.Clear();
  return text ? utf8ToUtf16(text.get()) : std::u16string();
}

std::u16string Recognizer::recognizeGray(const unsigned char* pixels, int width, int height,
                                         int stride, int dpi) {
  quietLeptonica();
  checkPixels(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
  PixPtr pix(pixCreate(width, height, 8));
  if (!pix) throw std::bad_alloc();
  pixSetResolution(pix.get(), dpi, dpi);
  l_uint32* data = pixGetData(pix.get());
  // wpl counts 32-bit words: a row 10 pixels wide takes 3 words, 12 bytes. Leptonica fills each
  // word from its high end, so on a little-endian machine a plain copy would mix the pixels up;
  // SET_DATA_BYTE places them rightly.
  const int wpl = pixGetWpl(pix.get());
  for (int y = 0; y < height; ++y) {
    l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
    const unsigned char* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) SET_DATA_BYTE(line, x, row[x]);
  }
  return recognizePix(pix.get());
}

void Recognizer::recognizeFile(const std::string& path,
                               const std::function<bool(int, std::u16string_view)>& onPage) {
  quietLeptonica();
  std::string bytes;
  std::string error;
  if (!readWholeFile(path, bytes, &error, kMaxImageFileBytes)) throw std::runtime_error(error);
  const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
  l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
  if (pixReadHeaderMem(data, bytes.size(), &format, &w, &h, &bps, &spp, &cmap) != 0) {
    throw OcrError(OcrError::Kind::kUnsupported, "Not a picture that can be recognised");
  }
  // Leptonica reports a TIFF by its compression. A code left out here would take the single-page
  // path, and the later pages would be lost.
  const bool tiff = format == IFF_TIFF || format == IFF_TIFF_PACKBITS || format == IFF_TIFF_RLE ||
                    format == IFF_TIFF_G3 || format == IFF_TIFF_G4 || format == IFF_TIFF_LZW ||
                    format == IFF_TIFF_ZIP || format == IFF_TIFF_JPEG;
  if (!tiff) {
    checkPixels(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h));
    PixPtr pix;
    if (format == IFF_JFIF_JPEG) {
      // A JPEG cut short still decodes, its missing rows gray: the warnings tell.
      l_int32 warnings = 0;
      pix.reset(pixReadMemJpeg(data, bytes.size(), 0, 1, &warnings, 0));
      if (warnings > 0) pix.reset();
    } else {
      pix.reset(pixReadMem(data, bytes.size()));
    }
    if (!pix) throw OcrError(OcrError::Kind::kDamaged, "The picture is damaged or cut short");
    onPage(0, recognizePix(pix.get()));
    return;
  }
  // A TIFF names its page count only by its chain of pages: one past the bound must
  // not be there.
  l_int32 res = 0;
  // Pages count from 0, so a readable page 500 is the 501st. Asking first refuses such a file
  // before recognition starts.
  if (readHeaderMemTiff(data, bytes.size(), kMaxPages, &w, &h, &bps, &spp, &res, &cmap, &format) ==
      0) {
    throw OcrError(OcrError::Kind::kTooLarge,
                   "The picture has more than " + std::to_string(kMaxPages) + " pages");
  }
  for (int page = 0; page < kMaxPages; ++page) {
    // Sizes may differ from page to page, so each header is read and bounded. A failure on page 0
    // is damage; on a later page it ends the chain.
    if (readHeaderMemTiff(data, bytes.size(), page, &w, &h, &bps, &spp, &res, &cmap, &format) !=
        0) {
      if (page == 0)
        throw OcrError(OcrError::Kind::kDamaged, "The picture is damaged or cut short");
      return;
    }
    checkPixels(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h));
    PixPtr pix(pixReadMemTiff(data, bytes.size(), page));
    if (!pix) throw OcrError(OcrError::Kind::kDamaged, "The picture is damaged or cut short");
    if (!onPage(page, recognizePix(pix.get()))) return;
  }
}

}  // namespace lorvane::ocr
