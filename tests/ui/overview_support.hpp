#pragma once
// Shared by the Overview and capture-block tests: a themed fixture with its own catalogue and
// task runtimes (from the task interface tests), helpers that add committed rows the pages read
// through their own sessions, read models built by hand, and a collector of log records.

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QString>
#include <QWidget>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/projects/activity.hpp"
#include "domain/projects/night_summaries.hpp"
#include "ui/task_ui_support.hpp"
#include "util/log.hpp"

namespace corvane::test {

class OverviewTest : public TaskUiTest {
 protected:
  // Runs `fn` in one committed session of the test catalogue.
  template <class F>
  auto edit(F&& fn) {
    return db::session_scope(engine, std::forward<F>(fn));
  }

  // Every row of every table, as text: proves that a refused or failed step wrote nothing.
  std::string dump() {
    return edit([](db::Session& s) {
      std::string out;
      for (const auto& table : s.query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        out += "[" + table.text(0) + "]\n";
        for (const auto& row : s.query("SELECT * FROM \"" + table.text(0) + "\" ORDER BY rowid")) {
          for (size_t i = 0; i < row.size(); ++i) out += (row.is_null(i) ? std::string("NULL") : row.text(i)) + "|";
          out += "\n";
        }
      }
      return out;
    });
  }

  int64_t volume(const std::string& label = "Disk") {
    return edit([&](db::Session& s) {
      if (const auto row = s.query_one("SELECT id FROM storage_location WHERE label = ?", {label})) {
        return row->integer(0);
      }
      db::StorageLocation v{.label = label, .volume_id = "fsuuid-" + label};
      db::insert(s, v);
      return v.id;
    });
  }
  int64_t project(const std::string& name) {
    return edit([&](db::Session& s) {
      db::Project p{.name = name};
      db::insert(s, p);
      return p.id;
    });
  }
  int64_t setup(const std::string& name) {
    return edit([&](db::Session& s) {
      db::EquipmentSetup e{.name = name, .camera_name = "cam", .telescope_name = "scope"};
      db::insert(s, e);
      return e.id;
    });
  }
  int64_t site(const std::string& name) {
    return edit([&](db::Session& s) {
      db::ObservingSite o{.name = name, .latitude = 48.1, .longitude = 11.6, .timezone = "Europe/Berlin"};
      db::insert(s, o);
      return o.id;
    });
  }
  int64_t block(const std::string& night, std::optional<int64_t> project = {}, db::ObservingSession b = {}) {
    b.session_date = night;
    b.project_id = project;
    return edit([&](db::Session& s) {
      db::insert(s, b);
      return b.id;
    });
  }
  // A raw science light of `block` captured at `stamp`, of the block's project, 300 s and 1000
  // bytes on the volume "Disk" unless `f` says otherwise.
  int64_t light(int64_t block, const std::string& stamp, db::Frame f = {}) {
    if (f.storage_location_id == 0) f.storage_location_id = volume();
    return edit([&](db::Session& s) {
      const auto project = s.query_one("SELECT project_id FROM session WHERE id = ?", {block});
      f.session_id = block;
      if (!f.project_id && project) f.project_id = project->opt_integer(0);
      if (f.relative_path.empty()) f.relative_path = "frames/" + std::to_string(++paths_) + ".fits";
      if (!f.file_size_bytes) f.file_size_bytes = 1000;
      f.captured_at = stamp;
      if (!f.frame_type) f.frame_type = "light";
      if (!f.exposure_seconds) f.exposure_seconds = 300.0;
      db::insert(s, f);
      return f.id;
    });
  }
  void import_folder(const std::string& path, const std::string& last_read) {
    const int64_t on = volume();
    edit([&](db::Session& s) {
      db::ScanRoot root{.storage_location_id = on, .relative_path = path, .first_scanned_at = last_read,
                        .last_scanned_at = last_read};
      db::insert(s, root);
    });
  }

 private:
  int paths_ = 0;
};

// Log records written while alive.
class LogCollector {
 public:
  LogCollector()
      : id_(log::add_sink([this](const std::string& record) {
          std::lock_guard lock(mutex_);
          records_.push_back(record);
        })) {}
  ~LogCollector() { log::remove_sink(id_); }
  LogCollector(const LogCollector&) = delete;
  LogCollector& operator=(const LogCollector&) = delete;
  bool contains(const std::string& text) {
    std::lock_guard lock(mutex_);
    for (const std::string& record : records_)
      if (record.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  int id_;
  std::mutex mutex_;
  std::vector<std::string> records_;
};

// One night of the calendar with `seconds` of integration.
inline activity::SessionActivity night(std::string date, double seconds = 3600.0, std::vector<int64_t> ids = {1}) {
  activity::SessionActivity day;
  day.date = std::move(date);
  day.session_ids = std::move(ids);
  day.sessions = static_cast<int64_t>(day.session_ids.size());
  day.lights = 12;
  day.integration_seconds = seconds;
  return day;
}

// Lets posted layout requests and deferred work run.
inline void settle() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

// The toolkit's warnings, without the off-screen platform's own note on size hints.
inline QStringList complaints(const WarningCollector& warnings) {
  QStringList out;
  for (const QString& m : warnings.messages())
    if (!m.contains(QLatin1String("propagateSizeHints"))) out.append(m);
  return out;
}

// Visible word-wrapped labels given less height than their lines need at their drawn width, or
// less width than their longest word.
inline QStringList clipped_labels(QWidget& root) {
  QStringList out;
  for (QLabel* l : root.findChildren<QLabel*>()) {
    if (!l->isVisibleTo(&root) || !l->wordWrap() || l->width() <= 0) continue;
    const QRect room = l->contentsRect();
    const QRect needed =
        l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, l->text());
    if (l->height() < l->heightForWidth(l->width()) || needed.width() > room.width())
      out.append(QStringLiteral("%1 (%2x%3, needs %4 high)")
                     .arg(l->text().left(40))
                     .arg(l->width())
                     .arg(l->height())
                     .arg(l->heightForWidth(l->width())));
  }
  return out;
}

}  // namespace corvane::test
