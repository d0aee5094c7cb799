#pragma once
// The user's Trash as the freedesktop.org Trash specification 1.0 lays it out, so that file
// managers and trash tools list, restore and empty what Pellora puts there. A file on the device of
// the home trash ($XDG_DATA_HOME/Trash) goes there; a file on another device goes to the trash of
// its mount point: "$topdir/.Trash/$uid" when "$topdir/.Trash" is a sticky folder and no link, else
// "$topdir/.Trash-$uid". The ".trashinfo" record is created exclusively first and the file is then
// renamed into "files/" under the same name, never replacing anything. A name too long to leave
// room for ".trashinfo" is shortened inside the trash (keeping its extension); the record keeps the
// original path, so every trash tool restores it under its own name. Blocking; any thread.

#include <filesystem>

#include "core/import/FileTransfer.hpp"

namespace pellora::core::Trash {

// The home trash of the current user: "Trash" in the XDG data folder.
std::filesystem::path homeTrash();

// Moves `file` into the trash that serves it. Throws the file system's error (std::system_error)
// when it cannot, leaving the file where it was.
TrashedFile moveToTrash(const std::filesystem::path& file, const std::filesystem::path& homeTrashFolder = homeTrash());

// Moves a trashed file back to where it was and removes its ".trashinfo" record. Refuses with
// FileTransferError::destinationExists when something is at the original path.
void restore(const TrashedFile& trashed);

}  // namespace pellora::core::Trash
