// SipHash-2-4: a keyed digest whose collisions cannot be found without its
// key, for the entry table's strong digest. A digest absorbs words and byte
// streams in any mix, then finishes.
#pragma once

#include <cstdint>
#include <string_view>

struct SipState {
    std::uint64_t v[4];
    std::uint64_t pending = 0;     // bytes not yet a whole word
    unsigned pending_bytes = 0;
    std::uint64_t total = 0;       // bytes absorbed
};

// A digest keyed with the two words.
SipState sip_start(std::uint64_t k0, std::uint64_t k1);

// Absorbs a whole word, which the length that finishes the digest leaves
// out; only where no bytes are pending.
void sip_word(SipState& state, std::uint64_t word);

void sip_bytes(SipState& state, std::string_view text);

std::uint64_t sip_finish(SipState& state);
