// PercentEncoding: bytes as %XX (upper-case hex) except those a caller leaves alone, and back.
// The engine's one encoder, shared by layers that each keep their own set of plain bytes: the
// configuration request's query values (letters, digits and -._~) and the web preference
// store's keys and values (printable ASCII but '%'). A caller's set must never change: the web
// store's encoded keys name the progress already stored under them.
//
//   PercentEncode("a b/é", IsUrlUnreserved)   == "a%20b%2F%C3%A9"
//   PercentDecode("a%20b%2F%C3%A9")           == "a b/é"
#pragma once
#include <string>
#include <string_view>

namespace ng {

// Whether a byte is written as it is.
using PlainByte = bool (*)(unsigned char);

std::string PercentEncode(std::string_view raw, PlainByte plain);
// Undoes PercentEncode whatever the set was; a '%' without two hex digits after it is kept as it is.
std::string PercentDecode(std::string_view text);

}  // namespace ng
