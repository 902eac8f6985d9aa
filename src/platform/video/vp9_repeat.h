// A still screen in a VP9 stream at a constant frame rate: rather than code
// the same picture again, a frame of one byte shows a picture the decoder
// already keeps ("show existing frame"). Which of its eight reference slots
// holds the last picture is read from the encoder's own frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace gourdfray {

// The slot a VP9 frame (profile 0) leaves holding the picture it shows;
// nothing when it shows none of its own, stores none, or is not a plain
// frame (a superframe, another profile, too short).
std::optional<int> vp9ShownSlot(const std::uint8_t* frame, std::size_t size);

// The one-byte frame that shows the picture in `slot` (0 to 7) again.
std::uint8_t vp9ShowExisting(int slot);

}  // namespace gourdfray
