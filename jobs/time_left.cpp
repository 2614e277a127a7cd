#include "jobs/time_left.h"

#include <algorithm>
#include <cmath>

#include "jobs/run_estimate.h"

namespace qd {

void TqdTimeLeft::ObjectEnded(double elapsedSeconds, double fraction) {
  ends_.push_back({elapsedSeconds, fraction});
  while (ends_.size() > kWindow) ends_.pop_front();
}

// The speed since the oldest of the last ends (since the start while
// fewer than two objects ended); the whole run's while that says too little (the window's objects took no time or did no measurable
// work). Nothing before an object ended or two seconds passed: the first
// moments of a run say little of its speed.
std::optional<double> TqdTimeLeft::Measured(double elapsedSeconds, double fraction) const {
  if (ends_.empty() && elapsedSeconds < 2) return std::nullopt;
  const Sample from = ends_.size() >= 2 ? ends_.front() : Sample{};
  double done = fraction - from.Fraction;
  double took = elapsedSeconds - from.Elapsed;
  if (done > 1e-9 && took >= 1) return (1 - fraction) * took / done;
  return EstimateSecondsLeft(elapsedSeconds, fraction);
}

std::optional<double> TqdTimeLeft::At(double elapsedSeconds, double fraction) {
  if (fraction >= 1) {
    shown_ = 0.0;
    shownAt_ = elapsedSeconds;
    return shown_;
  }
  std::optional<double> measured = Measured(elapsedSeconds, fraction);
  double since = std::max(0.0, elapsedSeconds - shownAt_);
  if (!shown_) {
    if (measured) {
      shown_ = measured;
      shownAt_ = elapsedSeconds;
    }
    return shown_;
  }
  double counted = std::max(0.0, *shown_ - since);
  if (measured) counted += (1 - std::exp(-since / kSettleSeconds)) * (*measured - counted);
  shown_ = counted;
  shownAt_ = elapsedSeconds;
  return shown_;
}

}  // namespace qd
