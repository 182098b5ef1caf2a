// How the guest tests run the program in one guest or two side by side, and the checks several of them make.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "qemu_guest.h"

namespace chaser::testing {

// Two ports: 0x378 (parport0) for the program, 0x278 (parport1) written
// every 5 ms by the witness, and the guest's pacer beside it.
guest_setup beside_a_witness(guest_setup setup);

// Boots a guest and starts the program; null when the guest did not boot.
std::unique_ptr<qemu_guest> started_guest(const guest_setup& setup);

// Seconds from the program's start to its first light (a line high on the
// data register of the port at 0x378), or a negative number without one.
double first_light(const qemu_guest& guest);

// The light runs on the port, + and - change the delay, q ends with status
// 0 on a blank screen and leaves the port at the last light written.
void drives_the_port(qemu_guest& guest);

// The light runs on the screen with the reason on row 12, and no register
// of any port is written: no claim of the kernel's succeeded, and the
// program wrote nothing.
void says_why_and_writes_nothing(qemu_guest& guest, const std::string& reason);

// A check of two guests in which the program runs, given both.
using check_of_two = std::function<void(qemu_guest&, qemu_guest&)>;

// Two guests booted side by side, the program started in both; then
// check(first, second).
void side_by_side(const guest_setup& first_setup, const guest_setup& second_setup, const check_of_two& check);

// Two guests set up alike, side by side, the program started in both: in
// one a user in lp runs it, in the other root; then check(user, root).
void as_a_user_in_lp_and_as_root(const guest_setup& setup, const check_of_two& check);

// In one guest a user in lp is told why, and nothing is written; in the
// other root drives the port.
void user_told_and_root_drives_the_port(const guest_setup& setup, const std::string& why);

// Waits for row 12 to say that another ppdev program has the port.
void told_another_ppdev_program_has_it(qemu_guest& guest);

}  // namespace chaser::testing
