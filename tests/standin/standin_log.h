// The stand-in's log of what is done to the ports (PORT_STANDIN_LOG): one line a call, one write(2) each.
#pragma once

#include <cstddef>

#include "standin_ports.h"

namespace standin {

// Appends length bytes of text to the log, when there is one.
void log_text(const char* text, std::size_t length);
// Appends word, with "_other_port" after it when port is not at 0x378.
void log_call(const char* word, const standin_port* port);

}  // namespace standin
