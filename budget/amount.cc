// Amounts: reading an item's amount text and writing a total's column.
#include "amount.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "report_layout.h"

static constexpr std::size_t SIGNIFICANT_DIGITS = 17;
static constexpr std::size_t OVERFLOW_WIDTH = 39;

// Far beyond the range of a double in both directions, so clamping a decimal
// exponent to it never changes the result.
static constexpr std::int64_t EXPONENT_LIMIT = 100000;

// An exponent is read up to this much: beyond the length of any text, whose
// digits may move the point back by as many places before the exponent counts.
static constexpr std::int64_t EXPONENT_READ_LIMIT = 1000000000000000;

static bool is_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

static bool is_blank(unsigned char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// A decimal number as its kept significant digits times a power of ten.
struct Decimal {
    bool negative = false;
    bool has_digits = false;
    std::uint64_t digits = 0;   // the kept significant digits, below 10^17
    std::size_t count = 0;      // how many were kept, at most 17
    std::int64_t scale = 0;     // value = digits * 10^scale
};

// Reads a run of digits from position i into the number; digits after
// the point lower the scale, dropped digits before it raise it.
// @return the position of the first byte that is not a digit.
[[gnu::always_inline]] inline static std::size_t read_digits(std::string_view text, std::size_t i,
                                                             bool after_point, Decimal& number)
{
    const char* bytes = text.data();
    const std::size_t size = text.size();
    const std::size_t first = i;
    std::uint64_t digits = number.digits;
    std::size_t count = number.count;
    if (count == 0) {
        while (i < size && bytes[i] == '0')  // leading zeros only hold a place
            ++i;
    }
    std::size_t dropped = 0;
    for (; i < size; ++i) {
        unsigned digit = static_cast<unsigned char>(bytes[i]) - unsigned{'0'};
        if (digit > 9)
            break;
        if (count < SIGNIFICANT_DIGITS) {
            digits = digits * 10 + digit;
            ++count;
        } else {
            ++dropped;
        }
    }
    // After the point every digit but the dropped ones lowers the scale;
    // before it the dropped ones raise it, as they keep their place value.
    std::size_t read = i - first;
    number.scale += after_point ? -static_cast<std::int64_t>(read - dropped)
                                : static_cast<std::int64_t>(dropped);
    number.digits = digits;
    number.count = count;
    number.has_digits = number.has_digits || i != first;
    return i;
}

// Reads digits with at most one point from position i.
// @return the position of the first byte that is not part of them.
static std::size_t read_mantissa(std::string_view text, std::size_t i, Decimal& number)
{
    i = read_digits(text, i, false, number);
    if (i < text.size() && text[i] == '.')
        i = read_digits(text, i + 1, true, number);
    return i;
}

// Reads an exponent at position i: "e" or "E", an optional sign and at least
// one digit; anything less is not an exponent and leaves the number alone.
// @return the position of the first byte that is not part of it.
static std::size_t read_exponent(std::string_view text, std::size_t i, Decimal& number)
{
    const std::size_t start = i;
    if (i >= text.size() || (text[i] != 'e' && text[i] != 'E'))
        return start;
    bool negative = false;
    if (++i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || !is_digit(text[i]))
        return start;
    std::int64_t exponent = 0;
    for (; i < text.size() && is_digit(text[i]); ++i)
        exponent = std::min(exponent * 10 + (text[i] - '0'), EXPONENT_READ_LIMIT);
    number.scale += negative ? -exponent : exponent;
    return i;
}

// @return the position of the first byte that is not part of the number
//         (0 when it has no digits).
static std::size_t read_decimal(std::string_view text, Decimal& number)
{
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        number.negative = text[i++] == '-';
    i = read_mantissa(text, i, number);
    if (!number.has_digits)
        return 0;
    return read_exponent(text, i, number);
}

// Powers of ten that a double holds exactly.
static constexpr double exact_powers[] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The kept digits times 10^scale, rounded correctly to double; out of
// range gives infinity or zero. When the digits and the power of ten are
// both exact doubles, one multiplication or division rounds correctly by
// itself; that covers nearly every amount without a conversion through text.
static double to_double(const Decimal& number)
{
    constexpr std::size_t exact_digits = 15;
    constexpr std::int64_t exact_scale = std::size(exact_powers) - 1;
    double value;
    if (number.count <= exact_digits && number.scale >= -exact_scale && number.scale <= exact_scale) {
        double digits = static_cast<double>(number.digits);
        value = number.scale < 0 ? digits / exact_powers[-number.scale]
                                 : digits * exact_powers[number.scale];
    } else {
        std::int64_t scale = std::clamp(number.scale, -EXPONENT_LIMIT, EXPONENT_LIMIT);
        std::string text = std::to_string(number.digits) + "e" + std::to_string(scale);
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc::result_out_of_range)
            value = scale > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return number.negative ? -value : value;
}

// Adds one half at the first bit that single precision drops and cuts the
// rest off, so halfway cases go away from zero. Magnitudes that single
// precision cannot hold as normal numbers are pinned: too large to the
// largest finite value with the sign, too small to +0.
static float narrow(double value)
{
    constexpr float largest = std::numeric_limits<float>::max();
    if (!std::isfinite(value))
        return std::signbit(value) ? -largest : largest;
    constexpr int dropped_bits = 52 - 23;
    constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    std::uint64_t magnitude = bits & ~sign_bit;
    magnitude += std::uint64_t{1} << (dropped_bits - 1);
    magnitude &= ~((std::uint64_t{1} << dropped_bits) - 1);
    double rounded = std::bit_cast<double>(magnitude);
    if (rounded >= 0x1p128)
        rounded = largest;
    else if (rounded < 0x1p-126)
        return 0.0f;
    float result = static_cast<float>(rounded);
    return (bits & sign_bit) ? -result : result;
}

float convert_amount(std::string_view text)
{
    Decimal number;
    read_decimal(text, number);
    if (number.count == 0)
        return 0.0f;
    return narrow(to_double(number));
}

std::size_t amount_length(std::string_view text)
{
    Decimal number;
    return read_decimal(text, number);
}

std::string without_commas(std::string_view field)
{
    std::string kept;
    for (char c : field)
        if (c != ',')
            kept += c;
    return kept;
}

// What each byte adds to an amount field read as it stands, as one number:
// the factor the digits so far are multiplied by and the value then added
// (10 and the digit for a digit, 1 and 0 for anything else), and counts of
// digits, points and other bytes, each in sixteen bits of its own, wide
// enough that the counts of a short field never run into each other. A
// comma adds nothing to any of them.
static constexpr unsigned VALUE_SHIFT = 4, DIGIT_SHIFT = 16, POINT_SHIFT = 32, OTHER_SHIFT = 48;
static constexpr std::uint64_t FACTOR_BITS = 0xF, VALUE_BITS = 0xF, COUNT_BITS = 0xFFFF;
static constexpr std::uint64_t COUNTS = ~std::uint64_t{0xFF};
static constexpr std::size_t SHORT_FIELD = 64;  // far below 2^16
static constexpr std::array<std::uint64_t, 256> field_bytes = [] {
    constexpr std::uint64_t one = 1;
    std::array<std::uint64_t, 256> bytes{};
    bytes.fill(one << OTHER_SHIFT | 1);
    for (std::uint64_t digit = 0; digit <= 9; ++digit)
        bytes['0' + digit] = one << DIGIT_SHIFT | digit << VALUE_SHIFT | 10;
    bytes[','] = 1;
    bytes['.'] = one << POINT_SHIFT | 1;
    return bytes;
}();

static std::uint64_t count_at(std::uint64_t counts, unsigned shift)
{
    return counts >> shift & COUNT_BITS;
}

// Most amounts are a minus or nothing, then at most 15 digits with commas
// among them and at most one point: their digits are an exact double, and
// so is the power of ten, and one division rounds correctly. Anything else
// (blanks, a plus, an exponent, more digits, other bytes) goes to the
// reader of the whole grammar, commas left out first. The loop has no
// branch but its own: where the separators stand differs from amount to
// amount, and a processor's guess at that would often be wrong.
// A plain amount has at most this many digits: they, and the power of ten,
// are exact doubles, and one division rounds correctly.
static constexpr std::uint64_t EXACT_DIGITS = 15;

// The value of a plain amount's digits with this many of them after the point.
static float plain_value(std::uint64_t digits, std::uint64_t decimals, bool negative)
{
    if (digits == 0)
        return 0.0f;
    double value = static_cast<double>(digits) / exact_powers[decimals];
    return narrow(negative ? -value : value);
}

// Nearly every amount has two decimals: a minus or nothing, digits with
// commas among them, a point and two digits. Its whole part is read in a
// loop that does less per byte than the one below, and the two decimals
// without one. Its digits are counted by the bytes that are not digits,
// which are few. It reads what the loop below would; any other field is
// left to that loop.
// @return false for a field of another form.
static bool read_cents_amount(std::string_view field, float& amount)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(field.data());
    std::size_t size = field.size();
    if (size < 3 || size > SHORT_FIELD || p[size - 3] != '.')
        return false;
    unsigned tens = p[size - 2] - unsigned{'0'}, ones = p[size - 1] - unsigned{'0'};
    bool negative = p[0] == '-';
    std::uint64_t whole = 0, commas = 0;
    bool other = tens > 9 || ones > 9;
    for (std::size_t i = negative; i < size - 3; ++i) {
        if (unsigned digit = p[i] - unsigned{'0'}; digit <= 9) {
            whole = whole * 10 + digit;
        } else {
            other |= p[i] != ',';
            ++commas;
        }
    }
    std::uint64_t count = size - 3 - negative - commas;
    if (other || count + 2 > EXACT_DIGITS)
        return false;
    amount = plain_value(whole * 100 + tens * 10 + ones, 2, negative);
    return true;
}

float read_amount_field(std::string_view field)
{
    if (float amount; read_cents_amount(field, amount))
        return amount;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(field.data());
    const unsigned char* const end = p + field.size();
    bool negative = p != end && *p == '-';
    p += negative;
    std::uint64_t digits = 0, counts = 0, decimals = 0, after_point = 0;
    if (field.size() <= SHORT_FIELD) {
        for (; p != end; ++p) {
            std::uint64_t byte = field_bytes[*p];
            digits = digits * (byte & FACTOR_BITS) + (byte >> VALUE_SHIFT & VALUE_BITS);
            after_point |= byte >> POINT_SHIFT & 1;
            decimals += byte >> DIGIT_SHIFT & after_point;
            counts += byte & COUNTS;
        }
    }
    std::uint64_t count = count_at(counts, DIGIT_SHIFT);
    if (p != end || count == 0 || count > EXACT_DIGITS || count_at(counts, POINT_SHIFT) > 1
        || count_at(counts, OTHER_SHIFT) != 0)
        return convert_amount(without_commas(field));
    return plain_value(digits, decimals, negative);
}

static constexpr std::size_t MOST_PLAIN_DIGITS = 100;

std::string exact_amount(std::string_view field)
{
    Decimal number;
    read_decimal(without_commas(field), number);
    if (number.digits == 0)
        return "0.00";
    std::string digits = std::to_string(number.digits);
    std::int64_t scale = number.scale;
    for (; digits.back() == '0'; ++scale)
        digits.pop_back();
    std::string exact = number.negative ? "-" : "";
    const auto count = static_cast<std::int64_t>(digits.size());
    const std::int64_t whole = count + scale;  // digits before the point
    const std::int64_t places = std::max<std::int64_t>(2, -scale);
    if (std::max<std::int64_t>(whole, 1) + places > static_cast<std::int64_t>(MOST_PLAIN_DIGITS)) {
        exact += digits[0];
        if (count > 1)
            exact.append(".").append(digits, 1);
        exact.append(whole > 0 ? "E+" : "E").append(std::to_string(whole - 1));
        return exact;
    }
    if (scale > 0)
        digits.append(static_cast<std::size_t>(scale), '0');
    if (whole <= 0)
        digits.insert(0, static_cast<std::size_t>(1 - whole), '0');
    const std::size_t point = digits.size() - static_cast<std::size_t>(std::max<std::int64_t>(-scale, 0));
    exact.append(digits, 0, point).append(".").append(digits, point);
    exact.append(static_cast<std::size_t>(places) - (digits.size() - point), '0');
    return exact;
}

// Doubles a number held as decimal digits, most significant first.
static void double_decimal(std::string& digits)
{
    int carry = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int doubled = (*it - '0') * 2 + carry;
        *it = static_cast<char>('0' + doubled % 10);
        carry = doubled / 10;
    }
    if (carry)
        digits.insert(digits.begin(), '1');
}

// The magnitude of a finite single-precision value below 2^24 in hundredths,
// rounded with halfway cases away from zero: below 2^31, so a machine word
// holds it.
// @return false for a larger value.
static bool small_hundredths(float value, std::uint64_t& hundredths)
{
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    std::uint32_t biased = (bits >> 23) & 0xFF;
    std::uint64_t mantissa = bits & 0x7FFFFF;
    int exponent = -149;  // value = mantissa * 2^exponent
    if (biased != 0) {
        mantissa |= 0x800000;
        exponent = static_cast<int>(biased) - 150;
    }
    if (exponent >= 0)
        return false;
    std::uint64_t scaled = mantissa * 100;  // below 2^31
    int shift = -exponent;
    if (shift > 32) {
        hundredths = 0;
        return true;
    }
    hundredths = scaled >> shift;
    std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    if (rest >= (std::uint64_t{1} << (shift - 1)))
        ++hundredths;
    return true;
}

// A finite single-precision value of at least 2^24 is a whole number: its
// digits, found by doubling the mantissa's as often as the exponent says.
static std::string whole_number_digits(float value)
{
    std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    std::string digits = std::to_string((bits & 0x7FFFFF) | 0x800000);
    for (int i = static_cast<int>((bits >> 23) & 0xFF) - 150; i > 0; --i)
        double_decimal(digits);
    return digits;
}

// The amount's text in its column: spaces before it up to the column's
// width, none when it is wider.
static std::string right_aligned(std::string_view text)
{
    std::string column(std::max(text.size(), TOTAL_WIDTH) - text.size(), ' ');
    column.append(text);
    return column;
}

// Hundredths that a machine word holds, written straight into the column:
// two decimals, the point, at least one digit before it, and a minus for a
// total that does not round to zero.
static std::string small_amount_column(std::uint64_t hundredths, bool negative)
{
    char text[32];
    char* end = text + sizeof text;
    char* start = end;
    for (int decimals = 0; decimals < 2; ++decimals, hundredths /= 10)
        *--start = static_cast<char>('0' + hundredths % 10);
    *--start = '.';
    do {
        *--start = static_cast<char>('0' + hundredths % 10);
        hundredths /= 10;
    } while (hundredths != 0);
    if (negative)
        *--start = '-';
    return right_aligned(std::string_view(start, static_cast<std::size_t>(end - start)));
}

// A total of 2^24 and more is whole, so never zero and its hundredths are
// "00".
std::string format_amount(float total)
{
    if (!std::isfinite(total))
        return std::string(OVERFLOW_WIDTH, '*');
    std::uint64_t small;
    if (small_hundredths(total, small))
        return small_amount_column(small, std::signbit(total) && small != 0);
    std::string text = std::signbit(total) ? "-" : "";
    text += whole_number_digits(total);
    text += ".00";
    return right_aligned(text);
}
