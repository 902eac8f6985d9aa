/*
 * Packs a recording into the part of a link after the # and unpacks it again. Going out, the text
 * is compressed with zlib, written in base64url and put behind a format mark, "r", a number and a
 * dot. Coming in, recordingFromLink takes the same steps backwards and stops at the first that
 * fails, with a message in `error`. The unpacked size is capped, since a short link can unpack to
 * a very long text.
 */
#include "platform/recording/share_link.h"

#include <zlib.h>

#include <array>
#include <cstdint>

namespace gourdfray {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Line ends count as blanks, so a link broken over several lines still decodes.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the fragment begins: after the "#", or the whole text when it is
// only the fragment.
std::string_view fragmentOf(std::string_view link) {
    const std::size_t hash = link.find('#');
    return hash == std::string_view::npos ? link : link.substr(hash + 1);
}

}  // namespace

std::string base64urlEncode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::uint32_t bits = 0;
    int held = 0;
    for (const char ch : bytes) {
        // Old bits are shifted off the top unharmed, because only the lowest `held` bits are still
        // wanted.
        bits = bits << 8 | static_cast<unsigned char>(ch);
        held += 8;
        while (held >= 6) {
            held -= 6;
            out += alphabet[bits >> held & 0x3F];
        }
    }
    // The last bits are filled up with zeros, and no = is added. The byte 4D gives 010011 (T),
    // then 01 filled up to 010000 (Q): "TQ".
    if (held > 0) out += alphabet[bits << (6 - held) & 0x3F];
    return out;
}

std::optional<std::string> base64urlDecode(std::string_view text, char* badCharacter) {
    // Built once, on the first call: each character's value, or -1 for one outside the alphabet.
    static const std::array<std::int8_t, 256> values = [] {
        std::array<std::int8_t, 256> v{};
        v.fill(-1);
        for (std::size_t i = 0; i < alphabet.size(); ++i) v[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
        return v;
    }();
    std::string out;
    out.reserve(text.size() * 3 / 4);
    std::uint32_t bits = 0;
    int held = 0;
    std::size_t digits = 0;
    for (const char ch : text) {
        if (isBlank(ch)) continue;
        const int v = values[static_cast<unsigned char>(ch)];
        if (v < 0) {
            // Set for this fault alone. The two refusals at the end leave it untouched, and by
            // that recordingFromLink chooses its message.
            if (badCharacter) *badCharacter = ch;
            return std::nullopt;
        }
        ++digits;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>(bits >> held & 0xFF);
        }
    }
    // One digit left over holds no whole byte: the text was cut. The bits
    // past the last byte are written as 0; others are a changed character.
    if (digits % 4 == 1) return std::nullopt;
    // "TQ" leaves 0000 over after its byte and passes; "TR" leaves 0001 and is refused.
    if (held > 0 && (bits & ((1u << held) - 1)) != 0) return std::nullopt;
    return out;
}

std::string linkFragment(std::string_view recording) {
    // Goes in as the room there is, the most the packed data can need, and comes back as the
    // length written, to which `packed` is then cut.
    uLongf size = compressBound(static_cast<uLong>(recording.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(recording.data()),
              static_cast<uLong>(recording.size()), Z_BEST_COMPRESSION);
    packed.resize(size);
    return "r" + std::to_string(linkFormat) + "." + base64urlEncode(packed);
}

std::string shareLink(std::string_view base, std::string_view recording) {
    // Drops a fragment the base already has; without a # the whole base is taken.
    std::string link(base.substr(0, base.find('#')));
    return link + "#" + linkFragment(recording);
}

bool looksLikeLink(std::string_view text) {
    const std::string_view f = fragmentOf(text);
    // Just a first guess from the shape: a # anywhere is enough, and without one the text must
    // begin like "r1.". Whether it really holds a recording is for recordingFromLink to tell.
    if (f.size() < 3 || f[0] != 'r') return text.find('#') != std::string_view::npos;
    std::size_t i = 1;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i;
    return (i > 1 && i < f.size() && f[i] == '.') || text.find('#') != std::string_view::npos;
}

std::optional<std::string> recordingFromLink(std::string_view link, std::string& error, std::size_t largestBytes) {
    std::string_view f = fragmentOf(link);
    while (!f.empty() && isBlank(f.back())) f.remove_suffix(1);
    while (!f.empty() && isBlank(f.front())) f.remove_prefix(1);
    std::size_t i = 1;
    // Digits are no longer taken once the number reaches a million, so it cannot overflow.
    std::uint64_t format = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9' && format < 1'000'000) format = format * 10 + (f[i++] - '0');
    if (f.empty() || f[0] != 'r' || i == 1 || i >= f.size() || f[i] != '.') {
        error = "it holds no recording (its part after # does not begin with r" + std::to_string(linkFormat) + ".)";
        return std::nullopt;
    }
    if (format != linkFormat) {
        error = format > linkFormat ? "its recording is of a newer format (r" + std::to_string(format) +
                                          ") than this version of gourdfray reads (r" + std::to_string(linkFormat) + ")"
                                    : "its recording's format (r" + std::to_string(format) + ") is not one gourdfray knows";
        return std::nullopt;
    }
    char bad = 0;
    const std::optional<std::string> packed = base64urlDecode(f.substr(i + 1), &bad);
    if (!packed) {
        error = bad ? std::string("it is damaged: '") + bad + "' is not a character a link's recording has"
                    : "it is damaged or cut short";
        return std::nullopt;
    }

    // Zeroed fields make zlib use its own allocator and start with no input.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        error = "zlib could not start";
        return std::nullopt;
    }
    // zlib's field is not const, but inflate does not write to its input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed->data()));
    z.avail_in = static_cast<uInt>(packed->size());
    std::string text;
    int result = Z_OK;
    while (result == Z_OK) {
        const std::size_t had = text.size();
        // Tested before each further 64 KiB, so the text passes the limit by at most one such
        // piece before unpacking stops.
        if (had > largestBytes) break;
        text.resize(had + (64 << 10));
        z.next_out = reinterpret_cast<Bytef*>(text.data() + had);
        z.avail_out = 64 << 10;
        result = inflate(&z, Z_NO_FLUSH);
        // Cuts the text back to what inflate really wrote; the next turn appends from there.
        text.resize(had + (64 << 10) - z.avail_out);
        if (result == Z_BUF_ERROR && z.avail_in == 0) break;  // the input ended before the stream
    }
    // Bytes left over after the stream's end also make the recording not whole.
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    // Has to come before the test of `whole`: unpacking broken off at the limit leaves `result` at
    // Z_OK, which would be reported as cut short.
    if (text.size() > largestBytes) {
        error = "its recording unpacks to more than " + std::to_string(largestBytes >> 20) + " MiB";
        return std::nullopt;
    }
    if (!whole) {
        error = result == Z_DATA_ERROR || result == Z_STREAM_END ? "it is damaged: its recording does not unpack"
                                                                  : "it is cut short";
        return std::nullopt;
    }
    return text;
}

}  // namespace gourdfray
