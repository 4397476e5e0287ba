// Finding the structural bytes of a data file 64 bytes at a time: one bit
// per byte, the first byte lowest, set where the byte is a field
// terminator, CR, LF or 0x01. Each way gives the same bits; the fastest the
// processor has is chosen once, at run time.
#include "structural_mask.h"

#include <cstring>

#include "data_file.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Sixteen bytes compared lane by lane.
using Lanes = unsigned char __attribute__((vector_size(16)));

// Eight lanes that are each 0x00 or 0xFF as eight bits, the first lane lowest.
static std::uint64_t lane_bits(std::uint64_t lanes)
{
    return ((lanes & 0x8080808080808080) * 0x0002040810204081) >> 56;
}

std::uint64_t structural_mask_portable(const unsigned char* window)
{
    std::uint64_t mask = 0;
    for (std::size_t offset = 0; offset < MASK_WIDTH; offset += sizeof(Lanes)) {
        Lanes bytes;
        std::memcpy(&bytes, window + offset, sizeof bytes);
        Lanes hits = (bytes == FIELD_TERMINATOR) | (bytes == RECORD_END)
            | (bytes == MARK_ACTIVE) | (bytes == MARK_EXCLUDED);
        std::uint64_t halves[2];
        std::memcpy(halves, &hits, sizeof halves);
        mask |= (lane_bits(halves[0]) | lane_bits(halves[1]) << 8) << offset;
    }
    return mask;
}

#if defined(__x86_64__)

std::uint64_t structural_mask_sse2(const unsigned char* window)
{
    const __m128i terminator = _mm_set1_epi8(static_cast<char>(FIELD_TERMINATOR));
    const __m128i record_end = _mm_set1_epi8(static_cast<char>(RECORD_END));
    const __m128i active = _mm_set1_epi8(static_cast<char>(MARK_ACTIVE));
    const __m128i excluded = _mm_set1_epi8(static_cast<char>(MARK_EXCLUDED));
    std::uint64_t mask = 0;
    for (std::size_t offset = 0; offset < MASK_WIDTH; offset += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + offset));
        __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, terminator), _mm_cmpeq_epi8(bytes, record_end)),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, active), _mm_cmpeq_epi8(bytes, excluded)));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hits))) << offset;
    }
    return mask;
}

__attribute__((target("avx2"))) std::uint64_t structural_mask_avx2(const unsigned char* window)
{
    const __m256i terminator = _mm256_set1_epi8(static_cast<char>(FIELD_TERMINATOR));
    const __m256i record_end = _mm256_set1_epi8(static_cast<char>(RECORD_END));
    const __m256i active = _mm256_set1_epi8(static_cast<char>(MARK_ACTIVE));
    const __m256i excluded = _mm256_set1_epi8(static_cast<char>(MARK_EXCLUDED));
    std::uint64_t mask = 0;
    for (std::size_t offset = 0; offset < MASK_WIDTH; offset += 32) {
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + offset));
        __m256i hits = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(bytes, terminator), _mm256_cmpeq_epi8(bytes, record_end)),
            _mm256_or_si256(_mm256_cmpeq_epi8(bytes, active), _mm256_cmpeq_epi8(bytes, excluded)));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hits))) << offset;
    }
    return mask;
}

bool processor_has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

StructuralMask fastest_structural_mask()
{
    return processor_has_avx2() ? structural_mask_avx2 : structural_mask_sse2;
}

#else

StructuralMask fastest_structural_mask()
{
    return structural_mask_portable;
}

#endif
