# The Windows test build (toolchain cmake/mingw-w64.cmake): the portable core
# with the _win32 sources, and GoogleTest executables that run under Wine or
# on Windows. The window host and the parts built on Linux-only libraries
# (Brotli, libsodium, libarchive, GLib, libsoup, libnotify) stay out.
set(BOARD_WIN_GENERATED "${CMAKE_CURRENT_BINARY_DIR}/generated")
# Header-only nlohmann JSON from the build machine, without the rest of its
# include folder (glibc's headers would shadow mingw's).
file(MAKE_DIRECTORY "${BOARD_WIN_GENERATED}/include" "${BOARD_WIN_GENERATED}/shell")
set(OUT_DIR "${BOARD_WIN_GENERATED}/version")
include(cmake/version_header.cmake)
if(NOT EXISTS "${BOARD_WIN_GENERATED}/include/nlohmann")
  file(CREATE_LINK /usr/include/nlohmann "${BOARD_WIN_GENERATED}/include/nlohmann" SYMBOLIC)
endif()

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
# -g1 as DWARF 4: the line tables and the records of inlined calls, what the
# throw-site look-up reads.
add_compile_options(-gdwarf-4 -g1)

# src/core against its own folder alone, as in the Linux build.
file(GLOB BOARD_WIN_BASE_SOURCES CONFIGURE_DEPENDS src/core/*.cpp)
list(FILTER BOARD_WIN_BASE_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
set(BOARD_WIN_BASE_INCLUDE "${BOARD_WIN_GENERATED}/layers/core")
file(MAKE_DIRECTORY "${BOARD_WIN_BASE_INCLUDE}")
if(NOT EXISTS "${BOARD_WIN_BASE_INCLUDE}/core")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/src/core" "${BOARD_WIN_BASE_INCLUDE}/core" SYMBOLIC)
endif()
add_library(board_base STATIC ${BOARD_WIN_BASE_SOURCES})
target_include_directories(board_base PUBLIC "${BOARD_WIN_BASE_INCLUDE}" "${BOARD_WIN_GENERATED}/version")
target_include_directories(board_base SYSTEM PUBLIC "${BOARD_WIN_GENERATED}/include")
target_link_libraries(board_base PUBLIC advapi32)

# src/process against its own folder and src/core alone, as in the Linux build.
file(GLOB BOARD_WIN_PROCESS_SOURCES CONFIGURE_DEPENDS src/process/*.cpp)
list(FILTER BOARD_WIN_PROCESS_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
set(BOARD_WIN_PROCESS_INCLUDE "${BOARD_WIN_GENERATED}/layers/process")
file(MAKE_DIRECTORY "${BOARD_WIN_PROCESS_INCLUDE}")
if(NOT EXISTS "${BOARD_WIN_PROCESS_INCLUDE}/process")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/src/process" "${BOARD_WIN_PROCESS_INCLUDE}/process" SYMBOLIC)
endif()
add_library(board_process STATIC ${BOARD_WIN_PROCESS_SOURCES})
target_include_directories(board_process PUBLIC "${BOARD_WIN_PROCESS_INCLUDE}")
target_link_libraries(board_process PUBLIC board_base)

file(GLOB_RECURSE BOARD_WIN_CORE_SOURCES CONFIGURE_DEPENDS
  src/shell/*.cpp src/lib/*.cpp src/wsl/*.cpp src/wsl_bootstrap/*.cpp src/opener/*.cpp)
list(FILTER BOARD_WIN_CORE_SOURCES EXCLUDE REGEX "/src/shell/gtk/|_unix\\.cpp$|_posix\\.cpp$|_xdg\\.cpp$|/src/lib/main\\.cpp$")
# Built on the Linux-only libraries, or on the file-system scope the window
# host brings (its path code is written for char paths).
list(FILTER BOARD_WIN_CORE_SOURCES EXCLUDE REGEX
  "/src/shell/(asset_pack|asset_table|credential_files|fs_scope|path_pattern|instance_message|single_instance)\\.cpp$|/src/shell/plugins/|/src/shell/updater/|/src/lib/(bundled_cli_archive|run|setup)\\.cpp$")
add_library(board_core STATIC ${BOARD_WIN_CORE_SOURCES})
# The core compiles in batches too, but the tests link only the objects they
# reach: this one names what this build leaves out, so no batch carries it in.
set_source_files_properties(src/shell/ipc_message.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(board_core PUBLIC src)
target_include_directories(board_core SYSTEM PUBLIC "${BOARD_WIN_GENERATED}/include")
target_compile_definitions(board_core PUBLIC BOARD_NATIVE_SOURCE_DIR="." BOARD_UPDATER_ENDPOINT=""
  BOARD_UPDATER_PUBKEY="" BOARD_CRASH_REPORT_ORIGIN="")
if(BOARD_TEST_HOOKS)
  target_compile_definitions(board_core PUBLIC BOARD_TEST_HOOKS=1)
endif()
# Every throw passes through the throw-site recorder (throw_site_win32.cpp).
target_link_options(board_core PUBLIC -Wl,--wrap=__cxa_throw)
target_link_libraries(board_core PUBLIC board_process board_base shell32 advapi32)

if(BOARD_BUILD_TESTS)
  add_subdirectory(tests/windows)
endif()
