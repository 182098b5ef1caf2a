// The port's words: why the parallel port is out of reach, in French, for
// row 12, from the facts device/port/ reports; and the message when a
// set-user-ID copy could not give its rights up.
#pragma once

#include <cstddef>
#include <string>

#include "device/parallel_port.h"
#include "device/port/port_failure.h"

namespace chaser {

// The columns a reason may take: what row 12 leaves after "Port parallèle
// 0x378 inaccessible : ".
inline constexpr std::size_t REASON_COLUMNS = 44;

// The reason shown after "Port parallèle 0x378 inaccessible : ", as
// code-page-437 text of at most REASON_COLUMNS characters.
std::string describe_port_failure(const port_failure& failure);

// The reason while obstacle keeps a port reached by direct I/O from its
// lines: what the program would say at its start in the same case. Empty
// for port_obstacle::none.
std::string obstacle_reason(port_obstacle obstacle);

// The message when the rights could not be given up: plain ASCII, since
// the locale is not read yet.
inline constexpr const char* RIGHTS_NOT_GIVEN_UP = "chaser : impossible d'abandonner les droits de root.\n";

}  // namespace chaser
