# Install step: when the install strips (cmake --install --strip, or cpack with
# CPACK_STRIP_FILES), strips LORVANE_STRIP_PROGRAMS and LORVANE_STRIP_LIBRARIES
# (paths under the install prefix) with LORVANE_STRIP as Debian's packaging does:
# no symbol table, no .comment or .note section; libraries keep the dynamic symbols
# they export.
if(NOT CMAKE_INSTALL_DO_STRIP)
  return()
endif()
foreach(kind PROGRAMS LIBRARIES)
  foreach(file IN LISTS LORVANE_STRIP_${kind})
    set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${file}")
    set(options --remove-section=.comment --remove-section=.note)
    if(kind STREQUAL "LIBRARIES")
      list(APPEND options --strip-unneeded)
    endif()
    execute_process(COMMAND "${LORVANE_STRIP}" ${options} "${path}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "could not strip ${path}")
    endif()
  endforeach()
endforeach()
