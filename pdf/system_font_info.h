// PDFium's system font interface (fpdf_sysfontinfo.h, FPDF_SYSFONTINFO version 1),
// with the argument types of the public header. PDFium asks it which font file
// stands in for a font that a document names but does not embed, and for that
// file's bytes.
#pragma once

namespace lorvane {

struct PdfiumSystemFontInfo {
  int version;  // version: 1
  // Release: called when PDFium no longer uses the interface.
  void (*Release)(PdfiumSystemFontInfo* self);
  // EnumFonts: adds the installed fonts to PDFium's mapper (FPDF_AddInstalledFont).
  void (*EnumFonts)(PdfiumSystemFontInfo* self, void* mapper);
  // MapFont: a font handle for the request, or nullptr to let PDFium map it itself.
  void* (*MapFont)(PdfiumSystemFontInfo* self, int weight, int italic, int charset, int pitchFamily,
                   const char* face, int* exact);
  // GetFont: a font handle for a face name PDFium has chosen.
  void* (*GetFont)(PdfiumSystemFontInfo* self, const char* face);
  // GetFontData: the bytes of one table (tag, big-endian as in the file; 0: the
  // whole font file). Returns the size of the data; writes it only when buffer holds
  // bufferSize >= that size bytes.
  unsigned long (*GetFontData)(PdfiumSystemFontInfo* self, void* font, unsigned int table,
                               unsigned char* buffer, unsigned long bufferSize);
  // GetFaceName: the face name of a handle, NUL-terminated; returns the size needed.
  unsigned long (*GetFaceName)(PdfiumSystemFontInfo* self, void* font, char* buffer,
                               unsigned long bufferSize);
  // GetFontCharset: the character set of a handle (FXFONT_*_CHARSET).
  int (*GetFontCharset)(PdfiumSystemFontInfo* self, void* font);
  // DeleteFont: PDFium is done with a handle.
  void (*DeleteFont)(PdfiumSystemFontInfo* self, void* font);
};

}  // namespace lorvane
