// A recording as a link: the page's address with the recording, deflated
// (zlib's format, as the browser's CompressionStream("deflate") writes it)
// and base64url-encoded, in the fragment after "#r1.". The fragment never
// reaches a server; the page and `--replay` read it back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gourdfray {

// The format a link's fragment is in: "r" and this number, then a point.
inline constexpr int linkFormat = 1;

// base64url with no padding, and back (blanks and line ends are let pass,
// as a link wrapped in a mail has them); nothing for any other character.
std::string base64urlEncode(std::string_view bytes);
std::optional<std::string> base64urlDecode(std::string_view text, char* badCharacter = nullptr);

// The fragment of a recording, without the "#".
std::string linkFragment(std::string_view recording);
// `base` (a link's fragment is dropped) with the recording in its fragment.
std::string shareLink(std::string_view base, std::string_view recording);

// Looks like a link or its fragment rather than a file's name.
bool looksLikeLink(std::string_view text);
// The recording in a link, its fragment or "#" and its fragment; nothing,
// with `error` set to what is wrong in a few words, for one that is
// damaged, cut short, of a newer format, or unpacks to more than
// `largestBytes`.
std::optional<std::string> recordingFromLink(std::string_view link, std::string& error,
                                             std::size_t largestBytes = 16 << 20);

}  // namespace gourdfray
