// What a registry read gives (empty, a text or a signed 32-bit integer), and the
// reading conversions every program applies to it.
#pragma once

#include <QString>
#include <cstdint>
#include <variant>

class RegValue {
public:
    enum class Kind { Empty, Text, Integer };

    RegValue() = default;
    static RegValue text(const QString &t) { return RegValue(t); }
    static RegValue integer(std::int32_t i) { return RegValue(i); }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isEmpty() const { return kind() == Kind::Empty; }
    bool isText() const { return kind() == Kind::Text; }
    bool isInteger() const { return kind() == Kind::Integer; }
    // The raw alternatives; only meaningful for their own kind.
    QString rawText() const { return isText() ? std::get<QString>(m_value) : QString(); }
    std::int32_t rawInteger() const { return isInteger() ? std::get<std::int32_t>(m_value) : 0; }

    // text: empty gives "", an integer its decimal digits.
    QString toText() const;
    // number (16-bit) and long (32-bit): empty gives 0; a numeric text is rounded,
    // halves to even. Raises type mismatch (13) or overflow (6).
    std::int16_t toNumber() const;
    std::int32_t toLong() const;
    // flag: empty gives false; numbers are true when not 0; "True"/"False" in any
    // case. Raises type mismatch for any other text, "" included.
    bool toFlag() const;
    // = number: empty counts as 0. Raises type mismatch for a text that is no number.
    bool equalsNumber(double number) const;

    // The same conversions where a value changed by hand into something that does not
    // convert counts as the fallback instead of raising.
    std::int16_t toNumberOr(std::int16_t fallback) const noexcept;
    std::int32_t toLongOr(std::int32_t fallback) const noexcept;
    bool toFlagOr(bool fallback) const noexcept;

    bool operator==(const RegValue &other) const = default;

private:
    explicit RegValue(const QString &t) : m_value(t) { }
    explicit RegValue(std::int32_t i) : m_value(i) { }

    std::variant<std::monostate, QString, std::int32_t> m_value;
};

// A numeric text as the readers accept it: blanks around, a sign, digits and an
// optional decimal fraction. Returns false when the text is no number.
struct NumericText {
    bool negative = false;
    QString integerDigits; // without leading zeros, "" for zero
    QString fractionDigits; // without trailing zeros
};
bool parseNumericText(const QString &text, NumericText &out);

// The number rounded to the nearest whole number, halves to even; false when it does
// not fit into the range [min, max].
bool roundNumericText(const NumericText &number, std::int64_t min, std::int64_t max, std::int64_t &out);
