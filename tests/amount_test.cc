// Amount conversion and the amount column.
#include "amount.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <bit>

#include <gtest/gtest.h>

struct ConversionCase {
    const char* text;
    float expected;
};

// An amount with two decimals and the same value written with more digits
// and an exponent are the same number: the place of the point and the
// exponent must cancel out exactly, to the bit.
TEST(ConvertAmount, TwoDecimalsAgreeWithTheSameValueWithAnExponent)
{
    std::mt19937_64 random(17);
    auto check = [](std::uint64_t hundredths) {
        std::string digits = std::to_string(hundredths);
        std::string two_decimals = digits.size() > 2
            ? digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2)
            : "0." + std::string(2 - digits.size(), '0') + digits;
        float with_point = convert_amount(two_decimals);
        float with_exponent = convert_amount(digits + "000e-5");
        ASSERT_EQ(std::bit_cast<std::uint32_t>(with_point), std::bit_cast<std::uint32_t>(with_exponent))
            << two_decimals;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(convert_amount("-" + two_decimals)),
                  std::bit_cast<std::uint32_t>(-with_exponent)) << two_decimals;
    };
    for (std::uint64_t hundredths = 1; hundredths < 500000; ++hundredths)
        check(hundredths);
    for (int i = 0; i < 300000; ++i)
        check(1 + random() % 999999999999);
}

TEST(ConvertAmount, FollowsTheNumberGrammar)
{
    const ConversionCase cases[] = {
        {"1234.50", 1234.5f}, {"-12", -12.0f}, {"+7", 7.0f}, {"letters", 0.0f}, {"", 0.0f},
        {" \t\v\f5", 5.0f}, {"12abc", 12.0f}, {"1.2.3", 1.2f}, {".5", 0.5f}, {"5.", 5.0f},
        {".", 0.0f}, {"-", 0.0f}, {"+-5", 0.0f}, {"1e3", 1000.0f}, {"1E-2", 0.01f},
        {"2.5e1x", 25.0f}, {"1e", 1.0f}, {"1e+", 1.0f}, {"1e-x", 1.0f}, {".e5", 0.0f},
        {"0x10", 0.0f}, {"inf", 0.0f}, {"nan", 0.0f}, {"-infinity", 0.0f},
        {"0.000123", 0.000123f}, {"00012", 12.0f}, {"\x01" "5", 0.0f}, {"1e3 ", 1000.0f}, {"1e+-3", 1.0f},
        {"1e 3", 1.0f},
    };
    for (const ConversionCase& c : cases)
        EXPECT_EQ(convert_amount(c.text), c.expected) << '"' << c.text << '"';
}

// How much of a text the grammar reads: what a check of an amount reports
// as left unread.
TEST(AmountLength, IsThePartTheGrammarReads)
{
    const std::pair<const char*, std::size_t> cases[] = {
        {"1234.50", 7}, {"  -12", 5}, {"12abc", 2}, {"1.2.3", 3}, {"$12.00", 0}, {"", 0}, {"-", 0},
        {".", 0}, {"5.", 2}, {"1e3", 3}, {"1e", 1}, {"1e+", 1}, {"2.5e1x", 5}, {"12 ", 2}, {"1.25000", 7},
    };
    for (const auto& [text, length] : cases)
        EXPECT_EQ(amount_length(text), length) << '"' << text << '"';
}

TEST(ConvertAmount, KeepsSeventeenSignificantDigitsWithTheirPlaceValue)
{
    EXPECT_EQ(convert_amount("100000000000000000009"), 1e20f);
    EXPECT_EQ(convert_amount("0.00000000000000000000000000000000001234"), 1.234e-35f);
    // 1 + 2^-24 is the halfway point between 1 and the next single, and a
    // double; the text below lies above the midpoint between it and the
    // double before it, but its first 17 digits lie below that midpoint.
    // Read in full it would narrow up; cut to 17 digits it stays 1.
    EXPECT_EQ(convert_amount("1.000000059604644665"), 1.0f);
    EXPECT_EQ(convert_amount("1.0000000596046447"), std::nextafter(1.0f, 2.0f));
    // Places far beyond the range of any number still cancel out exactly.
    std::string zeros(1000000, '0');
    EXPECT_EQ(convert_amount("0." + zeros + "25e1000002"), 25.0f);
    EXPECT_EQ(convert_amount("25" + zeros + "e-1000000"), 25.0f);
    EXPECT_EQ(convert_amount("25" + zeros + "0123e-1000004"), 25.0f);
}

TEST(ConvertAmount, NarrowsHalfwayCasesAwayFromZero)
{
    EXPECT_EQ(convert_amount("16777217"), 16777218.0f);
    EXPECT_EQ(convert_amount("-16777217"), -16777218.0f);
    EXPECT_EQ(convert_amount("16777219"), 16777220.0f);
    EXPECT_EQ(convert_amount("16777216.9"), 16777216.0f);
    EXPECT_EQ(convert_amount("1677721.71e1"), 16777218.0f);
}

TEST(ConvertAmount, PinsWhatSinglePrecisionCannotHold)
{
    EXPECT_EQ(convert_amount("1e39"), FLT_MAX);
    EXPECT_EQ(convert_amount("-1e39"), -FLT_MAX);
    EXPECT_EQ(convert_amount("340282356779733661637539395458142568448"), FLT_MAX);  // 2^128 - 2^103 rounds up
    EXPECT_EQ(convert_amount("1e99999999999999999999"), FLT_MAX);
    EXPECT_EQ(convert_amount("1e400"), FLT_MAX);
    EXPECT_EQ(convert_amount("-1e400"), -FLT_MAX);
    for (const char* tiny : {"1e-39", "-1e-39", "1e-400", "-0", "-0.0e5", "1e-99999999999"}) {
        float value = convert_amount(tiny);
        EXPECT_EQ(value, 0.0f) << tiny;
        EXPECT_FALSE(std::signbit(value)) << tiny;
    }
    EXPECT_EQ(convert_amount("1.1754944e-38"), FLT_MIN);
}

static std::string commas_erased(std::string text)
{
    std::erase(text, ',');
    return text;
}

// Fields read as they stand give what their text without commas gives,
// bit for bit: plain short amounts and everything the shortcut hands on.
TEST(ReadAmountField, AgreesWithTheTextWithoutItsCommas)
{
    const char* fields[] = {
        "3,691.62", "-4,768.21", "0.00", "-0", "-0.00", "", ",", "-", ".", "-.", ",,5,,", "1,2,3.4,5",
        "-.5", "5.", "1.2.3", "12abc", "+7", " 5", "1e3", "1,0e-2", "999999999999999",
        "999,999,999,999,999", "9999999999999999", "0000000000000001", "123456789012.345",
        "16777217", "-16777217", "16777216.9", "0.000000000000001", "0.0000000000000001",
        "1.000000059604644665", "$12.00", "1.250,00", "12-", "--1",
        // Two decimals after a whole part: the common form, and its near misses.
        "-.50", ".00", "-0.00", "1.2.34", "--1.00", "1,2,3.45", "-9,999.99", "1234567890123.45",
        "12345678901234.56", "1,234,567,890,123.45", "1.5a", "a.50", " 1.50", "1e2.00", "1.-5", "+1.00",
        "0,000,000,000,001.00", "1.0\r0",
    };
    for (const char* field : fields) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read_amount_field(field)),
                  std::bit_cast<std::uint32_t>(convert_amount(commas_erased(field))))
            << '"' << field << '"';
    }
    std::mt19937 random(11);
    const std::string alphabet = "0123456789012345678901234567890123456789,,.-";
    for (int i = 0; i < 200000; ++i) {
        std::string field;
        for (int length = random() % 22; length > 0; --length)
            field += alphabet[random() % alphabet.size()];
        ASSERT_EQ(std::bit_cast<std::uint32_t>(read_amount_field(field)),
                  std::bit_cast<std::uint32_t>(convert_amount(commas_erased(field))))
            << '"' << field << '"';
    }
}

TEST(FormatAmount, WritesTheExactValueWithHalfwayCasesAwayFromZero)
{
    const std::pair<float, const char*> cases[] = {
        {0.0f, "         0.00"}, {-0.0f, "         0.00"}, {-0.5f, "        -0.50"},
        {1234.5f, "      1234.50"}, {0.125f, "         0.13"}, {2.625f, "         2.63"},
        {-0.125f, "        -0.13"}, {-0.004f, "         0.00"}, {0.375f, "         0.38"}, {-0.375f, "        -0.38"},
        {0.005f, "         0.00"},  // the single nearest 0.005 lies below it
        {1e10f, "10000000000.00"}, {-1e9f, "-1000000000.00"}, {123456789.0f, " 123456792.00"},
        {1e20f, "100000002004087734272.00"},
        {FLT_MAX, "340282346638528859811704183484516925440.00"},
        {std::numeric_limits<float>::denorm_min(), "         0.00"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(format_amount(value), expected) << value;
}

TEST(FormatAmount, WritesInfinityAsAsterisks)
{
    EXPECT_EQ(format_amount(INFINITY), std::string(39, '*'));
    EXPECT_EQ(format_amount(-INFINITY), std::string(39, '*'));
}

// Away from halfway cases the column must be what the C library writes for
// the exact value.
TEST(FormatAmount, AgreesWithPrintfWhereNoTieIsInvolved)
{
    std::mt19937 random(20261222);
    int compared = 0;
    while (compared < 200000) {
        float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isfinite(value))
            continue;
        double twice_hundredths = static_cast<double>(value) * 200;
        if (std::fabs(std::fmod(twice_hundredths, 2.0)) == 1.0)
            continue;  // a tie: printf would round it to even
        char expected[64];
        std::snprintf(expected, sizeof expected, "%13.2f", static_cast<double>(value));
        std::string text = expected;
        if (text.find_first_not_of(" -0.") == std::string::npos)
            text = "         0.00";  // printf keeps the sign of a total that rounds to zero
        ASSERT_EQ(format_amount(value), text) << std::hexfloat << value;
        ++compared;
    }
}

// The number a field denotes, before any rounding, written exactly: what
// an export gives a database beside the value the program adds.
TEST(ExactAmount, IsTheDecimalTheFieldDenotes)
{
    const std::pair<const char*, std::string> cases[] = {
        {"1,250.00", "1250.00"}, {"1234567.89", "1234567.89"}, {"1.250,00", "1.25"}, {"$12.00", "0.00"},
        {"-0", "0.00"}, {"0.000123", "0.000123"}, {"5", "5.00"}, {"  -7", "-7.00"}, {"12.5e1", "125.00"},
        {"1e400", "1E+400"}, {"-1e-400", "-1E-400"}, {"1.5e99", "1.5E+99"},
        {"1.5e97", "15" + std::string(96, '0') + ".00"},
        {"100000000000000000009", "100000000000000000000.00"},  // 17 significant digits are kept
    };
    for (const auto& [field, exact] : cases)
        EXPECT_EQ(exact_amount(field), exact) << '"' << field << '"';
}
