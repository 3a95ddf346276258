// The "Target and field" panel over a real catalogue: facts and their sources, the planned
// angle handed to the preview, remembered ticks and a refused tick write, switching projects,
// several fields, a project without positions, the footer, the link and stating by hand.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include "app/app.hpp"
#include "db/errors.hpp"
#include "ui/field/field_panel_support.hpp"
#include "ui/field/field_preview.hpp"
#include "ui/field/target_field.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/test_settings_support.hpp"

using namespace corvane;
using namespace corvane::ui::field;
using field_of_view::FieldObject;
using field_of_view::FieldPanel;
using field_of_view::Framing;
using test::LightFacts;

namespace {

// Takes the addresses the desktop would have opened.
class Opened : public QObject {
  Q_OBJECT
 public:
  QStringList urls;
  // The desktop services find this method by its name, "open", so it must stay invokable. The
  // address is kept in its readable form, not percent-encoded, so an expected value has to pass
  // through QUrl::toString() as well before it is compared.
  Q_INVOKABLE void open(const QUrl& url) { urls.append(url.toString()); }
};

// The helpers work on the objects model instead of on mouse positions, so the tests need no
// laid-out table. Rows are looked up by name because their order is not part of what these tests
// promise.
class TargetField : public test::FieldPanelTest {
 protected:
  // Sets the tick of the object row as a person's click would.
  static void tick(TargetFieldPanel& panel, int row, bool shown) {
    // The write passes through the model's own setData, so saving happens inside this call. An
    // error raised there reaches the caller of tick, which the test with the busy catalogue relies
    // on.
    panel.objects_model->setData(panel.objects_model->index(row, 0), shown ? Qt::Checked : Qt::Unchecked,
                                 Qt::CheckStateRole);
  }
  static bool ticked(TargetFieldPanel& panel, int row) {
    return panel.objects_model->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
  }
  // Compares the record's name and not the cell text, since the cell may add a common name, as in
  // "NGC 4565 (Needle Galaxy)". A missing name marks the test as failed but does not stop it; the
  // caller goes on with row -1.
  static int row_of(TargetFieldPanel& panel, const std::string& name) {
    for (int row = 0; row < panel.objects_model->rowCount(); ++row)
      if (panel.objects_model->record_at(row)->as<FieldObject>().name == name) return row;
    ADD_FAILURE() << "no row " << name;
    return -1;
  }
};

TEST_F(TargetField, FactsNameTheirSourcesAndThePlannedAngleReachesThePreview) {
  const int64_t id = project("NGC 4565");
  // The factor 0.8 belongs to the setup, not to the headers: 530 mm × 0.8 gives the 424 mm
  // expected below, and it is why the source of the focal length names both header and setup.
  const int64_t rig = setup("Esprit reduced", 0.8);
  block(id, {.header = Json{{"OBJCTROT", 33.0}, {"SWCREATE", "N.I.N.A. 3.1.2.9001 (x64)"}}}, 3, rig);
  TargetFieldPanel panel;
  // The fetch is replaced before a project is shown, because showing one may already ask for a
  // picture. With an empty function in its place the test sends nothing.
  panel.preview->replace_sky_fetch([] {});
  panel.show_project(id);

  // Right ascension is shown in hours, 15° to the hour, so 180° reads as 12h.
  EXPECT_EQ(panel.fact_value("centre")->text(), QString::fromUtf8("12h 00m 00.0s   +25° 00′ 00.0″"));
  EXPECT_EQ(panel.fact_source("centre")->text(), QString::fromUtf8("FITS header · 3 lights"));
  EXPECT_EQ(panel.fact_value("focal")->text(), QString::fromUtf8("424 mm   (530 mm × 0.8)"));
  EXPECT_EQ(panel.fact_source("focal")->text(), QString::fromUtf8("FITS header × setup"));
  EXPECT_EQ(panel.fact_value("pixel")->text(), QString::fromUtf8("3.76 µm"));
  EXPECT_EQ(panel.fact_source("pixel")->text(), "FITS header");
  EXPECT_EQ(panel.fact_value("rotation")->text(), QString::fromUtf8("33.0° planned east of north"));
  EXPECT_EQ(panel.fact_source("rotation")->text(), QString::fromUtf8("FITS header · N.I.N.A. planned target (OBJCTROT)"));
  EXPECT_TRUE(panel.notes_label->text().contains("Dashed frames use N.I.N.A.'s planned target angle."));
  EXPECT_TRUE(panel.state_button->isEnabled());
  // The panel is not on screen in this test, so isVisible() would be false for every child.
  // isVisibleTo(&panel) tells whether the block would appear once the panel is shown.
  EXPECT_FALSE(panel.fields_block->isVisibleTo(&panel));
  EXPECT_EQ(panel.objects_model->rowCount(), 5);
  EXPECT_EQ(panel.objects_model->index(0, 0).data().toString(), "NGC 4565 (Needle Galaxy)");
  EXPECT_EQ(panel.objects_model->index(0, 1).data().toString(), "Galaxy");

  // Collects one entry for each frame painted: its angle, if it has one, and whether that angle is
  // only planned. This checks what reaches the painter and not just what the labels say.
  std::vector<std::pair<std::optional<double>, bool>> frames;
  panel.preview->replace_frame_observer([&](std::optional<double> angle, bool planned) {
    frames.emplace_back(angle, planned);
  });
  panel.preview->resize(520, 360);
  QImage image(panel.preview->size(), QImage::Format_ARGB32);
  // Rendering into an image paints at once, without a window or the event loop, so the observer
  // has been called by the time the next line runs. The preview gets its size first because the
  // image is made to match it.
  panel.preview->render(&image);
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_TRUE(frames[0].first.has_value());
  EXPECT_NEAR(*frames[0].first, 33.0, 1e-9);
  EXPECT_TRUE(frames[0].second);
}

TEST_F(TargetField, TicksAreRememberedPerProjectAsExceptions) {
  const int64_t id = project("NGC 4565");
  block(id);
  TargetFieldPanel panel;
  panel.preview->replace_sky_fetch([] {});
  panel.show_project(id);
  ASSERT_EQ(panel.objects_model->rowCount(), 5);
  // Every object starts ticked, and the next check shows that this default is not written. Only
  // departures from it are stored, so an untouched project leaves no entry.
  for (int row = 0; row < 5; ++row) EXPECT_TRUE(ticked(panel, row));
  EXPECT_FALSE(stored_hidden().has_value());

  const std::string key = std::to_string(id);
  tick(panel, row_of(panel, "NGC 4494"), false);
  // The setting is one object keyed by the project id as text, with the list of hidden names as
  // value. The panel, the preview and the store are checked separately because each could fall
  // behind the others.
  EXPECT_EQ(*stored_hidden(), (Json{{key, {"NGC 4494"}}}));
  EXPECT_EQ(panel.preview->hidden(), (std::set<std::string>{"NGC 4494"}));
  EXPECT_FALSE(ticked(panel, row_of(panel, "NGC 4494")));
  // NGC first, then IC: stored in code-point order.
  tick(panel, row_of(panel, "IC 3571"), false);
  EXPECT_EQ(*stored_hidden(), (Json{{key, {"IC 3571", "NGC 4494"}}}));
  tick(panel, row_of(panel, "IC 3571"), true);
  tick(panel, row_of(panel, "NGC 4494"), true);
  // Ticking the last hidden object again takes the stored value away altogether instead of leaving
  // an empty list, so the state equals that of a project nobody touched.
  EXPECT_FALSE(stored_hidden().has_value());
  EXPECT_TRUE(panel.preview->hidden().empty());

  // A stored value that is no object reads as nothing hidden and is replaced at the next change.
  edit([](db::Session& s) {
    db::AppSetting row{std::string(field_preferences::SETTINGS_KEY), Json("garbage")};
    db::insert(s, row);
  });
  // A second panel is needed here: one that already shows the project keeps its ticks in memory
  // and would not read the damaged value.
  TargetFieldPanel fresh;
  fresh.preview->replace_sky_fetch([] {});
  fresh.show_project(id);
  EXPECT_TRUE(fresh.hidden().empty());
  tick(fresh, row_of(fresh, "NGC 4562"), false);
  EXPECT_EQ(*stored_hidden(), (Json{{key, {"NGC 4562"}}}));
}

TEST_F(TargetField, ARefusedTickWriteShowsWhatIsStored) {
  const int64_t id = project("NGC 4565");
  block(id);
  TargetFieldPanel panel;
  panel.preview->replace_sky_fetch([] {});
  panel.show_project(id);
  // Gives the store a known value before the refusal. Without it, "nothing changed" could not be
  // told from "nothing was ever saved".
  tick(panel, row_of(panel, "NGC 4562"), false);

  std::vector<QString> titles;
  answer_with([&](QDialog& dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) titles.push_back(box->windowTitle());
  });
  // The error handler is shared by the whole program, so the former one is kept and put back
  // below; otherwise later tests would run with this one.
  const auto previous = app::set_error_handler(app::catalogue_exception_handler(nullptr, {}));
  {
    // The catalogue is busy only inside these braces. It has to be free again before the stored
    // value is read and before the last tick, which is expected to succeed.
    test::BusyCatalogue busy;
    // Runs the tick the way an event would be delivered: the error from the refused write goes to
    // the handler set above, which shows the message box, and does not end the test.
    app::deliver_guarded([&] {
      tick(panel, row_of(panel, "IC 3546"), false);
      return true;
    });
  }
  app::set_error_handler(previous);
  EXPECT_EQ(titles, std::vector<QString>{"Catalogue in use"});
  // The row was unticked on screen when the write failed, so it must return to ticked. The checks
  // after it show that the panel, the preview and the store still agree on the one earlier
  // exception.
  EXPECT_TRUE(ticked(panel, row_of(panel, "IC 3546")));
  EXPECT_EQ(panel.hidden(), (std::set<std::string>{"NGC 4562"}));
  EXPECT_EQ(panel.preview->hidden(), (std::set<std::string>{"NGC 4562"}));
  EXPECT_EQ(*stored_hidden(), (Json{{std::to_string(id), {"NGC 4562"}}}));
  // The next tick writes the whole set.
  tick(panel, row_of(panel, "IC 3546"), false);
  EXPECT_EQ(*stored_hidden(), (Json{{std::to_string(id), {"IC 3546", "NGC 4562"}}}));
}

TEST_F(TargetField, AnotherProjectStartsFromItsOwnTicksAndNoHighlight) {
  const int64_t a = project("A"), b = project("B");
  block(a);
  block(b);
  // B's exception is stored before the panel exists, so when it appears after the switch it can
  // only have been read from the catalogue.
  edit([&](db::Session& s) { field_preferences::save_hidden_objects(s, b, {"IC 3546"}); });
  TargetFieldPanel panel;
  panel.preview->replace_sky_fetch([] {});
  panel.show_project(a);
  tick(panel, row_of(panel, "NGC 4494"), false);
  // The row is made current and selected together, as a click would do. The preview's highlight
  // follows from this and needs no call of its own.
  panel.objects_table->selectionModel()->setCurrentIndex(panel.objects_model->index(row_of(panel, "NGC 4562"), 0),
                                                          QItemSelectionModel::ClearAndSelect);
  EXPECT_EQ(panel.preview->highlighted(), std::optional<std::string>("NGC 4562"));

  // The same project again: only the framing is read again, the ticks in memory stay.
  edit([&](db::Session& s) { field_preferences::save_hidden_objects(s, a, {}); });
  // The store now says that nothing is hidden for A, yet the panel keeps "NGC 4494". Showing the
  // same project again must not throw away the ticks or the highlight a person is working with.
  panel.show_project(a);
  EXPECT_EQ(panel.hidden(), (std::set<std::string>{"NGC 4494"}));
  EXPECT_EQ(panel.preview->highlighted(), std::optional<std::string>("NGC 4562"));

  panel.show_project(b);
  EXPECT_EQ(panel.hidden(), (std::set<std::string>{"IC 3546"}));
  EXPECT_EQ(panel.preview->hidden(), (std::set<std::string>{"IC 3546"}));
  // The highlight goes although B has an object of the same name, since the choice was made in A.
  // In the same way "NGC 4494", hidden in A, is ticked again here.
  EXPECT_EQ(panel.preview->highlighted(), std::nullopt);
  EXPECT_FALSE(ticked(panel, row_of(panel, "IC 3546")));
  EXPECT_TRUE(ticked(panel, row_of(panel, "NGC 4494")));
}

TEST_F(TargetField, WithoutPositionsThereIsNoFieldToLookInside) {
  const int64_t id = project("Somewhere");
  // The frames exist but carry no coordinates, which differs from having no project open: the
  // table and the preview each give their own reason for being empty.
  block(id, {.ra = std::nullopt, .dec = std::nullopt});
  TargetFieldPanel panel;
  panel.preview->replace_sky_fetch([] {});
  panel.show_project(id);
  EXPECT_EQ(panel.fact_value("centre")->text(), "-");
  EXPECT_EQ(panel.fact_source("centre")->text(), "");
  EXPECT_EQ(panel.objects_model->rowCount(), 0);
  EXPECT_EQ(panel.objects_table->empty_text(), "Without a field there is nothing to look inside.");
  EXPECT_EQ(panel.preview->blank_text(),
            "No light frame in this project carries a position, so there is no field centre to draw around.");
}

TEST_F(TargetField, OutsideNamesShowLiterally) {
  const int64_t id = project(test::HOSTILE.toStdString());
  // The same text serves as project name and as setup name, so both ways into the panel are
  // covered.
  block(id, {}, 3, setup(test::HOSTILE.toStdString()));
  TargetFieldPanel panel;
  panel.preview->replace_sky_fetch([] {});
  panel.show_project(id);
  EXPECT_TRUE(panel.notes_label->text().contains(test::HOSTILE));
  // A QLabel left at its default guesses whether its text is markup. The format is therefore
  // checked itself, for the notes and for each fact, and not only the text shown.
  EXPECT_EQ(panel.notes_label->textFormat(), Qt::PlainText);
  for (const char* key : {"centre", "field", "scale", "focal", "pixel", "sensor", "rotation"}) {
    EXPECT_EQ(panel.fact_value(key)->textFormat(), Qt::PlainText) << key;
    EXPECT_EQ(panel.fact_source(key)->textFormat(), Qt::PlainText) << key;
  }
}

TEST_F(TargetField, ManyPointingsAreListedAsFields) {
  const int64_t id = project("Milky Way strip");
  // Each block has one light, 1.5° of right ascension further on than the last, so the 26
  // pointings count as separate fields and are not merged into one.
  for (int n = 0; n < 26; ++n) block(id, {.ra = test::RA0 + 1.5 * n, .dec = test::DEC0}, 1, std::nullopt, "2024-03-01");
  TargetFieldPanel panel;
  panel.preview->replace_sky_fetch([] {});
  panel.show_project(id);
  // The table stops at 24 rows while the note still gives the full count of 26, so the row count
  // must not be used as the number of fields.
  EXPECT_EQ(panel.fields_model->rowCount(), 24);
  EXPECT_TRUE(panel.fields_block->isVisibleTo(&panel));
  EXPECT_TRUE(panel.fields_table->isColumnHidden(1));
  EXPECT_TRUE(panel.notes_label->text().contains(QString::fromUtf8("This project covers 26 separate fields — listed")));
  // Equal limits mean that the table has a fixed height and does not stretch with the panel.
  EXPECT_EQ(panel.fields_table->maximumHeight(), panel.fields_table->minimumHeight());
}

TEST_F(TargetField, ClosingTheProjectClearsEverything) {
  const int64_t id = project("NGC 4565");
  block(id);
  TargetFieldPanel panel;
  panel.preview->replace_sky_fetch([] {});
  EXPECT_FALSE(panel.state_button->isEnabled());
  EXPECT_EQ(panel.status_label->text(), QString::fromUtf8("Online sky survey · loaded when this tab opens"));
  panel.show_project(id);
  // A project is opened first so that there is something to clear. Closing must bring the facts,
  // objects, notes and buttons back to their empty state, or values of the old project would stay
  // in view.
  panel.show_project(std::nullopt);
  for (const char* key : {"centre", "field", "scale", "focal", "pixel", "sensor", "rotation"}) {
    EXPECT_EQ(panel.fact_value(key)->text(), "-") << key;
    EXPECT_EQ(panel.fact_source(key)->text(), "") << key;
  }
  EXPECT_EQ(panel.objects_model->rowCount(), 0);
  EXPECT_EQ(panel.objects_table->empty_text(), "No project is open.");
  EXPECT_EQ(panel.preview->blank_text(), "No project is open.");
  EXPECT_FALSE(panel.notes_label->isVisibleTo(&panel));
  EXPECT_FALSE(panel.state_button->isEnabled());
  EXPECT_FALSE(panel.retry_button->isVisibleTo(&panel));
}

TEST_F(TargetField, TheFooterFollowsThePreviewAndTheLinkOpensOnlyWebAddresses) {
  const int64_t id = project("NGC 4565");
  block(id);
  server->set_handler([](const test::HttpRequest&) { return test::HttpResponse{.status = 404, .body = "gone"}; });
  TargetFieldPanel panel;
  panel.resize(1100, 900);
  // This test needs the panel really on screen, because a hidden preview asks for nothing. The
  // fetch is left in place so that the request goes to the loopback server.
  panel.show();
  panel.show_project(id);
  ASSERT_TRUE(test::wait_until([&] { return panel.preview->sky_image_failed(); }));
  EXPECT_EQ(panel.status_label->text(), "Aladin sky image unavailable. The field diagram remains available.");
  EXPECT_TRUE(panel.retry_button->isVisible());
  server->set_handler(test::cutout_handler());
  panel.retry_button->click();
  // Checked straight after the click, before the event loop can deliver an answer: the button goes
  // when the new attempt starts, not when it succeeds.
  EXPECT_FALSE(panel.retry_button->isVisible());
  ASSERT_TRUE(test::wait_until([&] { return panel.preview->has_sky_image(); }));
  EXPECT_EQ(panel.status_label->text(), "Aladin sky image loaded");

  // The anchor holds the escaped viewer address.
  const QString address = panel.preview->interactive_url().toString(QUrl::FullyEncoded);
  // An ampersand must be present for the next check to mean anything, because it is the character
  // that escaping changes, from & to &amp; inside the href.
  EXPECT_TRUE(address.contains('&'));
  EXPECT_TRUE(panel.link_label->text().contains("href=\"" + address.toHtmlEscaped() + "\""));
  EXPECT_TRUE(panel.link_label->text().contains(QString::fromUtf8(">Aladin / CDS · DSS2 colour</a>")));

  Opened opened;
  // A handler is set for each scheme separately. "file" and "javascript" are caught too, so an
  // address opened by mistake would turn up in the list instead of reaching the desktop.
  for (const char* scheme : {"http", "https", "file", "javascript"})
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "open");
  emit panel.link_label->linkActivated(address);
  emit panel.link_label->linkActivated(QStringLiteral("file:///etc/passwd"));
  emit panel.link_label->linkActivated(QStringLiteral("javascript:alert(1)"));
  // These handlers hold for the whole process, so they are removed before the local receiver goes
  // out of scope.
  for (const char* scheme : {"http", "https", "file", "javascript"})
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  // Three links were activated and one was opened: the panel drops the file and javascript
  // addresses without passing them on.
  EXPECT_EQ(opened.urls, QStringList{QUrl(address).toString()});
}

TEST_F(TargetField, StatementsByHandAreSavedAndWithdrawn) {
  const int64_t id = project("NGC 4565");
  block(id);
  // Two decimals are written past the dialog, which works with one. The angle box shows 123.46 as
  // 123.5, and accepting the dialog stores 123.5 although nobody touched that box.
  edit([&](db::Session& s) { s.exec("UPDATE project SET framing_rotation_deg = 123.46 WHERE id = ?", {id}); });
  TargetFieldPanel panel;
  panel.preview->replace_sky_fetch([] {});
  panel.show_project(id);
  QSignalSpy changed(&panel, &TargetFieldPanel::changed);

  QString shown_angle;
  // The answer is prepared before the click, because the dialog is modal and the click returns
  // only once it has closed.
  answer_with([&](QDialog& dialog) {
    auto& d = dynamic_cast<ManualFramingDialog&>(dialog);
    EXPECT_EQ(d.windowTitle(), "State framing by hand");
    shown_angle = d.angle_box->text();
    EXPECT_EQ(d.focal_box->text(), "not stated");
    d.focal_box->setValue(610.0);
    d.accept();
  });
  panel.state_button->click();
  EXPECT_EQ(shown_angle, QString::fromUtf8("123.5 °"));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(stored_project(id).framing_focal_length_mm, 610.0);
  EXPECT_EQ(stored_project(id).framing_rotation_deg, 123.5);
  EXPECT_EQ(panel.fact_value("focal")->text(), "610 mm");
  EXPECT_EQ(panel.fact_source("focal")->text(), "by hand");
  EXPECT_EQ(panel.fact_value("rotation")->text(), QString::fromUtf8("123.5° east of north"));

  answer_with([](QDialog& dialog) {
    auto& d = dynamic_cast<ManualFramingDialog&>(dialog);
    // Each box has its own value for "not stated": 0 for the focal length, but -1 for the angle,
    // since 0° is a real position angle.
    d.focal_box->setValue(0.0);
    d.angle_box->setValue(-1.0);
    d.accept();
  });
  panel.state_button->click();
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(stored_project(id).framing_focal_length_mm, std::nullopt);
  EXPECT_EQ(stored_project(id).framing_rotation_deg, std::nullopt);
  // With the statement withdrawn the focal length falls back to the one in the headers, 530 mm. No
  // setup is given here, so no factor applies.
  EXPECT_EQ(panel.fact_value("focal")->text(), "530 mm");

  // Cancelled: nothing changes.
  answer_with([](QDialog& dialog) { dynamic_cast<ManualFramingDialog&>(dialog).focal_box->setValue(99.0); });
  // This answer sets a value but does not accept the dialog, so the 99 mm is dropped and no
  // further change is signalled.
  panel.state_button->click();
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(stored_project(id).framing_focal_length_mm, std::nullopt);
}

TEST_F(TargetField, TheDialogReadsNotStatedAsNone) {
  ManualFramingDialog empty(std::nullopt, std::nullopt);
  EXPECT_EQ(empty.focal_length(), std::nullopt);
  EXPECT_EQ(empty.position_angle(), std::nullopt);
  EXPECT_EQ(empty.angle_box->text(), "not stated");
  // Both values are rounded to one decimal: 424.04 becomes 424.0, and 359.96 becomes 360.0, which
  // is the same direction as 0 and is returned as 0.0.
  ManualFramingDialog stated(424.04, 359.96);
  EXPECT_EQ(stated.focal_length(), 424.0);
  EXPECT_EQ(stated.position_angle(), 0.0);
  EXPECT_EQ(stated.minimumWidth(), 430);
}

}  // namespace

#include "test_field_panel.moc"
