#include "chaser/command_line.h"

#include <cstdio>
#include <cwchar>
#include <vector>

#include "chaser/system_error_words.h"
#include "device/terminal/charset.h"
#include "device/utf8.h"

namespace chaser {
namespace {

// Every line within 80 columns. French typography: a non-breaking space
// (U+00A0) before « : » and « ; », inside the quotation marks and between
// a number and its unit.
constexpr std::string_view HELP =
    "Utilisation\u00A0: chaser [-h | --help | --version]\n"
    "\n"
    "Chenillard sur les huit lignes de données (D0 à D7) du premier port\n"
    "parallèle du PC (registre de données à l'adresse 0x378)\u00A0: une seule ligne\n"
    "allumée à la fois, de D0 à D7 puis de nouveau D0, chacune pendant un délai\n"
    "réglé au clavier. Le programme occupe le terminal avec un écran texte de\n"
    "80 colonnes et 25 lignes.\n"
    "\n"
    "Touches\u00A0:\n"
    "  +        accélérer\u00A0: 100 unités (5\u00A0ms) de moins par ligne allumée\n"
    "  -        ralentir\u00A0: 100 unités (5\u00A0ms) de plus par ligne allumée\n"
    "  q ou Q   quitter\u00A0; l'écran est effacé, le port garde sa dernière valeur\n"
    "  Ctrl+L   redessiner tout l'écran\n"
    "Le délai se compte en unités\u00A0; une unité vaut 50\u00A0µs, et le délai initial,\n"
    "5000 unités, correspond à 250\u00A0ms.\n"
    "\n"
    "Pour accéder au port, il faut\u00A0:\n"
    "  - les modules du noyau parport_pc et ppdev, chargés avec\n"
    "        sudo modprobe -a parport_pc ppdev\n"
    "  - le droit de lire et d'écrire /dev/parportN, que donne d'ordinaire le\n"
    "    groupe lp\u00A0; pour en devenir membre (il faut ensuite se reconnecter)\u00A0:\n"
    "        sudo adduser $USER lp\n"
    "  - un port à l'adresse 0x378\u00A0: la commande\n"
    "        cat /proc/sys/dev/parport/parport*/base-addr\n"
    "    affiche alors une ligne qui commence par 888 (0x378 en décimal).\n"
    "\n"
    "Si le port est inaccessible, le chenillard ne tourne qu'à l'écran\u00A0: la\n"
    "ligne 12 dit pourquoi («\u00A0Port parallèle 0x378 inaccessible\u00A0: …\u00A0») et la\n"
    "ligne 14 montre les huit lignes de données telles qu'elles seraient sur le\n"
    "port («\u00A0Chenillard simulé (D0 à D7)\u00A0: …\u00A0»).\n"
    "\n"
    "Options\u00A0:\n"
    "  -h, --help   afficher cette aide, puis quitter\n"
    "  --version    afficher le nom et la version, puis quitter\n"
    "\n"
    "Voir aussi\u00A0: man chaser\n";

void append_escaped(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
    out += escaped;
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

bool is_help(std::string_view argument) { return argument == "-h" || argument == "--help"; }
bool is_option(std::string_view argument) { return is_help(argument) || argument == "--version"; }

// A word the program reads as an option: it begins with a dash and is more
// than a dash alone, which names standard input by convention.
bool looks_like_option(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

// Two lines, as the standard tools put it: what is wrong, then where to
// look.
command_line refused(std::string_view why, std::string_view argument) {
  return {command_line::action::refuse,
          "chaser\u00A0: " + std::string(why) + " «\u00A0" + shown(argument) +
              "\u00A0».\nSaisissez «\u00A0chaser --help\u00A0» pour plus d'informations.\n",
          2};
}

}  // namespace

command_line read_command_line(std::span<const char* const> arguments, std::string_view version) {
  // "--" ends the options: every word after it is an operand, and the
  // program takes none. An option is known only before it.
  std::size_t options_end = 0;
  while (options_end < arguments.size() && std::string_view(arguments[options_end]) != "--") ++options_end;
  const auto options = arguments.first(options_end);
  const auto operands = arguments.subspan(options_end == arguments.size() ? options_end : options_end + 1);

  // A mistyped option is named first, wherever it stands.
  for (const char* argument : options) {
    const std::string_view given(argument);
    if (looks_like_option(given) && !is_option(given)) return refused("option inconnue", given);
  }
  // What is left is one known option at most, alone: a word that is no
  // option, an operand or a second option is one too many.
  std::vector<std::string_view> words(options.begin(), options.end());
  words.insert(words.end(), operands.begin(), operands.end());
  if (words.empty()) return {};
  if (options.empty() || !is_option(words[0])) return refused("argument en trop", words[0]);
  if (words.size() > 1) return refused("argument en trop", words[1]);
  if (is_help(words[0])) return {command_line::action::help, std::string(HELP), 0};
  return {command_line::action::version, "chaser " + std::string(version) + "\n", 0};
}

bool runs_the_light(std::span<const char* const> arguments) {
  return arguments.empty() || (arguments.size() == 1 && std::string_view(arguments[0]) == "--");
}

std::string write_failure_message(int system_error) {
  return in_locale_charset("chaser\u00A0: erreur d'écriture\u00A0: ") + system_error_words(system_error) + ".\n";
}

}  // namespace chaser
