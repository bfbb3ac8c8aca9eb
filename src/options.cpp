#include "options.h"

#include <cstring>

#include "names.h"
#include "platform.h"

namespace {

enum optionkind : unsigned char {
  opt_dryrun, opt_codepage, opt_list, opt_remove, opt_end, opt_help, opt_version
};

// How an option's name is matched.
enum optionform : unsigned char {
  form_exact,  // as written, on every system
  form_slash   // in any case of letters, where platform_slashoptions
};

// One spelling of an option. The rows of one kind stand together, and the
// help screen shows them as one entry, with the help of the last of them;
// an entry whose last row has no help is not shown.
struct optionrow {
  const char *name;
  optionform form;
  optionkind kind;
  const char *value;  // the value's name in the help, or nullptr: takes none
  const char *help;   // its lines, at most 63 characters each
};

const optionrow rows[] = {
    {"-n", form_exact, opt_dryrun, nullptr, nullptr},
    {"--dry-run", form_exact, opt_dryrun, nullptr, nullptr},
    {"/N", form_slash, opt_dryrun, nullptr,
     "Show the icons as the table would store them, warn of lines\n"
     "that look wrong, and change nothing."},
    {"-c", form_exact, opt_codepage, "NNN", nullptr},
    {"--codepage", form_exact, opt_codepage, "NNN", nullptr},
    {"/C", form_slash, opt_codepage, "NNN",
     "The list's code page (437, 850, 858 or 1252), for lines saved\n"
     "without a byte-order mark that are not UTF-8, as DOS EDIT\n"
     "saves them. Without it they are stored as they are."},
    {"-l", form_exact, opt_list, nullptr, nullptr},
    {"--list", form_exact, opt_list, nullptr, nullptr},
    {"/L", form_slash, opt_list, nullptr,
     "Show the icons that AMIICONS.TBL holds, and change nothing;\n"
     "takes no filename (TARVIX -l, or TARVIX -l | MORE)."},
    {"-r", form_exact, opt_remove, nullptr, nullptr},
    {"--remove", form_exact, opt_remove, nullptr, nullptr},
    {"/R", form_slash, opt_remove, nullptr,
     "Take back the icons that a run of the list added, where they\n"
     "are the last ones in the table (TARVIX -r LIST.TXT after\n"
     "TARVIX LIST.TXT); with -n, show what it would take."},
    {"--", form_exact, opt_end, nullptr,
     "What follows is the filename, even if it starts with - or /."},
    {"-h", form_exact, opt_help, nullptr, nullptr},
    {"-?", form_exact, opt_help, nullptr, nullptr},
    {"--help", form_exact, opt_help, nullptr, nullptr},
    {"/?", form_exact, opt_help, nullptr, nullptr},
    {"/H", form_slash, opt_help, nullptr, nullptr},
    {"/HELP", form_slash, opt_help, nullptr, "Show this screen."},
    {"--version", form_exact, opt_version, nullptr,
     "Show the program's name and version alone."},
};
constexpr int rowcount = sizeof rows / sizeof rows[0];
constexpr int helpcolumn = 15;  // where an entry's help starts

// What follows an option's name before its value when the two are one
// argument: "=" for a long name, ":" for a slash one, nothing (0) for a
// short one, whose value is always the next argument.
char separator(const char *name) {
  return name[0] == '/' ? ':' : name[1] == '-' ? '=' : '\0';
}

// The row that arg is, or nullptr; *value is what arg holds after the
// name's separator, or nullptr where it ends with the name. Where there is
// no row but arg is an option that takes a value run on into a value
// without the separator ("/C850", "-c850"), *value is that value; else
// *value is left as it was.
const optionrow *findoption(const char *arg, bool slash, const char **value) {
  for (const optionrow &row : rows) {
    size_t length = std::strlen(row.name);
    bool same = true;
    if (row.form == form_slash) {
      same = slash;
      for (size_t i = 0; same && i < length; i++)
        same = lowerascii(arg[i]) == lowerascii(row.name[i]);
    } else {
      same = std::strncmp(arg, row.name, length) == 0;
    }
    if (!same)
      continue;
    if (arg[length] == '\0') {
      *value = nullptr;
      return &row;
    }
    if (row.value != nullptr && separator(row.name) != '\0' &&
        arg[length] == separator(row.name)) {
      *value = arg + length + 1;
      return &row;
    }
    if (row.value != nullptr && arg[length] >= '0' && arg[length] <= '9')
      *value = arg + length;
  }
  return nullptr;
}

}  // namespace

optionsoutcome readoptions(int argc, char *argv[], runoptions *given) {
  *given = {};
  bool slash = platform_slashoptions();
  bool onlynames = false;
  const char *second = nullptr;  // the second name
  int names = 0;
  for (int at = 1; at < argc; at++) {
    const char *arg = argv[at];
    const char *value = nullptr;
    const optionrow *row = onlynames ? nullptr : findoption(arg, slash, &value);
    if (row == nullptr) {
      if (!onlynames && (arg[0] == '-' || (slash && arg[0] == '/')) && arg[1] != '\0') {
        given->culprit = arg;
        given->codepage = value;
        return options_unknown;
      }
      if (names++ == 0)
        given->listname = arg;
      else if (names == 2)
        second = arg;
      continue;
    }
    given->culprit = arg;
    if (row->value != nullptr) {
      if (value == nullptr && at + 1 < argc)
        value = argv[++at];
      if (value == nullptr || *value == '\0')
        return options_novalue;
    }
    switch (row->kind) {
    case opt_dryrun:
      given->dryrun = true;
      break;
    case opt_codepage:
      given->codepage = value;
      break;
    case opt_list:
    case opt_remove: {
      runmode mode = row->kind == opt_list ? mode_list : mode_remove;
      if (given->modearg == nullptr) {
        given->mode = mode;
        given->modearg = arg;
      } else if (given->mode != mode) {
        return options_twomodes;
      }
      break;
    }
    case opt_end:
      onlynames = true;
      break;
    case opt_help:
      return options_help;
    case opt_version:
      return options_version;
    }
  }
  if (given->mode == mode_list) {
    given->culprit = given->modearg;
    return names == 0 ? options_run : options_listnamed;
  }
  if (names > 1) {
    given->culprit = second;
    return options_twonames;
  }
  return names == 1 ? options_run : given->culprit != nullptr ? options_noname : options_usage;
}

void printoptions(void (*print)(const char *text), void (*keep)(int lines)) {
  const char *heading = "Options:\n";
  static char line[80];
  int used = 0;
  for (int i = 0; i < rowcount; i++) {
    const optionrow &row = rows[i];
    // The entry's names, with their values, as one line.
    char join[2] = {separator(row.name), '\0'};
    const char *parts[] = {used > 0 ? ", " : "", row.name,
                           row.value == nullptr ? "" : join[0] != '\0' ? join : " ",
                           row.value};
    for (const char *part : parts)
      for (; part != nullptr && *part != '\0' && used < 78; part++)
        line[used++] = *part;
    if (i + 1 < rowcount && rows[i + 1].kind == row.kind)
      continue;
    if (row.help == nullptr) {
      used = 0;
      continue;
    }
    // The help beside the names where they leave room for it, else below
    // them; each of its lines starts at the help's column.
    int lines = used > helpcolumn - 2 ? 2 : 1;
    for (const char *text = row.help; *text != '\0'; text++)
      lines += *text == '\n' ? 1 : 0;
    if (heading != nullptr) {
      keep(lines + 1);
      print(heading);
      heading = nullptr;
    } else {
      keep(lines);
    }
    if (used > helpcolumn - 2) {
      line[used] = '\n';
      line[used + 1] = '\0';
      print(line);
      used = 0;
    }
    for (const char *text = row.help; *text != '\0'; used = 0) {
      std::memset(line + used, ' ', static_cast<size_t>(helpcolumn - used));
      const char *end = std::strchr(text, '\n');
      size_t length = end != nullptr ? static_cast<size_t>(end - text) : std::strlen(text);
      size_t shown = length < 63 ? length : 63;
      std::memcpy(line + helpcolumn, text, shown);
      line[helpcolumn + shown] = '\n';
      line[helpcolumn + shown + 1] = '\0';
      print(line);
      text += length + (end != nullptr ? 1 : 0);
    }
  }
}
