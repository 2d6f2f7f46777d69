# Build step: copies the provisioned libpdfium.so (SRC) beside the executables (DST)
# when it exists; run on every build, so a library fetched after configuring lands too.
if(EXISTS "${SRC}")
  get_filename_component(dst_dir "${DST}" DIRECTORY)
  file(MAKE_DIRECTORY "${dst_dir}")
  file(COPY_FILE "${SRC}" "${DST}" ONLY_IF_DIFFERENT)
endif()
