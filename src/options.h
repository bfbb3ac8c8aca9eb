// The command line: one table of options, from which the help screen's
// list of options is printed, and the reading of a command line against it.
#ifndef TARVIX_OPTIONS_H_
#define TARVIX_OPTIONS_H_

/// What a run does to the table.
enum runmode {
  mode_add,    ///< adds the list's icons (with dryrun, shows what it would add)
  mode_list,   ///< shows the icons that the table holds; takes no list
  mode_remove  ///< takes back what the list added (with dryrun, shows it)
};

/// What reading the command line found.
enum optionsoutcome {
  options_run,      ///< a run, as the fields of runoptions say
  options_help,     ///< the help screen was asked for
  options_version,  ///< the version was asked for
  options_usage,    ///< no argument at all; the four after it stand in this order
  options_twonames, ///< more than one name: listname and culprit the first two
  options_noname,   ///< no name for a mode that needs one: culprit the last option
  options_listnamed,///< a name for mode_list: culprit chose it, listname the name
  options_twomodes, ///< mode_list's and mode_remove's options: modearg and culprit
  options_unknown,  ///< culprit looks like an option and is none; where it is
                    ///< one that takes a value with the value run on ("/C850"),
                    ///< codepage is that value
  options_novalue   ///< culprit is an option that needs a value and has none
};

/// A command line as read: pointers into argv, which must outlive it.
struct runoptions {
  runmode mode;
  bool dryrun;           ///< -n: show what the run would do, change nothing
  const char *listname;  ///< the list file, or nullptr where none was named
  const char *codepage;  ///< -c's value as typed, or nullptr
  const char *modearg;   ///< the argument that chose mode_list or mode_remove
  const char *culprit;   ///< the last option read: the one that options_unknown,
                         ///< _novalue, _noname or _twomodes names (_twonames:
                         ///< the second name; _listnamed: mode_list's option)
};

/// Reads argv[1] to argv[argc - 1] into *given, which it first sets to
/// zero, from left to right, and stops at the first argument that asks for
/// the help or the version or that is refused. Options match exactly, and
/// on a system of slash options (platform_slashoptions) those written with
/// a slash in any case of letters; they may stand before or after the
/// list's name. An argument that starts with "-" (there also "/"), longer
/// than that one character, looks like an option; after "--" every
/// argument is a name. An option that takes a
/// value takes what follows its name's "=" ("--codepage=850") or ":"
/// ("/C:850"), else the next argument; none, or an empty one, is
/// options_novalue. mode_list takes no name, the others exactly one;
/// mode_list's option and mode_remove's, in either order, are
/// options_twomodes, at the second of them.
optionsoutcome readoptions(int argc, char *argv[], runoptions *given);

/// Prints the help screen's list of options, from the table, through print,
/// in lines of at most 79 columns; before each entry calls keep with its
/// lines (the heading's too, before the first), which belong together.
void printoptions(void (*print)(const char *text), void (*keep)(int lines));

#endif  // TARVIX_OPTIONS_H_
