#pragma once
// The two guided tours as data: the getting-started tour (`INTRO`) and the TALIX tour (`TOUR`),
// each its steps (built when the tour starts, so texts are in the language installed then), the
// settings key of its "shown" mark and, for the getting-started tour, the groundwork the
// archive already holds (the onboarding counts).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace corvane::db {
class Session;
}

namespace corvane::ui::guide {

// The dynamic widget property pages set on the controls a tour points at.
inline constexpr const char* ANCHOR_PROPERTY = "guideAnchor";
// An anchor naming a navigation entry by its value ("nav:filters", "nav:guide" …).
inline constexpr const char* NAVIGATION_PREFIX = "nav:";

// One stop of a tour.
struct Step {
  QString key;
  QString title;
  QString body;  // paragraphs separated by one empty line
  std::optional<QString> section;  // the main-window section opened for the step
  QStringList anchors;             // the last one found decides where the card goes
  std::optional<QString> requirement;
  bool operator==(const Step&) const = default;
};

// One tour.
struct Tour {
  QString setting;                                       // key of its "shown" mark
  std::function<std::vector<Step>()> steps;              // called at every start
  std::function<std::set<QString>()> completed;          // absent: nothing to mark done
};

// The getting-started tour ("guide/introShown", context "Guide", eight steps).
extern const Tour INTRO;
// The TALIX tour ("guide/talixShown", context "TalixGuide", six steps, no requirements).
extern const Tour TOUR;

namespace onboarding {

inline constexpr const char* ARCHIVE = "archive";
inline constexpr const char* SETUP = "setup";
inline constexpr const char* SITE = "site";
inline constexpr const char* ASSIGN = "assign";
inline constexpr const char* PROJECTS = "projects";

// The groundwork the archive holds.
struct Progress {
  int64_t frames = 0;
  int64_t setups = 0;
  int64_t sites = 0;
  int64_t outstanding_blocks = 0;  // capture blocks with a raw light still lacking a setup or site
  int64_t projects = 0;
  std::set<QString> completed() const;
  bool operator==(const Progress&) const = default;
};

// Five counts in the caller's unit of work; writes nothing.
Progress read(db::Session& session);
// `read` in a unit of work of its own on the open catalogue; empty when none is open or the
// counts cannot be read (busy, locked, a query error).
std::set<QString> satisfied();

}  // namespace onboarding

}  // namespace corvane::ui::guide
