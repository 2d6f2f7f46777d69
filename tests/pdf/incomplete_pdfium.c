/* A stand-in for the PDF library that lacks most of its entry points: binding to it
   must fail at the first missing one. */
void FPDF_InitLibrary(void) {}
void* FPDF_LoadDocument(const char* path, const char* password) {
  (void)path;
  (void)password;
  return 0;
}
