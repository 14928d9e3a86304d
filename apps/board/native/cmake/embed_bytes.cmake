# Writes the bytes of IN as the C++ array NAME into OUT.
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}" "#pragma once\n// Generated from ${IN_NAME}. Do not edit.\nnamespace board::host {\ninline constexpr unsigned char ${NAME}[] = {${bytes}};\n}\n")
