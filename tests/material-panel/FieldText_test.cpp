#include "material_panel/FieldText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace ostrel::panel;

TEST(FieldText, LeadingFloatReadsTheNumberAtTheStartOfAField) {
  struct Case {
    const char* text;
    float expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (const Case& c : std::initializer_list<Case>{
           {"1.52", 1.52f}, {"  -3.5x", -3.5f}, {"+7", 7.0f}, {".5", 0.5f}, {"1e3", 1000.0f}, {"50.4abc", 50.4f},
           {"", 0.0f}, {"abc", 0.0f}, {"-", 0.0f}, {".", 0.0f}, {"inf", 0.0f}, {"nan", 0.0f}, {"1e999", inf},
           {"-1e999", -inf}, {"1e-999", 0.0f}, {"1e39", inf}}) {
    EXPECT_EQ(leadingFloat(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(FieldText, LeadingIntTakesTheIntegerPartAndSaturates) {
  struct Case {
    const char* text;
    int expected;
  };
  for (const Case& c : std::initializer_list<Case>{{"1.9", 1},
                                                   {" -42abc", -42},
                                                   {"+5", 5},
                                                   {".5", 0},
                                                   {"x1", 0},
                                                   {"99999999999999999999", std::numeric_limits<int>::max()},
                                                   {"-99999999999999999999", std::numeric_limits<int>::min()}}) {
    EXPECT_EQ(leadingInt(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(FieldText, TruncationNeverOverflows) {
  EXPECT_EQ(truncateToInteger(2.9), 2);
  EXPECT_EQ(truncateToInteger(-2.9), -2);
  EXPECT_EQ(truncateToInteger(std::nan("")), 0);
  EXPECT_EQ(truncateToInteger(1e300), std::numeric_limits<long long>::max());
  EXPECT_EQ(truncateToInteger(-std::numeric_limits<double>::infinity()), std::numeric_limits<long long>::min());
  EXPECT_EQ(toSinglePrecision(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(toSinglePrecision(-1e300), -std::numeric_limits<float>::infinity());
}

TEST(FieldText, FormattingMatchesPrintfInTheCLocale) {
  // "%.0f" rounds exact halves to even, as printf does.
  EXPECT_EQ(formatFixed(24.5, 0), "24");
  EXPECT_EQ(formatFixed(25.5, 0), "26");
  EXPECT_EQ(formatFixed(-49.6, 0), "-50");
  EXPECT_EQ(formatFixed(1.517f, 2), "1.52");
  EXPECT_EQ(formatFixed(4.0f, 2), "4.00");
  EXPECT_EQ(formatFixed(std::numeric_limits<float>::infinity(), 0), "inf");
  EXPECT_EQ(formatPlain(1.517f), "1.517");
  EXPECT_EQ(formatPlain(0.0f), "0");
  EXPECT_EQ(formatPlain(2.5f), "2.5");
}

TEST(FieldText, TrimmedFormattingRoundsAndDropsTrailingZeros) {
  struct Case {
    double value;
    int decimals;
    const char* expected;
  };
  for (const Case& c : std::initializer_list<Case>{{33.3, 2, "33.3"},
                                                   {0.8f, 2, "0.8"},
                                                   {50, 2, "50"},
                                                   {28.999, 2, "29"},
                                                   {12.3456, 2, "12.35"},
                                                   {-0.001, 2, "0"},
                                                   {1.51714, 6, "1.51714"},
                                                   {100, 0, "100"}}) {
    EXPECT_EQ(formatTrimmed(c.value, c.decimals), c.expected) << c.value;
  }
  // A double reads back whole: no narrowing to single precision on the way.
  EXPECT_EQ(leadingDouble("33.3%"), 33.3);
  EXPECT_EQ(leadingDouble("1e39"), 1e39);
}

TEST(FieldText, InvalidUtf8BecomesReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Glas \xC3\xBC", "Glas \xC3\xBC"},             // valid two-byte
           {"\xF0\x9F\x8E\xA8", "\xF0\x9F\x8E\xA8"},        // valid four-byte
           {"a\xFFz", "a" + fffd + "z"},                    // stray byte
           {"\xC0\x80", fffd + fffd},                       // overlong NUL
           {"\xED\xA0\x80", fffd + fffd + fffd},            // surrogate
           {"\xE2\x82", fffd + fffd},                       // cut short at the end
           {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}  // beyond U+10FFFF
       }) {
    EXPECT_EQ(toValidUtf8(c.bytes), c.expected);
  }
}
