#include "device/ieee1284_port.h"

#include <ieee1284.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <string_view>

#include "device/port_failure.h"

namespace chaser {
namespace {

constexpr std::string_view KERNEL_PORT_PREFIX = "parport";

// Where the kernel lists its ports, one folder each with its base address.
constexpr const char* KERNEL_PORTS = "/proc/sys/dev/parport";

// Ticks of a tenth of a second past the patience that the library may go on
// waiting, its blocking call interrupted at each, before it is left for good.
constexpr int TICKS_BEFORE_ABANDONING = 5;

volatile std::sig_atomic_t patience_ran_out = 0;
volatile std::sig_atomic_t ticks_past_patience = 0;
volatile std::sig_atomic_t in_library = 0;
sigjmp_buf leave_library;

// The first alarm notes that the patience ran out; the later ones count the
// ticks after it. A library that still has not returned by then (it would
// have to start its wait again at each interruption) is left by a jump out of
// its call: nothing of ours is half done inside it.
void on_alarm(int) {
  if (patience_ran_out == 0) {
    patience_ran_out = 1;
  } else {
    ticks_past_patience = ticks_past_patience + 1;
  }
  if (in_library != 0 && ticks_past_patience >= TICKS_BEFORE_ABANDONING) siglongjmp(leave_library, 1);
}

// Interrupts the blocking calls made while it lives, from patience on and
// every tenth of a second after that, so that a claim that waits for
// another program returns with EINTR.
class claim_deadline final {
 public:
  explicit claim_deadline(std::chrono::milliseconds patience) {
    patience_ran_out = 0;
    ticks_past_patience = 0;
    struct sigaction on_alarm_action {};
    on_alarm_action.sa_handler = on_alarm;
    sigemptyset(&on_alarm_action.sa_mask);
    on_alarm_action.sa_flags = 0;  // no SA_RESTART: the blocked call must give up
    sigaction(SIGALRM, &on_alarm_action, &previous_action_);
    itimerval timer{};
    timer.it_value.tv_sec = patience.count() / 1000;
    timer.it_value.tv_usec = (patience.count() % 1000) * 1000;
    timer.it_interval.tv_usec = 100'000;
    setitimer(ITIMER_REAL, &timer, &previous_timer_);
  }
  ~claim_deadline() {
    setitimer(ITIMER_REAL, &previous_timer_, nullptr);
    sigaction(SIGALRM, &previous_action_, nullptr);
  }
  claim_deadline(const claim_deadline&) = delete;
  claim_deadline& operator=(const claim_deadline&) = delete;

 private:
  struct sigaction previous_action_ {};
  itimerval previous_timer_{};
};

// Calls the library through call, which returns its E1284_* code, under a
// claim_deadline; false when the library had to be left (code is then
// unset). call holds nothing that needs destroying: a jump may end it.
template <typename library_call>
bool call_library(library_call call, int& code) {
  if (sigsetjmp(leave_library, 1) != 0) {
    in_library = 0;
    return false;
  }
  in_library = 1;
  code = call();
  in_library = 0;
  return true;
}

// The kernel names its ports parportN; libieee1284 also lists the classic
// addresses by guess, under their address, when the kernel knows none.
bool kernel_name(std::string_view name) {
  const std::size_t prefix = KERNEL_PORT_PREFIX.size();
  if (name.size() <= prefix || name.substr(0, prefix) != KERNEL_PORT_PREFIX) return false;
  return name.substr(prefix).find_first_not_of("0123456789") == std::string_view::npos;
}

// The ppdev node of a port: the one the library names when it found one,
// else /dev/parportN after the kernel's name.
std::string device_node(const parport& port) {
  if (port.filename != nullptr && *port.filename != '\0' && std::string_view(port.filename) != "/dev/port") {
    return port.filename;
  }
  return "/dev/" + std::string(port.name);  // the kernel's name is the node's
}

port_failure failure_of(int code, const parport& port) {
  port_failure failure;
  failure.code = code;
  failure.system_error = errno;
  failure.timed_out = patience_ran_out != 0;
  failure.device_node = device_node(port);
  failure.node_exists = ::access(failure.device_node.c_str(), F_OK) == 0;
  failure.node_accessible = ::access(failure.device_node.c_str(), R_OK | W_OK) == 0;
  return failure;
}

}  // namespace

ieee1284_port::opening ieee1284_port::open(std::uint16_t base_address, std::chrono::milliseconds patience) {
  // The search is waited for as the claim is: the library claims each port
  // while it lists them, and that claim waits for a program holding one.
  claim_deadline deadline(patience);
  parport_list ports{};
  int code = E1284_OK;
  if (!call_library([&] { return ieee1284_find_ports(&ports, 0); }, code)) {
    port_failure failure;
    failure.listed = false;
    failure.timed_out = true;
    failure.abandoned = true;
    return {nullptr, describe_port_failure(failure)};
  }
  if (code != E1284_OK) return {nullptr, no_port_at_address()};

  parport* found = nullptr;
  for (int i = 0; i < ports.portc; ++i) {
    parport* candidate = ports.portv[i];
    if (candidate->base_addr == base_address && candidate->name != nullptr && kernel_name(candidate->name)) {
      found = candidate;
      break;
    }
  }
  if (found == nullptr) {
    ieee1284_free_ports(&ports);
    port_failure failure;
    failure.listed = false;
    failure.timed_out = patience_ran_out != 0;
    failure.kernel_lists_port = failure.timed_out && kernel_lists_port_at(base_address, KERNEL_PORTS);
    return {nullptr, describe_port_failure(failure)};
  }

  opening result;
  errno = 0;
  bool returned = call_library([&] { return ieee1284_open(found, 0, nullptr); }, code);
  if (returned && code == E1284_OK) {
    errno = 0;
    returned = call_library([&] { return ieee1284_claim(found); }, code);
    if (returned && code == E1284_OK) {
      result.port.reset(new ieee1284_port(found, base_address));
    } else {
      result.failure = describe_port_failure(failure_of(code, *found));
      if (returned) ieee1284_close(found);  // a port left inside its claim stays as it is
    }
  } else {
    result.failure = describe_port_failure(failure_of(code, *found));
  }
  // A library left inside a call may be half way through changing its
  // list: it is not called again, and the list is left as it is.
  if (returned) ieee1284_free_ports(&ports);  // an open port outlives the list
  return result;
}

ieee1284_port::~ieee1284_port() {
  ieee1284_release(port_);
  ieee1284_close(port_);
}

void ieee1284_port::write_port(std::uint16_t port, std::uint8_t value) {
  if (port == base_address_) ieee1284_write_data(port_, value);
}

}  // namespace chaser
