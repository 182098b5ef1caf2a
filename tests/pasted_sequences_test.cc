// The real binary given control sequences and strings as a paste brings
// them: long ones, and ones holding the program's own keys, none of whose
// bytes may act as a key.

#include <gtest/gtest.h>

#include <string>

#include "real_binary.h"
#include "tmux_session.h"

namespace chaser::testing {
namespace {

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

}  // namespace
}  // namespace chaser::testing
