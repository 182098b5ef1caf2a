// A program run as a job on a pseudo-terminal of its own, under a session
// leader that plays the shell: it can take the terminal's foreground from
// the job with no stop (tcsetpgrp, as a shell's bg after kill -TSTP or a
// session leader does) and give it back (tcsetpgrp and SIGCONT, as fg).
// The job's group is left orphaned when asked: its parent then ends, as a
// shell that exits leaves its job. For the tests of the real binary in the
// background.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace chaser::testing {

class job_on_terminal final {
 public:
  struct options {
    bool orphaned = false;  // no parent in the session to continue it
    bool tostop = false;    // the terminal's TOSTOP mode
  };
  // Starts argv (argv[0] a path) with env (NAME=value) added to the
  // environment, TERM=xterm and the scratch home (as child_command makes
  // them), in the foreground of an 80x25 terminal.
  // job() is 0 when it could not be started.
  job_on_terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env, options how);
  // Kills the job if it still runs, ends the leader and reaps it.
  ~job_on_terminal();
  job_on_terminal(const job_on_terminal&) = delete;
  job_on_terminal& operator=(const job_on_terminal&) = delete;

  pid_t job() const { return job_; }
  // The leader takes the foreground, with no signal to the job; returns
  // once it has.
  bool take_foreground() { return tell('b'); }
  // The leader gives the foreground back and continues the job, as fg;
  // returns once it has.
  bool give_foreground_back() { return tell('f'); }

  // The job's state as /proc tells it ('R', 'S', 'T', 'Z', ...); 0 once it
  // is gone.
  char state() const;
  // The processor time the job has used so far.
  std::chrono::nanoseconds processor_time() const;
  // Reads what the job writes for timeout, or until its output holds text
  // when text is not empty; returns whether it holds text.
  bool read_for(std::chrono::milliseconds timeout, const std::string& text = {});
  // Reads, without waiting, what the job wrote that waits in the
  // terminal: once the job is stopped, all it wrote before the stop.
  void read_what_waits();
  // What the job wrote since the last forget_output().
  const std::string& output() const { return output_; }
  void forget_output() { output_.clear(); }
  bool type(const std::string& bytes);
  // The terminal's local modes (c_lflag) now.
  unsigned local_modes() const;
  // Suspends the terminal's output (tcflow TCOOFF), as a stalled line, or
  // lets it go on; false where it could not.
  bool suspend_output(bool suspended) const;

 private:
  bool tell(char command);

  int terminal_ = -1;  // the far end
  int near_end_ = -1;  // the job's end, kept for its modes
  int commands_ = -1;  // to the leader
  int done_ = -1;      // from the leader, once each command is done
  pid_t leader_ = 0;
  pid_t job_ = 0;
  std::string output_;
};

}  // namespace chaser::testing
