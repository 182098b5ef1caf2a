// The log of the failed calls the program can do nothing about, for a bug
// report: a file the user names in CHASER_LOG, one line a failed call, its
// name then its errno ("timer_settime EINVAL 22"). Without CHASER_LOG,
// nothing is written anywhere.
//
// Normal flow only: never from a signal handler (it formats and may
// allocate). One thread.
#pragma once

namespace chaser {

// Opens the log named by the environment's CHASER_LOG, if any, to append
// to it, creating it 0600 where it does not exist. A name that is a
// symbolic link is not followed, so that the program never writes through a
// link someone else made: the log is then not opened; nor is anything but
// a regular file (a FIFO, a device), and the open never waits. Called once,
// after a set-user-ID copy has given its rights up, so that the file is
// opened with the user's rights. Returns 0, the errno of the failed open,
// or LOG_NOT_A_REGULAR_FILE; the program does not start without the log it
// was asked for.
int open_call_log();

// What open_call_log() returns for a name that is not a regular file.
inline constexpr int LOG_NOT_A_REGULAR_FILE = -1;

// Writes "CALL NAME ERRNO" as a line of the log, where one is open; errno
// of the caller is left as it was.
void log_failed_call(const char* call, int error);

}  // namespace chaser
