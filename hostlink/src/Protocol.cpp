#include "hostlink/Protocol.h"

namespace hostlink {

bool TypeSpec::admitsNil() const {
  return tag == Tag::String || tag == Tag::Bytes || tag == Tag::StringArray || tag == Tag::Object;
}

Protocol::Protocol(std::string name, std::vector<MethodSpec> methods, std::vector<const Protocol*> adopted)
    : name_(std::move(name)), methods_(std::move(methods)), adopted_(std::move(adopted)) {}

const MethodSpec* Protocol::find(std::string_view selector) const {
  for (const auto& method : methods_)
    if (method.selector == selector) return &method;
  for (const Protocol* adopted : adopted_)
    if (const MethodSpec* method = adopted->find(selector)) return method;
  return nullptr;
}

std::string checkValue(const TypeSpec& type, const Value& value) {
  Tag tag = tagOf(value);
  if (tag == Tag::Nil && type.admitsNil()) return {};
  if (tag != type.tag) return std::string("expected ") + tagName(type.tag) + ", got " + tagName(tag);
  if (tag == Tag::Record) {
    const auto& record = std::get<RecordBytes>(value);
    if (record.kind != type.recordKind || record.size != type.recordSize)
      return "expected record kind " + std::to_string(type.recordKind) + " of " + std::to_string(type.recordSize) +
             " bytes, got kind " + std::to_string(record.kind) + " of " + std::to_string(record.size);
  }
  return {};
}

std::string checkArguments(const MethodSpec& method, const std::vector<wire::Argument>& args) {
  if (args.size() != method.args.size())
    return method.selector + " takes " + std::to_string(method.args.size()) + " arguments, got " +
           std::to_string(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    const ArgSpec& expected = method.args[i];
    if (args[i].byAddress != expected.byAddress)
      return "argument " + std::to_string(i + 1) + " of " + method.selector + " must be passed " +
             (expected.byAddress ? "by address" : "by value");
    if (std::string why = checkValue(expected.type, args[i].value); !why.empty())
      return "argument " + std::to_string(i + 1) + " of " + method.selector + ": " + why;
  }
  return {};
}

}  // namespace hostlink
