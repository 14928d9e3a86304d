# Writes core/version.hpp into OUT_DIR from the project's version. Included
# from the build, it takes PROJECT_VERSION; run as a script (cmake -P, the
# Windows compile check), it reads the version from the top-level project().
if(CMAKE_SCRIPT_MODE_FILE)
  file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../../../../CMakeLists.txt" project_line REGEX "^project\\(")
  if(NOT project_line MATCHES "VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)")
    message(FATAL_ERROR "no VERSION in the top-level project()")
  endif()
  set(PROJECT_VERSION "${CMAKE_MATCH_1}")
endif()
string(REPLACE "." ";" version_parts "${PROJECT_VERSION}")
list(GET version_parts 0 BOARD_VERSION_MAJOR)
list(GET version_parts 1 BOARD_VERSION_MINOR)
list(GET version_parts 2 BOARD_VERSION_PATCH)
set(BOARD_VERSION "${PROJECT_VERSION}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/../src/core/version.hpp.in" "${OUT_DIR}/core/version.hpp" @ONLY)
