#include "chaser/command_line.h"

#include <cstdio>

namespace chaser {
namespace {

constexpr std::string_view HELP =
    "Utilisation : chaser [--help | --version]\n"
    "\n"
    "Fait courir une lumière sur les huit lignes de données (D0 à D7) du premier\n"
    "port parallèle du PC (registre de données à l’adresse 0x378) : une seule ligne\n"
    "allumée à la fois, de D0 à D7 puis de nouveau D0, chacune pendant un délai\n"
    "réglé au clavier, sur un écran texte de 80 colonnes et 25 lignes.\n"
    "\n"
    "Touches :\n"
    "  +        plus rapide : 100 comptes (5 ms) de moins par ligne allumée\n"
    "  -        plus lent : 100 comptes (5 ms) de plus par ligne allumée\n"
    "  q ou Q   quitter : l’écran est effacé, le port garde sa dernière valeur\n"
    "Un compte dure 50 microsecondes : les 5000 comptes du départ font 250 ms.\n"
    "\n"
    "Pour atteindre le port, il faut :\n"
    "  - les modules du noyau parport_pc et ppdev (sudo modprobe parport_pc ppdev) ;\n"
    "  - le droit d’écrire dans /dev/parportN, d’ordinaire en étant membre du\n"
    "    groupe lp (sudo adduser $USER lp, puis se reconnecter) ;\n"
    "  - un port à l’adresse 0x378 (cat /proc/sys/dev/parport/parport0/base-addr).\n"
    "\n"
    "Sans port, la lumière court à l’écran seulement : la ligne 12 dit pourquoi\n"
    "(« Port parallèle 0x378 inaccessible : … ») et la ligne 14 montre les huit\n"
    "lignes telles que le port les aurait (« Lumière simulée (D0 à D7) : … »).\n"
    "\n"
    "Options :\n"
    "  --help     affiche cette aide et quitte\n"
    "  --version  affiche le nom et la version, et quitte\n"
    "\n"
    "Voir aussi : man chaser\n";

// The argument as it can be shown on a terminal: control characters, which
// could move the cursor or change colours, are written out as \xHH.
std::string shown(std::string_view argument) {
  std::string out;
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

command_line read_command_line(std::span<const char* const> arguments, std::string_view version) {
  for (const char* argument : arguments) {
    const std::string_view given(argument);
    if (given == "--help") return {command_line::action::help, std::string(HELP), 0};
    if (given == "--version") return {command_line::action::version, "chaser " + std::string(version) + "\n", 0};
    return {command_line::action::refuse,
            "chaser : argument inconnu « " + shown(given) + " » ; voir « chaser --help ».\n", 2};
  }
  return {};
}

}  // namespace chaser
