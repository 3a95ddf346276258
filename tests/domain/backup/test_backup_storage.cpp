// Physical-disk identities read from Windows descriptor and extent layouts, as byte buffers.
#include <gtest/gtest.h>

#include "domain/backup/helper/storage.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::backup_storage;

namespace {

// Lays out Windows disk answers byte by byte and checks what the parsers make of them. put32
// writes little-endian numbers and grows the buffer where needed; descriptor() and extents() build
// on it, and the tests hand their buffers to descriptor_identity and extent_disks. A refused
// buffer is expected to give nullopt.
void put32(std::string& bytes, size_t at, uint32_t value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4, '\0');
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// A device descriptor with the texts after the fixed part (offset 0 leaves a text out).
std::string descriptor(uint32_t bus, const std::string& vendor, const std::string& product, const std::string& serial) {
  std::string bytes(40, '\0');
  put32(bytes, 28, bus);
  // Each text starts where the buffer ends at that moment: "ATA " lands at offset 40 and takes
  // five bytes with its terminator, so the product starts at 45.
  const auto add = [&](size_t field, const std::string& text) {
    if (text.empty()) return;
    put32(bytes, field, static_cast<uint32_t>(bytes.size()));
    bytes += text;
    bytes.push_back('\0');
  };
  add(12, vendor);
  add(16, product);
  add(24, serial);
  return bytes;
}

// The count is passed apart from the disks so that a test can claim more entries than the buffer
// holds.
std::string extents(const std::vector<uint32_t>& disks, uint32_t count) {
  std::string bytes(8 + 24 * disks.size(), '\0');
  put32(bytes, 0, count);
  for (size_t i = 0; i < disks.size(); ++i) put32(bytes, 8 + 24 * i, disks[i]);
  return bytes;
}

}  // namespace

TEST(BackupStorage, OnlyInternalDisksWithARealSerialHaveAnIdentity) {
  const std::string sata = descriptor(11, "ATA ", " Samsung SSD", "  S3Z1NB0K ");
  EXPECT_EQ(descriptor_identity(sata),
            "windows-device-" + sha256_hex(std::string("ATA\0Samsung SSD\0S3Z1NB0K", 24)));
  // An empty vendor still leaves its separator, hence 1 + 9 + 1 + 4 = 15 bytes. The literal is
  // split because "\01234" would read as the octal escape \012.
  EXPECT_EQ(descriptor_identity(descriptor(17, "", "NVMe disk", "1234")), "windows-device-" + sha256_hex(std::string("\0NVMe disk\0" "1234", 15)));
  struct Case {
    const char* what;
    std::optional<std::string> bytes;
  };
  for (const Case& c : {Case{"usb", descriptor(7, "WD", "Passport", "575836")},
                        Case{"raid bus", descriptor(8, "WD", "Passport", "575836")},
                        Case{"zero serial", descriptor(11, "WD", "Blue", "0000 00")},
                        Case{"no serial", descriptor(11, "WD", "Blue", "")},
                        Case{"vbox", descriptor(11, "VBOX", "HARDDISK", "VB123")},
                        Case{"storage space", descriptor(11, "Microsoft", "Storage Space Device", "1")},
                        Case{"short", std::string(35, '\0')}, Case{"missing", std::nullopt}}) {
    EXPECT_EQ(descriptor_identity(c.bytes), std::nullopt) << c.what;
  }
  // An offset beyond the descriptor reads as empty text.
  std::string beyond = descriptor(11, "WD", "Blue", "");
  // The buffer is only 48 bytes long here: 40 fixed, 3 for "WD" and 5 for "Blue".
  put32(beyond, 24, 5000);
  EXPECT_EQ(descriptor_identity(beyond), std::nullopt);
}

TEST(BackupStorage, ExtentAnswersGiveTheirSortedDistinctDisks) {
  EXPECT_EQ(extent_disks(extents({3, 1, 3}, 3)), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(extent_disks(extents({1}, 2)), std::nullopt);          // shorter than its count says
  EXPECT_EQ(extent_disks(extents({}, 0)), std::nullopt);
  // This buffer is complete and repeated disks are accepted above, so the count of 65 is what gets
  // it refused.
  EXPECT_EQ(extent_disks(extents(std::vector<uint32_t>(65, 1), 65)), std::nullopt);
  EXPECT_EQ(extent_disks(std::string(7, '\0')), std::nullopt);
  EXPECT_EQ(disks("/"), std::nullopt);
}
