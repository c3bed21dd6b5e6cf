#include "client/IsolatedImport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

namespace hostclient {
namespace {

// The model as bytes, for a process forked from this one: plain records are copied as they
// lie in memory, each vector and text preceded by its length.
class Writer {
 public:
  template <class T>
  void plain(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* bytes = reinterpret_cast<const char*>(&value);
    out_.insert(out_.end(), bytes, bytes + sizeof(T));
  }
  template <class T>
  void list(const std::vector<T>& values) {
    static_assert(std::is_trivially_copyable_v<T>);
    plain(values.size());
    const auto* bytes = reinterpret_cast<const char*>(values.data());
    out_.insert(out_.end(), bytes, bytes + values.size() * sizeof(T));
  }
  void text(const std::string& value) { list(std::vector<char>(value.begin(), value.end())); }
  const std::vector<char>& bytes() const { return out_; }

 private:
  std::vector<char> out_;
};

class Reader {
 public:
  explicit Reader(const std::vector<char>& in) : in_(in) {}
  template <class T>
  T plain() {
    T value;
    take(&value, sizeof(T));
    return value;
  }
  template <class T>
  std::vector<T> list() {
    std::vector<T> values(plain<size_t>());
    take(values.data(), values.size() * sizeof(T));
    return values;
  }
  std::string text() {
    const std::vector<char> chars = list<char>();
    return {chars.begin(), chars.end()};
  }

 private:
  void take(void* to, size_t size) {
    if (size > in_.size() - at_) throw ModelError("the model came back from the import incomplete");
    if (size == 0) return;  // an empty list has no storage to copy into
    std::memcpy(to, in_.data() + at_, size);
    at_ += size;
  }
  const std::vector<char>& in_;
  size_t at_ = 0;
};

void write(Writer& out, const HostModel& model) {
  out.text(model.name);
  out.plain(model.materials.size());
  for (const HostMaterial& material : model.materials) {
    out.plain(material.record);
    out.text(material.name);
    out.text(material.texturePath);
    out.text(material.materialType);
  }
  out.plain(model.meshes.size());
  for (const HostMesh& mesh : model.meshes) {
    out.list(mesh.vertices);
    out.list(mesh.faces);
    out.list(mesh.placements);
  }
  out.list(model.lights);
  out.plain(model.sun);
  out.plain(model.camera);
}

HostModel read(Reader& in) {
  HostModel model;
  model.name = in.text();
  model.materials.resize(in.plain<size_t>());
  for (HostMaterial& material : model.materials) {
    material.record = in.plain<HXSIMaterial>();
    material.name = in.text();
    material.texturePath = in.text();
    material.materialType = in.text();
  }
  model.meshes.resize(in.plain<size_t>());
  for (HostMesh& mesh : model.meshes) {
    mesh.vertices = in.list<float>();
    mesh.faces = in.list<uint32_t>();
    mesh.placements = in.list<HostPlacement>();
  }
  model.lights = in.list<HostLight>();
  model.sun = in.plain<HXSIBackgroundSettings>();
  model.camera = in.plain<HXSICamera>();
  return model;
}

bool writeAll(int fd, const std::vector<char>& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

std::vector<char> readAll(int fd) {
  std::vector<char> bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return bytes;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
}

// A malformed file can make an importer reserve and fill far more memory than any model needs
// (a face count of billions in a few bytes of OFF took 16 GB): the child may take at most half
// the machine's memory, past which the importer's allocation fails and the file is refused.
// Not under AddressSanitizer, whose shadow memory alone reserves terabytes of address space.
std::string tooLarge(const std::string& path) {
  return "cannot read " + path + ": it needs more memory than an import may take (half of this machine's)";
}

void limitMemory() {
#if !defined(__SANITIZE_ADDRESS__)
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return;
  const rlim_t half = static_cast<rlim_t>(pages) * static_cast<rlim_t>(pageSize) / 2;
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < half)) return;
  limit.rlim_cur = half;
  ::setrlimit(RLIMIT_AS, &limit);
#endif
}

// The child: the import's model, or its ModelError's message, then nothing more.
[[noreturn]] void importInChild(int fd, const std::string& path, const std::function<HostModel()>& import) {
  limitMemory();
  Writer out;
  try {
    const HostModel model = import();
    out.plain(true);
    write(out, model);
  } catch (const ModelError& error) {
    out.plain(false);
    out.text(error.what());
  } catch (const std::bad_alloc&) {
    out.plain(false);
    out.text(tooLarge(path));
  } catch (const std::exception& error) {
    out.plain(false);
    out.text("cannot read " + path + ": " + error.what());
  }
  const bool sent = writeAll(fd, out.bytes());
  std::fflush(nullptr);  // what `tell` printed
  _exit(sent ? 0 : 1);
}

}  // namespace

HostModel importModelIsolated(const std::string& path, const ImportOptions& options) {
  return runIsolated(path, [&] { return importModel(path, options); });
}

HostModel runIsolated(const std::string& path, const std::function<HostModel()>& import) {
  int ends[2];
  if (::pipe(ends) != 0) return import();
  std::fflush(nullptr);  // nothing buffered twice
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return import();
  }
  if (child == 0) {
    ::close(ends[0]);
    importInChild(ends[1], path, import);
  }
  ::close(ends[1]);
  const std::vector<char> bytes = readAll(ends[0]);
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Killed by a signal, or ended without its answer (a sanitizer's report of the crash).
  if (WIFSIGNALED(status) || bytes.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string signal = WIFSIGNALED(status) ? std::string(" (") + strsignal(WTERMSIG(status)) + ")" : "";
    throw ModelError("cannot read " + path + ": the importer crashed on it" + signal +
                     "; the file is damaged or in a form the importer does not handle");
  }
  Reader in(bytes);
  if (!in.plain<bool>()) throw ModelError(in.text());
  return read(in);
}

}  // namespace hostclient
