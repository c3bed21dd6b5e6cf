// Where an open panel starts: in the folder the user last opened a file from with a panel of
// the same kind during this session, else in the home folder (a folder that has gone since
// counts as none). Without one GTK starts in "Recent", where no file can be picked by folder.
#pragma once

#include <filesystem>
#include <map>

enum class OpenPanelKind { CameraPath };

class OpenPanelFolders {
 public:
  explicit OpenPanelFolders(std::filesystem::path home) : home_(std::move(home)) {}

  // The process's one memory, starting in the user's home folder.
  static OpenPanelFolders& session();

  std::filesystem::path startFolder(OpenPanelKind kind) const;
  // The user opened `file` with a panel of this kind: the next one starts in its folder.
  void opened(OpenPanelKind kind, const std::filesystem::path& file);

 private:
  std::filesystem::path home_;
  std::map<OpenPanelKind, std::filesystem::path> lastFolders_;
};
