/*
 * Extracts FITS keywords from the XML header of an XISF file and derives a frame type and an
 * object name from them. The disk and in-memory entry points both check the preamble and the
 * announced length, then hand the XML to one shared parser. Values become JSON numbers or strings
 * during parsing, and the two lookups turn them back into text. A damaged header gives none rather
 * than a partial map.
 */
#include "domain/headers/xisf_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QXmlStreamReader>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "util/text.hpp"

namespace corvane::xisf_reader {
namespace {

// The header length sits in bytes 8 to 11, the last four bytes are not examined, and the XML
// starts right after.
constexpr size_t PREAMBLE = 16;

// Owns one descriptor and closes it on every return path. Copying is barred because two owners
// would close the same number twice; a negative value from a failed open is left alone.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly `count` bytes at `offset`; false on a short read or any error.
bool read_exact(int fd, uint64_t offset, char* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    // pread may deliver less than asked, so the loop resumes behind the bytes already read. A
    // result of 0 means the file ended too early.
    const ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Assembled byte by byte, so neither the host's byte order nor alignment matters: 10 02 00 00 in
// hex gives 16 + 512 = 528. The unsigned view keeps bytes above 127 from turning negative.
uint32_t little_endian_u32(const char* bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

// The announced header length, or 0 when the preamble is not that of a readable XISF file.
size_t header_length(std::string_view preamble) {
  if (preamble.size() < 12 || preamble.substr(0, SIGNATURE.size()) != SIGNATURE) return 0;
  const uint32_t length = little_endian_u32(preamble.data() + 8);
  // Zero stands for failure, so an announced length of zero is refused the same way. The upper
  // limit bounds the memory a header can claim.
  if (length == 0 || length > MAX_HEADER_BYTES) return 0;
  return length;
}

std::optional<KeywordMap> keywords_of_xml(std::string_view xml) {
  // fromRawData does not copy, so the caller's bytes must stay alive and unchanged until parsing
  // ends.
  QXmlStreamReader reader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
  KeywordMap keywords = Json::object();
  const QString no_namespace;
  const QString name_attribute = QStringLiteral("name");
  const QString value_attribute = QStringLiteral("value");
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::DTD:
      case QXmlStreamReader::EntityReference:
        // A header has no use for declarations; refusing them rules out entity expansion.
        return std::nullopt;
      case QXmlStreamReader::StartElement: {
        // name() comes without a namespace prefix, and any element name with this ending is
        // accepted. Elements lacking either attribute are skipped without failing the header.
        if (!reader.name().endsWith(QLatin1StringView("FITSKeyword"))) break;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (!attributes.hasAttribute(no_namespace, name_attribute) ||
            !attributes.hasAttribute(no_namespace, value_attribute)) {
          break;
        }
        const QString name = attributes.value(no_namespace, name_attribute).toString();
        if (name.isEmpty()) break;
        // A keyword that appears more than once keeps its last value.
        keywords[name.toStdString()] = parse_value(attributes.value(no_namespace, value_attribute).toString().toStdString());
        break;
      }
      default:
        break;
    }
  }
  // The loop also ends on malformed or cut-off XML, so this test is what separates an error from a
  // proper end.
  if (reader.hasError()) return std::nullopt;
  return keywords;
}

// Strings are returned bare, since dump would wrap them in quotes.
std::string text_of(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) return float_text(value.get<double>());
  return value.dump();
}

// The pointer refers into the caller's map and is valid only as long as that map is. The name must
// match in case.
const Json* keyword(const std::optional<KeywordMap>& keywords, const char* name) {
  if (!keywords || !keywords->is_object() || keywords->empty()) return nullptr;
  const auto it = keywords->find(name);
  return it == keywords->end() ? nullptr : &*it;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::optional<KeywordMap> read_keywords(const fs::path& path) {
  // Decided on the lower-cased extension alone, so other files are turned away without being
  // opened.
  if (ascii_lower(path.extension().string()) != SUFFIX) return std::nullopt;
  // Non-blocking open: a FIFO or device with an XISF name must not stall the scan.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  char preamble[PREAMBLE];
  if (!read_exact(fd.get(), 0, preamble, PREAMBLE)) return std::nullopt;
  const size_t length = header_length(std::string_view(preamble, PREAMBLE));
  // The file must hold the whole announced header before any memory is set aside for it.
  if (length == 0 || static_cast<uint64_t>(st.st_size) < PREAMBLE + length) return std::nullopt;
  std::string xml(length, '\0');
  if (!read_exact(fd.get(), PREAMBLE, xml.data(), length)) return std::nullopt;
  return keywords_of_xml(xml);
}

std::optional<KeywordMap> parse_keywords(std::string_view file_bytes) {
  if (file_bytes.size() < PREAMBLE) return std::nullopt;
  const size_t length = header_length(file_bytes.substr(0, PREAMBLE));
  // The subtraction cannot wrap, because the size was checked against PREAMBLE first.
  if (length == 0 || file_bytes.size() - PREAMBLE < length) return std::nullopt;
  return keywords_of_xml(file_bytes.substr(PREAMBLE, length));
}

// Quotes decide the type: '42' in quotes stays text, a bare 42 becomes an integer. The size test
// keeps a lone quote from counting as both ends.
Json parse_value(std::string_view raw) {
  if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') return strip(raw.substr(1, raw.size() - 2));
  const std::string text = strip(raw);
  // A dot or an "e" only hints at a real number: 1.5e3 becomes 1500.0, while a word such as Blue
  // fails to parse and stays text.
  if (text.find_first_of(".eE") != std::string::npos) {
    // A number JSON cannot hold (an overflow to infinity) stays text.
    if (const auto real = parse_double(text); real && std::isfinite(*real)) return *real;
    return text;
  }
  if (const auto whole = parse_int(text)) return static_cast<int64_t>(*whole);
  return text;
}

std::optional<std::string> frame_type_of(const std::optional<KeywordMap>& keywords) {
  const Json* value = keyword(keywords, "IMAGETYP");
  if (value == nullptr) return std::nullopt;
  const std::string t = ascii_lower(text_of(*value));
  if (t.empty()) return std::nullopt;
  // Must come before the single words, or "Dark Flat" would be taken for a dark. The tests look
  // for parts of the text, so "Light Frame" gives "light".
  if (contains(t, "dark") && contains(t, "flat")) return "dark_flat";
  if (contains(t, "bias") || contains(t, "zero")) return "bias";
  if (contains(t, "dark")) return "dark";
  if (contains(t, "flat")) return "flat";
  if (contains(t, "light")) return "light";
  return std::nullopt;
}

// An unquoted numeric name was stored as a number and is turned back into text here: 7000 gives
// "7000". A blank name counts as none.
std::optional<std::string> object_of(const std::optional<KeywordMap>& keywords) {
  const Json* value = keyword(keywords, "OBJECT");
  if (value == nullptr) return std::nullopt;
  std::string text = strip(text_of(*value));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace corvane::xisf_reader
