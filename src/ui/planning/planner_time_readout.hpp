#pragma once
// The planner page's "Value at selected time" card: a slider over the night's window, one
// minute a step, and the figures of the moment it points at (planner_time_readout.cpp builds
// and updates it for the page).

#include "domain/sky/night.hpp"

namespace corvane::ui::planning {

// The slider's range: minutes after the window start.
inline constexpr int SLIDER_MINUTES = 1440;

namespace planner {

// The slider minute of astronomical midnight: minutes after the window start, halves to even,
// within 0..1440.
int midnight_minute(const night::NightResult& night);

}  // namespace planner
}  // namespace corvane::ui::planning
