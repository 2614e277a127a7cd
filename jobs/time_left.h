// The time a run has left, shown steadier than its share done over its
// elapsed time: the speed is that of the last objects (kWindow of them;
// the whole run's before two ended), and the value shown counts down with
// the clock between two looks and moves towards each new measurement
// rather than jumping to it. Both front ends show it.
// Thread rules: none; a plain value.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>

namespace qd {

class TqdTimeLeft {
 public:
  static constexpr size_t kWindow = 8;
  // Seconds over which the shown value takes most of a new measurement.
  static constexpr double kSettleSeconds = 3.0;

  // An object ended at this point of the run (`fraction` from 0 to 1).
  void ObjectEnded(double elapsedSeconds, double fraction);
  // Nothing until a speed is known; 0 once everything is done.
  std::optional<double> At(double elapsedSeconds, double fraction);

 private:
  struct Sample {
    double Elapsed = 0;
    double Fraction = 0;
  };
  std::optional<double> Measured(double elapsedSeconds, double fraction) const;

  std::deque<Sample> ends_;  // the last kWindow object ends
  std::optional<double> shown_;
  double shownAt_ = 0;
};

}  // namespace qd
