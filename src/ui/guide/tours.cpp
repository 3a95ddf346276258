/*
 * Supplies the contents of the two tours and works out from the catalogue which steps of the
 * introduction are already done. The controller calls a tour's step function at each start and,
 * where there is one, its completed function right after. The two results meet in plain strings: a
 * step carries a requirement key, Progress::completed() returns the keys that are met, and a match
 * turns on the step's done chip. Keys therefore have to come from the same onboarding constants on
 * both sides.
 */
#include "ui/guide/tours.hpp"

#include <QCoreApplication>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/nights/session_assignment.hpp"
#include "util/log.hpp"

namespace corvane::ui::guide {
namespace {

const log::Logger logger("corvane.ui.guide.tours");

// The two helpers differ in translation context, so the same English text can be translated
// differently in each tour. Without a matching translation, translate() returns the English text
// itself.
QString intro(const char* text) { return QCoreApplication::translate("Guide", text); }
QString talix(const char* text) { return QCoreApplication::translate("TalixGuide", text); }

// Joins the parts with a blank line between them, so "A" and "B" become "A\n\nB" and a single part
// stays as it is. The body label shows plain text, so markup in a part would appear literally.
QString paragraphs(std::initializer_list<QString> parts) {
  return QStringList(parts).join(QStringLiteral("\n\n"));
}

// Each entry gives a key, the title, the body, the section to open, the anchors and the
// requirement, in that order. A step without a section leaves the window where it was, so "finish"
// is shown over the backups section when reached from "protect". The last anchor found decides
// where the card goes, so the navigation entry comes first and the control itself second. Some
// texts count things: "Three places" goes with the three anchors of "protect", and "the three
// steps above" depends on the order of the list, so a change to the entries means rereading the
// wording.
std::vector<Step> intro_steps() {
  return {
      {"welcome", intro("Welcome to CORVANE"),
       paragraphs({intro("CORVANE reads the FITS headers of your archive and turns capture folders into projects, "
                         "observing nights and capture blocks. Three things are in no header at all, and they are "
                         "what this guide is about: the rig you exposed with, the place you exposed from, and which "
                         "of your nights belong to which of the two."),
                   intro("It takes about a minute. Nothing is changed while it runs, and you can leave at any point.")}),
       std::nullopt, {}, std::nullopt},
      {"import", intro("Read in a capture folder"),
       paragraphs({intro("Everything starts here. CORVANE reads the header of every FITS file below the folder you "
                         "choose and writes what it finds into its own catalogue."),
                   intro("Your files stay exactly where they are. A scan moves nothing, renames nothing and alters "
                         "nothing - it only reads.")}),
       QStringLiteral("overview"), {QStringLiteral("toolbar.import")}, QString::fromLatin1(onboarding::ARCHIVE)},
      {"setup", intro("Describe your setup"),
       paragraphs({intro("A header names a camera and a telescope as two pieces of text. It does not say that they "
                         "were one rig, and it often gives neither pixel size nor focal length."),
                   intro("A setup is that missing statement: a name for the combination, plus focal length and "
                         "sensor. Without one CORVANE cannot work out a field of view, and cannot tell two rigs "
                         "apart within the same night.")}),
       QStringLiteral("filters"), {QStringLiteral("nav:filters"), QStringLiteral("equipment.setup")},
       QString::fromLatin1(onboarding::SETUP)},
      {"site", intro("Describe your observing site"),
       paragraphs({intro("Coordinates and sky quality turn a UTC timestamp into a real night: local time, twilight, "
                         "the altitude of the moon, and the sky background you were actually exposing against."),
                   intro("This is what the exposure planner and the night assessment work from. A site is described "
                         "once and then used by every session taken there.")}),
       QStringLiteral("sites"), {QStringLiteral("nav:sites"), QStringLiteral("sites.add")},
       QString::fromLatin1(onboarding::SITE)},
      {"assign", intro("Assign sessions to a setup and a site"),
       paragraphs({intro("A session is what comes out of a scan: one target, one night, one rig, one filter. Which "
                         "rig and which place is precisely what the header does not say, so it is assigned here."),
                   intro("Not block by block: one answer per rig and per place, applied to every block that carries "
                         "it. A night is complete once each of its blocks holds a target, a setup and a site - and "
                         "only then do local times, moon and sky background hold for it.")}),
       QStringLiteral("nights"), {QStringLiteral("nav:nights"), QStringLiteral("nights.assign")},
       QString::fromLatin1(onboarding::ASSIGN)},
      {"projects", intro("What comes out of it"),
       paragraphs({intro("A project gathers every night of one target: integration time per filter, the field that "
                         "was covered, which calibration frames fit, and what is still missing."),
                   intro("That is what the three steps above are for. Everything from here on is read off them.")}),
       QStringLiteral("projects"), {QStringLiteral("nav:projects")}, QString::fromLatin1(onboarding::PROJECTS)},
      {"protect", intro("Keep a second copy"),
       paragraphs({intro("Raw frames that exist once are one failing disk from gone. Three places deal with copies, "
                         "and they are not the same thing:"),
                   intro("Backup manager keeps versioned backups you can check and recover from. Assistant, with "
                         "Copy project data, writes ordinary files that you manage yourself. Storage and copies only "
                         "reports which drives and second copies the catalogue knows about.")}),
       QStringLiteral("backups"),
       {QStringLiteral("nav:backups"), QStringLiteral("nav:organise"), QStringLiteral("nav:safety")}, std::nullopt},
      {"finish", intro("You can come back to this"),
       paragraphs({intro("The guide sits in the navigation above Settings, and in the Help menu. It can be reopened "
                         "as often as you like."),
                   intro("The TALIX exposure assessment is off until you switch it on under Settings, TALIX "
                         "assessment. It then adds a walk-through of its own to the navigation."),
                   intro("Nothing you have seen here has changed anything in your archive.")}),
       std::nullopt, {QStringLiteral("nav:guide")}, std::nullopt},
  };
}

// Has the same layout as intro_steps(), but no entry carries a requirement, so no done chip
// appears in this tour. The first step has no anchor either, which puts its card in the centre of
// the window. On the way through, the window moves to settings, planner, nights and quarantine,
// and the last step stays on quarantine while pointing at its own navigation entry.
std::vector<Step> talix_steps() {
  return {
      {"what", talix("What the assessment measures"),
       paragraphs({talix("TALIX judges every subframe against the sky it was actually exposed against: light "
                         "pollution at your site, the moon, twilight, and how high the target stood. Out of that "
                         "comes one question per frame — was this exposure worth taking through this filter at this "
                         "moment."),
                   talix("It answers per filter line, not per frame. A duo narrowband subframe carries two signals "
                         "of different quality: under a bright moon the O III channel floods while H-alpha still "
                         "holds up. One flag for the whole frame cannot say that, so each line gets its own "
                         "verdict.")}),
       std::nullopt, {}, std::nullopt},
      {"thresholds", talix("The two thresholds it compares against"),
       paragraphs({talix("A verdict is a comparison: the sky brightness inside the filter's own band against a "
                         "threshold — one for broadband, one for narrowband. Both are yours to set, and a bright site "
                         "needs different numbers from a dark one."),
                   talix("Analysis profiles sit beside them. They are what a single night can be judged differently "
                         "by, without touching the thresholds every other night was judged against.")}),
       QStringLiteral("settings"), {QStringLiteral("settings.thresholds")}, std::nullopt},
      {"planner", talix("Before the night: the planner"),
       paragraphs({talix("The same model, run forwards. For a target and a filter it works out how many usable "
                         "minutes a night holds, so an evening can be chosen rather than discovered."),
                   talix("It reads your sites and your described filters, which is why both have to be there before "
                         "it says anything useful.")}),
       QStringLiteral("planner"), {QStringLiteral("nav:planner")}, std::nullopt},
      {"verdicts", talix("After the night: the verdict per frame"),
       paragraphs({talix("Every light in the archive gains a verdict, and every integration figure splits in two: "
                         "recorded, and usable. A project that read twelve hours may read nine hours usable, and the "
                         "difference is exactly the material that was exposed against a sky too bright for its "
                         "filter."),
                   talix("A verdict you make by hand always outranks a computed one, and is never overwritten by a "
                         "later run.")}),
       QStringLiteral("nights"), {QStringLiteral("nav:nights")}, std::nullopt},
      {"acting", talix("What you can do with a verdict"),
       paragraphs({talix("Judging and acting are two steps. Quarantine is where excluded material is set aside "
                         "without being deleted, and the stacking plan on a project is where a reviewed selection is "
                         "kept — a list of frames that survives being re-judged."),
                   talix("Nothing here moves or removes a file on its own.")}),
       QStringLiteral("quarantine"), {QStringLiteral("nav:quarantine")}, std::nullopt},
      {"finish", talix("Switching it off keeps everything"),
       paragraphs({talix("Turning the assessment off hides the five surfaces it brought and leaves every stored "
                         "verdict exactly where it is. Switching it back on restores the numbers that were there "
                         "rather than asking for a fresh run."),
                   talix("This walk sits in the navigation above Settings for as long as the assessment is on, and "
                         "can be reopened whenever you like.")}),
       std::nullopt, {QStringLiteral("nav:talix-guide")}, std::nullopt},
  };
}

}  // namespace

// Holds the functions and not their results, so the texts are translated when a tour starts and
// not during static initialisation, before a translator can be installed. The setting key is what
// an installation remembers: under a new key the tour would count as not yet shown and be offered
// again.
const Tour INTRO{QStringLiteral("guide/introShown"), intro_steps, onboarding::satisfied};
// Its own key keeps this mark apart from the introduction's, so showing one tour does not use up
// the other. The empty last member makes the controller work with an empty set of completed steps,
// without touching the database.
const Tour TOUR{QStringLiteral("guide/talixShown"), talix_steps, {}};

namespace onboarding {

// Turns the counts into requirement keys. With 120 frames, 1 setup, no site, 4 outstanding blocks
// and 3 projects, the result holds ARCHIVE, SETUP and PROJECTS: the missing site keeps SITE out
// and the open blocks keep ASSIGN out.
std::set<QString> Progress::completed() const {
  std::set<QString> done;
  if (frames > 0) done.insert(QString::fromLatin1(ARCHIVE));
  if (setups > 0) done.insert(QString::fromLatin1(SETUP));
  if (sites > 0) done.insert(QString::fromLatin1(SITE));
  // An empty catalogue can have no outstanding blocks simply because it has no blocks, so frames
  // are required as well; otherwise assigning would look done before the first scan.
  if (frames > 0 && outstanding_blocks == 0) done.insert(QString::fromLatin1(ASSIGN));
  if (projects > 0) done.insert(QString::fromLatin1(PROJECTS));
  return done;
}

Progress read(db::Session& session) {
  // Reduces a query to one integer. A missing value or one of another type counts as 0, which
  // leaves the step that depends on it marked as not done.
  const auto count = [&](const char* sql) -> int64_t {
    const auto value = session.scalar(sql);
    const auto* number = value ? std::get_if<int64_t>(&*value) : nullptr;
    return number ? *number : 0;
  };
  Progress p;
  p.frames = count("SELECT count(id) FROM frame");
  p.setups = count("SELECT count(id) FROM equipment_setup");
  p.sites = count("SELECT count(id) FROM observing_site");
  // The one figure here where zero is the good result, and it does not pass through the helper
  // above, so the fallback to 0 does not apply to it.
  p.outstanding_blocks = session_assignment::outstanding_blocks(session);
  p.projects = count("SELECT count(id) FROM project");
  return p;
}

// Runs inside the controller's start(), so a failure must not keep the tour from opening: any
// exception is logged and gives an empty set, which means a tour without done chips. The result is
// complete or empty, never the part that was read before the error.
std::set<QString> satisfied() {
  try {
    const auto engine = db::current_engine();
    // Having no engine is treated as an ordinary state and not logged.
    if (!engine) return {};
    // The keys are returned by value, so nothing in the result refers to the session after the
    // scope has ended.
    return db::session_scope(engine, [](db::Session& s) { return read(s).completed(); });
  } catch (...) {
    logger.warning("could not read the onboarding counts", std::current_exception());
    return {};
  }
}

}  // namespace onboarding
}  // namespace corvane::ui::guide
