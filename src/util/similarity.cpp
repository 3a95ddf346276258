#include "util/similarity.hpp"

#include <QString>

#include <vector>

namespace corvane {

namespace {

struct Block {
  size_t a = 0, b = 0, size = 0;
};

// The longest block common to a[alo, ahi) and b[blo, bhi). `run` holds, per position of b, the
// length of the common run ending there for the previous position of a; scanning a and b
// forwards and keeping only strictly longer runs picks the earliest block on ties.
Block longest_block(std::u32string_view a, std::u32string_view b, size_t alo, size_t ahi, size_t blo, size_t bhi,
                    std::vector<size_t>& run, std::vector<size_t>& next) {
  Block best{alo, blo, 0};
  std::fill(run.begin() + static_cast<std::ptrdiff_t>(blo), run.begin() + static_cast<std::ptrdiff_t>(bhi + 1), 0);
  for (size_t i = alo; i < ahi; ++i) {
    next[blo] = 0;
    for (size_t j = blo; j < bhi; ++j) {
      const size_t k = a[i] == b[j] ? run[j] + 1 : 0;
      next[j + 1] = k;
      if (k > best.size) best = {i + 1 - k, j + 1 - k, k};
    }
    std::swap(run, next);
  }
  return best;
}

}  // namespace

size_t matching_characters(std::u32string_view a, std::u32string_view b) {
  // run[j + 1] is the run ending at b[j]; index blo is the empty run before the range.
  std::vector<size_t> run(b.size() + 1, 0), next(b.size() + 1, 0);
  struct Range {
    size_t alo, ahi, blo, bhi;
  };
  std::vector<Range> pending{{0, a.size(), 0, b.size()}};
  size_t matched = 0;
  while (!pending.empty()) {
    const Range r = pending.back();
    pending.pop_back();
    if (r.alo >= r.ahi || r.blo >= r.bhi) continue;
    const Block m = longest_block(a, b, r.alo, r.ahi, r.blo, r.bhi, run, next);
    if (m.size == 0) continue;
    matched += m.size;
    pending.push_back({r.alo, m.a, r.blo, m.b});
    pending.push_back({m.a + m.size, r.ahi, m.b + m.size, r.bhi});
  }
  return matched;
}

double similarity_ratio(std::u32string_view a, std::u32string_view b) {
  const size_t total = a.size() + b.size();
  if (total == 0) return 1.0;
  return 2.0 * static_cast<double>(matching_characters(a, b)) / static_cast<double>(total);
}

double similarity_ratio(std::string_view a, std::string_view b) {
  return similarity_ratio(code_points(a), code_points(b));
}

std::u32string code_points(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU32String();
}

}  // namespace corvane
