// The font rasteriser's code for the web build: the desktop links Debian's stb library, which
// the web's sysroot does not have, so it is compiled here from the same header.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
