/*
 * Fills a database session with a synthetic archive in which each value follows from a loop index
 * or the shape, with no clock or random source, so counts and patterns can be worked out by hand.
 * Parent rows go in first, because later rows refer to the ids their inserts set: volumes, import
 * folders, sites, setups and projects, and last the sessions with their frames. Remainders with
 * different divisors scatter the special cases, so several of them can meet in one block or frame.
 */
#include "generated_archive.hpp"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <array>
#include <optional>
#include <vector>

#include "db/records.hpp"

namespace corvane::bench {

namespace {

struct SiteShape {
  const char* name;
  double latitude;
  double longitude;
  const char* zone;
  const char* colour;
};
// A block uses the same index here and in the list of inserted site ids, so the order of entries
// ties a session's coordinates to its site row.
const std::array<SiteShape, 4> SITES{{{"Backyard", 48.14, 11.58, "Europe/Berlin", "#4f8fda"},
                                      {"Dark site", 37.09, -2.35, "Europe/Madrid", "#d39b27"},
                                      {"Desert", 38.57, -109.55, "America/Denver", "#58c48b"},
                                      {"Remote", -31.27, 149.07, "Australia/Sydney", "#c86dd7"}}};
const std::array<const char*, 5> SETUP_COLOURS{"#8b6fcf", "#e06470", "#2ca58d", "#f0b429", "#5b8def"};

// The offset is appended as fixed text, so the moment must be turned into UTC first; a local time
// would otherwise carry the wrong offset.
std::string stamp_of(const QDateTime& moment) {
  return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() + "+00:00";
}

}  // namespace

// Headers differ only in target, filter, stamp and what seq selects; the other cards are
// constants.
Json capture_header(const std::string& target, const std::string& filter, const std::string& stamp, int seq) {
  Json h = Json::object();
  h["SIMPLE"] = true;
  h["BITPIX"] = 16;
  h["NAXIS"] = 2;
  h["NAXIS1"] = 6248;
  h["NAXIS2"] = 4176;
  h["IMAGETYP"] = "LIGHT";
  h["EXPOSURE"] = 300.0;
  h["EXPTIME"] = 300.0;
  h["DATE-LOC"] = stamp;
  h["DATE-OBS"] = stamp;
  h["XBINNING"] = 1;
  h["YBINNING"] = 1;
  h["GAIN"] = 100;
  h["OFFSET"] = 50;
  h["EGAIN"] = 0.25;
  h["XPIXSZ"] = 3.76;
  h["YPIXSZ"] = 3.76;
  h["INSTRUME"] = CAMERAS[static_cast<size_t>(seq) % 3];
  h["SET-TEMP"] = -10.0;
  h["CCD-TEMP"] = -9.9;
  h["TELESCOP"] = TELESCOPES[static_cast<size_t>(seq) % 3];
  h["FOCALLEN"] = 1624;
  h["FOCRATIO"] = 8.0;
  h["RA"] = 10.6847;
  h["DEC"] = 41.2687;
  h["CENTALT"] = 61.3;
  h["CENTAZ"] = 74.2;
  h["AIRMASS"] = 1.14;
  h["PIERSIDE"] = "WEST";
  h["SITEELEV"] = 512.0;
  h["SITELAT"] = 48.137;
  h["SITELONG"] = 11.575;
  h["FWHEEL"] = "ZWO EFW";
  h["FILTER"] = filter;
  h["OBJECT"] = target;
  h["OBJCTRA"] = "00 42 44";
  h["OBJCTDEC"] = "+41 16 08";
  h["OBJCTROT"] = 12.5;
  h["FOCNAME"] = "ZWO EAF";
  h["FOCPOS"] = 41250;
  h["FOCUSPOS"] = 41250;
  h["FOCUSSZ"] = 1.0;
  h["FOCTEMP"] = 8.4;
  h["FOCUSTEM"] = 8.4;
  h["ROWORDER"] = "TOP-DOWN";
  h["EQUINOX"] = 2000.0;
  h["SWCREATE"] = "N.I.N.A. 3.0.0.2017 (x64)";
  h["BAYERPAT"] = "NONE";
  h["READOUTM"] = "Normal";
  h["USBLIMIT"] = 40;
  h["BSCALE"] = 1;
  h["BZERO"] = 32768;
  h["CLOUDCVR"] = 0.0;
  h["HUMIDITY"] = 71.0;
  h["PRESSURE"] = 1013.2;
  h["AMBTEMP"] = 6.1;
  h["WINDSPD"] = 1.2;
  h["SKYQUAL"] = 20.9;
  h["SEQUENCE"] = seq;
  return h;
}

void fill_archive(db::Session& s, const ArchiveShape& shape) {
  db::StorageLocation volume{.label = "Archive", .volume_id = "fsuuid-bench"};
  db::insert(s, volume);
  db::StorageLocation copy{.label = "Copy", .volume_id = "fsuuid-bench-copy"};
  db::insert(s, copy);

  const QDateTime last_import = QDateTime::fromString(QString::fromStdString(shape.last_import), Qt::ISODate);
  for (int i = 0; i < shape.imports; ++i) {
    // Imports lie a week apart and end at the shape's last one: with four, i = 0 falls 21 days
    // before it and i = 3 on it.
    const QDateTime read = last_import.addDays(-7 * (shape.imports - 1 - i));
    db::ScanRoot root{.storage_location_id = volume.id,
                      .relative_path = "Astro/Import " + std::to_string(i + 1),
                      .first_scanned_at = stamp_of(read.addDays(-30)),
                      .last_scanned_at = i == shape.imports - 1 ? shape.last_import : stamp_of(read)};
    db::insert(s, root);
  }

  std::vector<int64_t> sites;
  for (const SiteShape& shaped : SITES) {
    db::ObservingSite site{.name = shaped.name, .latitude = shaped.latitude, .longitude = shaped.longitude,
                           .sqm = 21.0, .timezone = shaped.zone, .color = shaped.colour};
    db::insert(s, site);
    sites.push_back(site.id);
  }
  std::vector<int64_t> setups;
  for (size_t i = 0; i < SETUP_COLOURS.size(); ++i) {
    // Five setups share three cameras and telescopes, so Rig 4 and Rig 5 repeat the pairs of Rig 1
    // and Rig 2.
    db::EquipmentSetup setup{.name = "Rig " + std::to_string(i + 1), .camera_name = CAMERAS[i % 3],
                             .telescope_name = TELESCOPES[i % 3], .color = SETUP_COLOURS[i]};
    db::insert(s, setup);
    setups.push_back(setup.id);
  }
  for (const char* filter : FILTERS) {
    db::FilterDefinition f{.raw_name = filter};
    db::insert(s, f);
  }
  // One in forty projects is hidden, one in eighty also taken out of the statistics.
  std::vector<int64_t> projects;
  for (int i = 0; i < shape.projects; ++i) {
    const char* target = TARGETS[static_cast<size_t>(i) % TARGETS.size()];
    // The first twelve projects carry the bare target name; later ones append their index to stay
    // distinct, so i = 12 becomes "M 31 12".
    db::Project p{.name = std::string(target) + (i < static_cast<int>(TARGETS.size()) ? "" : " " + std::to_string(i)),
                  .catalog_id = std::string(target)};
    p.hidden = i % 40 == 7;
    // Projects 7, 87, 167 and so on leave the statistics. Each also meets the test for hidden, so
    // a visible project is always counted.
    p.in_statistics = i % 80 != 7;
    db::insert(s, p);
    projects.push_back(p.id);
  }

  const QDate first_night = QDate::fromString(QString::fromStdString(shape.first_night), Qt::ISODate);
  int frame_index = 0;
  for (int block = 0; block < shape.blocks; ++block) {
    // With three blocks a night, block 7 is the second block (in_night 1) of night_index 2.
    // blocks_per_night must not be zero.
    const int night_index = block / shape.blocks_per_night;
    const int in_night = block % shape.blocks_per_night;
    // Nights are spread out: every third day is left without observing.
    const QDate night = first_night.addDays(night_index + night_index / 2);
    const std::string date = night.toString(Qt::ISODate).toStdString();
    const bool darks = block % 10 == 0;
    const bool flats = block % 10 == 1;
    // Blocks 7, 30, 53 and so on get no project; block 30 is a dark block as well, which has none
    // anyway.
    const bool unassigned = block % 23 == 7;
    // The step of 7 shares no factor with the default 300 projects, so 300 consecutive blocks
    // reach each project once; block 43 gives 301 % 300 = 1. Blocks need at least one project to
    // exist.
    const size_t target = static_cast<size_t>(block * 7) % projects.size();
    // The empty filter of a dark block becomes a null filter_name in the session and "none" in the
    // file name.
    const std::string filter = darks ? "" : FILTERS[static_cast<size_t>(block) % FILTERS.size()];
    // Projects took their targets by the same remainder, so this is the chosen project's catalogue
    // name: index 14 gives TARGETS[2], "M 42".
    const std::string target_name = TARGETS[target % TARGETS.size()];
    // A session without a site_id still keeps its coordinates.
    db::ObservingSession session{
        .project_id = darks || unassigned ? std::nullopt : std::optional<int64_t>(projects[target]),
        .session_date = date,
        .instrument = CAMERAS[static_cast<size_t>(block) % 3],
        .telescope = TELESCOPES[static_cast<size_t>(block) % 3],
        .focal_length_mm = 1624.0,
        .filter_name = filter.empty() ? std::nullopt : std::optional<std::string>(filter),
        .site_lat = SITES[static_cast<size_t>(block) % SITES.size()].latitude,
        .site_lon = SITES[static_cast<size_t>(block) % SITES.size()].longitude,
        .site_id = block % 9 == 4 ? std::nullopt : std::optional<int64_t>(sites[static_cast<size_t>(block) % sites.size()]),
        .setup_id = block % 11 == 6 ? std::nullopt
                                    : std::optional<int64_t>(setups[static_cast<size_t>(block) % setups.size()])};
    db::insert(s, session);

    // Subtracting running totals spreads the remainder and makes the counts add up to exactly
    // shape.frames: by default blocks 0, 1 and 2 get 33, 33 and 34. The products are 64-bit so
    // that large shapes do not overflow an int.
    const int count = static_cast<int>(static_cast<int64_t>(block + 1) * shape.frames / shape.blocks) -
                      static_cast<int>(static_cast<int64_t>(block) * shape.frames / shape.blocks);
    const QDateTime start(night, QTime(19, 0), QTimeZone::utc());
    for (int seq = 0; seq < count; ++seq, ++frame_index) {
      const int i = frame_index;
      // Blocks start two hours apart from 19:00 UTC and frames follow every four minutes, so the
      // 31st frame of a block shares its time with the next block's first. The third block's 34th
      // frame falls at 01:12 on the next date, while session_date stays that of the evening.
      const std::string stamp = stamp_of(start.addSecs(in_night * 7200 + seq * 240));
      const std::string type = darks ? "dark" : flats ? "flat" : "light";
      const std::string name = (darks ? std::string("Dark") : target_name) + "_" + date + "_" +
                               (filter.empty() ? "none" : filter) + "_300s_" + std::to_string(1000 + seq) + ".fits";
      // Every third block keeps a second copy of every other frame.
      const bool on_copy = block % 3 == 0 && seq % 2 == 1;
      // Each pass inserts one row, and on_copy decides which volume it belongs to. The block
      // number in the path keeps blocks of the same night apart, and adding i gives each frame its
      // own modification time.
      db::Frame f{.session_id = session.id,
                  .project_id = session.project_id,
                  .storage_location_id = on_copy ? copy.id : volume.id,
                  .relative_path = "Astro/" + date + "/" + std::to_string(block) + "/" + name,
                  .file_name = name,
                  .file_size_bytes = 52183040,
                  .file_mtime = std::to_string(1700000000000000000LL + i),
                  .captured_at = stamp,
                  .frame_type = type,
                  .exposure_seconds = 300.0,
                  .filter = session.filter_name,
                  .instrument = session.instrument,
                  .telescope = session.telescope,
                  .focal_length_mm = 1624.0,
                  .object = darks ? std::nullopt : std::optional<std::string>(target_name),
                  .processing_origin = i % 97 == 0 ? std::optional<std::string>("integrated") : std::nullopt,
                  .capture_purpose = i % 50 == 0 ? std::optional<std::string>("auxiliary") : std::nullopt,
                  .raw_header = capture_header(target_name, filter, stamp, seq)};
      // Every third frame gets a verdict. It is "excluded" only where i is also a multiple of 31,
      // so at 0, 93, 186 and so on.
      if (i % 3 == 0) {
        f.analysis_status_source = "talix_window";
        f.analysis_status = i % 31 == 0 ? "excluded" : "included";
        f.analysis_detail = Json{{"lines", Json::array({Json{{"line", "Ha"}, {"usable", true}, {"coverage", 0.93}}})}};
      }
      db::insert(s, f);
    }
  }
}

}  // namespace corvane::bench
