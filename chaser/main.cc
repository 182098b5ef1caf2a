// chaser: a running light on the eight data lines of the parallel port.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "chaser/chaser_loop.h"
#include "chaser/command_line.h"
#include "chaser/constants.h"
#include "chaser/messages.h"
#include "chaser/reached_port.h"
#include "device/call_log.h"
#include "device/events/event_loop.h"
#include "device/events/monotonic_delay_timer.h"
#include "device/events/signals.h"
#include "device/port/port_opening.h"
#include "device/port/privileges.h"
#include "device/terminal/charset.h"
#include "device/terminal/terminal_console.h"

namespace {

// How long the bytes that give the terminal back after q are waited for.
constexpr std::chrono::seconds FINAL_OUTPUT_PATIENCE{1};

// early_port: the port's first look, when it was made before the user's
// rights were taken; opener: its looks.
int run(chaser::port_opener& opener, std::optional<chaser::port_opening> early_port) {
  using namespace chaser;

  // The terminal is checked before anything is written to it or the port.
  auto terminal = terminal_console::open();
  if (!terminal.console) {
    const std::string message =
        terminal.not_a_terminal ? not_a_terminal_message() : unusable_type_message(terminal.type);
    std::fputs(message.c_str(), stderr);
    return 1;
  }

  // The port is looked for before the screen is touched; a look never
  // waits, and the first may have no answer yet (the port's node is
  // watched for a while first). Without the port the light runs on the
  // screen only, and the port is looked for again about once a second,
  // until it is had or the opener says it will not look again (a copy
  // that gave up the rights of its first look); a port reached by direct
  // I/O looks at the kernel's list itself before each write, and is
  // looked for again once it gives itself up for ppdev's.
  auto opened = early_port ? std::move(*early_port) : opener.look();
  auto port = std::make_unique<reached_port>(*terminal.console, std::move(opened), [&opener] { return opener.look(); },
                                             std::chrono::steady_clock::now, PORT_LOOK_INTERVAL);

  // From here on, signals are events of the program's event loop; an
  // ending one, or a hang-up, ends the program through the normal flow,
  // with the terminal given back and the port released. Without its pipe of
  // signals, their handlers or its wait, the program could not obey an
  // ending signal: it does not start, and the terminal is left untouched.
  int unready = route_signals();
  event_loop events(signal_events_fd(), terminal.console->owner());
  if (unready == 0) unready = events.prepare();
  if (unready != 0) {
    std::fputs(signals_unready_message(unready).c_str(), stderr);
    return 1;
  }
  monotonic_delay_timer timer(COUNT_DURATION, events);
  const int status = run_chaser(*terminal.console, *port, timer);
  // The terminal's last bytes go out as it takes them, for a moment at most.
  events.finish_output(FINAL_OUTPUT_PATIENCE);
  return status;
}

// Writes the answer to --help, --version or a refused argument; a write
// that fails is told on standard error, with status 1, but for a pipe whose
// reader has gone.
int answer(const chaser::command_line& command) {
  std::FILE* out = command.what == chaser::command_line::action::refuse ? stderr : stdout;
  // A reader that has gone (chaser --help | true) ends the program quietly
  // by SIGPIPE, as it ends cat or ls, even where the signal was inherited
  // ignored.
  std::signal(SIGPIPE, SIG_DFL);
  const std::string text = chaser::answer_to(command, CHASER_VERSION);
  errno = 0;
  if (std::fputs(text.c_str(), out) >= 0 && std::fflush(out) == 0) return command.status;
  const int failure = errno != 0 ? errno : EIO;
  if (out != stderr) std::fputs(chaser::write_failure_message(failure).c_str(), stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A copy installed set-user-ID root has its port with root's rights, then
  // runs as its user, before anything of the user's is read.
  chaser::kernel_identity identity;
  const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
  chaser::port_opener opener(chaser::PARALLEL_DATA_PORT);
  auto start = chaser::start_as_user(identity, chaser::runs_the_light(arguments), [&opener] { return opener.look(); });
  if (start.port) opener.open_no_more(*start.port);
  if (!start.rights_given_up) {
    std::fputs(chaser::rights_not_given_up_message().c_str(), stderr);
    return 1;
  }

  // Everything the program writes, the arguments it reads back too, is in
  // the locale's character set.
  chaser::use_locale_charset();
  const auto command = chaser::read_command_line(arguments);
  if (command.what != chaser::command_line::action::run) return answer(command);

  // The log of failed calls is opened with the user's rights alone; one
  // asked for and not to be had is said before anything is touched.
  if (const int failure = chaser::open_call_log()) {
    std::fputs(chaser::log_unopened_message(failure).c_str(), stderr);
    return 1;
  }

  // The console and the port give the terminal and the port back as the
  // stack unwinds; only then does the signal end the program.
  try {
    return run(opener, std::move(start.port));
  } catch (const chaser::ended_from_outside& end) {
    return chaser::end_by_signal(end.signal);
  } catch (const std::system_error& failure) {
    std::fputs(chaser::failed_call_message(failure).c_str(), stderr);
    return 1;
  } catch (const std::exception& failure) {
    std::fputs(chaser::unexpected_failure_message(failure.what()).c_str(), stderr);
    return 1;
  }
}
