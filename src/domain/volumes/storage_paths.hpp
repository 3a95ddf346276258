#pragma once
// Catalogue places as a volume plus a path relative to its mount root: the one portable form of
// that path, the subtree test, the lookup key that repairs paths older catalogues wrote with
// Windows separators, the drive-root test, the only safe way from a stored path back to a file,
// and the rebase of old catalogue addresses onto the volume they now belong to.
//
// Canonical relative path: "/" is the only separator; no leading or trailing slash; no empty or
// "." segment; ".." is kept as written; letter case is kept; the volume root is the empty text.
// On Windows (or for legacy Windows text) a backslash is a separator, elsewhere a name character.

#include <optional>
#include <string>
#include <string_view>

#include "db/session.hpp"
#include "domain/volumes/storage_identity.hpp"
#include "platform/volume_facts.hpp"
#include "util/error.hpp"

namespace corvane::storage_paths {

using platform::System;
using platform::VolumeFacts;
using storage_identity::VolumeDescription;

// The old and current catalogue entries of a volume cannot be brought together; raised before
// any address changed.
class StorageCatalogueConflict : public ValueError {
 public:
  StorageCatalogueConflict();
  std::string kind() const override { return "StorageCatalogueConflict"; }
};

// A stored path that is absolute or whose ".." segments leave its volume: it names no file of
// the volume, and no file operation may use it.
class PathOutsideVolumeError : public ValueError {
 public:
  explicit PathOutsideVolumeError(const std::string& stored);
  std::string kind() const override { return "PathOutsideVolumeError"; }
  const std::string& stored_path() const { return stored_; }

 private:
  std::string stored_;
};

std::string canonical_relative_path(std::string_view text, bool legacy_windows = false,
                                    System system = platform::current_system());

// The key under which a stored path is looked up on a volume mounted at `mount_root` (empty
// when not known). Off Windows, a key with backslashes whose file is missing while the file
// with those backslashes read as separators exists gives that second form; a literal name with
// backslashes that exists always wins. A lookup key only: nothing is rewritten here.
std::string existing_catalogue_path(std::string_view stored, const std::string& mount_root, VolumeFacts& facts);

// Whether `path` is `root` or lies below it (both put in canonical form first). Letters are
// compared without case when `case_sensitive` is false, or when it is unknown on Windows.
bool path_in_tree(std::string_view path, std::string_view root, std::optional<bool> case_sensitive,
                  System system = platform::current_system());

// Whether the folder is a whole drive or mount root rather than a folder on one; false when it
// cannot be examined.
bool is_volume_root(const std::string& folder, VolumeFacts& facts);
bool is_volume_root(const std::string& folder);

// The file a stored relative path names on a volume mounted at `mount_root`, or absent when the
// stored text is absolute or its ".." segments would leave the volume: such a row is
// unreachable for reading. ".." segments that stay inside are applied to the text.
std::optional<std::string> path_on_volume(std::string_view mount_root, std::string_view stored,
                                          System system = platform::current_system());
// `path_on_volume` for a file operation: a path that would leave its volume raises
// PathOutsideVolumeError.
std::string file_on_volume(std::string_view mount_root, std::string_view stored,
                           System system = platform::current_system());

// Stages, in the caller's transaction, the rebase of old catalogue addresses onto the volume
// just described: a location known under the drive's old Windows identity takes the share
// identity, and rows of the old single "/" namespace that now lie on this volume move to it.
// Before anything changes a verified "prepared-" catalogue copy and a "storage-rebind-" record
// are left in the backup folder. Raises StorageCatalogueConflict or
// DuplicateStorageIdentityError with nothing changed; never touches a file of the volume.
void adopt_legacy(db::Session& session, const VolumeDescription& volume, VolumeFacts& facts);

}  // namespace corvane::storage_paths
