// SipHash-2-4 against the reference vectors of its authors' paper: key
// 00 01 ... 0F, messages 00 01 ... of each length.
#include "siphash.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::uint64_t digest_of(std::size_t length, std::size_t split)
{
    std::string message;
    for (std::size_t i = 0; i < length; ++i)
        message += static_cast<char>(i);
    SipState state = sip_start(0x0706050403020100, 0x0F0E0D0C0B0A0908);
    // Absorbed in two pieces: a digest does not depend on how its bytes come.
    sip_bytes(state, std::string_view(message).substr(0, split));
    sip_bytes(state, std::string_view(message).substr(split));
    return sip_finish(state);
}

TEST(SipHash, GivesTheReferenceDigests)
{
    for (std::size_t split : {0, 3, 8}) {
        EXPECT_EQ(digest_of(0, 0), 0x726FDB47DD0E0E31u);
        EXPECT_EQ(digest_of(8, split), 0x93F5F5799A932462u) << split;
        EXPECT_EQ(digest_of(15, split), 0xA129CA6149BE45E5u) << split;
    }
}

}  // namespace
