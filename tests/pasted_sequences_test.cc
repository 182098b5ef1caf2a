// The real binary given control sequences and strings as a paste brings
// them: long ones, and ones holding the program's own keys, none of whose
// bytes may act as a key.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "port_log.h"
#include "real_binary.h"
#include "tmux_session.h"

namespace chaser::testing {
namespace {

using namespace std::chrono_literals;
using pasted_sequences = real_binary;

TEST_F(pasted_sequences, are_swallowed_whole_whatever_their_length) {
  auto pane = start({A_FREE_PORT});
  ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
  const std::string sequences[] = {
      "\x1b[" + std::string(33, '0') + "q",             // long parameters, q their final byte
      "\x1b[" + std::string(300, '1') + "Q",            // longer than the keyboard buffer holds
      "\x1b]0;qQ+-\x07",                                // a title, ended by BEL
      "\x1b]52;c;" + std::string(300, 'q') + "\x1b\\",  // a clipboard, ended by ST
      "\x1bP+q\x1b\\",                                  // a device control string
      "\x1b_-\x07",                                     // an application program command
      "\xc2\x9d"
      "Q\x07",  // OSC as a C1 control in UTF-8
  };
  std::string paste;
  for (const auto& sequence : sequences) paste += sequence;
  pane->paste_bytes(paste + "+");
  EXPECT_TRUE(shows_row(*pane, 7, "Vitesse : 4900")) << ::testing::PrintToString(pane->screen());
  EXPECT_FALSE(pane->exit_status().has_value());
  pane->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  EXPECT_EQ(pane->exit_status(), 0);
}

// A terminal's sequence that comes in two pieces, whatever the pause
// between them, costs none of the keys typed after it.
TEST_F(pasted_sequences, one_in_two_pieces_costs_no_key_whatever_the_pause) {
  auto pane = start({A_FREE_PORT});
  ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : 5000"));
  int speed = 5000;
  for (const auto pause : {3ms, 10ms, 50ms, 1000ms}) {
    pane->paste_bytes("\x1b[1;2;3;4;5;6;7;8;9");
    std::this_thread::sleep_for(pause);
    // Taken as keys, its rest would fill the keyboard buffer.
    pane->paste_bytes(";10;11;12;13;14;15;16;17;18;19~");
    std::this_thread::sleep_for(500ms);
    pane->send_keys("+");
    speed -= 100;
    // Obeyed at the next step, as a key typed alone: not after the keys a
    // rest taken as keys would have put before it.
    const std::size_t steps = read_log(log_.path()).writes.size();
    ASSERT_TRUE(tmux_session::wait_until([&] { return read_log(log_.path()).writes.size() >= steps + 3; }));
    EXPECT_EQ(pane->screen()[6], "Vitesse : " + std::to_string(speed)) << pause.count() << " ms";
    ASSERT_TRUE(shows_row(*pane, 7, "Vitesse : " + std::to_string(speed)));
  }
  pane->send_keys("q");
  ASSERT_TRUE(tmux_session::wait_until([&] { return pane->exit_status().has_value(); }));
  EXPECT_EQ(pane->exit_status(), 0);
}

}  // namespace
}  // namespace chaser::testing
