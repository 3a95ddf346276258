#pragma once
// Reviews of destination maintenance as the engine hands them to the dialogs, built from the
// engine's own types (a retention plan from the engine's classification of catalogue rows), and
// the small reads the dialog tests share.

#include <QCheckBox>
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "db/records.hpp"
#include "domain/backup/maintenance/cleanup.hpp"
#include "domain/backup/maintenance/retention.hpp"
#include "domain/backup/maintenance/scratch.hpp"
#include "domain/backup/maintenance/settle.hpp"
#include "ui/kit/modal.hpp"
#include "ui/theme_support.hpp"

namespace corvane::test {

inline const std::string DESTINATION = "/media/backup drive/astro";

// "run-0001" …, a stable id for version `index`.
inline std::string run_id(int index) {
  char text[16];
  std::snprintf(text, sizeof text, "run-%04d", index);
  return text;
}

// `count` complete daily backups of one job, the newest on 2026-03-31; the version `index` days
// older is protected when listed in `protected_indices`.
inline backup_retention::Plan retention_plan(int count, const backup_retention::Policy& policy,
                                             const std::vector<int>& protected_indices = {}) {
  std::vector<db::BackupRun> rows;
  for (int index = 0; index < count; ++index) {
    db::BackupRun row;
    row.id = run_id(index);
    row.job_id = "job";
    row.name = "Nightly " + std::to_string(index);
    row.root = DESTINATION;
    const std::string stamp =
        QDate(2026, 3, 31).addDays(-index).toString(Qt::ISODate).toStdString() + "T22:00:00+00:00";
    row.started_at = stamp;
    row.finished_at = stamp;
    row.status = "complete";
    row.inventory = ".corvane-backup/runs/" + row.id + "/inventory.json";
    row.file_count = 10 + index;
    row.size_bytes = 1024 * (index + 1);
    for (int chosen : protected_indices) row.protected_ = row.protected_ || chosen == index;
    rows.push_back(row);
  }
  backup_retention::Plan plan;
  plan.job.id = "job";
  plan.job.name = "Raw data to the grey drive";
  plan.job.root = DESTINATION;
  plan.policy = policy;
  plan.root = DESTINATION;
  plan.versions = backup_retention::classify(rows, policy, DESTINATION);
  return plan;
}

// Rules that keep the newest seven and nothing by calendar.
inline backup_retention::Policy seven_newest() { return backup_retention::Policy(true, 7, 0, 0, "UTC"); }

// `count` trashed versions of 1 KB each, each with one object of its own (1 KB · index + 1).
inline backup_cleanup::Plan cleanup_plan(int count) {
  backup_cleanup::Plan plan;
  plan.root = DESTINATION;
  plan.requested_root = DESTINATION;
  for (int index = 0; index < count; ++index) {
    const std::string id = run_id(index);
    plan.versions.push_back(backup_cleanup::Version{id, "op-" + id, "Nightly " + std::to_string(index),
                                                    "2026-03-01T10:00:00+00:00", "deleted", 3, 4096});
    plan.files.push_back(backup_cleanup::File{".corvane-backup/objects/" + id, 1024 * (index + 1), 0, id, {id}});
  }
  plan.active_bytes = 8 * 1024 * 1024;
  plan.trash_bytes = 2 * 1024 * 1024;
  plan.shared_bytes = 512 * 1024;
  plan.other_bytes = 1024 * 1024;
  plan.total = int64_t{500} * 1024 * 1024 * 1024;
  plan.free = int64_t{120} * 1024 * 1024 * 1024;
  return plan;
}

// Two trashed versions that share one object (9 KB) beside one object each (1 KB, 2 KB).
inline backup_cleanup::Plan shared_cleanup_plan() {
  backup_cleanup::Plan plan = cleanup_plan(2);
  plan.files.push_back(backup_cleanup::File{".corvane-backup/objects/shared", 9 * 1024, 0, "shared",
                                            {run_id(0), run_id(1)}});
  return plan;
}

inline backup_scratch::Plan scratch_plan(int count, int64_t recent) {
  backup_scratch::Plan plan;
  plan.root = DESTINATION;
  for (int index = 0; index < count; ++index) {
    char name[64];
    std::snprintf(name, sizeof name, ".corvane-backup/objects/ab/.tmp-%05d", index);
    plan.fragments.push_back(backup_scratch::Fragment{name, 4096, 0});
  }
  plan.recent = recent;
  return plan;
}

inline backup_settle::Version finishable(const std::string& id, const std::string& status, int64_t files, bool catalogue) {
  return backup_settle::Version{id, "Nightly " + id, "2026-03-02T21:00:00+00:00", status, files, 12 * 1024,
                                catalogue, ".corvane-backup/runs/" + id + "/inventory.json", "{}"};
}

inline backup_settle::Blocked blocked(const std::string& id, const std::string& reason) {
  return backup_settle::Blocked{id, "Nightly " + id, "2026-03-03T21:00:00+00:00", reason};
}

// The texts of `column` of every row of `list`.
inline QStringList column_texts(const QTreeWidget& list, int column) {
  QStringList texts;
  for (int row = 0; row < list.topLevelItemCount(); ++row) texts << list.topLevelItem(row)->text(column);
  return texts;
}

// Whether a visible label under `root` reads `text`.
inline bool shows(const QWidget& root, const QString& text) {
  for (const QLabel* label : root.findChildren<QLabel*>()) {
    if (label->text() == text) return true;
  }
  return false;
}

// A test of a review dialog in the light theme.
class ReviewTest : public ThemeTest {
 protected:
  void SetUp() override {
    ThemeTest::SetUp();
    apply(QStringLiteral("light"));
  }
};

// Installs an answerer for the next dialog while alive.
class Answering {
 public:
  explicit Answering(std::function<bool(QDialog&)> answer) {
    previous_ = ui::kit::set_dialog_answerer(std::move(answer));
  }
  ~Answering() { ui::kit::set_dialog_answerer(previous_); }
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;

 private:
  ui::kit::DialogAnswerer previous_;
};

}  // namespace corvane::test
