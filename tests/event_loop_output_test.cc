// The program's one wait and the terminal's output: sent when it is due,
// waited for at the end, and a stop's give-back that a signal cuts short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "device/events/event_loop.h"
#include "device/events/signals.h"
#include "fakes/fake_terminal.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

// A pipe for the terminal's output, full or not.
class output_test : public fake_terminal {
 protected:
  void SetUp() override {
    fake_terminal::SetUp();
    ASSERT_EQ(pipe2(output_, O_NONBLOCK), 0);
    owner_->output_fd_ = output_[1];
    // Sending takes all that waited.
    owner_->on_send = [](terminal_events::output_need& need) { need = {}; };
  }
  void TearDown() override {
    close(output_[0]);
    close(output_[1]);
    fake_terminal::TearDown();
  }
  void fill_output() {
    const std::string block(65536, 'x');
    while (write(output_[1], block.data(), block.size()) > 0) {
    }
  }
  int output_[2] = {-1, -1};
};

// What the owner's output waits for, and whether the wait has it sent
// within a wait of wait_ms (0: a look that does not sleep).
struct output_case {
  const char* name;
  bool when_writable;
  bool before_sleep;
  int at_ms;  // -1: no time
  bool full;
  int wait_ms;
  bool sent;
};

TEST_F(output_test, the_output_is_sent_when_the_terminal_takes_it_at_its_time_or_before_a_sleep) {
  for (const auto& [name, when_writable, before_sleep, at_ms, full, wait_ms, sent] : std::vector<output_case>{
           {"writable", true, false, -1, false, 50, true},
           {"full", true, false, -1, true, 50, false},
           {"nothing_waits", false, false, -1, false, 50, false},
           {"a_time_within_the_wait", false, false, 20, true, 100, true},
           {"a_time_after_the_wait", false, false, 200, true, 20, false},
           {"a_frame_held_before_a_sleep", false, true, -1, true, 20, true},
           {"a_frame_held_on_a_look", false, true, -1, true, 0, false},
       }) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    if (full) fill_output();
    const auto start = clock::now();
    owner_->need = {when_writable, before_sleep,
                    at_ms < 0 ? clock::time_point::max() : start + std::chrono::milliseconds(at_ms)};
    events_->wait_until(start + std::chrono::milliseconds(wait_ms));
    EXPECT_EQ(owner_->asked, sent ? std::vector<std::string>{"send"} : std::vector<std::string>{});
    EXPECT_GE(clock::now() - start, std::chrono::milliseconds(wait_ms));  // the wait is whole all the same
  }
}

TEST_F(output_test, the_last_output_is_waited_for_a_moment_at_most_and_an_ending_signal_ends_it) {
  owner_->need = {};
  auto start = clock::now();
  events_->finish_output(1s);
  EXPECT_LT(clock::now() - start, 100ms);  // nothing waits

  fill_output();
  owner_->need.when_writable = true;
  start = clock::now();
  events_->finish_output(100ms);
  EXPECT_GE(clock::now() - start, 100ms);
  EXPECT_LT(clock::now() - start, 600ms);

  std::thread sender([&] {
    std::this_thread::sleep_for(50ms);
    send({SIGTERM});
  });
  int ended_by = 0;
  try {
    events_->finish_output(5s);
  } catch (const ended_from_outside& end) {
    ended_by = end.signal;
  }
  sender.join();
  EXPECT_EQ(ended_by, SIGTERM);
}

// A continue that comes while a stop's give-back waits for its bytes, in a
// batch of its own, calls the stop off.
TEST_F(output_test, a_continue_during_the_give_back_of_a_stop_calls_the_stop_off) {
  fill_output();
  owner_->need.when_writable = true;
  send({SIGTSTP});
  std::thread sender([&] {
    std::this_thread::sleep_for(100ms);
    send({SIGCONT});
  });
  events_->wait_until(clock::now());
  sender.join();
  EXPECT_EQ(owner_->asked, (std::vector<std::string>{"give back", "resume"}));
}

// A stop's give-back waits for its bytes; a signal that comes meanwhile is
// acted on first: an ending one ends the program, which never stops.
TEST_F(output_test, an_ending_signal_during_the_give_back_of_a_stop_ends_without_stopping) {
  fill_output();
  owner_->need.when_writable = true;
  send({SIGTSTP});
  std::thread sender([&] {
    std::this_thread::sleep_for(100ms);
    send({SIGTERM});
  });
  const auto start = clock::now();
  int ended_by = 0;
  try {
    events_->wait_until(clock::now());
  } catch (const ended_from_outside& end) {
    ended_by = end.signal;
  }
  sender.join();
  EXPECT_EQ(ended_by, SIGTERM);
  EXPECT_LT(clock::now() - start, event_loop::GIVE_BACK_PATIENCE);
  EXPECT_EQ(owner_->asked, std::vector<std::string>{"give back"});
}

}  // namespace
}  // namespace chaser::testing
