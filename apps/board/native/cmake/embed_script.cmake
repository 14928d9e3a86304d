# Writes the script IN as a C++ raw string constant into OUT.
file(READ "${IN}" content)
file(WRITE "${OUT}" "#pragma once\n// Generated from bridge.js. Do not edit.\nnamespace board::shell {\ninline constexpr const char* kBridgeScript = R\"BOARDJS(${content})BOARDJS\";\n}\n")
