// How late a wait to a deadline wakes, as the program's wait sleeps
// (epoll_pwait2 to the step's deadline), with the kernel's default timer
// slack and with the least (prctl PR_SET_TIMERSLACK): what setting the least
// gives the light's steps.
#pragma once

#include "table.h"

namespace chaser::bench {

// Adds the median and the 99th percentile of the lateness of 5 ms waits,
// with each slack, to rows; the bench's own slack is put back after.
void timer_slack_figures(table& rows);

}  // namespace chaser::bench
