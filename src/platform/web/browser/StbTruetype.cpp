// The font rasteriser's and the atlas packer's code for the web build: the desktop links
// Debian's stb library, which the web's sysroot does not have, so they are compiled here from
// the same headers (the packer first: the rasteriser then uses it rather than its own copy).
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
