// Fuzz target: reading amount texts and writing amount columns.
//
// Input: the amount text; its first four bytes are also taken as a single
// -precision value to format.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "amount.h"
#include "harness.h"

namespace {

// The column as "%13.2f" writes it, where that is what the rules give too:
// no halfway case, and not a total that rounds to zero.
bool printf_applies(float value, std::string& column)
{
    double twice_hundredths = static_cast<double>(value) * 200;
    if (std::fabs(std::fmod(twice_hundredths, 2.0)) == 1.0)
        return false;
    char text[64];
    std::snprintf(text, sizeof text, "%13.2f", static_cast<double>(value));
    column = text;
    return column.find_first_not_of(" -0.") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    float amount = convert_amount(text);
    require(std::isfinite(amount), "an amount that is not finite");
    require(amount == 0.0f ? !std::signbit(amount) : std::fabs(amount) >= FLT_MIN,
            "a negative zero or a value below the smallest normal");
    std::string column = format_amount(amount);
    require(column.size() >= 13, "an amount column narrower than 13");

    // A field read as it stands is its text without commas.
    std::string kept = text;
    std::erase(kept, ',');
    require(std::bit_cast<std::uint32_t>(read_amount_field(text))
                == std::bit_cast<std::uint32_t>(convert_amount(kept)),
            "a field read unlike its text without commas");

    // Trailing zeros after the point change nothing.
    if (text.find_first_of("eE") == std::string::npos && text.find('.') != std::string::npos)
        require(convert_amount(text + "000") == amount, "trailing zeros changed an amount");

    if (size >= 4) {
        std::uint32_t bits;
        std::memcpy(&bits, data, 4);
        float value = std::bit_cast<float>(bits);
        std::string expected;
        if (std::isfinite(value) && printf_applies(value, expected))
            require(format_amount(value) == expected, "an amount column unlike printf");
        if (std::isinf(value))
            require(format_amount(value) == std::string(39, '*'), "infinity not as asterisks");
    }
    return 0;
}
