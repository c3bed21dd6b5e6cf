// A two-way binding between a model property and a view property, standing in for interface
// bindings with an optional value transformer: the view shows forward(model), and a change
// made in the view goes back to the model as reverse(view). An update never echoes back to
// the side it came from, so a transformer whose round trip is off by a rounding step cannot
// make the two sides chase each other.
//
// Main thread only. Destroy the binding before either property (declare it after them).
#pragma once

#include "platform/Observable.h"
#include "platform/ValueTransformers.h"

#include <functional>
#include <memory>

namespace platform {

template <class Model, class View>
class Binding {
 public:
  Binding(Observable<Model>& model, Observable<View>& view, std::function<View(const Model&)> forward,
          std::function<Model(const View&)> reverse)
      : forward_(std::move(forward)), reverse_(std::move(reverse)) {
    view.set(forward_(model.get()));
    toView_ = model.subscribe([this, &view](const Model& value) {
      if (!updating_) update([&] { view.set(forward_(value)); });
    });
    toModel_ = view.subscribe([this, &model](const View& value) {
      if (!updating_) update([&] { model.set(reverse_(value)); });
    });
  }
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

 private:
  template <class Apply>
  void update(Apply apply) {
    updating_ = true;
    apply();
    updating_ = false;
  }

  std::function<View(const Model&)> forward_;
  std::function<Model(const View&)> reverse_;
  bool updating_ = false;
  Subscription toView_;
  Subscription toModel_;
};

// A binding through one of the registered transformers, e.g. radians in the model shown as
// degrees. Absent values cannot occur on either side, so the transformer's nil case is unused.
inline std::unique_ptr<Binding<double, double>> bindTransformed(Observable<double>& model,
                                                                 Observable<double>& view,
                                                                 const ValueTransformer& transformer) {
  return std::make_unique<Binding<double, double>>(
      model, view, [&transformer](const double& v) { return *transformer.forward(v); },
      [&transformer](const double& v) { return *transformer.reverse(v); });
}

}  // namespace platform
