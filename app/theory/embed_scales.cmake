# Writes the compiled-in copy of the shipped scale file: run as
#   cmake -DINPUT=Scales.dat -DOUTPUT=builtin_scales.cpp -P embed_scales.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from assets/Scales.dat at build time; do not edit.\n"
"#include <cstddef>\n\n"
"namespace tavlo::scales::detail {\n"
"extern const unsigned char builtinText[] = {\n${bytes}0x00};\n"
"extern const std::size_t builtinTextSize = ${size};\n"
"}  // namespace tavlo::scales::detail\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
