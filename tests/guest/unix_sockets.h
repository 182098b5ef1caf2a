// Unix stream sockets of a guest's folder, through which QEMU's serial lines and its QMP monitor are reached.
#pragma once

#include <chrono>
#include <string>

namespace chaser::testing {

// A socket listening at path, or -1.
int listen_at(const std::string& path);
// A socket connected to path, or -1.
int connect_to(const std::string& path);
// Appends to buffer what fd sends within timeout; false once fd is closed.
bool receive(int fd, std::string& buffer, std::chrono::milliseconds timeout);
// Writes all of text to fd, or up to the first write that fails.
void send_all(int fd, const std::string& text);

}  // namespace chaser::testing
