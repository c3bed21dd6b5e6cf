#include "platform/Binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

TEST(Binding, ShowsTheModelThroughTheTransformerAndWritesViewChangesBack) {
  Observable<double> fov(1.0);  // radians in the model
  Observable<double> shown;     // degrees in the view
  auto binding = bindTransformed(fov, shown, *valueTransformerNamed("RadianToDegreeTransformer"));
  EXPECT_DOUBLE_EQ(shown.get(), 57.29577951308232);
  fov = 3.141592653589793;
  EXPECT_EQ(shown.get(), 180.0);
  shown = 90.0;
  EXPECT_EQ(fov.get(), 90.0 * 3.141592653589793 / 180.0);
}

// Each side hears exactly the changes made on either side, with no echo coming back.
TEST(Binding, AnUpdateDoesNotEchoBackToWhereItCameFrom) {
  Observable<int> model(1);
  Observable<std::string> view;
  std::vector<int> modelHeard;
  std::vector<std::string> viewHeard;
  auto modelLog = model.subscribe([&](const int& v) { modelHeard.push_back(v); });
  auto viewLog = view.subscribe([&](const std::string& v) { viewHeard.push_back(v); });
  // A lossy reverse: writing it back would change the model again after each model change.
  Binding<int, std::string> binding(
      model, view, [](const int& v) { return std::to_string(v); },
      [](const std::string& v) { return std::stoi(v) + 1000; });
  model = 2;
  view = "7";
  EXPECT_EQ(modelHeard, (std::vector<int>{2, 1007}));
  EXPECT_EQ(viewHeard, (std::vector<std::string>{"1", "2", "7"}));
}

TEST(Binding, EndsWithTheBindingObject) {
  Observable<double> model(1.0), view;
  {
    auto binding = bindTransformed(model, view, *valueTransformerNamed("MeterToMillimeterTransformer"));
    EXPECT_EQ(view.get(), 1000.0);
  }
  model = 2.0;
  view = 5.0;
  EXPECT_EQ(model.get(), 2.0);
}

}  // namespace
}  // namespace platform
