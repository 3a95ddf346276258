// Destination issues worded in the interface language.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include "domain/fileops/destination.hpp"
#include "platform/fs.hpp"
#include "ui/fileops/destination_text.hpp"

using namespace corvane;
using namespace corvane::destination;
using corvane::ui::fileops::describe;

namespace {

// The duplicate cleanup's copy-unconfirmed error keeps its issue as its first argument.
class CopyUnconfirmed : public RuntimeError, public CarriesIssue {
 public:
  // The base class is initialised before issue_, so issue.text() is read while the parameter still
  // holds its value; the move happens afterwards.
  explicit CopyUnconfirmed(Issue issue) : RuntimeError(issue.text()), issue_(std::move(issue)) {}
  const Issue& issue() const override { return issue_; }

 private:
  Issue issue_;
};

// The shift is done in int64_t because 5 << 30 does not fit a 32-bit int. It gives 5368709120
// bytes, worded as 5.0 GB, so one GB here is 2^30 bytes.
const Issue NO_SPACE_ISSUE(NO_SPACE, english::NO_SPACE, {{"needed", int64_t{5} << 30}, {"free", int64_t{1} << 30}});

}  // namespace

TEST(DestinationText, IssuesAreWordedByTheirCode) {
  EXPECT_EQ(describe(NO_SPACE_ISSUE), "5.0 GB are needed and only 1.0 GB are free at the destination now");
  // text() keeps the English wording with raw byte counts, whereas describe() formats the same
  // arguments as sizes.
  EXPECT_EQ(NO_SPACE_ISSUE.text(), "5368709120 bytes are needed and only 1073741824 are free at the destination now");
  // The interface template needs `name`, which this issue lacks: its English text is shown.
  const Issue clash(COMPANION_CLASH, english::COMPANION_SAME_NAME);
  EXPECT_EQ(describe(clash), "two of its companion files would get the same name at the destination");
  EXPECT_EQ(describe(Issue(COMPANION_CLASH, english::COMPANION_COLLIDES, {{"name", "a.xisf"}})),
            "a companion file of this frame cannot be placed next to it (a.xisf)");
  const QString changed =
      describe(Issue(CHANGED, english::CHANGED, {{"path", "/mnt/astro"}, {"why", "it is a different folder now"}}));
  // Only the end of the sentence is compared, so neither the path nor the reason is pinned down
  // here.
  EXPECT_TRUE(changed.endsWith("is no longer the one that was checked")) << changed.toStdString();
  EXPECT_EQ(describe(Issue(OUTSIDE, english::OUTSIDE_PARENT)), "the target would leave the destination folder");
  // The dereference relies on name_issue reporting a problem for this name; it returns an empty
  // result to dereference if the colon ever becomes acceptable.
  EXPECT_EQ(describe(*name_issue("a:b", true)), "the name 'a:b' contains a character this system does not allow (:)");
  EXPECT_EQ(describe(Issue(TEMPLATE_FORMAT, english::TEMPLATE_FORMAT, {{"name", "night"}})),
            "the placeholder {night} carries a format or a conversion; a rule only takes plain placeholders");
  // A code without an interface template falls back to the issue's own English text, so an issue
  // with a new code still shows a message.
  EXPECT_EQ(describe(Issue("some_new_code", "an English text")), "an English text");
  const Issue kept(DUPLICATE_LAST_NAME, english::DUPLICATE_LAST_NAME, {{"path", "/a/b.fits"}});
  EXPECT_EQ(describe(kept), QString::fromStdString(kept.text()));
  // The lookup knows the duplicate codes only: a code of another group, such as NO_SPACE, gives an
  // empty template.
  EXPECT_EQ(duplicate_template(DUPLICATE_LAST_NAME), english::DUPLICATE_LAST_NAME);
  EXPECT_TRUE(duplicate_template(NO_SPACE).empty());
}

// The same wording has to come out whichever way an issue travels: inside an exception pointer, an
// error object or a reason. An error without an issue shows its own message, and an absent error
// or reason gives an empty string.
TEST(DestinationText, ErrorsReasonsAndNothing) {
  const Issue issue(UNREACHABLE, english::UNREACHABLE, {{"path", "/mnt/astro"}});
  EXPECT_EQ(describe(std::make_exception_ptr(TargetRefusedError(issue))), "the destination folder /mnt/astro cannot be reached");
  EXPECT_EQ(describe(AreaChangedError(NO_SPACE_ISSUE)), "5.0 GB are needed and only 1.0 GB are free at the destination now");
  // This error class is local to the test, so describe() can reach its issue only through the
  // CarriesIssue interface and not by knowing the type.
  EXPECT_EQ(describe(CopyUnconfirmed(issue)), "the destination folder /mnt/astro cannot be reached");
  EXPECT_EQ(describe(std::make_exception_ptr(RuntimeError("plain failure"))), "plain failure");
  // A null exception pointer needs its own path, since rethrowing one is undefined behaviour.
  EXPECT_EQ(describe(std::exception_ptr()), "");
  EXPECT_EQ(describe(std::optional<Reason>()), "");
  EXPECT_EQ(describe(std::optional<Reason>(Reason("plain text"))), "plain text");
  EXPECT_EQ(describe(Reason(NO_SPACE_ISSUE)), "5.0 GB are needed and only 1.0 GB are free at the destination now");
}

TEST(DestinationText, GermanWording) {
  QTranslator german;
  // Reads the translation from the installed data directory and stops here if it cannot be loaded,
  // before the translator is installed.
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  // The four texts are collected while the translator is installed and compared after its removal,
  // so tests that run later in this process get the English wording again. NO_SPACE_ISSUE was
  // built beforehand, which shows that the language is chosen when an issue is described and not
  // when it is created.
  const QString space = describe(NO_SPACE_ISSUE);
  const QString reserved = describe(*name_issue("CON", true));
  const QString format = describe(Issue(TEMPLATE_FORMAT, english::TEMPLATE_FORMAT, {{"name", "night"}}));
  const QString duplicate = describe(Issue(DUPLICATE_LAST_NAME, english::DUPLICATE_LAST_NAME, {{"path", "/a.fits"}}));
  QCoreApplication::removeTranslator(&german);
  EXPECT_EQ(space, QString::fromUtf8("5.0 GB werden benötigt, am Ziel sind derzeit nur 1.0 GB frei"));
  EXPECT_EQ(reserved, QString::fromUtf8("der Name „CON“ ist unter Windows für ein Gerät reserviert"));
  EXPECT_TRUE(format.startsWith(QString::fromUtf8("der Platzhalter {night} trägt"))) << format.toStdString();
  EXPECT_TRUE(duplicate.contains("/a.fits")) << duplicate.toStdString();
}
