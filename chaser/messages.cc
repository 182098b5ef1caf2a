/*
 * Builds the program's French texts in two encodings. Those for standard output and standard error
 * are put together in UTF-8 and pass through in_locale_charset() once, mostly by way of message()
 * or message_with_error(). The reasons why the port is out of reach are joined from pieces already
 * in CP437, one byte to a column, so that size() is their width on the row. reason_of() picks the
 * words from the step that failed and its error number, and describe_port_failure() cuts them to
 * REASON_COLUMNS. Nothing is kept between calls, but system_error_words() depends on the locale in
 * force.
 */
#include "chaser/messages.h"

#include <locale.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/call_log.h"
#include "device/terminal/charset.h"

namespace chaser {
namespace {

// Two bytes in UTF-8, so it belongs only in texts still to go through in_locale_charset(); the
// CP437 texts take NBSP_CP437.
constexpr std::string_view NBSP = "\u00A0";

// The lead of a system error told by its number, then a no-break space.
constexpr char SYSTEM_ERROR_LEAD[] = "erreur système nº";
// Converted at compile time, like the other CP437 pieces below, so joining them at run time needs
// no further conversion.
constexpr auto SYSTEM_ERROR_LEAD_CP437 = to_cp437(SYSTEM_ERROR_LEAD);
constexpr auto NBSP_CP437 = to_cp437("\u00A0");

// The lead and the space must be in the same encoding, which is then the result's: the digits and
// the error's symbolic name are ASCII and fit either. Error 13 gives the lead, the space, then "13
// (EACCES)". strerrorname_np() returns null for a number it does not know, and the number then
// stands alone.
std::string number_and_name(std::string_view lead, std::string_view space, int error) {
  std::string words = std::string(lead) + std::string(space) + std::to_string(error);
  if (const char* name = strerrorname_np(error)) words += std::string(" (") + name + ")";
  return words;
}

// The marks and their no-break spaces are UTF-8, so the text must be too, and the result must not
// be joined to the CP437 reasons.
std::string quoted(std::string_view text) {
  return "«" + std::string(NBSP) + std::string(text) + std::string(NBSP) + "»";
}

// A terminal type's name as a message may show it: a byte that could be
// taken for a control, or that is not ASCII, is written out as \xHH.
std::string shown_name(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // The test is made on the unsigned value: where char is signed, a byte of 0x80 or more would
    // be negative. A two-byte "é" (C3 A9) comes out as \xC3\xA9.
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      // Backslash, "x", two hexadecimal digits and the final null: five bytes exactly.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
  }
  return out;
}

// Every Debian system has these two entries (ncurses-base): the first fits
// nearly every terminal emulator, the second the Linux console.
constexpr std::string_view TYPES_TO_TRY =
    "Essayez «\u00A0TERM=xterm-256color chaser\u00A0» dans un émulateur de terminal,\n"
    "ou «\u00A0TERM=linux chaser\u00A0» sur la console.";

// The figures repeat values set in constants.h and must change with them: 100 units of 50 µs make
// the 5 ms of a key press, 5000 units the 250 ms at the start, and rows 12 and 14 are
// PORT_PROBLEM_ROW and SIMULATED_LIGHT_ROW. The two quoted row texts must match what the screen
// shows.
constexpr std::string_view HELP =
    "Utilisation\u00A0: chaser [-h | --help | --version]\n"
    "\n"
    "Chenillard sur les huit lignes de données (D0 à D7) du premier port\n"
    "parallèle du PC (registre de données à l'adresse 0x378)\u00A0: une seule ligne\n"
    "est allumée à la fois, de D0 à D7, puis le cycle reprend à D0\u00A0; chacune\n"
    "reste allumée pendant un délai réglable au clavier. Le programme occupe tout\n"
    "le terminal, avec un écran en mode texte de 80 colonnes sur 25 lignes.\n"
    "\n"
    "Touches\u00A0:\n"
    "  +        accélérer\u00A0: 100 unités (5\u00A0ms) de moins par ligne allumée\n"
    "  -        ralentir\u00A0: 100 unités (5\u00A0ms) de plus par ligne allumée\n"
    "  q ou Q   quitter\u00A0: l'écran est effacé, le port garde sa dernière valeur\n"
    "  Ctrl+L   redessiner tout l'écran\n"
    "Le délai se compte en unités de 50\u00A0µs\u00A0; au départ, il vaut 5000 unités,\n"
    "soit 250\u00A0ms.\n"
    "\n"
    "Pour accéder au port, il faut\u00A0:\n"
    "  - les modules du noyau parport_pc et ppdev, à charger avec\n"
    "        sudo modprobe -a parport_pc ppdev\n"
    "  - le droit de lire et d'écrire /dev/parportN, accordé d'ordinaire aux\n"
    "    membres du groupe lp, dont on devient membre avec\n"
    "        sudo adduser $USER lp\n"
    "    puis en se reconnectant\n"
    "  - un port à l'adresse 0x378\u00A0: la commande\n"
    "        cat /proc/sys/dev/parport/parport*/base-addr\n"
    "    affiche alors une ligne qui commence par 888 (0x378 en décimal).\n"
    "\n"
    "Si le port est inaccessible, le chenillard est simulé à l'écran\u00A0: la\n"
    "ligne 12 en donne la raison («\u00A0Port parallèle 0x378 inaccessible\u00A0: …\u00A0») et\n"
    "la ligne 14 montre l'état qu'auraient les huit lignes de données sur le\n"
    "port («\u00A0Chenillard simulé (D0 à D7)\u00A0: …\u00A0»).\n"
    "\n"
    "Options\u00A0:\n"
    "  -h, --help   afficher cette aide, puis quitter\n"
    "  --version    afficher le nom et la version, puis quitter\n"
    "\n"
    "Voir aussi la page de manuel, une fois le programme installé\u00A0:\n"
    "        man chaser\n"
    "et, dans les sources du programme, avant son installation\u00A0:\n"
    "        man -l doc/chaser.fr.1\n";

// Row 12's reasons.
constexpr auto NO_PORT = to_cp437("inconnu du noyau (sudo modprobe parport_pc)");
constexpr auto NO_PPDEV = to_cp437("ppdev non chargé (sudo modprobe ppdev)");
// The space at the start or end of this piece and the next ones is part of the text: they are
// joined directly to the node's path.
constexpr auto NO_NODE = to_cp437(" absent (sudo udevadm trigger)");
constexpr auto ACCESS_DENIED = to_cp437("accès refusé à ");
constexpr auto LP_GROUP = to_cp437(" (groupe lp)");
constexpr auto DENIED_BY_NODE = to_cp437("accès refusé (");
constexpr auto BUSY = to_cp437("occupé par un autre programme");
constexpr auto PPDEV_USER = to_cp437("utilisé par un autre programme via ppdev");
constexpr auto PRINTER_DRIVER = to_cp437("pilote d'imprimante chargé (sudo rmmod lp)");
constexpr auto LEADS_ELSEWHERE = to_cp437(" désigne un autre port");
constexpr auto ANOTHER_COPY = to_cp437("utilisé par une autre instance de chaser");

// A final reason: the cause in short, then, in brackets, what to do.
constexpr auto START_AGAIN = to_cp437(" (corriger, puis relancer)");
// These short causes are followed by START_AGAIN, 26 bytes long. The longest ones here have 17,
// which makes 43 in all; a longer cause has to be checked against REASON_COLUMNS, or the advice in
// brackets is cut.
constexpr auto SHORT_UNLISTED = to_cp437("port inconnu");
constexpr auto SHORT_NO_PPDEV = to_cp437("ppdev non chargé");
constexpr auto SHORT_NO_NODE = to_cp437("fichier absent");
constexpr auto SHORT_DENIED = to_cp437("accès refusé");
constexpr auto SHORT_ELSEWHERE = to_cp437("fichier erroné");
constexpr auto SHORT_BUSY = to_cp437("port occupé");
constexpr auto SHORT_PPDEV_USER = to_cp437("utilisé via ppdev");
constexpr auto SHORT_PRINTER = to_cp437("pilote lp chargé");
constexpr auto SHORT_ANOTHER_COPY = to_cp437("chaser déjà lancé");
// Direct I/O gave the port up for ppdev, loaded since: nothing to mend.
constexpr auto PPDEV_LOADED_SINCE = to_cp437("ppdev chargé entre-temps (relancer chaser)");
constexpr auto SHORT_ERROR = to_cp437("erreur nº\u00a0");
constexpr auto SHORT_SYSTEM_ERROR = to_cp437("erreur système");

// Without a node to open, what the user must mend for ppdev to reach the
// port: the module, or the node udev should have made.
std::string missing_way(const port_failure& failure) {
  // The module is asked about first, as a missing node is worth mending only once ppdev is loaded.
  if (!failure.ppdev_loaded) return std::string(NO_PPDEV);
  return failure.device_node + std::string(NO_NODE);
}

// The node's owner, group and mode, as a user mends them with chown and
// chmod: "root:root 0600", with the IDs where the names are unknown or too
// long for the row.
std::string what_the_node_allows(const node_rights& rights, std::size_t room) {
  // The mask leaves at most four octal digits and drops any file type bits, so the space, the
  // digits and the final null take six bytes. A mode of 020600 gives " 0600".
  char mode[8];
  std::snprintf(mode, sizeof mode, " %04o", static_cast<unsigned>(rights.mode & 07777));
  std::string named = rights.owner + ":" + rights.group + mode;
  // An empty name means it is unknown. "root:root 0600" needs a room of 14; with less, the numeric
  // form "0:0 0600" is returned. That form is not measured against the room, so the caller's text
  // may still be cut in describe_port_failure().
  if (!rights.owner.empty() && !rights.group.empty() && named.size() <= room) return named;
  return std::to_string(rights.owner_id) + ":" + std::to_string(rights.group_id) + mode;
}

// A refused node: the group lp is named where joining it is the cure;
// otherwise what the node allows.
std::string refused(const port_failure& failure) {
  const node_rights& rights = failure.rights;
  if (!rights.known) return std::string(ACCESS_DENIED) + failure.device_node;
  // Joining lp helps only a user who is not in it yet. A member who is still refused gets the
  // node's owner, group and mode instead, since the mode or another group must be what stands in
  // the way.
  if (rights.group == "lp" && !rights.user_in_group) {
    return std::string(ACCESS_DENIED) + failure.device_node + std::string(LP_GROUP);
  }
  const std::string start = std::string(DENIED_BY_NODE) + failure.device_node + " ";
  // The 1 is for the closing bracket. With /dev/parport0 the start takes 28 bytes, which leaves
  // REASON_COLUMNS - 29. The comparison comes first because the sizes are unsigned: a very long
  // node path would otherwise wrap round to a huge room.
  const std::size_t room = REASON_COLUMNS > start.size() + 1 ? REASON_COLUMNS - start.size() - 1 : 0;
  return start + what_the_node_allows(rights, room) + ")";
}

// Obstacles without a short form of their own, other_device among them, fall to the default and
// read as a busy port. ppdev_ready would too, which is why reason_of() deals with it before it
// comes here.
std::string short_obstacle(port_obstacle obstacle) {
  switch (obstacle) {
    case port_obstacle::unlisted:
      return std::string(SHORT_UNLISTED);
    case port_obstacle::printer_driver:
      return std::string(SHORT_PRINTER);
    case port_obstacle::ppdev_program:
      return std::string(SHORT_PPDEV_USER);
    case port_obstacle::another_copy:
      return std::string(SHORT_ANOTHER_COPY);
    default:
      return std::string(SHORT_BUSY);
  }
}

// The error's number where the row leaves room for it after the cause.
std::string short_error(int system_error) {
  // Error 13 makes 12 bytes, 38 with START_AGAIN. The size is that of the CP437 text, so it counts
  // columns.
  std::string cause = std::string(SHORT_ERROR) + std::to_string(system_error);
  if (cause.size() + START_AGAIN.view().size() > REASON_COLUMNS) return std::string(SHORT_SYSTEM_ERROR);
  return cause;
}

// The cause of a final failure in a few words: the row leaves room for
// START_AGAIN after it.
std::string short_cause(const port_failure& failure) {
  // Follows the same steps and error numbers as the second switch in reason_of(), with shorter
  // words; a step or an error added to one needs its place in the other. Neither switch has a
  // default, so a compiler that warns about unhandled enumerators can point out a new step.
  switch (failure.step) {
    case port_step::listing:
      return std::string(SHORT_UNLISTED);
    case port_step::registered:
      return short_obstacle(failure.registered);
    case port_step::opening_node:
      // ENOENT has two causes with different cures: no ppdev, hence no node, or ppdev loaded
      // without its node.
      if (failure.system_error == ENOENT) return failure.ppdev_loaded ? std::string(SHORT_NO_NODE) : std::string(SHORT_NO_PPDEV);
      if (failure.system_error == EACCES || failure.system_error == EPERM) return std::string(SHORT_DENIED);
      if (failure.system_error == EBUSY) return std::string(SHORT_BUSY);
      return short_error(failure.system_error);
    case port_step::checking_node:
      return std::string(SHORT_ELSEWHERE);
    case port_step::claiming:
      if (failure.system_error == EBUSY || failure.system_error == ENXIO) return std::string(SHORT_BUSY);
      return short_error(failure.system_error);
    case port_step::direct_io:
      return failure.ppdev_loaded ? std::string(SHORT_NO_NODE) : std::string(SHORT_NO_PPDEV);
    case port_step::another_copy:
      if (failure.system_error == EADDRINUSE) return std::string(SHORT_ANOTHER_COPY);
      return short_error(failure.system_error);
    case port_step::watching:
    case port_step::watching_node:
      return short_error(failure.system_error);
  }
  return short_error(failure.system_error);
}

std::string reason_of(const port_failure& failure) {
  // Must come before the general final case, which would call the port busy and ask for something
  // to be mended. It must also come before the switch, where obstacle_reason() gives an empty text
  // for ppdev_ready.
  if (failure.final && failure.step == port_step::registered && failure.registered == port_obstacle::ppdev_ready) {
    return std::string(PPDEV_LOADED_SINCE);
  }
  // A final failure is not looked at again while the program runs, so the short cause leaves room
  // to say that it must be started again.
  if (failure.final) return short_cause(failure) + std::string(START_AGAIN);
  switch (failure.step) {
    case port_step::listing:
      return std::string(NO_PORT);
    case port_step::registered:
      return obstacle_reason(failure.registered);
    case port_step::opening_node:
      if (failure.system_error == ENOENT) return missing_way(failure);
      if (failure.system_error == EACCES || failure.system_error == EPERM) return refused(failure);
      if (failure.system_error == EBUSY) return std::string(BUSY);
      return system_error_number_cp437(failure.system_error);
    case port_step::checking_node:
      return failure.device_node + std::string(LEADS_ELSEWHERE);
    case port_step::claiming:
      // ENXIO: the kernel refused to register the program's file alone, at
      // once: a device came between the look at the list and the claim.
      if (failure.system_error == EBUSY || failure.system_error == ENXIO) return std::string(BUSY);
      return system_error_number_cp437(failure.system_error);
    case port_step::direct_io:
      return missing_way(failure);
    case port_step::another_copy:
      if (failure.system_error == EADDRINUSE) return std::string(ANOTHER_COPY);
      return system_error_number_cp437(failure.system_error);
    case port_step::watching:
    case port_step::watching_node:
      return system_error_number_cp437(failure.system_error);
  }
  return system_error_number_cp437(failure.system_error);
}

}  // namespace

// Takes UTF-8 and adds the lead and the last newline itself; callers pass neither. Text already in
// the locale's character set must not come through here, as it would be converted twice.
std::string message(std::string_view what) {
  return in_locale_charset(std::string(MESSAGE_START) + std::string(what) + "\n");
}

// Only the first part is converted: system_error_words() already answers in the locale's character
// set, so its words are added after the conversion.
std::string message_with_error(std::string_view what, int system_error) {
  return in_locale_charset(std::string(MESSAGE_START) + std::string(what) + std::string(NBSP) + ": ") +
         system_error_words(system_error) + ".\n";
}

std::string system_error_words(int error) {
  // Copied at once, because strerror() may reuse its buffer at a later call.
  const std::string words = std::strerror(error);
  bool translated = false;
  if (const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr)) {
    // Words equal to the C locale's are taken as untranslated, and the error is then told by
    // number and name rather than in English amid French text. The same happens when newlocale()
    // fails, as translated stays false.
    translated = words != strerror_l(error, c_locale);
    freelocale(c_locale);
  }
  if (translated) return words;
  return in_locale_charset(system_error_number(error));
}

std::string system_error_number(int error) { return number_and_name(SYSTEM_ERROR_LEAD, NBSP, error); }

// For the rows of the screen; system_error_number() gives the same words in UTF-8, still to be
// converted for the locale.
std::string system_error_number_cp437(int error) { return number_and_name(SYSTEM_ERROR_LEAD_CP437, NBSP_CP437, error); }

std::string answer_to(const command_line& command, std::string_view version) {
  switch (command.what) {
    case command_line::action::help:
      return in_locale_charset(HELP);
    case command_line::action::version:
      return in_locale_charset("chaser " + std::string(version) + "\n");
    // main() answers only when the action is not run, so what goes on past the switch is a
    // refusal.
    case command_line::action::run:
    case command_line::action::refuse:
      break;
  }
  // Two lines, as the standard tools put it: what is wrong, then where to
  // look.
  const std::string_view why =
      command.why == command_line::refusal::unknown_option ? "option inconnue " : "argument en trop ";
  // The refused word is quoted as it stands: read_command_line() has already turned it into UTF-8
  // with its control characters written out. For "-x" the first line ends in: option inconnue « -x
  // ».
  return message(std::string(why) + quoted(command.refused) + ".\nSaisissez " + quoted("chaser --help") +
                 " pour plus d'informations.");
}

std::string not_a_terminal_message() {
  return message("l'entrée et la sortie standard doivent être reliées à un terminal.");
}

std::string unusable_type_message(const type_refusal& refusal) {
  // The name is escaped before it is quoted; the other way round, the quotation marks, which are
  // not ASCII, would be written out as \xHH too. When TERM is missing, this text is left unused.
  const std::string named = quoted(shown_name(refusal.name));
  std::string what;
  switch (refusal.what) {
    case type_refusal::fault::missing:
      what = "la variable TERM, qui indique le type de terminal, est vide ou absente.";
      break;
    case type_refusal::fault::unknown:
      what = "le type de terminal " + named + " (variable TERM) est inconnu.";
      break;
    case type_refusal::fault::no_cursor_addressing:
      what = "le type de terminal " + named + " ne permet pas de placer le curseur.";
      break;
  }
  return message(what + "\n" + std::string(TYPES_TO_TRY));
}

std::string signals_unready_message(int system_error) {
  return message_with_error("impossible de recevoir les signaux", system_error);
}

std::string log_unopened_message(int system_error) {
  // A link is never followed: say so rather than the system's words.
  if (system_error == ELOOP)
    return message("le journal désigné par CHASER_LOG est un lien symbolique, qui n'est pas suivi.");
  // This value comes through the same int as the errno values but is the program's own, so it must
  // be caught before message_with_error() looks it up as a system error.
  if (system_error == LOG_NOT_A_REGULAR_FILE)
    return message("le journal désigné par CHASER_LOG n'est pas un fichier ordinaire.");
  return message_with_error("impossible d'ouvrir le journal désigné par CHASER_LOG", system_error);
}

std::string write_failure_message(int system_error) { return message_with_error("erreur d'écriture", system_error); }

// what() is the call's name, then the error's English words, which are
// left out.
std::string failed_call_message(const std::system_error& failure) {
  std::string call = failure.what();
  // From "open: Permission denied" the ending ": Permission denied" is taken off and "open"
  // remains; message_with_error() then adds the error in the user's language. If what() does not
  // end that way, it is kept whole.
  if (const std::string english = ": " + failure.code().message(); call.ends_with(english)) {
    call.erase(call.size() - english.size());
  }
  return message_with_error("échec inattendu de " + call, failure.code().value());
}

std::string unexpected_failure_message(std::string_view what) {
  return message("erreur inattendue" + std::string(NBSP) + ": " + std::string(what) + ".");
}

// The result is CP437 for the screen, not for standard error. With one byte to a character, the
// cut cannot split one.
std::string describe_port_failure(const port_failure& failure) {
  std::string reason = reason_of(failure);
  if (reason.size() > REASON_COLUMNS) reason.resize(REASON_COLUMNS);  // only an absurd node or ID is this long
  return reason;
}

// The longer reasons, also used by reason_of() for a device registered on the port. An empty
// answer means there is nothing to show.
std::string obstacle_reason(port_obstacle obstacle, int system_error) {
  switch (obstacle) {
    case port_obstacle::none:
      return {};
    case port_obstacle::unlisted:
      return std::string(NO_PORT);
    case port_obstacle::printer_driver:
      return std::string(PRINTER_DRIVER);
    case port_obstacle::ppdev_program:
      return std::string(PPDEV_USER);
    case port_obstacle::other_device:
      return std::string(BUSY);
    case port_obstacle::another_copy:
      return std::string(ANOTHER_COPY);
    case port_obstacle::ppdev_ready:  // never shown: the port is looked for again at once
      return {};
    // The only case that reads system_error; for the others its value does not matter.
    case port_obstacle::write_failed:
      return system_error_number_cp437(system_error);
  }
  // Reached only by a value outside the enumeration, as every enumerator listed above returns.
  return std::string(BUSY);
}

std::string rights_not_given_up_message() { return message("impossible de renoncer aux droits de root."); }

}  // namespace chaser
