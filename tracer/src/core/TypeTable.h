// Types registered by name: each concept (cameras, lights, materials) keeps one table mapping
// the type name an application passes (e.g. "perspective") to the factory that builds the
// committed state from parameters. TypedObject is the API object of such a concept.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "core/Object.h"

namespace tracer {

template <typename State>
class TypeTable {
 public:
  using Factory = std::shared_ptr<const State> (*)(const Params&);

  TypeTable(std::initializer_list<std::pair<const std::string, Factory>> entries)
      : factories_(entries) {}

  bool has(const std::string& type) const { return factories_.count(type) != 0; }
  // Null for an unknown type or parameters the type cannot use.
  std::shared_ptr<const State> make(const std::string& type, const Params& params) const {
    const auto it = factories_.find(type);
    return it == factories_.end() ? nullptr : it->second(params);
  }

 private:
  std::map<std::string, Factory> factories_;
};

template <typename State, OSPDataType Kind, const TypeTable<State>& (*Table)()>
class TypedObject : public Object {
 public:
  explicit TypedObject(std::string type) : Object(Kind, std::move(type)) {}
  static bool isType(const std::string& type) { return Table().has(type); }
  std::shared_ptr<const State> state() const { return state_.get(); }

 protected:
  void onCommit(const Params& params) override { state_.set(Table().make(typeName(), params)); }

 private:
  Published<State> state_;
};

}  // namespace tracer
