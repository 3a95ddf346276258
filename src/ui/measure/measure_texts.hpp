#pragma once
// What a person reads about the "Measure frames" task and its results: how many frames still
// lack a measurement where the task is offered, the outcome of a run, the reasons a photometric
// group could not be calibrated, the caveat of a site estimate, the pedestal states and a frame's
// pixel-quality summary. The domain keeps its English texts; these are worded from codes and
// figures. Translated in context "MeasureFrames". GUI thread only.

#include <QString>
#include <cstdint>
#include <string>

#include "domain/calibration/measure_frames.hpp"

namespace corvane::ui::measure {

// "Measure frames", the action's one name.
QString action_text();
// The task's own tooltip, wherever it is offered: what it reads and writes.
QString action_tooltip();
// "%n frames of the archive have no pixel measurement yet."
QString archive_pending_text(int64_t frames);
// "%n calibration frames of this camera have no pixel measurement yet. …"
QString camera_pending_text(int64_t frames);
// "%n lights of this project have no pixel measurement yet. …"
QString project_pending_text(int64_t lights);
// The status-bar line of a finished run.
QString outcome_text(const measure_frames::Outcome& outcome);

// Why a photometric group could not be calibrated, from its code and figures; its English
// reason for a code this version does not know.
QString group_reason(const measure_frames::GroupNote& group);
// The caveat of a site estimate of a broadband or a narrowband group.
QString caveat(bool broadband);
// A pedestal state ("extrapolated" …) as shown; an unknown state as stored.
QString pedestal_state(const std::string& state);
// "ordinary", or "sky 3.4σ brighter than the rest of its night" in the interface language.
QString quality_summary(bool outlier, double background_z, const std::string& reference);
// A sky brightness in mag/arcsec² with two decimals ("20.35").
QString magnitude(double value);

}  // namespace corvane::ui::measure
