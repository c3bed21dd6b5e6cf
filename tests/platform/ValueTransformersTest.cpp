#include "platform/ValueTransformers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

struct TransformerCase {
  std::string transformer;
  std::optional<double> input;
  std::optional<double> forward;
};

class TransformerTable : public ::testing::TestWithParam<TransformerCase> {};

// Exact equality on purpose: the bindings must show the values the window has always shown.
TEST_P(TransformerTable, ForwardAndBack) {
  const TransformerCase& c = GetParam();
  const ValueTransformer* transformer = valueTransformerNamed(c.transformer);
  ASSERT_NE(transformer, nullptr);
  EXPECT_EQ(transformer->forward(c.input), c.forward);
  EXPECT_EQ(transformer->reverse(c.forward), c.input);
}

INSTANTIATE_TEST_SUITE_P(
    Registered, TransformerTable,
    ::testing::Values(TransformerCase{"MeterToMillimeterTransformer", 0.0254, 25.4},
                      TransformerCase{"MeterToMillimeterTransformer", -1.5, -1500.0},
                      TransformerCase{"MeterToMillimeterTransformer", std::nullopt, std::nullopt},
                      TransformerCase{"RadianToDegreeTransformer", 3.141592653589793, 180.0},
                      TransformerCase{"RadianToDegreeTransformer", 0.0, 0.0},
                      TransformerCase{"RadianToDegreeTransformer", std::nullopt, std::nullopt}));

TEST(ValueTransformers, MultiplyBeforeDivide) {
  // For 0.1 rad, (0.1 * 180) / pi and 0.1 * (180 / pi) differ in the last bit.
  EXPECT_EQ(RadianToDegree(0.1), 5.729577951308232);
  EXPECT_EQ(RadianToDegree(1.1), 63.02535746439057);
}

TEST(ValueTransformers, UnknownNameHasNoTransformer) {
  EXPECT_EQ(valueTransformerNamed("NSNegateBoolean"), nullptr);
}

}  // namespace
}  // namespace platform
