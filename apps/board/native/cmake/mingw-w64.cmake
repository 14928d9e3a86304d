# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model:
# the win32 model of g++ 12 has no std::thread or std::mutex). Everything is
# linked statically, so the executables run under Wine or on Windows with no
# runtime DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BOARD_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BOARD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BOARD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BOARD_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BOARD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
