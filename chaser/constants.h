// The fixed values of the running light.
#pragma once

#include <chrono>
#include <cstdint>

namespace chaser {

// I/O address of the data register of the PC's first parallel port.
inline constexpr std::uint16_t PARALLEL_DATA_PORT = 0x378;

inline constexpr std::uint8_t START_UP_BYTE = 0;  // all eight lines low
inline constexpr float INITIAL_DELAY_COUNT = 5000;
inline constexpr float FIRST_PATTERN = 1;   // D0
inline constexpr float PATTERN_FACTOR = 2;  // the light moves one line up
inline constexpr float LAST_PATTERN = 128;  // D7: a cycle ends past it
inline constexpr float FASTER_STEP = -100;  // added to the delay on "+"
inline constexpr float SLOWER_STEP = +100;  // added to the delay on "-"

// One count of the wait: the default 5000 counts hold a light 250 ms.
inline constexpr std::chrono::microseconds COUNT_DURATION{50};

// How often the program looks again for a port it could not have, while
// the light runs on the screen only.
inline constexpr std::chrono::seconds PORT_LOOK_INTERVAL{1};

// The live rows, written from column 1.
inline constexpr int VALUE_ROW = 5;
inline constexpr int SPEED_ROW = 7;

// The rows that say why the port is out of reach and what it would show.
inline constexpr int PORT_PROBLEM_ROW = 12;
inline constexpr int SIMULATED_LIGHT_ROW = 14;

}  // namespace chaser
