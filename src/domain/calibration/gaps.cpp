/*
 * Turns the missing matches of light groups into a ranked list of calibration sets to shoot.
 * Groups that the same set would serve are merged under one key, adding up their usable lights and
 * seconds. Pedestal gaps are then matched to the dark entries by a narrower key, and those left
 * over become dark entries of their own. The sort comes last, because folding both changes
 * sky_seconds and appends entries.
 */
#include "domain/calibration/gaps.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "util/text.hpp"

namespace corvane::gaps {

namespace {

using matching::Requirement;

using Key = std::tuple<std::string, std::optional<std::string>, std::optional<double>, std::optional<double>,
                       std::optional<double>, std::optional<double>, std::optional<int64_t>,
                       std::optional<std::string>, std::optional<int64_t>>;

std::string hours(double seconds) { return format_fixed(seconds / 3600.0, 2) + " h"; }

}  // namespace

// Offset and binning are part of a gap's identity but not of this text, so two distinct gaps can
// carry the same label.
std::string Gap::label() const {
  std::vector<std::string> parts{kind, instrument.value_or("?")};
  if (exposure_seconds) parts.push_back(matching::seconds_text(*exposure_seconds));
  if (gain) parts.push_back("gain " + matching::number_text(*gain));
  if (set_temp_c) parts.push_back(matching::celsius_text(*set_temp_c));
  if ((kind == matching::FLAT || kind == matching::DARK_FLAT) && filter) parts.push_back(*filter);
  return join(parts, matching::SEPARATOR);
}

std::string Gap::worth() const {
  std::vector<std::string> parts;
  if (seconds != 0.0) parts.push_back(hours(seconds) + " stackable");
  if (sky_seconds != 0.0) parts.push_back(hours(sky_seconds) + " from " + sky_state + " to measured sky");
  if (parts.empty()) return "nothing measurable";
  return join(parts, matching::SEPARATOR);
}

// Each group counts once, however many kinds it lacks: 3600 s missing both dark and flat adds 3600
// here, but 3600 to each of two gaps.
double blocked_seconds(const std::vector<Requirement>& groups) {
  double total = 0.0;
  for (const Requirement& g : groups) {
    if (g.evaluated() && !g.complete()) total += g.usable_seconds;
  }
  return total;
}

std::vector<Gap> gaps(db::Session& db, const std::optional<std::vector<sky_reports::PedestalGap>>& pedestal_gaps) {
  return gaps(matching::requirements(db), pedestal_gaps);
}

std::vector<Gap> gaps(const std::vector<Requirement>& groups,
                      const std::optional<std::vector<sky_reports::PedestalGap>>& pedestal_gaps) {
  std::vector<Gap> list;
  // Holds positions in list, not pointers, since push_back may move the entries.
  std::map<Key, size_t> index;
  std::vector<std::set<std::string>> nights;
  for (const Requirement& g : groups) {
    for (const matching::Match& m : g.matches) {
      if (m.status != matching::STATUS_MISSING) continue;
      const bool dark = m.kind == matching::DARK;
      const bool filtered = m.kind == matching::FLAT || m.kind == matching::DARK_FLAT;
      // Blanking what a kind does not depend on lets groups share a set: 60 s and 300 s lights,
      // otherwise alike, give two dark gaps but a single bias gap.
      const std::optional<double> exposure = dark ? g.exposure_seconds : std::nullopt;
      const std::optional<std::string> filter = filtered ? g.filter : std::nullopt;
      const Key key{m.kind, g.instrument, g.gain, g.offset, g.set_temp_c, exposure, g.binning, filter, g.binning_y};
      auto [it, added] = index.try_emplace(key, list.size());
      if (added) {
        list.push_back({.kind = m.kind,
                        .instrument = g.instrument,
                        .gain = g.gain,
                        .offset = g.offset,
                        .set_temp_c = g.set_temp_c,
                        .exposure_seconds = exposure,
                        .binning = g.binning,
                        .filter = filter,
                        .detail = m.detail,
                        .binning_y = g.binning_y});
        // Grows in step with list, so one index serves both; the sets drop repeated nights and
        // keep them ascending.
        nights.emplace_back();
      }
      Gap& gap = list[it->second];
      if (g.night) nights[it->second].insert(*g.night);
      gap.lights += g.usable_lights;
      gap.seconds += g.usable_seconds;
    }
  }
  for (size_t i = 0; i < list.size(); ++i) list[i].nights.assign(nights[i].begin(), nights[i].end());
  if (pedestal_gaps && !pedestal_gaps->empty()) detail::fold_in_pedestals(list, *pedestal_gaps);
  // Remaining ties keep the order in which the gaps were first met.
  std::stable_sort(list.begin(), list.end(), [](const Gap& a, const Gap& b) {
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    if (a.sky_seconds != b.sky_seconds) return a.sky_seconds > b.sky_seconds;
    return a.kind < b.kind;
  });
  return list;
}

namespace detail {

// Both overloads must fill the fields in the same order; several share a type, so a swap would
// compile and silently stop keys from matching.
SkyKey sky_key(const Gap& gap) {
  return {gap.instrument, gap.gain, gap.offset, gap.set_temp_c, gap.binning, gap.exposure_seconds};
}

SkyKey sky_key(const photometric_key::PhotometricKey& key) {
  return {key.instrument, key.gain, key.offset, key.set_temp_c, key.binning, key.exposure_seconds};
}

void fold_in_pedestals(std::vector<Gap>& list, const std::vector<sky_reports::PedestalGap>& pedestal_gaps) {
  // Remembers first-seen order, which the map, sorted by key, would lose.
  std::vector<SkyKey> order;
  std::map<SkyKey, std::vector<const sky_reports::PedestalGap*>> by_key;
  for (const sky_reports::PedestalGap& p : pedestal_gaps) {
    if (!p.calibratable) continue;
    const SkyKey key = sky_key(p.key);
    auto [it, added] = by_key.try_emplace(key);
    if (added) order.push_back(key);
    it->second.push_back(&p);
  }
  // Needs a non-empty list because of front(); by_key guarantees it, as a key is only created
  // together with its first pointer. Frames and seconds are summed, while state and detail come
  // from the first pedestal gap alone.
  const auto take = [](Gap& gap, const std::vector<const sky_reports::PedestalGap*>& taken) {
    for (const sky_reports::PedestalGap* p : taken) {
      gap.sky_lights += p->frames;
      gap.sky_seconds += p->seconds;
    }
    gap.sky_state = taken.front()->state;
    gap.sky_detail = taken.front()->detail;
  };
  for (Gap& gap : list) {
    if (gap.kind != matching::DARK) continue;
    const auto it = by_key.find(sky_key(gap));
    if (it == by_key.end()) continue;
    take(gap, it->second);
    // Removing the key keeps its seconds from being counted twice: vertical binning is not in
    // SkyKey, so a second dark gap could match it too, and the loop below must see only unclaimed
    // keys.
    by_key.erase(it);
  }
  for (const SkyKey& key : order) {
    const auto it = by_key.find(key);
    if (it == by_key.end()) continue;
    const auto& [instrument, gain, offset, set_temp_c, binning, exposure] = key;
    // No group waits for this set, so lights and seconds stay 0 and it sorts behind every gap with
    // stackable exposure.
    Gap gap{.kind = std::string(matching::DARK),
            .instrument = instrument,
            .gain = gain,
            .offset = offset,
            .set_temp_c = set_temp_c,
            .exposure_seconds = exposure,
            .binning = binning,
            .detail = std::string(PEDESTAL_ONLY_DETAIL)};
    take(gap, it->second);
    list.push_back(std::move(gap));
  }
}

}  // namespace detail

}  // namespace corvane::gaps
