// PDFium bound at run time. The library file is looked for beside the executable
// first, then in an installed program's private folder (libexec/lorvane beside its
// bin folder), then through the system's library search; it is loaded, bound and
// initialised at most once per process and stays loaded until the process ends.
//
// Threading: binding is serialised by a lock, and the bound entry points never
// change afterwards. PDFium itself is not thread-safe: one thread drives it.
#pragma once

#include <string>

#include "pdf/system_font_info.h"

namespace lorvane {

// PDFium's handles, opaque to us.
struct PdfiumDocumentHandle;
struct PdfiumPageHandle;
struct PdfiumTextPageHandle;
struct PdfiumSearchHandle;
struct PdfiumPageObjectHandle;
struct PdfiumAnnotationHandle;
struct PdfiumBitmapHandle;

// The entry points this program uses, with the argument types of PDFium's public
// headers (fpdfview.h, fpdf_text.h, fpdf_edit.h, fpdf_annot.h, fpdf_sysfontinfo.h).
struct PdfiumApi {
  void (*FPDF_InitLibrary)();
  // file_path: UTF-8 on this platform; password: NUL-terminated bytes.
  PdfiumDocumentHandle* (*FPDF_LoadDocument)(const char* file_path, const char* password);
  unsigned long (*FPDF_GetLastError)();
  int (*FPDF_GetPageCount)(PdfiumDocumentHandle* document);
  PdfiumPageHandle* (*FPDF_LoadPage)(PdfiumDocumentHandle* document, int page_index);
  void (*FPDF_ClosePage)(PdfiumPageHandle* page);
  void (*FPDF_CloseDocument)(PdfiumDocumentHandle* document);
  PdfiumTextPageHandle* (*FPDFText_LoadPage)(PdfiumPageHandle* page);
  void (*FPDFText_ClosePage)(PdfiumTextPageHandle* text_page);
  // findwhat: NUL-terminated UTF-16LE; flags: match case 1, whole word 2, consecutive 4.
  PdfiumSearchHandle* (*FPDFText_FindStart)(PdfiumTextPageHandle* text_page,
                                            const unsigned short* findwhat, unsigned long flags,
                                            int start_index);
  int (*FPDFText_FindNext)(PdfiumSearchHandle* handle);
  int (*FPDFText_GetSchResultIndex)(PdfiumSearchHandle* handle);
  int (*FPDFText_GetSchCount)(PdfiumSearchHandle* handle);
  int (*FPDFText_CountChars)(PdfiumTextPageHandle* text_page);
  // result: room for count + 1 UTF-16LE units (a NUL ends them); returns the units
  // written, the NUL included.
  int (*FPDFText_GetText)(PdfiumTextPageHandle* text_page, int start_index, int count,
                          unsigned short* result);
  void (*FPDFText_FindClose)(PdfiumSearchHandle* handle);
  // The objects a page's content draws; a form object holds objects of its own.
  int (*FPDFPage_CountObjects)(PdfiumPageHandle* page);
  PdfiumPageObjectHandle* (*FPDFPage_GetObject)(PdfiumPageHandle* page, int index);
  // Text 1, path 2, image 3, shading 4, form 5.
  int (*FPDFPageObj_GetType)(PdfiumPageObjectHandle* page_object);
  int (*FPDFFormObj_CountObjects)(PdfiumPageObjectHandle* form_object);
  // An image object's size in pixels as its dictionary declares it (nothing decoded).
  int (*FPDFImageObj_GetImagePixelSize)(PdfiumPageObjectHandle* image_object, unsigned int* width,
                                        unsigned int* height);
  PdfiumPageObjectHandle* (*FPDFFormObj_GetObject)(PdfiumPageObjectHandle* form_object,
                                                   unsigned long index);
  // A page's annotations; each one got is closed with FPDFPage_CloseAnnot.
  int (*FPDFPage_GetAnnotCount)(PdfiumPageHandle* page);
  PdfiumAnnotationHandle* (*FPDFPage_GetAnnot)(PdfiumPageHandle* page, int index);
  void (*FPDFPage_CloseAnnot)(PdfiumAnnotationHandle* annot);
  // Text 1, link 2, free text 3, ..., popup 16, widget 20 (fpdf_annot.h).
  int (*FPDFAnnot_GetSubtype)(PdfiumAnnotationHandle* annot);
  // The string under key as UTF-16LE with a NUL; returns its length in bytes, the NUL
  // included, and writes it only when buflen (bytes) is large enough.
  unsigned long (*FPDFAnnot_GetStringValue)(PdfiumAnnotationHandle* annot, const char* key,
                                            unsigned short* buffer, unsigned long buflen);
  // A page's size in points, and drawing it into a bitmap (BGRx, 4 bytes a pixel, when
  // alpha is 0); the bitmap's pixels stay the bitmap's.
  float (*FPDF_GetPageWidthF)(PdfiumPageHandle* page);
  float (*FPDF_GetPageHeightF)(PdfiumPageHandle* page);
  PdfiumBitmapHandle* (*FPDFBitmap_Create)(int width, int height, int alpha);
  int (*FPDFBitmap_FillRect)(PdfiumBitmapHandle* bitmap, int left, int top, int width, int height,
                             unsigned long color);
  void (*FPDF_RenderPageBitmap)(PdfiumBitmapHandle* bitmap, PdfiumPageHandle* page, int start_x,
                                int start_y, int size_x, int size_y, int rotate, int flags);
  void* (*FPDFBitmap_GetBuffer)(PdfiumBitmapHandle* bitmap);
  int (*FPDFBitmap_GetStride)(PdfiumBitmapHandle* bitmap);
  void (*FPDFBitmap_Destroy)(PdfiumBitmapHandle* bitmap);
  // The platform's own font source, or nullptr; freed with FPDF_FreeDefaultSystemFontInfo.
  PdfiumSystemFontInfo* (*FPDF_GetDefaultSystemFontInfo)();
  // Installs a font source; it must stay valid until the library is destroyed.
  void (*FPDF_SetSystemFontInfo)(PdfiumSystemFontInfo* font_info);
  void (*FPDF_FreeDefaultSystemFontInfo)(PdfiumSystemFontInfo* font_info);
};

inline constexpr const char* kPdfiumFileName = "libpdfium.so";

// The bound library, loading and initialising it on the first call that succeeds.
// Throws EPdfError with the system's text, ": " and the library file name when the
// file cannot be loaded, or ": " and the entry point's name when one is missing (the
// library is then unloaded again). A failed load is not remembered: the next call
// tries again.
const PdfiumApi& pdfiumApi();

// The bound library if it has been loaded, else nullptr. Never loads.
const PdfiumApi* loadedPdfiumApi();

// Another symbol of the loaded library (e.g. of the FreeType it carries), or nullptr
// when it has none or is not loaded yet.
void* pdfiumSymbol(const char* name);

// Where the library is looked for: the folder tried first (empty: the executable's
// folder; its installed library folder is tried next) and the file name, also used
// for the system's search. Takes effect for
// loads that have not yet succeeded; lets a test point at a folder without it.
void setPdfiumLocation(const std::string& folder, const std::string& fileName);

}  // namespace lorvane
