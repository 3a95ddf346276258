#pragma once
// The crash dump: when the process dies in a way no error handling sees (an access violation,
// an abort, a fatal toolkit error), the stacks of every thread are appended to the crash file,
// then the signal's default action ends the process.

#include <filesystem>

namespace corvane::crash {

namespace fs = std::filesystem;

// Arms the dump for the rest of the process for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT.
// The crash file's folder is held open and a spare descriptor is kept in reserve, so the dump
// can still be written when the process has run out of descriptors; the file itself is only
// created by a crash, so another process folding and removing it never takes our target away.
// Raises OSError when the folder cannot be held or the file could not be written. A later
// call points the dump at another file.
void arm(const fs::path& crash_file);
// Restores the signal handling that was in place before `arm` (tests).
void disarm();
bool armed();

}  // namespace corvane::crash
