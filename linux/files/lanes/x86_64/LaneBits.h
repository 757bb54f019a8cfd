#pragma once
// A vector mask's lanes as bits on x86-64: SSE2's pmovmskb, which every x86-64 processor has.

namespace bytescan {

inline uint32_t Bits(Vector mask) {
    using Signed = char __attribute__((vector_size(16)));
    return static_cast<uint32_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<Signed>(mask)));
}

} // namespace bytescan
