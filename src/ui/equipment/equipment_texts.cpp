/*
 * Builds short display strings from catalogue records and keeps no state between calls; each
 * string is translated when asked for, so a call made after a language change gives the new
 * wording. Stored line lists pass through line_entries, which drops entries it cannot read, before
 * filter_summary joins them, and the details line of a filter embeds that summary. Placeholders
 * are filled after translation, so a translation may reorder them.
 */
#include "ui/equipment/equipment_texts.hpp"

#include <QCoreApplication>
#include <QStringList>

#include "domain/text/plurals.hpp"
#include "ui/window/fill.hpp"
#include "util/text.hpp"

namespace corvane::ui::equipment {
namespace {

// Falls back to the English source text when no translation is loaded, so the literal passed in is
// both lookup key and default wording.
QString tx(const char* text) { return QCoreApplication::translate("EquipmentInventory", text); }
QString camera_tx(const char* text) { return QCoreApplication::translate("CameraHeaderValues", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// Sets a name or summary apart from the counts after it; the counts themselves are divided by a
// dot with single spaces.
const QString DOT = QStringLiteral("  ·  ");

}  // namespace

std::vector<LineEntry> line_entries(const std::optional<Json>& lines) {
  std::vector<LineEntry> out;
  // An absent list and a value that is no array both end up empty, which filter_summary treats as
  // a filter without lines.
  if (!lines || !lines->is_array()) return out;
  for (const Json& entry : *lines) {
    if (!entry.is_object()) continue;
    const auto line = entry.find("line");
    // The designation is required: an entry without it as text is dropped whole, even when it
    // carries a bandwidth.
    if (line == entry.end() || !line->is_string()) continue;
    LineEntry parsed{.line = line->get<std::string>()};
    // The bandwidth is optional, so 7 and "7" both end up as 7 nm, while null or another type
    // leaves it unset and still keeps the line.
    if (const auto width = entry.find("bandwidth_nm"); width != entry.end()) {
      if (width->is_number()) parsed.bandwidth_nm = width->get<double>();
      else if (width->is_string()) parsed.bandwidth_nm = parse_double(width->get<std::string>());
    }
    out.push_back(std::move(parsed));
  }
  return out;
}

QString number_text(double value) { return q(format_g(value, 6)); }

QString group_label(const QString& kind) {
  if (kind == text_of(SETUP)) return tx("Setups");
  if (kind == text_of(corvane::equipment::TELESCOPE)) return tx("Telescope");
  if (kind == text_of(corvane::equipment::INSTRUMENT)) return tx("Camera");
  if (kind == text_of(corvane::equipment::MOUNT)) return tx("Mount");
  if (kind == text_of(corvane::equipment::ACCESSORY)) return tx("Accessory");
  if (kind == text_of(FILTER)) return tx("Filters");
  return kind;
}

QString filter_kind_label(const QString& kind) {
  if (kind == QLatin1String("broadband")) return tx("broadband");
  if (kind == QLatin1String("narrowband")) return tx("narrowband");
  if (kind == QLatin1String("dual")) return tx("dual narrowband");
  if (kind == QLatin1String("multi")) return tx("multi narrowband");
  if (kind == QLatin1String("blocking")) return tx("blocking");
  return kind;
}

QString filter_summary(const filters::FilterUsage& filter) {
  if (!filter.assigned()) return tx("not described yet");
  if (filter.kind == "broadband") {
    // A missing width and a stored 0 both fall back to V_WIDTH_NM; the optional is dereferenced
    // only when it holds a non-zero value.
    const double width = filter.effective_width_nm.value_or(0.0) != 0.0 ? *filter.effective_width_nm
                                                                          : filters::V_WIDTH_NM;
    return window::fill(tx("broadband, {width} nm"), {{QStringLiteral("width"), number_text(width)}});
  }
  // Readable lines take precedence over the kind label: a "dual" filter with Ha at 7 nm and OIII
  // without bandwidth reads "Ha 7 nm, OIII", not "dual narrowband".
  const std::vector<LineEntry> lines = line_entries(filter.lines);
  if (lines.empty()) return filter_kind_label(q(filter.kind));
  QStringList parts;
  for (const LineEntry& line : lines) {
    // Line designations are the same in every language.
    parts << (line.bandwidth_nm ? q(line.line) + ' ' + number_text(*line.bandwidth_nm) + QStringLiteral(" nm")
                                : q(line.line));
  }
  return parts.join(QStringLiteral(", "));
}

std::vector<std::pair<QString, QString>> camera_header_rows(const corvane::equipment::CameraHeaderValues& values) {
  std::vector<std::pair<QString, QString>> rows;
  // Skips a field without entries, so the code below can offer each field without checking it
  // first.
  const auto add = [&rows](const QString& label, const QStringList& entries) {
    if (!entries.isEmpty()) rows.emplace_back(label, entries.join(QLatin1Char('\n')));
  };
  QStringList entries;
  for (const auto& [width, height] : values.resolutions) {
    entries << window::fill(camera_tx("{width} × {height} px"),
                            {{QStringLiteral("width"), QString::number(width)},
                             {QStringLiteral("height"), QString::number(height)}});
  }
  add(camera_tx("Resolution (NAXIS1/2)"), entries);
  // The list is reused for the next field. Its text was already joined into a row, and without
  // clearing, the resolutions would show up again under pixel size.
  entries.clear();
  for (double size : values.pixel_sizes_um) {
    entries << window::fill(camera_tx("{size} µm"), {{QStringLiteral("size"), number_text(size)}});
  }
  add(camera_tx("Pixel size (XPIXSZ)"), entries);
  entries.clear();
  for (const auto& [x, y] : values.binnings) {
    entries << window::fill(camera_tx("{x} × {y}"),
                            {{QStringLiteral("x"), QString::number(x)}, {QStringLiteral("y"), QString::number(y)}});
  }
  add(camera_tx("Binning (XBINNING/YBINNING)"), entries);
  entries.clear();
  for (const auto& pattern : values.bayer_patterns) entries << q(pattern);
  add(camera_tx("Bayer pattern (BAYERPAT)"), entries);
  entries.clear();
  for (const auto& mode : values.read_modes) entries << q(mode);
  add(camera_tx("Readout mode (READMODE)"), entries);
  return rows;
}

QString sensor_text(const corvane::equipment::SetupUsage& setup) {
  // Must stay ahead of the dereferences below, which rely on sensor_specified() to vouch for
  // width, height and pixel size.
  if (!setup.sensor_specified()) return tx("no sensor specification");
  const QString sensor = window::fill(tx("{width} × {height} px, {pixel} µm"),
                                      {{QStringLiteral("width"), QString::number(*setup.sensor_width_px)},
                                       {QStringLiteral("height"), QString::number(*setup.sensor_height_px)},
                                       {QStringLiteral("pixel"), number_text(*setup.pixel_size_um)}});
  // A missing reducer and a factor of 0 both mean none; a factor of 1 is still written out as "1×
  // focal length".
  if (setup.focal_reducer.value_or(0.0) == 0.0) return sensor;
  return window::fill(tx("{sensor}, {factor}× focal length"),
                      {{QStringLiteral("sensor"), sensor}, {QStringLiteral("factor"), number_text(*setup.focal_reducer)}});
}

QString details_line(const corvane::equipment::SetupUsage& setup) {
  return q(plurals::sessions(setup.sessions)) + QStringLiteral(" · ") + q(plurals::projects(setup.projects));
}

QString details_line(const corvane::equipment::EquipmentUsage& component) {
  const QString counts =
      q(plurals::frames(component.frames)) + QStringLiteral(" · ") + q(plurals::sessions(component.nights));
  // The raw spelling leads the line only when it differs from the confirmed name. resolved() is
  // tested first because the canonical name is dereferenced right after it.
  if (component.resolved() && *component.canonical_name != component.raw_name) {
    return q(component.raw_name) + DOT + counts;
  }
  return counts;
}

QString details_line(const filters::FilterUsage& filter) {
  return filter_summary(filter) + DOT + q(plurals::lights(filter.lights)) + QStringLiteral(" · ") +
         q(plurals::sessions(filter.nights));
}

QString filter_name(const filters::FilterUsage& filter) {
  // An empty display name counts as missing, so the entry does not end up blank.
  return filter.display_name && !filter.display_name->empty() ? q(*filter.display_name) : q(filter.label());
}

}  // namespace corvane::ui::equipment
