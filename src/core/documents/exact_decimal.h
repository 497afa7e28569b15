#pragma once

// An exact decimal number of any length: a sign, decimal digits and the
// number of digits after the point. Sums of quantities are made with it so
// that 0,1 + 0,2 is exactly 0,3.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vantorelle::documents {

class ExactDecimal {
public:
    ExactDecimal() = default;
    explicit ExactDecimal(qint64 value);

    // Reads "[+-]digits[.digits][e[+-]digits]" (also ".5" and "5."); any
    // Unicode decimal digits count. nullopt for anything else.
    static std::optional<ExactDecimal> parse(const QString& text);

    ExactDecimal operator+(const ExactDecimal& other) const;
    ExactDecimal& operator+=(const ExactDecimal& other);
    ExactDecimal operator-() const;

    // Numeric comparison (1.50 equals 1.5).
    bool operator==(const ExactDecimal& other) const;
    bool operator<(const ExactDecimal& other) const;

    bool is_zero() const;
    bool is_negative() const { return m_negative && !is_zero(); }

    // Plain notation with a point, every digit kept: "-1500.50".
    QString to_plain_string() const;

private:
    // Digits of the magnitude, least significant first, without leading
    // (most significant) zeros; empty for zero.
    std::vector<std::uint8_t> m_digits;
    int m_scale = 0; // digits after the point
    bool m_negative = false;

    void trim();
    std::vector<std::uint8_t> digits_at_scale(int scale) const;
    static int compare_magnitude(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
};

} // namespace vantorelle::documents
