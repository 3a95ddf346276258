// macOS volume facts: the volume UUID and case sensitivity from the mount root's resource
// properties, and the disk utility's property list when those are not enough.
#if defined(__APPLE__)

#include <CoreFoundation/CoreFoundation.h>

#include <QProcess>
#include <QXmlStreamReader>
#include <map>

#include "platform/volume_facts_qt.hpp"

namespace corvane::platform {
namespace {

constexpr int DISKUTIL_LIMIT_MS = 5000;
// Output above this size is refused before it reaches the parser.
constexpr qint64 DISKUTIL_MAX_BYTES = 1048576;

// Owns one Core Foundation reference and releases it at the end of the scope. The null test is
// needed because CFRelease must not be given null. A copy would release the same reference twice,
// so keep it in one place.
template <class T>
struct CfRelease {
  T ref = nullptr;
  ~CfRelease() {
    if (ref) CFRelease(ref);
  }
};

// Values of the plain string entries of a property list's top dictionary.
std::map<std::string, std::string> plist_strings(const QByteArray& xml, bool& parsed) {
  std::map<std::string, std::string> out;
  QXmlStreamReader reader(xml);
  // Counts open elements: plist is 1, its top dict 2, that dict's entries 3, so deeper
  // dictionaries are passed over. `readElementText` also consumes the end tag, which is why the
  // depth is lowered by hand after it. A key followed by anything but a string is forgotten, so
  // its value cannot be paired with a later string.
  int depth = 0;
  QString key;
  parsed = false;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.isStartElement()) {
      ++depth;
      const auto name = reader.name();
      if (name == QLatin1String("dict") && depth == 2) parsed = true;
      if (depth == 3 && name == QLatin1String("key")) {
        key = reader.readElementText();
        --depth;
      } else if (depth == 3 && name == QLatin1String("string") && !key.isEmpty()) {
        out[key.toStdString()] = reader.readElementText().toStdString();
        --depth;
        key.clear();
      } else if (depth == 3) {
        key.clear();
      }
    } else if (reader.isEndElement()) {
      --depth;
    }
  }
  // Broken or cut-off XML may already have filled `out`, so the caller has to test `parsed` before
  // it uses the values.
  if (reader.hasError()) parsed = false;
  return out;
}

class MacVolumeFacts final : public QtVolumeFacts {
 public:
  MacVolumeFacts() : QtVolumeFacts(System::MacOS) {}

  // Read afresh every time, so a newly mounted file system never inherits an old UUID.
  MacVolume mac_resource_facts(const std::string& mount_root) override {
    MacVolume out;
    CfRelease<CFURLRef> url{CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(mount_root.data()), static_cast<CFIndex>(mount_root.size()), true)};
    if (!url.ref) return out;
    CFTypeRef value = nullptr;
    if (CFURLCopyResourcePropertyForKey(url.ref, kCFURLVolumeUUIDStringKey, &value, nullptr) && value) {
      // The copy call hands over a reference, which `held` releases at the end of this block. The
      // type is checked before the cast because a property arrives as an untyped reference.
      CfRelease<CFTypeRef> held{value};
      if (CFGetTypeID(value) == CFStringGetTypeID()) {
        char buffer[512] = {};
        // Fails when the text and its terminator do not fit the buffer; the UUID then stays absent
        // instead of being cut short.
        if (CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8)) {
          out.uuid = std::string(buffer);
        }
      }
    }
    value = nullptr;
    if (CFURLCopyResourcePropertyForKey(url.ref, kCFURLVolumeSupportsCaseSensitiveNamesKey, &value, nullptr) && value) {
      CfRelease<CFTypeRef> held{value};
      if (CFGetTypeID(value) == CFBooleanGetTypeID()) out.case_sensitive = CFBooleanGetValue(static_cast<CFBooleanRef>(value));
    }
    return out;
  }

  std::optional<MacVolume> mac_diskutil_facts(const std::string& mount_root) override {
    QProcess process;
    process.start(QStringLiteral("/usr/sbin/diskutil"),
                  {QStringLiteral("info"), QStringLiteral("-plist"), QString::fromStdString(mount_root)});
    // False on a time-out and also when the program could not be started. After the kill, the
    // second wait lets the process end before the QProcess object is destroyed.
    if (!process.waitForFinished(DISKUTIL_LIMIT_MS)) {
      process.kill();
      process.waitForFinished();
      return std::nullopt;
    }
    // The exit code means something only after a normal exit, so both are tested.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    const QByteArray output = process.readAllStandardOutput();
    if (output.size() > DISKUTIL_MAX_BYTES) return std::nullopt;
    bool parsed = false;
    const auto values = plist_strings(output, parsed);
    if (!parsed) return std::nullopt;
    // `case_sensitive` is left absent here; `mac_resource_facts` is the source for it.
    MacVolume facts;
    if (auto it = values.find("VolumeUUID"); it != values.end()) facts.uuid = it->second;
    if (auto it = values.find("FileSystemPersonality"); it != values.end()) facts.personality = it->second;
    return facts;
  }
};

}  // namespace

std::unique_ptr<VolumeFacts> mac_volume_facts() { return std::make_unique<MacVolumeFacts>(); }

}  // namespace corvane::platform

#endif
