/*
 * Turns raw device answers, already read into memory, into a list of disk numbers and a stable
 * text identity. Both public readers check the length first and then read fixed offsets through
 * little_endian, which has no bounds check of its own. An answer that does not fit gives none
 * rather than an error.
 */
#include "domain/backup/helper/storage.hpp"

#include <algorithm>
#include <cctype>

#include "util/text.hpp"

namespace corvane::backup_storage {
namespace {

// The caller must ensure that four bytes exist from `at`. The cast through unsigned char keeps a
// byte above 0x7F from sign-extending over the higher ones; bytes 00 01 00 00 give 256.
uint32_t little_endian(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The text whose offset is stored at `field`: empty for offset 0 or beyond the descriptor.
std::string text_at(std::string_view descriptor, size_t field) {
  const uint32_t offset = little_endian(descriptor, field);
  if (offset == 0 || offset >= descriptor.size()) return {};
  std::string_view rest = descriptor.substr(offset);
  // Without a terminating NUL find gives npos, so the minimum ends the text at the descriptor's
  // end.
  rest = rest.substr(0, std::min(rest.find('\0'), rest.size()));
  return trimmed(rest);
}

constexpr uint32_t BUS_ATA = 3;
constexpr uint32_t BUS_SATA = 11;
constexpr uint32_t BUS_NVME = 17;

}  // namespace

std::optional<std::string> descriptor_identity(const std::optional<std::string_view>& descriptor) {
  if (!descriptor || descriptor->size() < 36) return std::nullopt;
  const std::string_view bytes = *descriptor;
  const uint32_t bus = little_endian(bytes, 28);
  if (bus != BUS_ATA && bus != BUS_SATA && bus != BUS_NVME) return std::nullopt;
  const std::string vendor = text_at(bytes, 12);
  const std::string product = text_at(bytes, 16);
  const std::string serial = text_at(bytes, 24);
  // all_of is true for an empty text, so this also refuses a missing serial.
  if (std::all_of(serial.begin(), serial.end(), [](char c) { return c == '0' || c == ' '; })) return std::nullopt;
  std::string both = vendor + " " + product;
  for (char& c : both) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* virtual_word : {"virtual", "vmware", "vbox", "qemu", "storage space", "raid"}) {
    if (both.find(virtual_word) != std::string::npos) return std::nullopt;
  }
  // The NULs keep "AB" + "C" apart from "A" + "BC". The original case is hashed; the lowered copy
  // serves the word search alone.
  std::string hashed = vendor;
  hashed.push_back('\0');
  hashed += product;
  hashed.push_back('\0');
  hashed += serial;
  return "windows-device-" + sha256_hex(hashed);
}

std::optional<std::vector<uint32_t>> extent_disks(std::string_view answer) {
  if (answer.size() < 8) return std::nullopt;
  const uint32_t count = little_endian(answer, 0);
  // Two extents need 8 + 2 * 24 = 56 bytes.
  if (count < 1 || count > 64 || answer.size() < 8 + 24 * static_cast<size_t>(count)) return std::nullopt;
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(little_endian(answer, 8 + 24 * static_cast<size_t>(i)));
  // unique drops equal neighbours only, hence the sort: 1, 0, 1 becomes 0, 1.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

#if !defined(_WIN32)
std::optional<std::vector<std::string>> disks(const std::string&) { return std::nullopt; }
#endif

}  // namespace corvane::backup_storage
