// SipHash-2-4 (Aumasson and Bernstein), absorbing words and byte streams.
#include "siphash.h"

#include <bit>
#include <cstring>

SipState sip_start(std::uint64_t k0, std::uint64_t k1)
{
    return SipState{{k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D, k0 ^ 0x6C7967656E657261,
                     k1 ^ 0x7465646279746573}};
}

static void sip_rounds(SipState& state, int rounds)
{
    std::uint64_t* v = state.v;
    for (int i = 0; i < rounds; ++i) {
        v[0] += v[1]; v[1] = std::rotl(v[1], 13); v[1] ^= v[0]; v[0] = std::rotl(v[0], 32);
        v[2] += v[3]; v[3] = std::rotl(v[3], 16); v[3] ^= v[2];
        v[0] += v[3]; v[3] = std::rotl(v[3], 21); v[3] ^= v[0];
        v[2] += v[1]; v[1] = std::rotl(v[1], 17); v[1] ^= v[2]; v[2] = std::rotl(v[2], 32);
    }
}

void sip_word(SipState& state, std::uint64_t word)
{
    state.v[3] ^= word;
    sip_rounds(state, 2);
    state.v[0] ^= word;
}

// Pending bytes carry over between calls, so "ab" then "c" digests like "abc": where one text ends
// leaves no trace.
void sip_bytes(SipState& state, std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // With 3 bytes pending, a 13-byte text first gives five to fill that word, then its last
        // eight are copied whole.
        if (state.pending_bytes == 0 && text.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            sip_word(state, word);
            // The loop's own step adds the eighth.
            i += 7;
            state.total += 8;
            continue;
        }
        // Without the unsigned cast, a byte from 0x80 up would sign-extend where char is signed
        // and spoil the higher bytes.
        state.pending |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i]))
            << (8 * state.pending_bytes);
        ++state.total;
        if (++state.pending_bytes == 8) {
            sip_word(state, state.pending);
            state.pending = 0;
            state.pending_bytes = 0;
        }
    }
}

std::uint64_t sip_finish(SipState& state)
{
    // At most seven bytes are pending, so the top byte is free for the length modulo 256: 0x0B
    // after 11 bytes, with three pending below.
    sip_word(state, state.total << 56 | state.pending);
    state.v[2] ^= 0xFF;
    sip_rounds(state, 4);
    return state.v[0] ^ state.v[1] ^ state.v[2] ^ state.v[3];
}
