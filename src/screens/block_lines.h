// Lines built from one repeated byte, for the screens' frames and grounds:
// 80 blocks are easier to trust as a count than as a literal.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace gourdfray {

template <std::size_t N>
struct BlockLine {
    std::array<char, N> bytes{};
    constexpr std::string_view text() const { return {bytes.data(), N}; }
};

// `fill` repeated, with `edgeWidth` full blocks at each end.
template <std::size_t N>
constexpr BlockLine<N> blockLine(char fill, std::size_t edgeWidth = 0) {
    BlockLine<N> line;
    for (std::size_t i = 0; i < N; ++i)
        line.bytes[i] = (i < edgeWidth || i >= N - edgeWidth) ? '\xDB' : fill;  // █
    return line;
}

}  // namespace gourdfray
