// The fixed texts of the screen, in code page 437.
#pragma once

#include <array>
#include <string_view>

#include "device/cp437.h"

namespace chaser {

inline constexpr auto VALUE_LABEL = to_cp437("Valeur décimale envoyée :");
inline constexpr auto SPEED_LABEL = to_cp437("Vitesse :");
inline constexpr std::string_view LIVE_ROW_END = "   ";  // covers a longer previous number

inline constexpr auto TITLE = to_cp437("Contrôle du port Parallèle : Module BRIMALOUTE");
inline constexpr auto STATUS = to_cp437("Envoie des donnés en cours. . .");
inline constexpr auto HELP = to_cp437("Taper Q pour qitter et - ou + pour faire varier la vitesse");
inline constexpr auto INVITATION = to_cp437("Si vous avez des questions des trucs à me dire enoyez moi un email à :");
inline constexpr auto CONTACT = to_cp437("chaser@example.org  (mom prénom c'est Dorvenlac)");

struct fixed_row {
  int row;
  std::string_view text;
};

// Drawn once at start-up, in this order, each from column 1.
inline constexpr std::array<fixed_row, 5> FIXED_ROWS = {{
    {1, TITLE.view()},
    {3, STATUS.view()},
    {9, HELP.view()},
    {20, INVITATION.view()},
    {22, CONTACT.view()},
}};

}  // namespace chaser
