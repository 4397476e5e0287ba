// Finding the structural bytes of a data file 64 bytes at a time: one bit
// per byte, the first byte lowest, set where the byte is a field
// terminator, CR, LF or 0x01. Each way gives the same bits; the fastest the
// processor has is chosen once, at run time.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t MASK_WIDTH = 64;  // the bytes one mask covers: its window

using StructuralMask = std::uint64_t (*)(const unsigned char* window);

// Plain code that any compiler turns into the vector instructions it has.
std::uint64_t structural_mask_portable(const unsigned char* window);

#if defined(__x86_64__)
// Every x86-64 processor has SSE2; AVX2 only some.
std::uint64_t structural_mask_sse2(const unsigned char* window);
std::uint64_t structural_mask_avx2(const unsigned char* window);
bool processor_has_avx2();
#endif

// The fastest way this processor has.
StructuralMask fastest_structural_mask();
