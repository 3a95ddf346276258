// The schedule dialog: a job without a schedule opens on the defaults, every control reaches its
// field, the recovery-test folder check with tests on and off (the store's own refusal included),
// the notification language, what this system offers, and which controls a change enables.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimeEdit>
#include <functional>

#include "domain/backup/schedule/platform.hpp"
#include "domain/backup/schedule/schedule.hpp"
#include "platform/paths.hpp"
#include "ui/backup/schedule/schedule_dialog.hpp"
#include "ui/backup_dialogs_support.hpp"
#include "util/error.hpp"

using namespace corvane;
using corvane::backup_jobs::Job;
using corvane::backup_schedule::Settings;
using corvane::ui::backup::ScheduleDialog;
using corvane::ui::backup::ScheduleOffer;

namespace {

const Job JOB{.id = "0123456789abcdef0123456789abcdef", .name = "Archive", .root = "/mnt/a"};
// The offer says what the system can do and is passed in, so the tests do not depend on the
// machine they run on.
const ScheduleOffer LINUX{.background = true, .notifications = false};
const ScheduleOffer EVERYTHING{.background = true, .notifications = true};
const ScheduleOffer NOTHING{};
const QString RELATIVE_FOLDER = QStringLiteral("Enter an absolute folder path for test copies.");

// Selects by the stored value and not by the visible label, so it works in any language. findData
// gives -1 for an unknown value, and setting that index would clear the box. The assertion leaves
// this function only, and the calling test carries on with the old choice.
void choose(QComboBox* box, const QString& value) {
  const int index = box->findData(value);
  ASSERT_GE(index, 0) << value.toStdString();
  box->setCurrentIndex(index);
}

QStringList items(const QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

class ScheduleDialogTest : public test::BackupDialogTest {};

TEST_F(ScheduleDialogTest, AJobWithoutScheduleOpensOnTheDefaults) {
  // Goes through the function that turns a missing schedule into settings, so the defaults are
  // tested along with the dialog.
  ScheduleDialog dialog(JOB, backup_schedule::settings(std::nullopt), nullptr, LINUX);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Backup schedule"));
  EXPECT_EQ(dialog.tabs->tabText(0), QStringLiteral("Schedule and alerts"));
  EXPECT_EQ(dialog.tabs->tabText(1), QStringLiteral("Recovery tests"));
  EXPECT_FALSE(dialog.automatic->isChecked());
  EXPECT_EQ(dialog.frequency->currentText(), QStringLiteral("Daily"));
  EXPECT_EQ(dialog.time_of_day->text(), QStringLiteral("22:00"));
  EXPECT_FALSE(dialog.checksum_box->isChecked());
  // The day boxes suggest 30 although both features are off and their stored value is 0. The final
  // comparison relies on that distinction.
  EXPECT_EQ(dialog.check_days->value(), 30);
  EXPECT_EQ(dialog.test_days->value(), 30);
  EXPECT_EQ(dialog.warning_days->value(), 7);
  EXPECT_EQ(dialog.tests->currentText(), QStringLiteral("Off"));
  EXPECT_EQ(dialog.sample_size->value(), 20);
  EXPECT_TRUE(dialog.test_catalogue->isChecked());
  EXPECT_TRUE(dialog.save_button->isEnabled());
  // Read back unchanged: the day boxes' 30 does not leak into switched-off fields.
  EXPECT_EQ(dialog.settings(), Settings{});
}

TEST_F(ScheduleDialogTest, EveryControlReachesItsField) {
  // Offers everything, so that no control is limited by the system and each value can be followed
  // to its field.
  ScheduleDialog dialog(JOB, Settings{}, nullptr, EVERYTHING);
  dialog.automatic->setChecked(true);
  choose(dialog.frequency, QStringLiteral("weekly"));
  // The list index is the stored weekday, without an offset: index 4 comes back as 4.
  dialog.weekday->setCurrentIndex(4);
  dialog.time_of_day->setTime(QTime(6, 5));
  dialog.checksum_box->setChecked(true);
  dialog.check_days->setValue(14);
  choose(dialog.startup_check, QStringLiteral("launch"));
  dialog.execution->setCurrentIndex(1);
  dialog.warning_days->setValue(3);
  dialog.sample_size->setValue(40);
  dialog.test_catalogue->setChecked(false);
  // The spaces around the path are deliberate: it is read back as "/srv/tests".
  dialog.test_folder->setText(QStringLiteral("  /srv/tests "));
  dialog.test_days->setValue(9);

  // One list in the dialog stands for two fields. "after" sets the flag and gives 0 days,
  // "interval" gives the days without the flag, and "both" gives the two together.
  const struct {
    const char* tests;
    bool after;
    int64_t days;
  } cases[] = {{"off", false, 0}, {"after", true, 0}, {"interval", false, 9}, {"both", true, 9}};
  // The same dialog passes through all four choices, and the other fields are compared every time.
  // This shows that switching the tests changes nothing else and that the 9 days survive "off" and
  // "after", to be used again by "interval".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tests);
    choose(dialog.tests, QString::fromLatin1(c.tests));
    const Settings s = dialog.settings();
    EXPECT_EQ(s.test_after_backup, c.after);
    EXPECT_EQ(s.test_days, c.days);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.frequency, "weekly");
    EXPECT_EQ(s.weekday, 4);
    EXPECT_EQ(s.at_time, "06:05");
    EXPECT_EQ(s.check_days, 14);
    EXPECT_EQ(s.startup_check, "launch");
    EXPECT_TRUE(s.background);
    EXPECT_EQ(s.warning_days, 3);
    EXPECT_EQ(s.test_sample_size, 40);
    EXPECT_FALSE(s.test_catalogue);
    EXPECT_EQ(s.test_parent, "/srv/tests");
  }
  // The checksum box off gives 0 whatever the days say.
  dialog.checksum_box->setChecked(false);
  // The 14 days are still in the box. The checkbox decides whether they count, as 0 is the stored
  // form of "no checks".
  EXPECT_EQ(dialog.settings().check_days, 0);
}

TEST_F(ScheduleDialogTest, StoredTestsOpenOnTheirChoice) {
  // The reverse direction: flag and days together decide which choice is shown. True with 7 days
  // opens as both, false with 0 as off.
  const struct {
    bool after;
    int64_t days;
    const char* shown;
  } cases[] = {{true, 7, "After backups and at intervals"},
               {true, 0, "After successful backups"},
               {false, 7, "At regular intervals"},
               {false, 0, "Off"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ScheduleDialog dialog(JOB, Settings{.test_after_backup = c.after, .test_days = c.days}, nullptr, LINUX);
    EXPECT_EQ(dialog.tests->currentText(), QString::fromUtf8(c.shown));
    // Opening and reading back must not alter the days. With 0 stored, the number suggested in the
    // box must not slip in.
    EXPECT_EQ(dialog.settings().test_days, c.days);
  }
}

TEST_F(ScheduleDialogTest, ARelativeTestFolderHoldsSaveOnlyWhileTestsAreOn) {
  // The job is really stored, so when saving the schedule is refused later, a missing job cannot
  // be the cause.
  const Job stored = edit([](db::Session& s) { return backup_jobs::save_job(s, JOB); });
  ScheduleDialog dialog(stored, Settings{}, nullptr, LINUX);
  dialog.test_folder->setText(QStringLiteral("tests/here"));
  // The folder was typed while tests were off. Turning them on has to run the check again, not
  // just a change of the text.
  choose(dialog.tests, QStringLiteral("after"));
  EXPECT_EQ(dialog.validation->text(), RELATIVE_FOLDER);
  EXPECT_FALSE(dialog.save_button->isEnabled());

  choose(dialog.tests, QStringLiteral("off"));
  EXPECT_EQ(dialog.validation->text(), QString());
  EXPECT_TRUE(dialog.save_button->isEnabled());
  const Settings passed = dialog.settings();
  // The relative path is handed on unchanged rather than cleared, so switching tests off does not
  // lose what was typed. It also gives the store something to refuse.
  EXPECT_EQ(passed.test_parent, "tests/here");
  // The store refuses what the dialog let through, and stores nothing.
  try {
    // The dialog's check is for convenience and the store keeps the rule: it wants an absolute
    // folder even with tests off.
    edit([&](db::Session& s) { backup_schedule::save(s, stored.id, passed); });
    ADD_FAILURE() << "saved";
  } catch (const ValueError& error) {
    EXPECT_STREQ(error.what(), backup_schedule::TEST_PARENT_NOT_ABSOLUTE);
  }
  // The refusal must leave no half-saved row behind.
  EXPECT_EQ(edit([](db::Session& s) { return s.query_one("SELECT COUNT(*) FROM backup_schedule")->integer(0); }), 0);
}

TEST_F(ScheduleDialogTest, ATaskBindingDecidesTheSaveButton) {
  // Tests are on from the start, so a relative folder is a problem as soon as it is typed.
  ScheduleDialog dialog(JOB, Settings{.test_after_backup = true}, nullptr, LINUX);
  QStringList handed;
  dialog.save_button->setEnabled(false);  // as a busy runtime would leave it
  dialog.set_task_binding([&](const QString& validation) { handed << validation; });
  dialog.test_folder->setText(QStringLiteral("relative"));
  // The binding is called once when it is set, with a blank message, and again when the text
  // changes. It therefore knows the current state without waiting for an edit.
  EXPECT_EQ(handed, (QStringList{QString(), RELATIVE_FOLDER}));
  EXPECT_FALSE(dialog.save_button->isEnabled());
  dialog.test_folder->setText(QStringLiteral("/srv/tests"));
  EXPECT_EQ(handed.last(), QString());
  // With a valid folder the dialog alone would enable the button. That it stays disabled shows
  // that a binding takes over this decision entirely.
  EXPECT_FALSE(dialog.save_button->isEnabled());  // left to the binding
}

TEST_F(ScheduleDialogTest, TestFolderChooserStartsAtTheDataFolderWhenBlank) {
  ScheduleDialog dialog(JOB, Settings{.test_after_backup = true}, nullptr, LINUX);
  // Has to be in place before the click, since it answers the folder question that would otherwise
  // wait for a user.
  test::AnsweredChooser chooser{QStringLiteral("/srv/tests")};
  dialog.choose_folder_button->click();
  EXPECT_EQ(chooser.asked_title, QStringLiteral("Recovery test folder"));
  EXPECT_EQ(chooser.asked_start, QString::fromStdString(paths::data_dir().string()));
  EXPECT_EQ(dialog.settings().test_parent, "/srv/tests");
  dialog.choose_folder_button->click();
  // The accepted folder was put into the field, so the second question starts there and no longer
  // at the data folder.
  EXPECT_EQ(chooser.asked_start, QStringLiteral("/srv/tests"));
}

TEST_F(ScheduleDialogTest, NotificationLanguageFollowsTheInterfaceOnlyWhileNotificationsAreOn) {
  // Stored as English but opened in German: with notifications on, the result is "de", and after
  // switching them off it is the stored "en" again. A dialog saved for other reasons thus leaves
  // an inactive language alone.
  const Settings stored{.notifications = "problems", .notification_language = "en"};
  {
    test::InLanguage german("de");
    ScheduleDialog dialog(JOB, stored, nullptr, EVERYTHING);
    EXPECT_EQ(dialog.settings().notification_language, "de");
    choose(dialog.notifications, QStringLiteral("off"));
    EXPECT_EQ(dialog.settings().notification_language, "en");
  }
  test::InLanguage english("en");
  // The opposite case, German stored and English in use, shows that the result follows the
  // interface and is not fixed to one language.
  ScheduleDialog dialog(JOB, Settings{.notifications = "all", .notification_language = "de"}, nullptr, EVERYTHING);
  EXPECT_EQ(dialog.settings().notification_language, "en");
}

TEST_F(ScheduleDialogTest, OffersOnlyWhatThisSystemServes) {
  // Asks for both features, so the test shows what happens to stored wishes that the system cannot
  // serve.
  const Settings stored{.background = true, .notifications = "all"};
  {
    // Running while closed is listed, but cannot be taken, and the dialog says why.
    ScheduleDialog dialog(JOB, stored, nullptr, NOTHING);
    EXPECT_EQ(items(dialog.execution),
              (QStringList{"Only while CORVANE is open", "Also when CORVANE is closed (systemd timer)"}));
    // Whether a single entry can be chosen is known to the item model and not to the combo box,
    // hence the cast. It must succeed before the items are examined.
    const auto* model = qobject_cast<QStandardItemModel*>(dialog.execution->model());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->item(0)->isEnabled());
    EXPECT_FALSE(model->item(1)->isEnabled());
    const QString reason = QStringLiteral(
        "Running while CORVANE is closed is not available: no per-user systemd manager answers here (systemctl "
        "--user), so nothing could start CORVANE's backups.");
    ASSERT_NE(dialog.background_missing, nullptr);
    EXPECT_EQ(dialog.background_missing->text(), reason);
    EXPECT_EQ(dialog.execution->itemData(1, Qt::ToolTipRole).toString(), reason);
    // The stored wish points to entry 1, which cannot be taken here, so the dialog falls back to
    // entry 0 and reads back false.
    EXPECT_EQ(dialog.execution->currentIndex(), 0);
    EXPECT_EQ(items(dialog.notifications), QStringList{"Off"});
    EXPECT_FALSE(dialog.settings().background);
    EXPECT_EQ(dialog.settings().notifications, "off");
  }
  {
    ScheduleDialog dialog(JOB, stored, nullptr, LINUX);
    EXPECT_EQ(items(dialog.execution),
              (QStringList{"Only while CORVANE is open", "Also when CORVANE is closed (systemd timer)"}));
    // The explanation label is created only when something is missing, so code that uses the
    // pointer has to expect null.
    EXPECT_EQ(dialog.background_missing, nullptr);
    // Without a notifier the single entry is "Off", and the stored "all" is shown and read back as
    // such.
    EXPECT_EQ(items(dialog.notifications), QStringList{"Off"});
    EXPECT_TRUE(dialog.settings().background);
    EXPECT_EQ(dialog.execution_hint->text(),
              QStringLiteral("A systemd user timer starts the saved operations while this user is logged in, even "
                             "with CORVANE closed. Missed calendar runs are caught up once; the computer must be "
                             "awake."));
    // The hint belongs to the chosen entry and has to change with it.
    dialog.execution->setCurrentIndex(0);
    EXPECT_EQ(dialog.execution_hint->text(),
              QStringLiteral("CORVANE checks due operations while open and catches up one missed run on the next "
                             "start. Times use the local time zone."));
  }
}

// The installed platform interfaces decide the offer.
class FakeTask : public backup_platform::BackgroundTask {
 public:
  explicit FakeTask(bool available) : available_(available) {}
  bool available() override { return available_; }
  void sync(bool, const std::filesystem::path&) override {}

 private:
  bool available_;
};

TEST_F(ScheduleDialogTest, PlatformOfferAsksTheInstalledInterfaces) {
  for (const bool available : {true, false}) {
    // Installing an interface returns the previous one. It is put back right after the question
    // and before the expectations, so later tests do not meet the fake.
    const auto previous = backup_platform::set_background_task(std::make_shared<FakeTask>(available));
    const auto offer = ui::backup::platform_offer();
    backup_platform::set_background_task(previous);
    EXPECT_EQ(offer.background, available);
    EXPECT_FALSE(offer.notifications);  // no notifier on this system
  }
}

TEST_F(ScheduleDialogTest, ChangesEnableTheirControlsAndKeepValues) {
  ScheduleDialog dialog(JOB, Settings{.enabled = true, .frequency = "weekly", .weekday = 2}, nullptr, LINUX);
  // Needed for the visibility checks: isVisible() is false for every child while the window itself
  // is hidden. The checks on enabled controls would work without it.
  dialog.show();
  EXPECT_TRUE(dialog.weekday->isVisible());
  EXPECT_TRUE(dialog.frequency->isEnabled());
  // Switching automation off disables its controls but keeps their contents, so weekly and weekday
  // 2 can still be read and return when it is switched on again.
  dialog.automatic->setChecked(false);
  for (QWidget* control : std::initializer_list<QWidget*>{dialog.frequency, dialog.weekday, dialog.time_of_day})
    EXPECT_FALSE(control->isEnabled());
  EXPECT_EQ(dialog.settings().frequency, "weekly");
  EXPECT_EQ(dialog.settings().weekday, 2);
  // Code can change a disabled box, which a user cannot. The weekday is hidden for a daily
  // schedule even while automation is off.
  choose(dialog.frequency, QStringLiteral("daily"));
  EXPECT_FALSE(dialog.weekday->isVisible());

  // Execution matters only while something runs by itself.
  EXPECT_FALSE(dialog.execution->isEnabled());
  // Any one of these four is enough to make something run by itself, and so to make the choice of
  // execution meaningful.
  const struct {
    const char* what;
    std::function<void(ScheduleDialog&)> change;
  } switches[] = {
      {"automation", [](ScheduleDialog& d) { d.automatic->setChecked(true); }},
      {"checksums", [](ScheduleDialog& d) { d.checksum_box->setChecked(true); }},
      {"tests", [](ScheduleDialog& d) { choose(d.tests, QStringLiteral("interval")); }},
      {"startup check", [](ScheduleDialog& d) { choose(d.startup_check, QStringLiteral("launch")); }},
  };
  // A fresh dialog for each switch, checked before and after, so an earlier switch cannot be what
  // enables the control.
  for (const auto& s : switches) {
    SCOPED_TRACE(s.what);
    ScheduleDialog fresh(JOB, Settings{}, nullptr, LINUX);
    EXPECT_FALSE(fresh.execution->isEnabled());
    s.change(fresh);
    EXPECT_TRUE(fresh.execution->isEnabled());
  }
  dialog.checksum_box->setChecked(true);
  EXPECT_TRUE(dialog.execution->isEnabled());
  EXPECT_TRUE(dialog.check_days->isEnabled());
  choose(dialog.tests, QStringLiteral("after"));
  // Running tests after backups needs a sample size but no interval, so the days stay disabled
  // until an interval is part of the choice.
  EXPECT_TRUE(dialog.sample_size->isEnabled());
  EXPECT_FALSE(dialog.test_days->isEnabled());
}

TEST_F(ScheduleDialogTest, ScopeCardCountsTheSelectedProjects) {
  Job selected = JOB;
  selected.project_ids = std::vector<int64_t>{1, 2, 3};
  // A job without a project list covers everything. With three ids the caption has to give their
  // number.
  for (const auto& [job, caption] : {std::pair{JOB, QStringLiteral("All catalogued raw data")},
                                     std::pair{selected, QStringLiteral("3 selected projects and matching calibration")}}) {
    ScheduleDialog dialog(job, Settings{}, nullptr, LINUX);
    QStringList texts;
    // Searches every label below the dialog, so the test does not depend on where the card sits.
    // On failure the texts found are printed.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(caption)) << texts.join('|').toStdString();
  }
}

}  // namespace
