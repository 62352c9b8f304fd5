# Turns the compiled resource file into a C++ source that places its bytes in the module's
# resource section, where the platform finds them (the loader in the file, the start-up code in
# memory).
# Run as: cmake -DRES=... -DOUT=... -P embed_resources.cmake
file(READ "${RES}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " bytes "${bytes}")
set(source "// Generated from the compiled resource file; do not edit.\n")
string(APPEND source "#include \"dialogs/module_resources.h\"\n\n")
string(APPEND source "WIN16_MODULE_SECTION(\".orvcap_rsrc\") static const BYTE kResources[${size}] = {\n  ${bytes}\n};\n\n")
string(APPEND source "std::span<const BYTE> ModuleResources() { return kResources; }\n")
file(WRITE "${OUT}.tmp" "${source}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
