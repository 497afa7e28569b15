/*
 * Implements a signed decimal of any length, stored as base-ten digits in a vector, least
 * significant first, with a count of fraction digits. parse and the integer constructor build
 * values. operator+ aligns both operands to the larger scale and then adds or subtracts their
 * magnitudes. Negation, comparison and is_zero are built on top of operator+. trim keeps the
 * vector free of most-significant zeros, which compare_magnitude relies on. Trailing fraction
 * zeros are kept, so to_plain_string may print "0.50".
 */
#include "core/documents/exact_decimal.h"

#include <algorithm>

namespace vantorelle::documents {

ExactDecimal::ExactDecimal(qint64 value)
{
    m_negative = value < 0;
    // Work on the unsigned magnitude so that the smallest qint64 is exact too.
    quint64 magnitude = m_negative ? quint64(0) - static_cast<quint64>(value) : static_cast<quint64>(value);
    // Zero leaves the vector empty, which is the zero representation.
    while (magnitude > 0) {
        m_digits.push_back(static_cast<std::uint8_t>(magnitude % 10));
        magnitude /= 10;
    }
}

// A leading sign is optional, any number of digits may follow, and a second point ends the digit
// loop. "-0" parses to a zero that is not negative.
std::optional<ExactDecimal> ExactDecimal::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype pos = 0;
    const qsizetype size = trimmed.size();
    bool negative = false;
    if (pos < size && (trimmed[pos] == QLatin1Char('+') || trimmed[pos] == QLatin1Char('-'))) {
        negative = trimmed[pos] == QLatin1Char('-');
        ++pos;
    }
    std::vector<std::uint8_t> most_first;
    int fraction_digits = 0;
    bool any_digit = false;
    bool in_fraction = false;
    for (; pos < size; ++pos) {
        const QChar ch = trimmed[pos];
        if (ch == QLatin1Char('.') && !in_fraction) {
            in_fraction = true;
            continue;
        }
        // digitValue also accepts Unicode digits from other scripts; any other character ends the
        // mantissa.
        const int digit = ch.digitValue();
        if (digit < 0 || digit > 9) {
            break;
        }
        any_digit = true;
        most_first.push_back(static_cast<std::uint8_t>(digit));
        if (in_fraction) {
            ++fraction_digits;
        }
    }
    // This rejects "", "+" and "." alone.
    if (!any_digit) {
        return std::nullopt;
    }
    qint64 exponent = 0;
    if (pos < size && (trimmed[pos] == QLatin1Char('e') || trimmed[pos] == QLatin1Char('E'))) {
        ++pos;
        bool exponent_negative = false;
        if (pos < size && (trimmed[pos] == QLatin1Char('+') || trimmed[pos] == QLatin1Char('-'))) {
            exponent_negative = trimmed[pos] == QLatin1Char('-');
            ++pos;
        }
        bool exponent_digit = false;
        for (; pos < size; ++pos) {
            const int digit = trimmed[pos].digitValue();
            if (digit < 0 || digit > 9) {
                break;
            }
            exponent_digit = true;
            exponent = exponent * 10 + digit;
            if (exponent > 100000) {
                return std::nullopt; // no quantity needs such an exponent
            }
        }
        if (!exponent_digit) {
            return std::nullopt;
        }
        if (exponent_negative) {
            exponent = -exponent;
        }
    }
    // Trailing text such as "5kg" makes the whole parse fail.
    if (pos != size) {
        return std::nullopt;
    }
    ExactDecimal result;
    result.m_negative = negative;
    result.m_digits.assign(most_first.rbegin(), most_first.rend());
    // The exponent moves the point. "1.25e1" has 2 fraction digits and exponent 1, giving scale 1,
    // that is 12.5. "5e2" gives scale -2, so two zeros are pushed in at the low end, giving 500
    // with scale 0.
    qint64 scale = fraction_digits - exponent;
    if (scale < 0) {
        result.m_digits.insert(result.m_digits.begin(), static_cast<size_t>(-scale), 0);
        scale = 0;
    }
    result.m_scale = static_cast<int>(scale);
    // Trim removes only high-order zeros ("007" becomes 7); fraction zeros such as those of "1.50"
    // stay.
    result.trim();
    return result;
}

void ExactDecimal::trim()
{
    while (!m_digits.empty() && m_digits.back() == 0) {
        m_digits.pop_back();
    }
}

// Each zero inserted at the low end multiplies the digit integer by ten. For example, 1.5 stored
// as [5,1] becomes [0,5,1] at scale 2, that is 150 hundredths. Callers here pass a scale no lower
// than m_scale.
std::vector<std::uint8_t> ExactDecimal::digits_at_scale(int scale) const
{
    std::vector<std::uint8_t> digits = m_digits;
    if (scale > m_scale && !digits.empty()) {
        digits.insert(digits.begin(), static_cast<size_t>(scale - m_scale), 0);
    }
    return digits;
}

// The magnitudes are compared by length first, then from the most significant digit. This is
// correct only because neither vector has high-order zeros.
int ExactDecimal::compare_magnitude(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    for (size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

ExactDecimal ExactDecimal::operator+(const ExactDecimal& other) const
{
    // Both operands are brought to the larger scale, and the result keeps that scale: 0.25 + 0.25
    // gives 0.50.
    const int scale = std::max(m_scale, other.m_scale);
    const std::vector<std::uint8_t> a = digits_at_scale(scale);
    const std::vector<std::uint8_t> b = other.digits_at_scale(scale);
    ExactDecimal result;
    result.m_scale = scale;
    if (m_negative == other.m_negative) {
        result.m_negative = m_negative;
        int carry = 0;
        // The carry condition adds a final digit when needed: 5 + 5 gives [0,1].
        for (size_t i = 0; i < std::max(a.size(), b.size()) || carry != 0; ++i) {
            int sum = carry;
            sum += i < a.size() ? a[i] : 0;
            sum += i < b.size() ? b[i] : 0;
            result.m_digits.push_back(static_cast<std::uint8_t>(sum % 10));
            carry = sum / 10;
        }
    } else {
        // With opposite signs the smaller magnitude is taken from the larger, and the result takes
        // the larger one's sign. For example, 1.5 + (-0.25) is 150 - 25 = 125 at scale 2, giving
        // 1.25.
        const int order = compare_magnitude(a, b);
        if (order == 0) {
            return ExactDecimal(); // exactly zero
        }
        const std::vector<std::uint8_t>& larger = order > 0 ? a : b;
        const std::vector<std::uint8_t>& smaller = order > 0 ? b : a;
        result.m_negative = order > 0 ? m_negative : other.m_negative;
        int borrow = 0;
        // No borrow is left after the last digit, because larger is at least smaller.
        for (size_t i = 0; i < larger.size(); ++i) {
            int difference = larger[i] - borrow - (i < smaller.size() ? smaller[i] : 0);
            borrow = difference < 0 ? 1 : 0;
            if (difference < 0) {
                difference += 10;
            }
            result.m_digits.push_back(static_cast<std::uint8_t>(difference));
        }
    }
    // Subtraction can leave high-order zeros (100 - 99 gives [1,0,0]), which must be removed
    // before compare_magnitude sees the result.
    result.trim();
    return result;
}

ExactDecimal& ExactDecimal::operator+=(const ExactDecimal& other)
{
    *this = *this + other;
    return *this;
}

// The digits are unchanged; for zero the flipped flag does not matter because is_negative also
// checks is_zero.
ExactDecimal ExactDecimal::operator-() const
{
    ExactDecimal result = *this;
    result.m_negative = !m_negative;
    return result;
}

bool ExactDecimal::is_zero() const
{
    return m_digits.empty();
}

// Comparing through subtraction makes the scales irrelevant, so 1.50 == 1.5.
bool ExactDecimal::operator==(const ExactDecimal& other) const
{
    return (*this + (-other)).is_zero();
}

bool ExactDecimal::operator<(const ExactDecimal& other) const
{
    return (*this + (-other)).is_negative();
}

// Digits are written most significant first, from the end of the vector.
QString ExactDecimal::to_plain_string() const
{
    QString digits;
    for (size_t i = m_digits.size(); i-- > 0;) {
        digits += QChar(u'0' + m_digits[i]);
    }
    // Padding ensures one digit before the point: digits "5" at scale 2 become "005", and then
    // "0.05". Zero at scale 0 gives "0".
    if (digits.size() <= m_scale) {
        digits = QString(m_scale - digits.size() + 1, QLatin1Char('0')) + digits;
    }
    QString text = digits;
    if (m_scale > 0) {
        text.insert(text.size() - m_scale, QLatin1Char('.'));
    }
    if (is_negative()) {
        text.prepend(QLatin1Char('-'));
    }
    return text;
}

} // namespace vantorelle::documents
