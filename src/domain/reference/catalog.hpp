#pragma once
// The deep-sky object catalogue: objects read from the data files installed with the program,
// a cone search around a sky position, a name search over designations, common names and
// aliases, and the traced outlines of bright nebulae. Angles are degrees throughout.
//
// The process-wide catalogue is built on first use, once even when several threads ask at the
// same moment, and is immutable afterwards: any thread may read it without a lock. A failed
// load keeps nothing, so the next call tries again. Outlines are read on their own first use,
// never by the searches.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::catalog {

namespace fs = std::filesystem;

inline constexpr double DEFAULT_RADIUS_DEG = 1.5;
inline constexpr int DEFAULT_CONE_LIMIT = 8;
inline constexpr int DEFAULT_SEARCH_LIMIT = 25;
// The object files, read in this order; the first row of a name wins.
inline constexpr const char* CATALOG_FILES[] = {"catalog_openngc.tsv.gz", "catalog_supplement.tsv.gz"};
inline constexpr const char* OUTLINES_FILE = "catalog_outlines.tsv.gz";

struct CatalogObject {
  std::string name;                  // main designation ("M 42"): identity and outline key
  std::vector<std::string> names;    // common names, in file order
  std::vector<std::string> aliases;  // other designations ("NGC 1976")
  std::string type;                  // the source's type code, kept as written
  double ra_deg = 0;
  double dec_deg = 0;
  std::optional<double> mag;
  std::optional<double> size_arcmin;  // major axis
  std::optional<double> minor_arcmin;
  std::optional<double> pa_deg;
  std::string constellation;
  std::string catalog;  // label of the source catalogue
  int rank = 0;         // lower ranks come first in every ordering

  // The first common name, or empty text.
  std::string common() const;
  // "M 42 (Orion Nebula)", or the name alone without a common name.
  std::string label() const;
  bool operator==(const CatalogObject&) const = default;
};

// One ring around a nebula: level 1 the widest and faintest cut up to 3 the tightest. The ring
// closes by itself; the first point is not repeated at the end.
struct Outline {
  int level = 0;
  std::vector<std::pair<double, double>> points;  // (ra_deg, dec_deg)
  bool operator==(const Outline&) const = default;
};

// One cone-search hit.
struct Match {
  CatalogObject obj;
  double separation_deg = 0;
  double separation_arcmin() const { return separation_deg * 60.0; }
  bool operator==(const Match&) const = default;
};

// A loaded catalogue: the objects in catalogue order and what the searches use per object.
// Immutable after construction; every member is safe to call from any thread.
class Catalog {
 public:
  explicit Catalog(std::vector<CatalogObject> objects);

  size_t size() const { return objects_.size(); }
  const std::vector<CatalogObject>& objects() const { return objects_; }

  // The great-circle distance of every object from a position, in object order.
  std::vector<double> separations_deg(double ra_deg, double dec_deg) const;
  // Objects within `radius_deg` (the radius itself included), ordered by rank, larger size,
  // brighter magnitude, then nearer; ties keep catalogue order. At most `limit`.
  std::vector<Match> cone_search(double ra_deg, double dec_deg, double radius_deg = DEFAULT_RADIUS_DEG,
                                 int limit = DEFAULT_CONE_LIMIT) const;
  // Objects whose main name, common names or aliases contain the text, compared in compact
  // form (lower case, letters and digits only, any script): exact matches first, then rank,
  // larger size, brighter magnitude; ties keep catalogue order. An empty compact text finds
  // nothing.
  std::vector<CatalogObject> search(std::string_view text, int limit = DEFAULT_SEARCH_LIMIT) const;

 private:
  std::vector<CatalogObject> objects_;
  std::vector<double> ra_rad_, dec_rad_, cos_dec_, dec_deg_, size_, mag_;
  std::vector<int> rank_;
  // Compact search keys of all objects, each followed by '\n', grouped by object.
  std::string keys_;
  std::vector<uint32_t> key_start_;  // one more entry than keys: the end
  std::vector<uint32_t> key_owner_;
};

// The compact form of a text used by the name search.
std::string compact(std::string_view text);

// The folder the data files are read from: the installed data folder unless redirected.
fs::path data_folder();
// Redirects the data folder (absent: back to the installed one) and forgets what was loaded.
// Only while no other thread uses the catalogue.
void set_data_folder(std::optional<fs::path> folder);

// The process-wide catalogue, built from CATALOG_FILES on the first call. A missing or
// unreadable file (OSError kinds) or a malformed one (ValueError naming file and line) fails
// the whole load.
std::shared_ptr<const Catalog> load();
// Cone search of the loaded catalogue; empty, without loading, when a coordinate is absent.
std::vector<Match> identify(std::optional<double> ra_deg, std::optional<double> dec_deg,
                            double radius_deg = DEFAULT_RADIUS_DEG, int limit = DEFAULT_CONE_LIMIT);
// Name search of the loaded catalogue.
std::vector<CatalogObject> search(std::string_view text, int limit = DEFAULT_SEARCH_LIMIT);
// The rings of the object with exactly this main name, in file order; empty when it has none.
// The outline file is read on the first call and fails like `load`.
std::vector<Outline> outlines_of(std::string_view name);

// Reading the files without keeping anything (the loader, the data builder's checks).
// Records of gzip-compressed UTF-8 delimited text: "#" lines skipped, the first remaining line
// names the columns, a field may be quoted with double quotes.
struct Table {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  std::vector<size_t> lines;  // the line each row starts on, for error texts
};
Table parse_table(std::string_view text, char delimiter, std::string_view source);
// The decompressed UTF-8 text of a gzip file.
std::string read_gzip_text(const fs::path& path);
// The catalogue of the given object files, in order.
Catalog read_catalog(const std::vector<fs::path>& files);
// The outlines of an outline file, by main name.
std::map<std::string, std::vector<Outline>, std::less<>> read_outlines(const fs::path& file);

}  // namespace corvane::catalog
