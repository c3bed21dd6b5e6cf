// Protocols: the selectors an exported object answers, with the exact type of every argument
// and of the answer. The protocol checker refuses any call that does not match one of them
// before the object sees it.
#pragma once

#include "hostlink/Wire.h"

#include <string>
#include <string_view>
#include <vector>

namespace hostlink {

struct TypeSpec {
  Tag tag = Tag::Void;
  uint8_t recordKind = 0;  // for records: which record, and its fixed wire size
  uint8_t recordSize = 0;

  // Strings, byte blocks, string arrays and objects may be nil, as object arguments may.
  bool admitsNil() const;
  bool operator==(const TypeSpec&) const = default;
};

struct ArgSpec {
  TypeSpec type;
  bool byAddress = false;
};

struct MethodSpec {
  std::string selector;
  std::vector<ArgSpec> args;
  TypeSpec result;  // Tag::Void for none
};

class Protocol {
 public:
  Protocol(std::string name, std::vector<MethodSpec> methods, std::vector<const Protocol*> adopted = {});

  const std::string& name() const { return name_; }
  // The method of this protocol or of one it adopts; null for any other selector.
  const MethodSpec* find(std::string_view selector) const;
  // The methods declared here, without those of adopted protocols.
  const std::vector<MethodSpec>& methods() const { return methods_; }

 private:
  std::string name_;
  std::vector<MethodSpec> methods_;
  std::vector<const Protocol*> adopted_;
};

// Empty when `value` fits `type`, else the reason it does not.
std::string checkValue(const TypeSpec& type, const Value& value);
// Empty when the arguments fit the method in count, type and passing, else the reason.
std::string checkArguments(const MethodSpec& method, const std::vector<wire::Argument>& args);

namespace types {
constexpr TypeSpec Void{Tag::Void};
constexpr TypeSpec Int32{Tag::Int32};
constexpr TypeSpec Int64{Tag::Int64};
constexpr TypeSpec UInt32{Tag::UInt32};
constexpr TypeSpec UInt64{Tag::UInt64};
constexpr TypeSpec Float{Tag::Float};
constexpr TypeSpec Double{Tag::Double};
constexpr TypeSpec Bool{Tag::Bool};
constexpr TypeSpec Char{Tag::Char};
constexpr TypeSpec String{Tag::String};
constexpr TypeSpec Bytes{Tag::Bytes};
constexpr TypeSpec StringArray{Tag::StringArray};
constexpr TypeSpec Object{Tag::Object};
constexpr TypeSpec record(uint8_t kind, uint8_t size) { return {Tag::Record, kind, size}; }
}  // namespace types

}  // namespace hostlink
