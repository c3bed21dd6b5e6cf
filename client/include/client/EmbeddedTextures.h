// Textures a model file carries inside itself (glTF binaries, FBX with embedded media). The
// host hands the renderer texture files, so each embedded texture is written out once, under a
// name made from its contents (never from the file's own names), and its path handed over.
#pragma once

#include <filesystem>
#include <optional>

struct aiTexture;

namespace hostclient {

// Writes `texture` into `folder` (made if missing) unless the same contents are there already,
// and answers the file's absolute path; nothing when it cannot be written or holds no texels.
// Compressed textures (PNG, JPEG...) are written as they are, raw texels as a TGA file.
std::optional<std::filesystem::path> writeEmbeddedTexture(const aiTexture& texture, const std::filesystem::path& folder);

}  // namespace hostclient
