/*
 * Turns the outcome of a backup action into a toast and keeps track of its delivery on the job's
 * schedule record. deliver first reserves the outcome in one session by storing its key, then
 * shows the toast with no session open, and finally writes the result in a second session. The
 * stored key is the shared state: it suppresses repeats and tells the second session whether its
 * reservation still stands. install connects the backup run's deliveries to the same path.
 */
#include "domain/backup/schedule/notifications.hpp"

#include <QString>
#include <QXmlStreamWriter>

#include <map>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "domain/backup/repository/run.hpp"
#include "domain/backup/schedule/platform.hpp"
#include "util/error.hpp"
#include "util/json.hpp"
#include "util/text.hpp"

namespace corvane::backup_notifications {

namespace {

struct Words {
  const char* de;
  const char* en;
};

// A key missing from the table is shown as it is, so an unfamiliar action or outcome still yields
// a readable line instead of an error.
std::string word(const std::map<std::string, Words>& table, const std::string& key, bool german) {
  const auto found = table.find(key);
  if (found == table.end()) return key;
  return german ? found->second.de : found->second.en;
}

}  // namespace

std::string payload(const std::string& job_name, const std::string& action, const std::string& outcome,
                    const std::string& language) {
  static const std::map<std::string, Words> actions = {
      {"backup", {"Sicherung", "Backup"}},
      {"check", {"Integritätsprüfung", "Integrity check"}},
      {"test", {"Wiederherstellungstest", "Recovery test"}},
  };
  static const std::map<std::string, Words> outcomes = {
      {"complete", {"erfolgreich", "completed"}}, {"failed", {"fehlgeschlagen", "failed"}},
      {"waiting", {"wartet", "waiting"}},         {"stopped", {"angehalten", "stopped"}},
      {"incomplete", {"unvollständig", "incomplete"}},
  };
  const bool german = language == "de";
  // The cut is made on UTF-32 code points, so a character outside the basic plane is not split
  // into half a surrogate pair. A name of 200 or fewer code points stays whole.
  const std::u32string name = QString::fromStdString(job_name).toStdU32String();
  const QString shown = QString::fromStdU32String(name.substr(0, 200));
  QString text;
  QXmlStreamWriter xml(&text);
  xml.writeStartElement("toast");
  xml.writeAttribute("duration", "long");
  xml.writeStartElement("visual");
  xml.writeStartElement("binding");
  xml.writeAttribute("template", "ToastGeneric");
  xml.writeTextElement("text", QString::fromStdString("CORVANE · " + word(actions, action, german) + " " +
                                                      word(outcomes, outcome, german)));
  xml.writeTextElement("text", shown);
  xml.writeTextElement("text", german ? QStringLiteral("Ergebnis und Details im Backup-Manager öffnen.")
                                      : QStringLiteral("Open Backup manager for results and details."));
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndElement();
  return text.toStdString();
}

std::string key(const std::string& action, const std::string& outcome, const std::optional<std::string>& error,
                const std::string& event) {
  // The event counts only for a success: two completed runs with different events get different
  // keys and are both announced. A failure that repeats with the same action and error gets the
  // same key whatever its event, and stays silent the second time.
  const Json array = Json::array({action, outcome, error ? Json(*error) : Json(nullptr),
                                  outcome == "complete" ? event : std::string()});
  return sha256_hex(json_text(array));
}

void show(const std::string& document) { backup_platform::notifier()->show(document); }

void deliver(const std::string& job_id, const std::string& job_name, const std::string& action,
             const std::string& outcome, const std::optional<std::string>& error, const std::string& event) {
  const std::string announced = key(action, outcome, error, event);
  // An empty result means nothing is to be shown; otherwise the language is returned, and the key
  // has been reserved in the same session as the decision.
  const auto language = db::session_scope([&](db::Session& db) -> std::optional<std::string> {
    auto record = db::get<db::BackupSchedule>(db, db::Params{job_id});
    if (!record || record->notifications == "off") return std::nullopt;
    // With "problems", a stopped action is silent too, but unlike a success it leaves the stored
    // key alone.
    if (record->notifications == "problems" && outcome != "failed" && outcome != "waiting" &&
        outcome != "incomplete") {
      // A success re-arms the announcement of the next problem.
      if (outcome == "complete" && record->notification_key) {
        // For example, a failure with error X is announced, a success clears the key, and the next
        // failure with error X is announced again. Without the clearing its key would equal the
        // stored one and be suppressed.
        db.exec("UPDATE backup_schedule SET notification_key = NULL WHERE job_id = ?", {job_id});
      }
      return std::nullopt;
    }
    if (record->notification_key == announced) return std::nullopt;
    // The key is stored before the toast is shown and stays when showing fails, so the same
    // outcome is not announced again on the next attempt. Until the second session runs, the state
    // reads "pending".
    db.exec(
        "UPDATE backup_schedule SET notification_key = ?, notification_state = 'pending', notification_error = NULL "
        "WHERE job_id = ?",
        {announced, job_id});
    return record->notification_language;
  });
  if (!language) return;
  std::string state = "submitted";
  db::Value failure = std::monostate{};
  try {
    show(payload(job_name, action, outcome, *language));
  } catch (const std::exception& e) {
    // A notifier that fails, such as one that is unavailable, ends up as text on the record and
    // does not disturb the caller.
    state = "failed";
    failure = recorded_text(e);
  }
  // A later reservation of the same job wins; this result is then dropped.
  db::session_scope([&](db::Session& db) {
    db.exec(
        "UPDATE backup_schedule SET notification_state = ?, notification_error = ? "
        "WHERE job_id = ? AND notification_key = ?",
        {state, failure, job_id, announced});
  });
}

void install() {
  backup_run::set_deliver([](const backup_run::Delivery& d) {
    deliver(d.job_id, d.job_name, d.action, d.status, d.error, d.event);
  });
}

}  // namespace corvane::backup_notifications
