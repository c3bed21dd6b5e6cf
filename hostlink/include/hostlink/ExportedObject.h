// An object offered to the peer: a protocol plus a handler per selector. The connection
// checks every incoming call against the protocol before a handler runs.
#pragma once

#include "hostlink/Protocol.h"

#include <functional>
#include <map>
#include <memory>

namespace hostlink {

class Connection;
class Proxy;

// One incoming call as its handler sees it.
class Invocation {
 public:
  Invocation(Connection& connection, const MethodSpec& method, std::vector<wire::Argument>& args)
      : connection_(connection), method_(method), args_(args) {}

  const Value& arg(size_t index) const { return args_.at(index).value; }
  template <class T>
  const T& as(size_t index) const {
    return valueAs<T>(arg(index));
  }
  // Strings may arrive as nil; handlers that do not care read nil as "".
  std::string stringOrEmpty(size_t index) const;
  // A by-address argument's new value, sent back with the answer. Throws LinkError for a
  // by-value argument or a value of the wrong type.
  void setOut(size_t index, Value value);
  // A proxy for an object argument, on the connection the call came from; null for nil.
  std::shared_ptr<Proxy> proxyArg(size_t index) const;

  Connection& connection() const { return connection_; }
  const MethodSpec& method() const { return method_; }

 private:
  Connection& connection_;
  const MethodSpec& method_;
  std::vector<wire::Argument>& args_;
};

class ExportedObject {
 public:
  using Method = std::function<Value(Invocation&)>;

  explicit ExportedObject(const Protocol& protocol) : protocol_(protocol) {}

  // Binds a handler; a selector outside the protocol is a programming error (std::logic_error).
  ExportedObject& on(const std::string& selector, Method method);

  const Protocol& protocol() const { return protocol_; }
  const Method* method(const std::string& selector) const;

 private:
  const Protocol& protocol_;
  std::map<std::string, Method, std::less<>> methods_;
};

}  // namespace hostlink
