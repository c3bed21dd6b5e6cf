#include "hostlink/ExportedObject.h"

#include "hostlink/Connection.h"

#include <stdexcept>

namespace hostlink {

std::string Invocation::stringOrEmpty(size_t index) const {
  if (std::holds_alternative<Nil>(arg(index))) return {};
  return as<std::string>(index);
}

void Invocation::setOut(size_t index, Value value) {
  const ArgSpec& expected = method_.args.at(index);
  if (!expected.byAddress) throw LinkError("argument " + std::to_string(index + 1) + " is passed by value");
  if (std::string why = checkValue(expected.type, value); !why.empty()) throw LinkError(why);
  args_.at(index).value = std::move(value);
}

std::shared_ptr<Proxy> Invocation::proxyArg(size_t index) const {
  if (std::holds_alternative<Nil>(arg(index))) return nullptr;
  return connection_.proxyFor(as<ObjectRef>(index));
}

ExportedObject& ExportedObject::on(const std::string& selector, Method method) {
  if (!protocol_.find(selector)) throw std::logic_error(selector + " is not in protocol " + protocol_.name());
  methods_[selector] = std::move(method);
  return *this;
}

const ExportedObject::Method* ExportedObject::method(const std::string& selector) const {
  auto found = methods_.find(selector);
  return found == methods_.end() ? nullptr : &found->second;
}

}  // namespace hostlink
