#pragma once
// The cut-outs of the process in two levels: the last MEMORY_ENTRIES decoded images in memory,
// and the reply bytes in the data folder's "aladin-cache", one file per address named by the
// SHA-256 of the address text plus ".jpg" and held to DISK_BYTES, oldest use first. A file is
// written under ".part" and renamed into place, so a kill at any moment leaves either the old
// file or the whole new one. Files are untrusted on reading: only PNG and JPEG within the size
// limits decode, anything else is deleted. The folder is flat: subfolders left in it are removed
// (links themselves, never what they point to) at the first access of a run. GUI thread only.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::field::sky_cache {

inline constexpr int MEMORY_ENTRIES = 6;
inline constexpr qint64 DISK_BYTES = 78643200;  // 75 × 1024 × 1024
inline constexpr const char* DIRECTORY = "aladin-cache";
inline constexpr const char* SUFFIX = ".jpg";
inline constexpr const char* PART_SUFFIX = ".part";
// Decoding limits of a cut-out, checked before any pixel is allocated.
inline constexpr int MAX_EDGE = 8192;
inline constexpr qint64 MAX_PIXELS = 16LL * 1024 * 1024;
inline constexpr int ALLOCATION_LIMIT_MB = 128;

// The image of a reply body or cache file: PNG or JPEG only, at most MAX_REPLY_BYTES long, each
// side at most MAX_EDGE and at most `max_pixels` in all; none for anything else.
std::optional<QImage> decode_cutout(const QByteArray& bytes, qint64 max_pixels = MAX_PIXELS);

// The cache folder (created with its parents when absent; subfolders cleared once per run).
std::filesystem::path folder();
// "<sha256 of the key's UTF-8>.jpg".
std::string file_name(const QString& key);

// The image stored under `key`, from memory or from its file; none when absent, unreadable or
// undecodable (an undecodable file is deleted). A hit becomes the most recently used entry and
// a file read gets the current time as its modification time.
std::optional<QImage> image(const QString& key);
// Keeps one reply: the decoded image in memory and the bytes in the key's file, then trims the
// folder. A failed write leaves no ".part" file and trims nothing.
void store(const QString& key, const QByteArray& data, const QImage& image);
// Empties the memory and re-arms the folder's clean-up.
void reset();

// The keys held in memory, least recently used first.
std::vector<QString> memory_keys();

// Deletes ".jpg" files of `folder`, oldest modification first (ties: smaller first, then by
// path), until their sizes add up to at most `limit`; nothing when a listing fails.
void trim(const std::filesystem::path& folder, qint64 limit = DISK_BYTES);

}  // namespace corvane::ui::field::sky_cache
