#include "engine/TextureCache.h"

#include <FreeImage.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/ImageHeaderSize.h"
#include "engine/ImageHelpers.h"
#include "image/DecodeThreads.h"
#include "platform/SystemLog.h"

namespace engine {

namespace {

constexpr uint64_t kBytesPerPixel = 4;
// Formats whose size cannot be read without decoding are taken only as small files, which
// bounds what they can expand to.
constexpr uintmax_t kMaxUncheckedFileBytes = 1u << 20;

std::mutex decodeHookMutex;
std::function<void(const std::string&)> decodeHook;

void runDecodeHook(const std::string& path) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lock(decodeHookMutex);
    hook = decodeHook;
  }
  if (hook) hook(path);
}

void logRefusal(const std::string& path, const std::string& why) {
  platform::systemLog("Texture \"" + path + "\" left out: " + why + ".");
}

std::optional<DecodedTexture> decodeColour(const std::string& path, const std::atomic<bool>& cancelled) {
  FIBITMAP* loaded = GenericLoader(path.c_str(), 0, cancelled);
  if (!loaded) return std::nullopt;
  DecodedTexture texture;
  texture.transparent = FreeImage_IsTransparent(loaded) > 0;
  FIBITMAP* converted = FreeImage_ConvertTo32Bits(loaded);
  FreeImage_Unload(loaded);
  if (!converted) return std::nullopt;  // float and other exotic pixel types

  Surface& surface = texture.surface;
  surface.width = static_cast<int32_t>(FreeImage_GetWidth(converted));
  surface.height = static_cast<int32_t>(FreeImage_GetHeight(converted));
  surface.pitch = static_cast<int32_t>(FreeImage_GetPitch(converted));
  surface.pixels.reset(new uint8_t[static_cast<size_t>(surface.pitch) * surface.height]);
  // FreeImage keeps the bottom row first; copying bottom-up keeps it so.
  FreeImage_ConvertToRawBits(surface.pixels.get(), converted, surface.pitch, 32, FI_RGBA_RED_MASK,
                             FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
  FreeImage_Unload(converted);
  return texture;
}

}  // namespace

// What the cache and its decodes share: a decode keeps this alive after the cache is cleared or
// gone, and finds it abandoned then.
struct TextureCache::Shared {
  struct Entry {
    State state = State::Decoding;
    DecodedTexture texture;
  };

  std::mutex mutex;
  std::condition_variable decodeEnded;
  TextureBudget budget;
  std::map<std::string, Entry> byPath;
  uint64_t decodedBytes = 0;  // decoded, and reserved for the decodes in flight
  int decodesInFlight = 0;
  bool arrivals = false;
  std::function<void()> onArrival;
  // Read by the decoder between reads of the file, without the mutex.
  std::atomic<bool> abandoned{false};

  explicit Shared(TextureBudget b, std::function<void()> handler) : budget(b), onArrival(std::move(handler)) {}

  // The bytes a texture of `size` takes, when the budget leaves room for them; logs otherwise.
  std::optional<uint64_t> reserve(const std::string& path, const ImageExtent& size) {
    // Each side is below 2^32, so their product cannot overflow; times four it could.
    const uint64_t pixels = size.width * size.height;
    if (pixels > budget.bytesPerTexture / kBytesPerPixel) {
      logRefusal(path, std::to_string(size.width) + " x " + std::to_string(size.height) +
                           " pixels exceed the budget of a texture");
      return std::nullopt;
    }
    const uint64_t bytes = pixels * kBytesPerPixel;
    if (decodedBytes + bytes > budget.bytesPerModel) {
      logRefusal(path, "the model's textures would exceed their memory budget");
      return std::nullopt;
    }
    decodedBytes += bytes;
    return bytes;
  }

  // Checks `path` and starts its decode, or refuses it.
  State start(const std::string& path, const std::shared_ptr<Shared>& self);
  void decode(const std::string& path, uint64_t reserved);
  void settle(const std::string& path, uint64_t reserved, std::optional<DecodedTexture> texture);

  void abandon() {
    std::lock_guard lock(mutex);
    abandoned = true;
    onArrival = nullptr;
  }
};

TextureCache::State TextureCache::Shared::start(const std::string& path, const std::shared_ptr<Shared>& self) {
  // Relative to what? The client's working directory is not ours; looking the name up in ours
  // would find the wrong file or none.
  if (!std::filesystem::path(path).is_absolute()) {
    logRefusal(path, "not an absolute path");
    return State::Refused;
  }
  // Opening a pipe or a device named by a model would block or never end.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    logRefusal(path, "no readable file");
    return State::Refused;
  }
  uint64_t reserved = 0;
  if (const auto size = engine::ImageSizeFromHeader(path.c_str())) {
    const std::optional<uint64_t> bytes = reserve(path, *size);
    if (!bytes) return State::Refused;
    reserved = *bytes;
  } else {
    const uintmax_t fileBytes = std::filesystem::file_size(path, error);
    if (!error && fileBytes > kMaxUncheckedFileBytes) {
      logRefusal(path, "its format states no size before decoding, and the file is too large to decode unchecked");
      return State::Refused;
    }
  }
  ++decodesInFlight;
  DecodeThreads::Instance().Post([self, path, reserved] { self->decode(path, reserved); });
  return State::Decoding;
}

void TextureCache::Shared::decode(const std::string& path, uint64_t reserved) {
  std::optional<DecodedTexture> texture;
  if (!abandoned) {
    runDecodeHook(path);
    texture = decodeColour(path, abandoned);
  }
  settle(path, reserved, std::move(texture));
}

void TextureCache::Shared::settle(const std::string& path, uint64_t reserved, std::optional<DecodedTexture> texture) {
  std::lock_guard lock(mutex);
  --decodesInFlight;
  decodeEnded.notify_all();
  if (abandoned) return;  // the model went, or was sent again: the pixels go with `texture`
  Entry& entry = byPath[path];
  decodedBytes -= reserved;
  if (!texture) {
    logRefusal(path, "it could not be decoded");
    entry.state = State::Refused;
  } else {
    // The header's size was reserved; a format that states none is counted now.
    const uint64_t bytes = uint64_t(texture->surface.pitch) * uint64_t(texture->surface.height);
    if (decodedBytes + bytes > budget.bytesPerModel) {
      logRefusal(path, "the model's textures would exceed their memory budget");
      entry.state = State::Refused;
    } else {
      decodedBytes += bytes;
      entry = {State::Ready, std::move(*texture)};
    }
  }
  arrivals = true;
  if (onArrival) onArrival();
}

TextureBudget TextureBudget::standard() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  const uint64_t memory = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
  return {8192ull * 8192ull * kBytesPerPixel, std::max<uint64_t>(512ull << 20, memory / 8)};
}

TextureCache::TextureCache(TextureBudget budget) : shared_(std::make_shared<Shared>(budget, nullptr)) {}

TextureCache::~TextureCache() { shared_->abandon(); }

TextureCache::Answer TextureCache::request(const std::string& path) {
  std::lock_guard lock(shared_->mutex);
  auto known = shared_->byPath.find(path);
  if (known == shared_->byPath.end()) {
    const State state = shared_->start(path, shared_);
    known = shared_->byPath.emplace(path, Shared::Entry{state, {}}).first;
  }
  return {known->second.state, known->second.texture};
}

bool TextureCache::takeArrivals() {
  std::lock_guard lock(shared_->mutex);
  return std::exchange(shared_->arrivals, false);
}

void TextureCache::announceArrival() {
  std::lock_guard lock(shared_->mutex);
  shared_->arrivals = true;
}

void TextureCache::forgetDecoded() {
  std::lock_guard lock(shared_->mutex);
  std::erase_if(shared_->byPath, [](const auto& entry) { return entry.second.state == State::Ready; });
}

void TextureCache::clear() {
  std::shared_ptr<Shared> fresh;
  {
    std::lock_guard lock(shared_->mutex);
    fresh = std::make_shared<Shared>(shared_->budget, shared_->onArrival);
  }
  shared_->abandon();
  shared_ = std::move(fresh);
}

void TextureCache::setArrivalHandler(std::function<void()> handler) {
  std::lock_guard lock(shared_->mutex);
  shared_->onArrival = std::move(handler);
}

void TextureCache::setBudget(TextureBudget budget) {
  std::lock_guard lock(shared_->mutex);
  shared_->budget = budget;
}

uint64_t TextureCache::decodedBytes() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->decodedBytes;
}

void TextureCache::awaitDecodes() {
  std::unique_lock lock(shared_->mutex);
  shared_->decodeEnded.wait(lock, [this] { return shared_->decodesInFlight == 0; });
}

void TextureCache::finishAllDecodes() { DecodeThreads::Instance().AwaitIdle(); }

void TextureCache::setDecodeHookForTesting(std::function<void(const std::string& path)> hook) {
  std::lock_guard lock(decodeHookMutex);
  decodeHook = std::move(hook);
}

}  // namespace engine
