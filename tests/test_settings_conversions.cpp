// The reading conversions every program applies to registry values.
#include "common/RegValue.h"
#include "platform/core/RuntimeError.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

RegValue T(const char *t)
{
    return RegValue::text(QString::fromUtf8(t));
}

// nullopt: the conversion raises.
template <typename Fn> auto attempt(Fn fn) -> std::optional<decltype(fn())>
{
    // Only pw::RuntimeError turns into nullopt. Another exception type passes through and fails
    // the test, so a wrong kind of failure is not mistaken for a refused conversion.
    try {
        return fn();
    } catch (const pw::RuntimeError &) {
        return std::nullopt;
    }
}

// Gives 0 when fn returns normally, so comparing the result with 13 or 6 also fails if nothing was
// raised.
long errorNumber(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const pw::RuntimeError &e) {
        return e.number();
    }
    return 0;
}

TEST(Conversions, Text)
{
    EXPECT_EQ(RegValue().toText(), "");
    EXPECT_EQ(RegValue::integer(-12).toText(), "-12");
    EXPECT_EQ(T(" x ").toText(), " x ");
}

TEST(Conversions, Numbers)
{
    struct Case {
        RegValue in;
        std::optional<std::int32_t> asLong;
        std::optional<std::int16_t> asNumber;
    };
    // A missing value reads as 0, but an empty text raises. Halves round to the even neighbour:
    // 2.5 gives 2 and 3.5 gives 4, while 2.51 is past the half and gives 3. 32768 still fits 32
    // bits but not 16, so only the second column is nullopt.
    const Case cases[] = {
        {RegValue(), 0, 0},
        {RegValue::integer(5), 5, 5},
        {T("5"), 5, 5},
        {T("  42  "), 42, 42},
        {T("-7"), -7, -7},
        {T("+3"), 3, 3},
        {T("2.5"), 2, 2},
        {T("3.5"), 4, 4},
        {T("-2.5"), -2, -2},
        {T("2.51"), 3, 3},
        {T("0.5"), 0, 0},
        {T(".5"), 0, 0},
        {T("2.50000"), 2, 2},
        {T("32767"), 32767, 32767},
        {T("32768"), 32768, std::nullopt},
        {T("2147483647"), 2147483647, std::nullopt},
        {T("2147483648"), std::nullopt, std::nullopt},
        {RegValue::integer(40000), 40000, std::nullopt},
        {T(""), std::nullopt, std::nullopt},
        {T("abc"), std::nullopt, std::nullopt},
        {T("1 2"), std::nullopt, std::nullopt},
        {T("-"), std::nullopt, std::nullopt},
        {T("True"), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(attempt([&] { return c.in.toLong(); }), c.asLong) << c.in.toText().toStdString();
        EXPECT_EQ(attempt([&] { return c.in.toNumber(); }), c.asNumber) << c.in.toText().toStdString();
    }
    // The two failures have different numbers: 13 for text that is no number, 6 for a number
    // outside the target's range.
    EXPECT_EQ(errorNumber([] { T("").toLong(); }), 13);
    EXPECT_EQ(errorNumber([] { T("99999").toNumber(); }), 6);
}

TEST(Conversions, Flags)
{
    struct Case {
        RegValue in;
        std::optional<bool> flag;
    };
    // A flag is true for a nonzero number before any rounding: 0.4 is true although it would round
    // to 0. The words true and false match in any case shown here, but other words raise.
    const Case cases[] = {
        {RegValue(), false},
        {T("1"), true},
        {T("-1"), true},
        {T("0"), false},
        {T("True"), true},
        {T("true"), true},
        {T("FALSE"), false},
        {T("0.4"), true},
        {RegValue::integer(0), false},
        {RegValue::integer(5), true},
        {T(""), std::nullopt},
        {T("yes"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(attempt([&] { return c.in.toFlag(); }), c.flag) << c.in.toText().toStdString();
}

TEST(Conversions, FallbackWhereAValueDoesNotConvert)
{
    EXPECT_EQ(T("abc").toNumberOr(-1), -1);
    // Out of range counts as not converting: 99999 exceeds 32767, so the fallback 7 comes back,
    // not a cut number.
    EXPECT_EQ(T("99999").toNumberOr(7), 7);
    EXPECT_EQ(T("12").toNumberOr(7), 12);
    EXPECT_EQ(RegValue().toLongOr(5), 0); // missing is 0, not the fallback
    EXPECT_EQ(T("").toLongOr(5), 5);
    EXPECT_FALSE(T("yes").toFlagOr(false));
    EXPECT_TRUE(T("True").toFlagOr(false));
}

TEST(Conversions, EqualsNumber)
{
    EXPECT_TRUE(RegValue().equalsNumber(0));
    EXPECT_TRUE(T("3").equalsNumber(3));
    EXPECT_TRUE(T(" 3.0 ").equalsNumber(3));
    // Rules out truncation, which would make 3.5 equal to 3.
    EXPECT_FALSE(T("3.5").equalsNumber(3));
    EXPECT_TRUE(RegValue::integer(2).equalsNumber(2));
    // Text that is no number raises instead of comparing unequal, and an empty text does so even
    // against 0, which a missing value equals.
    EXPECT_EQ(errorNumber([] { T("x").equalsNumber(3); }), 13);
    EXPECT_EQ(errorNumber([] { T("").equalsNumber(0); }), 13);
}

} // namespace
