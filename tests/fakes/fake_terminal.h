// A fake terminal and fake signals for the tests of the program's one wait:
// the terminal is a pseudo-terminal in raw mode whose far end the test
// types on or closes; signals are their numbers written into a pipe, as
// the signal handlers write them; the terminal's owner records what it is
// asked to do, and keeps what it reads of the terminal.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/events/event_loop.h"

namespace chaser::testing {

class recording_owner final : public terminal_events {
 public:
  recording_owner(int signal_pipe, int terminal) : signal_pipe_(signal_pipe), terminal_(terminal) {}
  int input_fd() const override { return terminal_; }
  bool reads_keys() const override { return reads_keys_; }
  // Keeps what it read in typed; false once the terminal has hung up.
  bool read_keys() override {
    char chunk[256];
    const ssize_t got = read(terminal_, chunk, sizeof chunk);
    if (got > 0) typed.append(chunk, static_cast<std::size_t>(got));
    return got > 0 || (got < 0 && errno == EAGAIN);
  }
  bool lost_to_another_group() override { return false; }
  void give_back_for_stop() override { asked.push_back("give back"); }
  // The program's stop, recorded here in the order of what the owner is
  // asked: stopped, then continued, the continue coming as the handler
  // writes it.
  void stop(int number) {
    asked.push_back(std::string("stop ") + sigabbrev_np(number));
    const unsigned char continued = SIGCONT;
    ASSERT_EQ(write(signal_pipe_, &continued, 1), 1);
  }
  void take_again() override { asked.push_back("resume"); }
  void resized() override { asked.push_back("resize"); }
  bool gone() const override { return gone_; }
  // Output that waits as the test sets it; each send is recorded, and
  // on_send may change what waits.
  int output_fd() const override { return output_fd_; }
  output_need output_needs() const override { return need; }
  void send_output() override {
    asked.push_back("send");
    if (on_send) on_send(need);
  }

  std::vector<std::string> asked;
  std::string typed;
  bool reads_keys_ = true;
  bool gone_ = false;
  int output_fd_ = -1;
  output_need need;
  std::function<void(output_need&)> on_send;

 private:
  int signal_pipe_;
  int terminal_;
};

class fake_terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(signals_, O_NONBLOCK), 0);
    ASSERT_EQ(openpty(&far_end_, &terminal_, nullptr, nullptr, nullptr), 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(terminal_, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(terminal_, TCSANOW, &raw), 0);
    owner_.emplace(signals_[1], terminal_);
    events_.emplace(signals_[0], *owner_, [this](int number) { owner_->stop(number); });
    ASSERT_EQ(events_->prepare(), 0);
  }
  void TearDown() override {
    for (const int fd : {signals_[0], signals_[1], terminal_, far_end_}) {
      if (fd >= 0) close(fd);
    }
  }
  void send(const std::vector<int>& numbers) {
    for (const int number : numbers) {
      const auto byte = static_cast<unsigned char>(number);
      ASSERT_EQ(write(signals_[1], &byte, 1), 1);
    }
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(far_end_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Whether what was typed is there to read: the terminal hands bytes on
  // a moment after they are typed.
  bool bytes_ready() {
    pollfd ready{terminal_, POLLIN, 0};
    return poll(&ready, 1, 1000) == 1;
  }
  void hang_up() {
    close(far_end_);
    far_end_ = -1;
  }

  int signals_[2] = {-1, -1};
  int terminal_ = -1;
  int far_end_ = -1;
  std::optional<recording_owner> owner_;
  std::optional<event_loop> events_;
};

}  // namespace chaser::testing
