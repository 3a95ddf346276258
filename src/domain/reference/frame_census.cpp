#include "domain/reference/frame_census.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <variant>

#include "domain/archive/query.hpp"
#include "domain/archive/raw_data.hpp"

namespace corvane::frame_census {

namespace {

void count(NameUse& use, int64_t frames, int64_t lights, const std::optional<int64_t>& session) {
  use.frames += frames;
  use.lights += lights;
  if (session) use.sessions.push_back(*session);
}

void settle(Names& names) {
  for (auto& [name, use] : names) {
    std::sort(use.sessions.begin(), use.sessions.end());
    use.sessions.erase(std::unique(use.sessions.begin(), use.sessions.end()), use.sessions.end());
  }
}

constexpr int KEY_COLUMNS = 12;  // the selected columns but the last, the raw-light flag
constexpr size_t RECENT_KEYS = 16;

// Frames with one key, counted until the key is filed.
struct Run {
  std::vector<db::Value> key;
  int64_t frames = 0;
  int64_t lights = 0;
};

// One column of the current row as the catalogue returns it, valid until the next step.
struct Cell {
  int type = SQLITE_NULL;
  int64_t integer = 0;
  double real = 0.0;
  std::string_view bytes;
};
using Cells = std::array<Cell, KEY_COLUMNS>;

void read_cells(sqlite3_stmt* h, Cells& cells) {
  for (int i = 0; i < KEY_COLUMNS; ++i) {
    Cell& c = cells[static_cast<size_t>(i)];
    c.type = sqlite3_column_type(h, i);
    switch (c.type) {
      case SQLITE_INTEGER: c.integer = sqlite3_column_int64(h, i); break;
      case SQLITE_FLOAT: c.real = sqlite3_column_double(h, i); break;
      case SQLITE_TEXT:
        c.bytes = {reinterpret_cast<const char*>(sqlite3_column_text(h, i)),
                   static_cast<size_t>(sqlite3_column_bytes(h, i))};
        break;
      case SQLITE_BLOB: {
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(h, i));
        c.bytes = {blob ? blob : "", static_cast<size_t>(sqlite3_column_bytes(h, i))};
        break;
      }
      default: break;
    }
  }
}

// Whether the cells hold exactly the values of `key` (type and value).
bool same_key(const Cells& cells, const std::vector<db::Value>& key) {
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    const db::Value& v = key[i];
    switch (c.type) {
      case SQLITE_NULL:
        if (!std::holds_alternative<std::monostate>(v)) return false;
        break;
      case SQLITE_INTEGER:
        if (const auto* p = std::get_if<int64_t>(&v); !p || *p != c.integer) return false;
        break;
      case SQLITE_FLOAT:
        if (const auto* p = std::get_if<double>(&v); !p || *p != c.real) return false;
        break;
      case SQLITE_TEXT:
        if (const auto* p = std::get_if<std::string>(&v); !p || *p != c.bytes) return false;
        break;
      default:
        if (const auto* p = std::get_if<db::Blob>(&v); !p || p->bytes != c.bytes) return false;
    }
  }
  return true;
}

// Adds a run's frames to the census, its values read as the per-query reads read them.
void file(FrameCensus& census, const Run& run) {
  const db::Row row(run.key, nullptr);
  const std::optional<std::string> instrument = row.opt_text(0), telescope = row.opt_text(1);
  const std::optional<int64_t> session = row.opt_integer(3);
  if (instrument) {
    count(census.instruments[*instrument], run.frames, run.lights, session);
    if (row.integer(11) == 1) census.cameras[*instrument].insert(camera_record(row, 4));
  }
  if (telescope) count(census.telescopes[*telescope], run.frames, run.lights, session);
  count(census.filters[row.text(2)], run.frames, run.lights, session);
}

}  // namespace

CameraRecord camera_record(const db::Row& row, int first) {
  return {.image_width = row.opt_integer(first),
          .image_height = row.opt_integer(first + 1),
          .pixel_size_um = row.opt_real(first + 2),
          .binning_x = row.opt_integer(first + 3),
          .binning_y = row.opt_integer(first + 4),
          .bayer_pattern = row.opt_text(first + 5),
          .read_mode = row.opt_text(first + 6)};
}

const Names* FrameCensus::names_of(std::string_view kind) const {
  if (kind == "telescope") return &telescopes;
  if (kind == "instrument") return &instruments;
  return nullptr;
}

FrameCensus take(db::Session& db) {
  // Grouping in the catalogue would sort every frame on twelve columns, which costs more than
  // the scan itself. The frames of a capture block are mostly catalogued together and share
  // few combinations of these values, so rows are compared with the keys seen last and only
  // a new key is converted and filed.
  const query::Sql sql =
      query::Sql(
          "SELECT f.instrument, f.telescope, COALESCE(f.filter, ''), f.session_id, f.image_width, f.image_height,"
          " f.pixel_size_um, f.binning_x, f.binning_y, f.bayer_pattern, f.read_mode,"
          " CASE WHEN f.processing_origin IS NULL THEN 1 ELSE 0 END, CASE WHEN ") +
      raw_data::raw_lights("f") + query::Sql(" THEN 1 ELSE 0 END FROM frame AS f");
  FrameCensus census;
  auto stmt = db.connection().cached(sql.text);
  stmt->bind_all(sql.params);
  sqlite3_stmt* h = stmt->handle();
  // The keys seen last, most recent first: a block whose frames alternate between a few
  // filters or binnings still finds its key here.
  std::vector<Run> recent;
  Cells cells;
  while (stmt->step()) {
    read_cells(h, cells);
    auto hit = std::find_if(recent.begin(), recent.end(), [&](const Run& run) { return same_key(cells, run.key); });
    if (hit == recent.end()) {
      if (recent.size() == RECENT_KEYS) {
        file(census, recent.back());
        recent.pop_back();
      }
      Run run;
      for (int i = 0; i < KEY_COLUMNS; ++i) run.key.push_back(stmt->column(i));
      recent.push_back(std::move(run));
      hit = recent.end() - 1;
    }
    std::rotate(recent.begin(), hit, hit + 1);
    ++recent.front().frames;
    recent.front().lights += sqlite3_column_int64(h, KEY_COLUMNS);
  }
  for (const Run& run : recent) file(census, run);
  settle(census.instruments);
  settle(census.telescopes);
  settle(census.filters);
  return census;
}

int64_t distinct_sessions(const Names& census, const std::vector<std::string>& names) {
  std::vector<int64_t> sessions;
  for (const auto& name : names) {
    if (const auto it = census.find(name); it != census.end()) {
      sessions.insert(sessions.end(), it->second.sessions.begin(), it->second.sessions.end());
    }
  }
  std::sort(sessions.begin(), sessions.end());
  return static_cast<int64_t>(std::unique(sessions.begin(), sessions.end()) - sessions.begin());
}

}  // namespace corvane::frame_census
