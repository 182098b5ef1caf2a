// What the outside world does to the running program: the signals sent to
// it, turned into events that the program's one wait (event_wait.h) acts
// on in its normal flow. This header gathers the units that make it up.
#pragma once

#include "device/events/ending_signal.h"   // the end by a signal: ended_from_outside, end_by_signal
#include "device/events/job_control.h"     // stops from outside: stop_by, stop_would_be_ignored
#include "device/events/signal_plan.h"     // what signals ask: request_of, plan_for
#include "device/events/signal_routing.h"  // signals into a pipe: route_signals, signal_events_fd, ...
