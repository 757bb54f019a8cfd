#pragma once
// A vector mask's lanes as bits on a processor without an instruction of its own for it.

namespace bytescan {

inline uint32_t Bits(Vector mask) {
    return PortableBits(mask);
}

} // namespace bytescan
