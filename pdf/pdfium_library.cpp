#include "pdf/pdfium_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <string_view>

#include "pdf/pdf_error.h"
#include "pdf/system_font_cache.h"
#include "platform/file_system.h"

namespace lorvane {
namespace {

std::mutex gLoadMutex;
PdfiumApi gApi{};
// Published after gApi is complete; read without the lock on the hot path.
std::atomic<const PdfiumApi*> gLoaded{nullptr};
void* gHandle = nullptr;  // set with gLoaded
std::string gFolder;
std::string gFileName = kPdfiumFileName;

// dlerror() starts its text with the object it was about ("<path>: ..."); the
// message names the library file once, at its end, so that prefix goes.
std::string systemText(const char* error, std::string_view fileName) {
  std::string text = error ? error : "unknown error";
  std::size_t colon = text.find(": ");
  if (colon != std::string::npos) {
    std::string_view head(text.data(), colon);
    bool isOurFile =
        head == fileName || (head.size() > fileName.size() && head.ends_with(fileName) &&
                             head[head.size() - fileName.size() - 1] == '/');
    if (isOurFile) text.erase(0, colon + 2);
  }
  return text;
}

// PDFium carries its own FreeType (and C++ runtime) and exports their symbols. Bound
// deep, its calls into them stay inside the library even when the process has
// another FreeType loaded already (the window's, through Qt), whose version and
// build options need not match the one PDFium was compiled against. The sanitizer
// runtimes refuse deep binding, so their builds bind as usual.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LORVANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LORVANE_SANITIZED 1
#endif
#endif
#ifdef LORVANE_SANITIZED
constexpr int kDeepBind = 0;
#else
constexpr int kDeepBind = RTLD_DEEPBIND;
#endif

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

template <typename Fn>
void bind(void* handle, const char* name, Fn& slot, const std::string& fileName) {
  dlerror();  // clear a stale error
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    std::string text = systemText(dlerror(), fileName);
    dlclose(handle);
    throw EPdfError(text + ": " + name);
  }
  slot = reinterpret_cast<Fn>(symbol);
}

const PdfiumApi& load() {
  std::string folder = gFolder.empty() ? executableDirectory() : gFolder;
  // Like the program folder on Windows: a copy beside the executable wins, and if
  // that copy is unusable the error says so rather than falling back silently.
  // Installed, the library sits in the program's private folder (libexec/lorvane,
  // beside the reader helper), on no search path of the system: it is named here,
  // so the executables need no RUNPATH.
  std::string target = gFileName;
  for (const std::string& dir : {folder, installedLibraryDirectory(folder)}) {
    if (isRegularFile(dir + "/" + gFileName)) {
      target = dir + "/" + gFileName;
      break;
    }
  }
  void* handle = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL | kDeepBind);
  if (!handle) throw EPdfError(systemText(dlerror(), gFileName) + ": " + gFileName);

  PdfiumApi api{};
  bind(handle, "FPDF_InitLibrary", api.FPDF_InitLibrary, gFileName);
  bind(handle, "FPDF_LoadDocument", api.FPDF_LoadDocument, gFileName);
  bind(handle, "FPDF_GetLastError", api.FPDF_GetLastError, gFileName);
  bind(handle, "FPDF_GetPageCount", api.FPDF_GetPageCount, gFileName);
  bind(handle, "FPDF_LoadPage", api.FPDF_LoadPage, gFileName);
  bind(handle, "FPDF_ClosePage", api.FPDF_ClosePage, gFileName);
  bind(handle, "FPDF_CloseDocument", api.FPDF_CloseDocument, gFileName);
  bind(handle, "FPDFText_LoadPage", api.FPDFText_LoadPage, gFileName);
  bind(handle, "FPDFText_ClosePage", api.FPDFText_ClosePage, gFileName);
  bind(handle, "FPDFText_FindStart", api.FPDFText_FindStart, gFileName);
  bind(handle, "FPDFText_FindNext", api.FPDFText_FindNext, gFileName);
  bind(handle, "FPDFText_GetSchResultIndex", api.FPDFText_GetSchResultIndex, gFileName);
  bind(handle, "FPDFText_FindClose", api.FPDFText_FindClose, gFileName);
  bind(handle, "FPDFText_GetSchCount", api.FPDFText_GetSchCount, gFileName);
  bind(handle, "FPDFText_CountChars", api.FPDFText_CountChars, gFileName);
  bind(handle, "FPDFText_GetText", api.FPDFText_GetText, gFileName);
  bind(handle, "FPDFPage_CountObjects", api.FPDFPage_CountObjects, gFileName);
  bind(handle, "FPDFPage_GetObject", api.FPDFPage_GetObject, gFileName);
  bind(handle, "FPDFPageObj_GetType", api.FPDFPageObj_GetType, gFileName);
  bind(handle, "FPDFFormObj_CountObjects", api.FPDFFormObj_CountObjects, gFileName);
  bind(handle, "FPDFFormObj_GetObject", api.FPDFFormObj_GetObject, gFileName);
  bind(handle, "FPDFImageObj_GetImagePixelSize", api.FPDFImageObj_GetImagePixelSize, gFileName);
  bind(handle, "FPDFPage_GetAnnotCount", api.FPDFPage_GetAnnotCount, gFileName);
  bind(handle, "FPDFPage_GetAnnot", api.FPDFPage_GetAnnot, gFileName);
  bind(handle, "FPDFPage_CloseAnnot", api.FPDFPage_CloseAnnot, gFileName);
  bind(handle, "FPDFAnnot_GetSubtype", api.FPDFAnnot_GetSubtype, gFileName);
  bind(handle, "FPDFAnnot_GetStringValue", api.FPDFAnnot_GetStringValue, gFileName);
  bind(handle, "FPDF_GetPageWidthF", api.FPDF_GetPageWidthF, gFileName);
  bind(handle, "FPDF_GetPageHeightF", api.FPDF_GetPageHeightF, gFileName);
  bind(handle, "FPDFBitmap_Create", api.FPDFBitmap_Create, gFileName);
  bind(handle, "FPDFBitmap_FillRect", api.FPDFBitmap_FillRect, gFileName);
  bind(handle, "FPDF_RenderPageBitmap", api.FPDF_RenderPageBitmap, gFileName);
  bind(handle, "FPDFBitmap_GetBuffer", api.FPDFBitmap_GetBuffer, gFileName);
  bind(handle, "FPDFBitmap_GetStride", api.FPDFBitmap_GetStride, gFileName);
  bind(handle, "FPDFBitmap_Destroy", api.FPDFBitmap_Destroy, gFileName);
  bind(handle, "FPDF_GetDefaultSystemFontInfo", api.FPDF_GetDefaultSystemFontInfo, gFileName);
  bind(handle, "FPDF_SetSystemFontInfo", api.FPDF_SetSystemFontInfo, gFileName);
  bind(handle, "FPDF_FreeDefaultSystemFontInfo", api.FPDF_FreeDefaultSystemFontInfo, gFileName);

  api.FPDF_InitLibrary();
  // Before the first document: font files are then read once per process.
  installSystemFontCache(api);
  // The handle is deliberately never closed: PDFium stays loaded for the process.
  gApi = api;
  gHandle = handle;
  gLoaded.store(&gApi, std::memory_order_release);
  return gApi;
}

}  // namespace

const PdfiumApi& pdfiumApi() {
  if (const PdfiumApi* api = gLoaded.load(std::memory_order_acquire)) return *api;
  std::lock_guard lock(gLoadMutex);
  if (const PdfiumApi* api = gLoaded.load(std::memory_order_acquire)) return *api;
  return load();
}

const PdfiumApi* loadedPdfiumApi() {
  return gLoaded.load(std::memory_order_acquire);
}

void* pdfiumSymbol(const char* name) {
  if (!gLoaded.load(std::memory_order_acquire)) return nullptr;
  return dlsym(gHandle, name);
}

void setPdfiumLocation(const std::string& folder, const std::string& fileName) {
  std::lock_guard lock(gLoadMutex);
  gFolder = folder;
  gFileName = fileName;
}

}  // namespace lorvane
