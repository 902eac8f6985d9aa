#include "platform/video/vp9_repeat.h"

namespace gourdfray {

namespace {

// The header's fields, most significant bit first.
class Bits {
public:
    Bits(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    // Nothing once the frame is used up.
    std::optional<unsigned> read(int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++at_) {
            if (at_ / 8 >= size_) return std::nullopt;
            v = v << 1 | ((data_[at_ / 8] >> (7 - at_ % 8)) & 1u);
        }
        return v;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_, at_ = 0;
};

}  // namespace

std::optional<int> vp9ShownSlot(const std::uint8_t* frame, std::size_t size) {
    if (!frame || size == 0) return std::nullopt;
    // A superframe (several frames in one) ends in its index, marked 110xxxxx.
    if ((frame[size - 1] & 0xE0) == 0xC0) return std::nullopt;
    Bits bits(frame, size);
    const auto marker = bits.read(2), profileLow = bits.read(1), profileHigh = bits.read(1);
    if (marker != 2u || profileLow != 0u || profileHigh != 0u) return std::nullopt;
    const auto showExisting = bits.read(1), frameType = bits.read(1), showFrame = bits.read(1),
               errorResilient = bits.read(1);
    if (showExisting != 0u || !frameType || showFrame != 1u || !errorResilient) return std::nullopt;
    // A key frame refreshes every slot.
    if (*frameType == 0) return 0;
    // A shown inter frame is never intra-only; the context reset is there
    // unless the frame is error resilient.
    if (*errorResilient == 0 && !bits.read(2)) return std::nullopt;
    const auto refresh = bits.read(8);
    if (!refresh || *refresh == 0) return std::nullopt;
    for (int slot = 0;; ++slot)
        if (*refresh & (1u << slot)) return slot;  // bit i is slot i
}

std::uint8_t vp9ShowExisting(int slot) {
    // frame_marker 10, profile 0 (two bits), show_existing_frame 1, the slot.
    return std::uint8_t(0x88 | (slot & 7));
}

}  // namespace gourdfray
