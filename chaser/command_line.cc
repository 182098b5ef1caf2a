#include "chaser/command_line.h"

#include <cstdio>
#include <cwchar>

namespace chaser {
namespace {

constexpr std::string_view HELP =
    "Utilisation : chaser [--help | --version]\n"
    "\n"
    "Chenillard sur les huit lignes de données (D0 à D7) du premier port\n"
    "parallèle du PC (registre de données à l'adresse 0x378) : une seule ligne\n"
    "allumée à la fois, de D0 à D7 puis de nouveau D0, chacune pendant un délai\n"
    "réglé au clavier, sur un écran texte de 80 colonnes et 25 lignes.\n"
    "\n"
    "Touches :\n"
    "  +        plus rapide : 100 comptes (5 ms) de moins par ligne allumée\n"
    "  -        plus lent : 100 comptes (5 ms) de plus par ligne allumée\n"
    "  q ou Q   quitter : l'écran est effacé, le port garde sa dernière valeur\n"
    "  Ctrl+L   redessine tout l'écran\n"
    "Un compte dure 50 microsecondes : les 5000 comptes du départ font 250 ms.\n"
    "\n"
    "Pour atteindre le port, il faut :\n"
    "  - les modules du noyau parport_pc et ppdev (sudo modprobe parport_pc ppdev) ;\n"
    "  - le droit d'écrire dans /dev/parportN, d'ordinaire en étant membre du\n"
    "    groupe lp (sudo adduser $USER lp, puis se reconnecter) ;\n"
    "  - un port à l'adresse 0x378 (cat /proc/sys/dev/parport/parport0/base-addr).\n"
    "\n"
    "Sans port, le chenillard tourne à l'écran seulement : la ligne 12 de\n"
    "l'écran dit pourquoi (« Port parallèle 0x378 inaccessible : … ») et la\n"
    "ligne 14 de l'écran montre les huit lignes de données telles que le port\n"
    "les aurait (« Lumière simulée (D0 à D7) : … »).\n"
    "\n"
    "Options :\n"
    "  --help     affiche cette aide et quitte\n"
    "  --version  affiche le nom et la version, et quitte\n"
    "\n"
    "Voir aussi : man chaser\n";

void append_escaped(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
    out += escaped;
  }
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The argument, read in the locale's character set, as UTF-8 that can be
// shown on a terminal: control characters (C0, DEL and C1), which could
// move the cursor or change colours, and bytes that are no character are
// written out as \xHH, byte by byte as they were given.
std::string shown(std::string_view argument) {
  std::string out;
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < argument.size()) {
    wchar_t c = 0;
    std::size_t length = std::mbrtowc(&c, argument.data() + i, argument.size() - i, &state);
    if (length == 0) length = 1;         // an embedded zero byte cannot be in argv
    if (length > argument.size() - i) {  // invalid or cut short
      state = {};
      append_escaped(out, argument.substr(i, 1));
      ++i;
      continue;
    }
    const auto code = static_cast<char32_t>(c);
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
      append_escaped(out, argument.substr(i, length));
    } else {
      append_utf8(out, code);
    }
    i += length;
  }
  return out;
}

}  // namespace

command_line read_command_line(std::span<const char* const> arguments, std::string_view version) {
  if (arguments.empty()) return {};
  const std::string_view first(arguments[0]);
  if (arguments.size() == 1 && first == "--help") return {command_line::action::help, std::string(HELP), 0};
  if (arguments.size() == 1 && first == "--version") {
    return {command_line::action::version, "chaser " + std::string(version) + "\n", 0};
  }
  // --help and --version stand alone: the argument refused is the first
  // other one, unknown; or, when there is none, the second, one too many.
  for (const char* argument : arguments) {
    const std::string_view given(argument);
    if (given != "--help" && given != "--version") {
      return {command_line::action::refuse,
              "chaser : argument inconnu « " + shown(given) + " » ; voir « chaser --help ».\n", 2};
    }
  }
  return {command_line::action::refuse,
          "chaser : argument en trop « " + shown(arguments[1]) + " » ; voir « chaser --help ».\n", 2};
}

}  // namespace chaser
