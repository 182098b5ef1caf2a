// The program's one wait: signals acted on in order, keys read as they come,
// and the terminal's hang-up.
#include "device/events/event_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "device/events/signals.h"
#include "fakes/fake_terminal.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

using event_loop_test = fake_terminal;

// Signals that came together, as the wait finds them: what it has the
// terminal's owner do, in order, and the signal that ends the program.
struct signals_case {
  const char* name;
  std::vector<int> signals;
  std::vector<std::string> asked;
  // Zero means the wait returns without throwing, as no signal has that number.
  int ends_by = 0;
};
// GoogleTest finds this by the argument's namespace and shows the case's name on a failure, not
// the struct's raw bytes.
void PrintTo(const signals_case& c, std::ostream* out) { *out << c.name; }

class signals_together : public fake_terminal, public ::testing::WithParamInterface<signals_case> {};

TEST_P(signals_together, are_acted_on_in_the_order_they_came) {
  const auto& [name, signals, asked, ends_by] = GetParam();
  // Each number goes into the pipe as one byte before the wait starts, so a single wait finds them
  // all together.
  send(signals);
  int ended_by = 0;
  try {
    // The deadline has already come, so this acts on what is in the pipe without sleeping.
    events_->wait_until(clock::now());
  } catch (const ended_from_outside& end) {
    ended_by = end.signal;
  }
  EXPECT_EQ(owner_->asked, asked);
  EXPECT_EQ(ended_by, ends_by);
  // Nothing is left over for the next wait.
  owner_->asked.clear();
  // A stop makes the fake owner write a SIGCONT into the same pipe. Were it, or a signal skipped
  // by an ending one, still unread, this wait would throw or record another request.
  EXPECT_NO_THROW(events_->wait_until(clock::now()));
  EXPECT_TRUE(owner_->asked.empty());
}

// For {SIGCONT, SIGTSTP} the list holds a single "resume": it answers the SIGCONT that stop()
// writes after "stop TSTP", while the earlier continue adds none. Two SIGWINCH make one "resize",
// and a SIGCONT after a SIGWINCH leaves only "resume".
INSTANTIATE_TEST_SUITE_P(
    event_loop_test, signals_together,
    ::testing::Values(signals_case{"stop_then_continue_goes_on", {SIGTSTP, SIGCONT}, {"resume"}},
                      signals_case{
                          "continue_then_stop_stops", {SIGCONT, SIGTSTP}, {"give back", "stop TSTP", "resume"}},
                      signals_case{"stop_alone_stops_until_continued", {SIGTSTP}, {"give back", "stop TSTP", "resume"}},
                      signals_case{"background_read_stops", {SIGTTIN}, {"give back", "stop TTIN", "resume"}},
                      signals_case{"background_write_stops", {SIGTTOU}, {"give back", "stop TTOU", "resume"}},
                      signals_case{"continue_after_an_uncaught_stop", {SIGCONT}, {"resume"}},
                      signals_case{"resize", {SIGWINCH, SIGWINCH}, {"resize"}},
                      signals_case{"a_continue_redraws_a_resize_too", {SIGWINCH, SIGCONT}, {"resume"}},
                      signals_case{"end", {SIGTERM}, {}, SIGTERM},
                      signals_case{"end_before_a_stop_ends", {SIGHUP, SIGTSTP}, {}, SIGHUP},
                      signals_case{"a_stop_before_an_end_is_not_acted_on", {SIGTSTP, SIGINT}, {}, SIGINT},
                      signals_case{"the_first_end_ends", {SIGUSR1, SIGTERM}, {}, SIGUSR1},
                      signals_case{"real_time_signal_ends", {SIGRTMIN + 2}, {}, SIGRTMIN + 2},
                      signals_case{"an_old_asynchronous_input_signal_ends", {SIGIO}, {}, SIGIO}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(event_loop_test, waits_to_its_deadline_reading_keys_as_they_come) {
  std::thread typist([&] {
    std::this_thread::sleep_for(20ms);
    type("+");
  });
  const auto start = clock::now();
  // The key comes about 20 ms in and must be read without ending the wait, which still has some
  // 180 ms to go.
  events_->wait_until(start + 200ms);
  EXPECT_GE(clock::now() - start, 200ms);
  typist.join();
  EXPECT_EQ(owner_->typed, "+");
}

TEST_F(event_loop_test, keys_are_left_unread_while_the_terminal_is_not_held) {
  owner_->reads_keys_ = false;
  type("+");
  const auto start = clock::now();
  events_->wait_until(start + 50ms);
  // Input left unread must not cut the wait short, though the terminal stays readable throughout.
  EXPECT_GE(clock::now() - start, 50ms);
  EXPECT_EQ(owner_->typed, "");
  owner_->reads_keys_ = true;
  // The key has stayed in the terminal, so a wait with no time left still finds it.
  events_->wait_until(clock::now());
  EXPECT_EQ(owner_->typed, "+");
}

class terminal_hung_up : public fake_terminal, public ::testing::WithParamInterface<bool> {};

TEST_P(terminal_hung_up, ends_a_long_wait_at_once_keys_read_or_not) {
  owner_->reads_keys_ = GetParam();
  std::thread closer([&] {
    std::this_thread::sleep_for(30ms);
    hang_up();
  });
  const auto start = clock::now();
  int ended_by = 0;
  try {
    // Nothing is written to the signal pipe here, so the SIGHUP expected below can come only from
    // the closed far end.
    events_->wait_until(start + 10s);
  } catch (const ended_from_outside& end) {
    ended_by = end.signal;
  }
  // The other thread changes far_end_; joining it here orders that before TearDown reads the
  // descriptor.
  closer.join();
  EXPECT_EQ(ended_by, SIGHUP);
  EXPECT_LT(clock::now() - start, 1s);
}

INSTANTIATE_TEST_SUITE_P(event_loop_test, terminal_hung_up, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "keys_read" : "keys_not_read"; });

}  // namespace
}  // namespace chaser::testing
