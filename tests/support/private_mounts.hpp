#pragma once
// Tests that mount a memory file system never touch the machine's own mount table: each such
// test runs its body again in a child process with a private user and mount namespace.

#include <filesystem>
#include <string>

namespace corvane::test {

// True in the child that may mount; in the parent, runs the current test in that child, checks
// that it passed, and returns false (the parent's body then returns at once).
bool in_private_namespace();
// Mounts a tmpfs of `size` (mount option text, e.g. "1m") at `folder`, creating the folder.
void mount_tmpfs(const std::filesystem::path& folder, const std::string& size);
// Makes the file system mounted at `folder` read-only (EROFS for every write, root's too).
void remount_read_only(const std::filesystem::path& folder);

}  // namespace corvane::test
