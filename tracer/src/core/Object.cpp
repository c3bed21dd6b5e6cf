#include "core/Object.h"

#include <cstdio>
#include <cstring>

#include "core/DataArray.h"
#include "core/DataTypes.h"

namespace tracer {
namespace {
std::atomic<int> g_liveObjects{0};

template <typename T>
T read(const Param& p) {
  T value{};
  std::memcpy(&value, p.bytes.data(), std::min(sizeof(T), p.bytes.size()));
  return value;
}

// Scalar parameters convert among the numeric types; anything else reads as absent.
std::optional<double> scalar(const Param* p) {
  if (!p) return std::nullopt;
  switch (p->type) {
    case OSP_FLOAT: return read<float>(*p);
    case OSP_INT: return read<int32_t>(*p);
    case OSP_UINT: return read<uint32_t>(*p);
    case OSP_BOOL:
    case OSP_UCHAR: return read<uint8_t>(*p);
    case OSP_DOUBLE: return read<double>(*p);
    default: return std::nullopt;
  }
}
}  // namespace

int liveObjects() { return g_liveObjects.load(); }

void warn(const std::string& message) { std::fprintf(stderr, "tracer: %s\n", message.c_str()); }

const Param* Params::find(const std::string& name) const {
  const auto it = items.find(name);
  return it == items.end() ? nullptr : &it->second;
}

float Params::getFloat(const std::string& name, float fallback) const {
  const auto v = scalar(find(name));
  return v ? static_cast<float>(*v) : fallback;
}

int Params::getInt(const std::string& name, int fallback) const {
  const auto v = scalar(find(name));
  return v ? static_cast<int>(*v) : fallback;
}

uint32_t Params::getUInt(const std::string& name, uint32_t fallback) const {
  const auto v = scalar(find(name));
  return v && *v >= 0 ? static_cast<uint32_t>(*v) : fallback;
}

bool Params::getBool(const std::string& name, bool fallback) const {
  const auto v = scalar(find(name));
  return v ? *v != 0 : fallback;
}

vec2f Params::getVec2f(const std::string& name, vec2f fallback) const {
  const Param* p = find(name);
  return p && p->type == OSP_VEC2F ? read<vec2f>(*p) : fallback;
}

vec3f Params::getVec3f(const std::string& name, vec3f fallback) const {
  const Param* p = find(name);
  return p && p->type == OSP_VEC3F ? read<vec3f>(*p) : fallback;
}

vec4f Params::getVec4f(const std::string& name, vec4f fallback) const {
  const Param* p = find(name);
  if (p && p->type == OSP_VEC4F) return read<vec4f>(*p);
  if (p && p->type == OSP_VEC3F) {
    const vec3f v = read<vec3f>(*p);
    return {v.x, v.y, v.z, fallback.w};
  }
  return fallback;
}

std::optional<affine3f> Params::getAffine3f(const std::string& name) const {
  const Param* p = find(name);
  if (!p || p->type != OSP_AFFINE3F) return std::nullopt;
  return read<affine3f>(*p);
}

std::string Params::getString(const std::string& name, const std::string& fallback) const {
  const Param* p = find(name);
  return p && p->type == OSP_STRING ? std::string(p->bytes.begin(), p->bytes.end()) : fallback;
}

Object* Params::getObject(const std::string& name) const {
  const Param* p = find(name);
  return p ? p->object.get() : nullptr;
}

DataArray* Params::getData(const std::string& name) const { return get<DataArray>(name); }

}  // namespace tracer

OSPManagedObject_t::OSPManagedObject_t(OSPDataType kind, std::string typeName)
    : kind_(kind), typeName_(std::move(typeName)) {
  tracer::g_liveObjects.fetch_add(1);
}

OSPManagedObject_t::~OSPManagedObject_t() { tracer::g_liveObjects.fetch_sub(1); }

void OSPManagedObject_t::release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void OSPManagedObject_t::setParam(const char* name, OSPDataType type, const void* value) {
  if (!name || !value) return;
  tracer::Param param;
  param.type = type;
  if (type == OSP_STRING) {
    const char* text = static_cast<const char*>(value);
    param.bytes.assign(text, text + std::strlen(text));
  } else if (tracer::isObjectType(type)) {
    OSPObject object = *static_cast<const OSPObject*>(value);
    param.object = tracer::Ref<tracer::Object>(object);
    param.bytes.resize(sizeof(OSPObject));
    std::memcpy(param.bytes.data(), &object, sizeof(OSPObject));
  } else {
    const size_t size = tracer::sizeOfType(type);
    if (size == 0) {
      tracer::warn(std::string("parameter '") + name + "' has an unsupported type; ignored");
      return;
    }
    const auto* bytes = static_cast<const unsigned char*>(value);
    param.bytes.assign(bytes, bytes + size);
  }
  std::lock_guard lock(paramMutex_);
  reopenPending();
  pending_.items.insert_or_assign(name, std::move(param));
}

void OSPManagedObject_t::removeParam(const char* name) {
  if (!name) return;
  std::lock_guard lock(paramMutex_);
  reopenPending();
  const auto it = pending_.items.find(std::string_view(name));
  if (it != pending_.items.end()) pending_.items.erase(it);
}

void OSPManagedObject_t::commit() {
  // Commits of one object are serialised so that the state published last is the one built
  // from the parameters committed last.
  std::lock_guard commitLock(commitMutex_);
  {
    std::lock_guard lock(paramMutex_);
    if (!pendingInCommitted_) {
      committed_ = std::move(pending_);
      pending_.items.clear();
      pendingInCommitted_ = true;
    }
  }
  // Only a commit writes the committed bag, and it holds the commit lock: the bag stays as it
  // is while the state is made from it, so it is read in place rather than copied once more.
  onCommit(committed_);
}

void OSPManagedObject_t::reopenPending() {
  // A commit may be reading the committed bag meanwhile: copying it reads it too, and only a
  // commit, holding this lock, writes it.
  if (!pendingInCommitted_) return;
  pending_ = committed_;
  pendingInCommitted_ = false;
}

tracer::Params OSPManagedObject_t::committedParams() const {
  std::lock_guard lock(paramMutex_);
  return committed_;
}
