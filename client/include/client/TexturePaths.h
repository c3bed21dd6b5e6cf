// Finding the file a model's texture reference means. Models often come from another
// machine: references written Windows-style (".\SpiderTex.jpg", "Maps\Wood.JPG"), in another
// letter case than the file on disk, or as an absolute path on the author's machine whose
// file now lies beside the model.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace hostclient {

// The absolute path of the file `reference` means, looked for relative to `modelFolder`
// (the folder itself, then the trailing parts of the reference down to its file name, then
// that file name in each immediate sub-folder, each part matched without regard to letter
// case; an absolute path from another machine never leads out of the folder); nothing when
// no such file exists.
std::optional<std::filesystem::path> findTexture(const std::filesystem::path& modelFolder, std::string_view reference);

// The file `path` names, each of its parts taken as written where it exists, else as the one
// entry of its folder that differs only in letter case; nothing when there is no such file.
std::optional<std::filesystem::path> findIgnoringCase(const std::filesystem::path& path);

}  // namespace hostclient
