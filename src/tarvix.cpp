// Tarvix: adds ready-made smarticons to Ami Pro's table AMIICONS.TBL from a
// list file, without Ami Pro's built-in icon editor.
//
// The order of a run: the interrupt's handler, the options (with the help
// screens, the version and the code page), then the mode that they chose,
// from the table of modes below; each mode is a room of its own (modes.h).

#include <cstdlib>

#include "listfile/codepage.h"
#include "messages.h"
#include "modes.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "run.h"

// The fuzz target and the power-cut tests run main many times in one
// process, as tarvixmain, and supply a quit of their own that returns to
// them.
#if defined(TARVIX_EMBEDDED)
#define main tarvixmain
#else
void quit(int status) {
  platform_finish();
  std::exit(status);
}
#endif

// The modes, as the options choose them: for each, the function of the
// run and that of the dry run (-n). A new mode is a row here and a room of
// its own, with an option that chooses it (options.cpp).
struct moderow {
  runmode mode;
  bool (*run)(const runoptions &given);
  bool (*dryrun)(const runoptions &given);
};

static const moderow modes[] = {
    {mode_add, addlist, showlist},
    {mode_list, listtable, listtable},     // changes nothing as it is
    {mode_remove, removelist, removelist}, // reads given.dryrun itself
};

// Prints the usage screen, or with options the help screen, which
// describes the options too.
static void basichelp(bool options) {
  for (const char *const *paragraph = msg_usage; *paragraph != nullptr; paragraph++)
    showparagraph(*paragraph);
  if (options) {
    printoptions(platform_print, platform_keep);
    showparagraph(msg_example);
  }
  showparagraph(msg_licence);
}

// Says, below the usage screen, what was wrong with the command line, as
// outcome and given tell it.
static void saymistake(optionsoutcome outcome, const runoptions &given) {
  static const char *const mistakes[] = {msg_twonames, msg_noname, msg_listnamed, msg_twomodes};
  if (outcome != options_usage)  // else nothing was given: the screen says it all
    show(mistakes[outcome - options_twonames], given.culprit, given.listname);
  if (longnames && outcome == options_twonames)
    show(msg_quotes);
}

// Reads the command line into given. Ends the run with the help screen or
// the version (status 0), or with the usage screen where there is not
// exactly one name, below it what was wrong where something was given, or
// with the option that is not one or lacks its value named, or a code page
// that Tarvix does not know (status 1).
static void options(int argc, char *argv[], runoptions *given) {
  optionsoutcome outcome = readoptions(argc, argv, given);  // zeroes given first
  // The help, the listing, a dry run's icons and a run's warnings may run
  // past a screen.
  if (outcome == options_help || outcome == options_run)
    pageoutput();
  // The version is the banner's line alone.
  show(msg_banner);
  if (outcome != options_version)
    show("\n");
  switch (outcome) {
  case options_run:
    break;
  case options_version:
    leave(0);
  case options_help:
    basichelp(true);
    leave(0);
  case options_usage:
  case options_twonames:
  case options_noname:
  case options_listnamed:
  case options_twomodes:
    basichelp(false);
    saymistake(outcome, *given);
    leave(1);
  case options_unknown:
    show(msg_unknownoption, given->culprit);
    if (given->codepage != nullptr)
      show(msg_runonvalue, given->codepage);
    leave(1);
  case options_novalue:
    show(msg_novalue, given->culprit);
    leave(1);
  }
  // The code page is set on every run, none included: the reader keeps it
  // from the run before where main runs more than once.
  const char *codepage = given->codepage;
  long number = 0;
  if (codepage != nullptr) {
    char *end;
    number = std::strtol(codepage, &end, 10);
    if (*codepage < '0' || *codepage > '9' || *end != '\0' || number <= 0 || number > 65535)
      number = -1;
  }
  if (number < 0 || !setcodepage(static_cast<int>(number))) {
    show(msg_unknowncodepage, codepage);
    leave(1);
  }
}

int main(int argc, char *argv[]) {
  platform_start(&argc, &argv);
  // Before anything is read or printed, in every kind of run: wherever an
  // interrupt falls, it ends the run as oninterrupt says.
  platform_catchinterrupts(oninterrupt);
  static runoptions given;
  options(argc, argv, &given);
  for (const moderow &row : modes)
    if (row.mode == given.mode)
      leave(0, (given.dryrun ? row.dryrun : row.run)(given));
  return 1;  // every mode has its row
}
