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

# The layers as in the Linux build (cmake/layers.cmake), without the header
# checks (some headers are written for one platform's includers).
include(cmake/layers.cmake)
file(GLOB BOARD_WIN_BASE_SOURCES CONFIGURE_DEPENDS src/core/*.cpp)
list(FILTER BOARD_WIN_BASE_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
board_layer(board_base core STATIC ROOT "${BOARD_WIN_GENERATED}" SOURCES ${BOARD_WIN_BASE_SOURCES} BELOW advapi32)
target_include_directories(board_base PUBLIC "${BOARD_WIN_GENERATED}/version")
target_include_directories(board_base SYSTEM PUBLIC "${BOARD_WIN_GENERATED}/include")

add_library(board_settings INTERFACE)
target_compile_definitions(board_settings INTERFACE BOARD_NATIVE_SOURCE_DIR="." BOARD_UPDATER_ENDPOINT=""
  BOARD_UPDATER_PUBKEY="" BOARD_CRASH_REPORT_ORIGIN="")
if(BOARD_TEST_HOOKS)
  target_compile_definitions(board_settings INTERFACE BOARD_TEST_HOOKS=1)
endif()
target_link_libraries(board_settings INTERFACE board_base shell32 advapi32)

set(BOARD_WIN_LAYERS "")
# board_win_layer(<folder> BELOW <layers...>): a layer of the folder's sources in this build.
function(board_win_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 F "" "" "BELOW")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS src/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_unix\\.cpp$|_posix\\.cpp$|_xdg\\.cpp$|/src/app/main\\.cpp$")
  # Built on the Linux-only libraries, or on the file-system scope the window
  # host brings (its path code is written for char paths).
  list(FILTER sources EXCLUDE REGEX
    "/src/shell/(asset_pack|asset_table|credential_files|fs_scope|path_pattern|instance_message|single_instance)\\.cpp$|/src/shell/plugins/|/src/shell/updater/|/src/app/(bundled_cli_archive|run|setup)\\.cpp$")
  board_layer(board_${folder} ${folder} ROOT "${BOARD_WIN_GENERATED}" SOURCES ${sources}
    BELOW board_settings ${F_BELOW})
  set(BOARD_WIN_LAYERS ${BOARD_WIN_LAYERS} board_${folder} PARENT_SCOPE)
endfunction()
board_win_layer(process)
board_win_layer(shell BELOW board_process)
board_win_layer(opener BELOW board_shell)
board_win_layer(wsl BELOW board_shell)
board_win_layer(wsl_bootstrap BELOW board_wsl)
board_win_layer(app BELOW board_opener board_wsl_bootstrap)

list(TRANSFORM BOARD_WIN_LAYERS REPLACE "(.+)" "$<TARGET_OBJECTS:\\1>" OUTPUT_VARIABLE BOARD_WIN_LAYER_OBJECTS)
add_library(board_core STATIC ${BOARD_WIN_LAYER_OBJECTS})
set_target_properties(board_core PROPERTIES LINKER_LANGUAGE CXX)
# The layers compile in batches too, but the tests link only the objects they
# reach: this one names what this build leaves out, so no batch carries it in.
set_source_files_properties(src/shell/ipc_message.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(board_core PUBLIC src)
# Every throw passes through the throw-site recorder (throw_site_win32.cpp).
target_link_options(board_core PUBLIC -Wl,--wrap=__cxa_throw)
target_link_libraries(board_core PUBLIC board_settings)

if(BOARD_BUILD_TESTS)
  add_subdirectory(tests/windows)
endif()
