// Chooses how the test guests run: boots one guest under KVM and one under
// QEMU's TCG side by side and keeps the first that is ready. Under nested
// virtualization Debian's kernel may never boot under KVM, and /dev/kvm
// being there says nothing of that; a KVM that works wins by far.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "qemu_guest.h"

int main() {
  using namespace std::chrono_literals;
  using chaser::testing::qemu_guest;
  if (const auto reason = chaser::testing::guest_unavailable()) {
    std::printf("no guest: %s\n", reason->c_str());
    return 77;  // skipped
  }
  qemu_guest kvm({}, "kvm");
  qemu_guest tcg({}, "tcg");
  const auto deadline = std::chrono::steady_clock::now() + 240s;
  const char* chosen = nullptr;
  while (chosen == nullptr && std::chrono::steady_clock::now() < deadline) {
    if (kvm.wait_booted(50ms))
      chosen = "kvm";
    else if (tcg.wait_booted(50ms))
      chosen = "tcg";
  }
  if (chosen == nullptr) {
    std::fprintf(stderr, "the guest booted neither under KVM nor under TCG\n");
    return 1;
  }
  const auto& winner = *chosen == 'k' ? kvm : tcg;
  std::printf("guests run under %s: booted in %.1f s\n", chosen, winner.boot_time().count() / 1000.0);
  std::ofstream(GUEST_DIR "/acceleration") << chosen << "\n";
  return 0;
}
