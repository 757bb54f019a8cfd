#pragma once
// Byte searches sixteen bytes at a time, in the compiler's vector extensions (SSE2 on x86-64,
// NEON on ARM, plain code elsewhere). Each reads up to Width - 1 bytes past the byte it stops at,
// and stops at the first '\n' at the latest: the caller's buffer holds a '\n' after its data and
// Width bytes of room after that.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bytescan {

using Vector = unsigned char __attribute__((vector_size(16)));
inline constexpr size_t Width = sizeof(Vector);

inline Vector Load(const char* p) {
    Vector v;
    std::memcpy(&v, p, Width);
    return v;
}

inline Vector All(unsigned char c) {
    return Vector{} + c;
}

// A mask's lanes (each 0 or 0xff) as bits, lane i as bit i, in plain code.
inline uint32_t PortableBits(Vector mask) {
    uint64_t half[2];
    std::memcpy(half, &mask, Width);
    // Each lane's top bit gathered into the top byte of the product.
    constexpr uint64_t Tops = 0x8080808080808080, Gather = 0x0002040810204081;
    return static_cast<uint32_t>((half[0] & Tops) * Gather >> 56) |
           static_cast<uint32_t>((half[1] & Tops) * Gather >> 56) << 8;
}

} // namespace bytescan

// Bits(mask), the same as PortableBits: the build picks the processor's own instruction for it
// (files/lanes/ARCH), else the plain code (files/lanes/generic).
#include "LaneBits.h"

namespace bytescan {

// The bytes at p that are one of Stops or '\n' (with High, also any byte over 0x7f), as bits.
template <bool High, char... Stops> uint32_t Matches(const char* p) {
    const Vector v = Load(p);
    Vector mask = reinterpret_cast<Vector>(v == All('\n'));
    if constexpr (High) mask |= reinterpret_cast<Vector>(v > All(0x7f));
    ((mask |= reinterpret_cast<Vector>(v == All(static_cast<unsigned char>(Stops)))), ...);
    return Bits(mask);
}

// The first byte at or after p that is one of Stops (or '\n').
template <char... Stops> const char* Find(const char* p) {
    for (;; p += Width)
        if (const uint32_t bits = Matches<false, Stops...>(p)) return p + __builtin_ctz(bits);
}

// Whether each lane is a hex digit (0-9, a-f, A-F), as a mask.
inline Vector HexDigits(Vector v) {
    const Vector digit = v - All('0'), letter = (v | All(0x20)) - All('a');
    return reinterpret_cast<Vector>(digit <= All(9)) | reinterpret_cast<Vector>(letter <= All(5));
}

// Past the bytes from p that are "ab," (two hex digits and a comma) over and over, as a binary
// value's bytes are written, fifteen at a time.
inline const char* PastHexTriples(const char* p) {
    // Lanes 0-14: digit, digit, comma five times; lane 15 is the next triple's, looked at next.
    constexpr Vector Digits = {0xff, 0xff, 0,    0xff, 0xff, 0,    0xff, 0xff,
                               0,    0xff, 0xff, 0,    0xff, 0xff, 0,    0};
    constexpr Vector Commas = {0, 0, 0xff, 0, 0, 0xff, 0, 0, 0xff, 0, 0, 0xff, 0, 0, 0xff, 0};
    constexpr Vector Unlooked = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff};
    for (;; p += 15) {
        const Vector v = Load(p);
        const Vector good =
            (HexDigits(v) & Digits) | (reinterpret_cast<Vector>(v == All(',')) & Commas) | Unlooked;
        if (Bits(~good)) return p;
    }
}

} // namespace bytescan
