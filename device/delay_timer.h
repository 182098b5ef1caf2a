// The wait that holds each light, counted in counts of a fixed length.
//
// One thread: only the chaser loop calls it. wait_counts() returns after the
// given number of counts; zero counts is no wait at all. Nothing the chaser
// sees happens meanwhile: a real timer reads the keys that arrive into the
// keyboard buffer and acts on the outside world's signals (event_loop.h),
// and may end the program from there by throwing.
#pragma once

#include <cstdint>

namespace chaser {

class delay_timer {
 public:
  virtual ~delay_timer() = default;

  virtual void wait_counts(std::uint64_t counts) = 0;

 protected:
  delay_timer() = default;
  delay_timer(const delay_timer&) = delete;
  delay_timer& operator=(const delay_timer&) = delete;
};

}  // namespace chaser
