// The preview's sky picture against a loopback server: asking, loading and the cache, failed
// answers, hiding and minimising, resizing within and across a shape bucket, retrying, a new
// sky view, redirects and the viewer link.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>
#include <QUrlQuery>

#include "platform/paths.hpp"
#include "ui/field/field_preview.hpp"
#include "ui/field/field_support.hpp"
#include "util/text.hpp"

using namespace corvane;
using namespace corvane::ui::field;
using field_of_view::FieldObject;
using field_of_view::FieldPanel;
using field_of_view::Framing;
using test::HttpRequest;
using test::HttpResponse;
using test::plain_framing;
using test::wait_until;

namespace {

const QString LOADING = QString::fromUtf8("Loading sky image from Aladin…");
const QString LOADED = QStringLiteral("Aladin sky image loaded");
const QString UNAVAILABLE = QStringLiteral("Aladin sky image unavailable. The field diagram remains available.");

// Each preview made by shown() reports into the same list, so a test with several previews clears
// it before the next one if it wants to see only that one's texts.
class FieldPreviewTest : public test::FieldUiTest {
 protected:
  // A preview of `size` on screen, recording its status texts.
  std::unique_ptr<FieldPreview> shown(QSize size = {520, 360}) {
    auto preview = std::make_unique<FieldPreview>();
    preview->resize(size);
    // Connected before the preview is shown, so that texts sent while it appears are recorded too.
    QObject::connect(preview.get(), &FieldPreview::statusChanged, [this](const QString& text) { statuses.append(text); });
    preview->show();
    return preview;
  }
  // An empty wanted key only means that no request is open. That holds after success, after
  // failure and when nothing was asked, so callers must also check for the picture or the failure.
  bool settled(FieldPreview& preview) {
    return wait_until([&] { return preview.wanted_key().isEmpty(); });
  }
  QStringList statuses;
};

TEST_F(FieldPreviewTest, AFieldLoadsItsCutOutOnceAndThenFromTheCache) {
  auto preview = shown();
  preview->show_field(plain_framing());
  // The loading text is sent from within show_field, before any answer can arrive. That is why the
  // list can be checked here without waiting.
  EXPECT_EQ(statuses, QStringList{LOADING});
  ASSERT_TRUE(settled(*preview));
  EXPECT_EQ(statuses, (QStringList{LOADING, LOADED}));
  EXPECT_TRUE(preview->has_sky_image());
  EXPECT_TRUE(preview->picture_drawn());
  EXPECT_FALSE(preview->sky_image_failed());
  // A widget of 520 × 360 has a ratio of 1.44, which falls in the 1.6 bucket, so the cut-out
  // measures 1200 × 750 whatever the exact widget size.
  EXPECT_EQ(preview->sky_image().size(), QSize(1200, 750));
  const auto span = preview->view()->span_deg;
  // The span lies along the short side, here the height. The width covers 1200 / 750 = 1.6 times
  // as much sky.
  EXPECT_NEAR(preview->image_sky().first, span * 1.6, 1e-12);
  EXPECT_NEAR(preview->image_sky().second, span, 1e-12);

  ASSERT_EQ(cutout_requests(), 1);
  const HttpRequest& request = server->requests().front();
  EXPECT_EQ(request.header("user-agent"), user_agent().toUtf8());
  EXPECT_EQ(request.header("accept"), QByteArray(ACCEPT));
  EXPECT_EQ(request.query_item("ra"), "180.00000000");
  EXPECT_EQ(request.query_item("dec"), "25.00000000");
  EXPECT_EQ(request.query_item("width"), "1200");
  EXPECT_EQ(request.query_item("height"), "750");
  // Equal keys mean that the picture held is the one for the present view and shape. The same key
  // also names the file in the cache folder.
  EXPECT_EQ(preview->image_key(), preview->_field_key());
  EXPECT_EQ(cache_files(), std::vector<std::string>{sky_cache::file_name(preview->_field_key())});

  // A second preview of the same shape: straight from the cache, reported as loaded.
  statuses.clear();
  auto other = shown();
  other->show_field(plain_framing());
  // The loading text is missing on purpose: a cached picture is there at once, so the status goes
  // directly to loaded.
  EXPECT_EQ(statuses, QStringList{LOADED});
  EXPECT_TRUE(other->has_sky_image());
  EXPECT_EQ(cutout_requests(), 1);
  // And so does the next run, from the folder.
  statuses.clear();
  // Only the memory is emptied here; the file stays in the folder. The third preview therefore has
  // to read it back, and the request count stays at one.
  reset_sky_cache();
  auto third = shown();
  third->show_field(plain_framing());
  EXPECT_EQ(statuses, QStringList{LOADED});
  EXPECT_EQ(cutout_requests(), 1);
}

TEST_F(FieldPreviewTest, ACacheFileTruncatedToNothingIsFetchedAgain) {
  auto first = shown();
  first->show_field(plain_framing());
  ASSERT_TRUE(settled(*first));
  const auto file = cache_folder() / sky_cache::file_name(first->_field_key());
  ASSERT_GT(std::filesystem::file_size(file), 0u);
  std::filesystem::resize_file(file, 0);
  reset_sky_cache();  // the next run: nothing in memory
  statuses.clear();
  auto again = shown();
  again->show_field(plain_framing());
  // The loading text shows that the empty file did not count as a cached picture. The file size at
  // the end shows that the new answer has replaced it.
  EXPECT_EQ(statuses, QStringList{LOADING});
  ASSERT_TRUE(settled(*again));
  EXPECT_TRUE(again->has_sky_image());
  EXPECT_EQ(cutout_requests(), 2);
  EXPECT_GT(std::filesystem::file_size(file), 0u);
}

TEST_F(FieldPreviewTest, NothingIsAskedWithoutAViewOrWhileHidden) {
  FieldPreview hidden;
  hidden.show_field(plain_framing());
  EXPECT_TRUE(hidden.wanted_key().isEmpty());
  auto preview = shown();
  Framing blind = plain_framing();
  // Without a centre there is no sky view and so no key. The preview treats this as nothing to
  // ask, not as a failure, and sends no status text.
  blind.centre.reset();
  preview->show_field(blind);
  preview->show_field(std::nullopt, "No project is open.");
  EXPECT_TRUE(preview->_field_key().isEmpty());
  EXPECT_TRUE(statuses.isEmpty());
  EXPECT_FALSE(preview->sky_image_failed());
  // Shown later, the hidden one asks.
  hidden.resize(520, 360);
  // The framing was given while the preview was hidden and has been kept, so showing it is enough
  // to start the request.
  hidden.show();
  EXPECT_FALSE(hidden.wanted_key().isEmpty());
  ASSERT_TRUE(settled(hidden));
  // The server counts for both previews, so this also proves that the visible one, which had no
  // view, sent nothing.
  EXPECT_EQ(server->count(), 1);
}

TEST_F(FieldPreviewTest, AnswersWithoutAPictureFailAndStoreNothing) {
  // The cases fail at different stages: the status, the content, the size limit, the connection
  // and the redirect target. The bmp is a real picture, but in a format that is not accepted, and
  // the oversized body is 4096 bytes past the limit.
  const struct {
    const char* name;
    HttpResponse response;
  } cases[] = {
      {"404", {.status = 404, .content_type = "text/plain", .body = "no such survey"}},
      {"html", {.content_type = "text/html", .body = "<!DOCTYPE html><html><body>Maintenance</body></html>"}},
      {"empty", {.content_type = "image/jpeg", .body = ""}},
      {"bmp", {.content_type = "image/bmp", .body = test::picture({20, 20}, "BMP")}},
      {"oversized", {.content_type = "image/jpeg", .body = QByteArray(MAX_REPLY_BYTES + 4096, 'x')}},
      {"dropped", {.drop = true}},
      {"redirect to a file", {.status = 302, .headers = {{"Location", "file:///etc/passwd"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_sky_cache();
    statuses.clear();
    server->set_handler([&](const HttpRequest&) { return c.response; });
    // Each case gets a new preview, since one that has failed does not ask the same address again
    // by itself.
    auto preview = shown();
    preview->show_field(plain_framing());
    ASSERT_TRUE(settled(*preview));
    EXPECT_EQ(statuses, (QStringList{LOADING, UNAVAILABLE}));
    EXPECT_TRUE(preview->sky_image_failed());
    EXPECT_FALSE(preview->has_sky_image());
    EXPECT_FALSE(preview->picture_drawn());  // compass and bar in the theme's muted colour
    // A bad answer must not reach the folder, or it would be taken for a stored picture at the
    // next run.
    EXPECT_TRUE(cache_files().empty());
  }
}

TEST_F(FieldPreviewTest, AnHttpRedirectIsFollowed) {
  server->set_handler([](const HttpRequest& request) -> HttpResponse {
    // The redirect target is relative, so it has to be resolved against the address first asked.
    // The picture is 40 × 40 although 1200 × 750 was requested: the answer need not have the size
    // asked for.
    if (request.url.path() == QLatin1String("/moved")) return {.content_type = "image/png", .body = test::picture({40, 40}, "PNG")};
    return {.status = 302, .headers = {{"Location", "/moved"}}};
  });
  auto preview = shown();
  preview->show_field(plain_framing());
  ASSERT_TRUE(settled(*preview));
  EXPECT_TRUE(preview->has_sky_image());
  EXPECT_EQ(server->count(QStringLiteral("/moved")), 1);
}

TEST_F(FieldPreviewTest, RetryAsksAgainAndKeepsThePicture) {
  server->set_handler([](const HttpRequest&) { return HttpResponse{.status = 503, .body = "busy"}; });
  auto preview = shown();
  preview->show_field(plain_framing());
  ASSERT_TRUE(settled(*preview));
  ASSERT_TRUE(preview->sky_image_failed());
  server->set_handler(test::cutout_handler());
  preview->retry();
  // Retrying clears the failure at once, before the answer, so the failed state and an open
  // request do not overlap.
  EXPECT_FALSE(preview->sky_image_failed());
  ASSERT_TRUE(settled(*preview));
  EXPECT_TRUE(preview->has_sky_image());
  EXPECT_EQ(cutout_requests(), 2);
  // A failed retry keeps the picture it had.
  server->set_handler([](const HttpRequest&) { return HttpResponse{.status = 503, .body = "busy"}; });
  // The ratio 1628 / 928 is about 1.75 and falls in the 2.0 bucket, while the picture held belongs
  // to 1.6.
  preview->resize(1628, 928);  // another shape, so a new address
  QCoreApplication::processEvents();
  preview->retry();
  ASSERT_TRUE(settled(*preview));
  EXPECT_TRUE(preview->sky_image_failed());
  // Failure and picture are separate states. After this retry both are true: the last attempt
  // failed and the older picture is still held.
  EXPECT_TRUE(preview->has_sky_image());
}

TEST_F(FieldPreviewTest, HidingAbortsTheRequestAndShowingAsksAgain) {
  server->hold();
  auto preview = shown();
  preview->show_field(plain_framing());
  // The request must have reached the server before the preview is hidden. Otherwise it could be
  // aborted on the way and the final count of two would not hold.
  ASSERT_TRUE(wait_until([&] { return server->count() == 1; }));
  preview->hide();
  EXPECT_TRUE(preview->wanted_key().isEmpty());
  server->release();
  QCoreApplication::processEvents();
  EXPECT_FALSE(preview->has_sky_image());
  // An abort caused by hiding is no failure, so there is nothing for the user to retry. The answer
  // released late must not leave a picture or a file either.
  EXPECT_FALSE(preview->sky_image_failed());
  EXPECT_TRUE(cache_files().empty());

  preview->show();
  ASSERT_TRUE(settled(*preview));
  EXPECT_TRUE(preview->has_sky_image());
  EXPECT_EQ(server->count(), 2);
}

TEST_F(FieldPreviewTest, MinimisingLetsTheDownloadRunOn) {
  server->hold();
  auto preview = shown();
  preview->show_field(plain_framing());
  ASSERT_TRUE(wait_until([&] { return server->count() == 1; }));
  preview->showMinimized();
  // For Qt a minimised window is still visible, so the preview must not take this for being hidden
  // and abort the download.
  EXPECT_TRUE(preview->isVisible());
  EXPECT_FALSE(preview->wanted_key().isEmpty());
  server->release();
  ASSERT_TRUE(settled(*preview));
  EXPECT_TRUE(preview->has_sky_image());
}

TEST_F(FieldPreviewTest, AResizeWithinItsBucketSendsNothingButSettlesTheView) {
  auto preview = shown();
  preview->show_field(plain_framing());
  ASSERT_TRUE(settled(*preview));
  const QString key = preview->image_key();
  QSignalSpy views(preview.get(), &FieldPreview::viewChanged);
  // The timer is found by its type alone, so this works while the delay timer is the one found
  // first among the preview's children.
  auto* timer = preview->findChild<QTimer*>();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), RESIZE_DELAY_MS);
  EXPECT_TRUE(timer->isSingleShot());
  // At a height of 360 these widths give ratios from 1.47 to 1.53, all in the 1.6 bucket of the
  // picture already loaded.
  for (int width : {530, 540, 550}) {
    preview->resize(width, 360);
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(views.count(), 0);
  // Three resizes lead to one signal: each starts the single-shot timer again, and the view
  // settles only after the last one.
  ASSERT_TRUE(wait_until([&] { return views.count() == 1; }));
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(preview->image_key(), key);
  EXPECT_EQ(cutout_requests(), 1);
}

TEST_F(FieldPreviewTest, AFailedAddressIsAskedAgainOnlyOnRetryOrAnotherShape) {
  server->set_handler([](const HttpRequest&) { return HttpResponse{.status = 503, .body = "busy"}; });
  auto preview = shown();
  preview->show_field(plain_framing());
  ASSERT_TRUE(settled(*preview));
  ASSERT_TRUE(preview->sky_image_failed());
  QSignalSpy views(preview.get(), &FieldPreview::viewChanged);
  // A notice that shifts the layout within the bucket: no new request.
  preview->resize(540, 380);
  ASSERT_TRUE(wait_until([&] { return views.count() == 1; }));
  // The view has settled, so the preview had its chance to ask. It did not, because 540 / 380 =
  // 1.42 is still the 1.6 bucket and that address has already failed.
  EXPECT_TRUE(preview->wanted_key().isEmpty());
  EXPECT_EQ(cutout_requests(), 1);
  // Another shape is another address.
  preview->resize(1628, 928);
  // Waiting for the second signal matters: until the delay has passed no key is wanted, so
  // settled() would return before the new request was made.
  ASSERT_TRUE(wait_until([&] { return views.count() == 2; }));
  ASSERT_TRUE(settled(*preview));
  EXPECT_EQ(cutout_requests(), 2);
}

TEST_F(FieldPreviewTest, CrossingABucketKeepsTheOldPictureUntilTheNewOneArrives) {
  auto preview = shown();
  preview->show_field(plain_framing());
  ASSERT_TRUE(settled(*preview));
  const QString old_key = preview->image_key();
  server->hold();
  QSignalSpy views(preview.get(), &FieldPreview::viewChanged);
  // The ratios run through 0.75, 1.08 and 1.75, each in another bucket. Only the last one leads to
  // a request; the shapes passed on the way are not asked for.
  for (int width : {700, 1000, 1628}) {
    preview->resize(width, 928);
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(wait_until([&] { return views.count() == 1; }));
  ASSERT_TRUE(wait_until([&] { return cutout_requests() == 2; }));
  // The new picture is held back by the server, so this is the state in between: the old one still
  // has its key and is still drawn, and the preview does not go blank.
  EXPECT_EQ(preview->image_key(), old_key);
  EXPECT_TRUE(preview->picture_drawn());
  EXPECT_EQ(preview->sky_image().size(), QSize(1200, 750));
  server->release();
  ASSERT_TRUE(settled(*preview));
  EXPECT_EQ(preview->sky_image().size(), QSize(1200, 600));
  EXPECT_NE(preview->image_key(), old_key);
  EXPECT_EQ(cutout_requests(), 2);
}

TEST_F(FieldPreviewTest, ANewSkyViewForgetsThePictureAndAnUnchangedOneKeepsIt) {
  auto preview = shown();
  preview->show_field(plain_framing());
  ASSERT_TRUE(settled(*preview));
  Framing same = plain_framing();
  // The project name plays no part in the sky view, so a framing that differs only in it must not
  // cost a download.
  same.project_name = "renamed";
  preview->show_field(same);
  EXPECT_TRUE(preview->has_sky_image());
  EXPECT_EQ(cutout_requests(), 1);

  server->hold();
  Framing moved = plain_framing();
  moved.centre->ra_deg = 181.0;
  preview->show_field(moved);
  // A moved centre drops the picture at once, whereas a changed shape keeps it: the old picture
  // would show the wrong part of the sky.
  EXPECT_FALSE(preview->has_sky_image());
  EXPECT_FALSE(preview->wanted_key().isEmpty());
  // Back to the first view while the second is in flight: cancelled, and the first comes
  // from memory.
  preview->show_field(plain_framing());
  EXPECT_TRUE(preview->has_sky_image());
  EXPECT_TRUE(preview->wanted_key().isEmpty());
  server->release();
  QCoreApplication::processEvents();
  // The answer for the second view is released only after the return to the first. It must not
  // replace the picture that now belongs to the view.
  EXPECT_EQ(preview->image_key(), preview->_field_key());
}

TEST_F(FieldPreviewTest, TheViewerLinkShowsTheSkyOfThePicture) {
  auto preview = shown();
  // With no field shown the link is the plain viewer page, without a target.
  EXPECT_EQ(preview->interactive_url().toString(), server->address().toString() + VIEWER_PATH);
  preview->show_field(plain_framing());
  const QUrlQuery query(preview->interactive_url());
  EXPECT_EQ(query.queryItemValue(QStringLiteral("target"), QUrl::FullyDecoded), "180.00000000 +25.00000000");
  // The viewer gets the width of the picture, span × 1.6, so that it opens on the same stretch of
  // sky and not just on the short side.
  EXPECT_EQ(query.queryItemValue(QStringLiteral("fov")),
            QString::fromStdString(format_fixed(preview->view()->span_deg * 1.6, 8)));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("survey")), "P/DSS2/color");
}

TEST_F(FieldPreviewTest, TheAuditCanReplaceTheFetchForAWhile) {
  int asked = 0;
  auto preview = shown();
  // The call returns the fetch it replaces, which is the only way to put the real one back further
  // down.
  const auto real = preview->replace_sky_fetch([&] { ++asked; });
  preview->show_field(plain_framing());
  preview->retry();
  // Showing a field and retrying each go through the replaceable fetch exactly once, so replacing
  // it stops both ways of asking.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(server->count(), 0);
  preview->replace_sky_fetch(real);
  preview->retry();
  ASSERT_TRUE(settled(*preview));
  EXPECT_EQ(server->count(), 1);
}

}  // namespace
