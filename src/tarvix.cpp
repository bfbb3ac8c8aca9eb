// Tarvix: adds ready-made smarticons to Ami Pro's table AMIICONS.TBL from a
// list file, without Ami Pro's built-in icon editor.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "icontable.h"
#include "manifest.h"
#include "platform.h"
#include "update.h"

// The fuzz target and the power-cut tests run main many times in one
// process, as tarvixmain, and supply a leave of their own that returns to
// them.
#if defined(TARVIX_EMBEDDED)
#define main tarvixmain
[[noreturn]] void leave(int status);
#else
// Ends the process with status; every way out of a run passes here.
[[noreturn]] static void leave(int status) {
  std::fflush(stdout);
  platform_finish();
  std::exit(status);
}
#endif

static std::FILE *manifest;  // the list file
static const char *listname;

// The list's stream buffer, static, so that the run allocates nothing.
static char liststream[TARVIX_STREAMBUFFER];

static const char unchangedline[] = "AMIICONS.TBL was not changed.\n";
static const char damagedline[] =
    "AMIICONS.TBL may be damaged; restore it from a backup.\n";
static const char interruptedline[] =
    "Could not update AMIICONS.TBL: Interrupted.\n";
// What a run that put an earlier run's part update back ends with, in
// place of unchangedline.
static const char putbackline[] =
    "AMIICONS.TBL is as it was before the update that did not finish.\n";
static const char cutignoredlines[] =
    "Could not put AMIICONS.TBL back: the disk did not cut it to its old length.\n"
    "Copy AMIICONS.TBL, TARVIX.JNL and the list to a folder on the host and run\n"
    "Tarvix there: it puts the table back and adds the icons. Then copy the table\n"
    "back.\n";

// The line that ends a run that did not update the table, when the table
// is as it was: as this run found it, or as an earlier run found it.
static const char *asitwasline() {
  return settledputback() ? putbackline : unchangedline;
}

// Prints a message and then end to standard output at once, so that it
// stands before anything an interrupt writes past the stream.
static void vshow(const char *format, std::va_list args, const char *end) {
  static char text[1024];
  std::vsnprintf(text, sizeof text - std::strlen(end), format, args);
  std::strcat(text, end);
  platform_print(text);
  std::fflush(stdout);
}

static void show(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  vshow(format, args, "");
  va_end(args);
}

// Prints the usage screen and ends the run.
[[noreturn]] static void basichelp() {
  show("%s\n",
      "Add ready-made smarticons to Ami Pro without using the built-in "
      "editor.\n"
      "\n"
      "Syntax:\n"
      "TARVIX filename\n"
      "\n"
      "The filename you specify is a list of all smarticons to be added. It "
      "should be\n"
      "a simple text file. The first line will contain the number of icons. "
      "After\n"
      "that you need three lines per icon:\n"
      "\n"
      "1. Icon bitmap file and path (i.e. \"c:\\amipro\\icons\\test.bmp\")\n"
      "2. Icon macro and path (i.e. \"c:\\amipro\\icons\\test.smm\")\n"
      "3. Icon description (i.e. \"Test icon\")\n"
      "\n"
      "Tarvix must be run from the main Ami Pro directory (usually c:\\amipro) "
      "to work\n"
      "properly.\n"
      "\n"
      "Tarvix is free software under the ISC licence and asks for nothing in\n"
      "return. Questions, bug reports and offers of help go to the project's\n"
      "issue tracker; the section \"Contact\" in the README that comes with\n"
      "Tarvix says where to find it.");
  leave(0);
}

// Prints the list-file help screen and ends the run.
[[noreturn]] static void manifesthelp() {
  show("%s\n",
      "A list file is a text file and should look something like this:\n"
      "\n"
      "2  <- number of icons\n"
      "c:\\amipro\\icons\\test.bmp  <- bitmap file for first icon\n"
      "c:\\amipro\\macros\\test.smm  <- macro filename for first icon\n"
      "Test icon  <- description of first icon\n"
      "c:\\amipro\\icons\\myicon.bmp  <- bitmap file for second icon\n"
      "c:\\amipro\\macros\\myicon.smm!do(\"Hi.\")  <- macro for second icon\n"
      "My icon that says \"hi\" <- description of second icon\n"
      "\n"
      "You should not use blank lines to separate the icon information.");
  leave(0);
}

// Ends a run that could not be completed: prints the reason, puts the
// table back if its update had begun, and says what became of it.
// Exits 1 when the table is as it was, 2 when that is not sure.
[[noreturn]] static void fail(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  vshow(format, args, "\n");
  va_end(args);
  if (manifest != nullptr)
    std::fclose(manifest);  // only read from; its close cannot lose data
  manifest = nullptr;
  int restored = undoupdate();
  closetable();
  if (restored != 0) {
    show("%s", restored == -2 ? cutignoredlines : damagedline);
    leave(2);
  }
  show("%s", asitwasline());
  leave(1);
}

// Ends the run at once when it is interrupted, unless it is finishing or
// putting back an earlier run's update: puts the table back if records may
// be in it and says so. Runs while the rest of the run stands still.
// Returns the status to end with, or -1 to go on.
static int oninterrupt() {
  int restored = rescueupdate();
  if (restored < 0)
    return -1;
  platform_say(interruptedline);
  platform_say(restored == 0 ? asitwasline() : restored == 2 ? cutignoredlines : damagedline);
  return restored == 0 ? 1 : 2;
}

[[noreturn]] static void failupdate(const char *reason) {
  fail("Could not update AMIICONS.TBL: %s.", reason);
}

// Reads line number lineno of the list file into string, or ends the run
// if the line is refused or cannot be read. Returns false when the file
// has no more lines.
static bool readline(char *string, int maxchar, int lineno) {
  platform_poll();
  linestatus status = mygets(string, maxchar, manifest);
  switch (status) {
  case line_ok:
    return true;
  case line_missing:
    return false;
  case line_toolong:
    fail("Line %d of the list file is longer than %d characters.", lineno,
         maxchar);
  case line_readerror:
    fail("Could not read %s: %s.", listname, std::strerror(errno));
  case line_badutf8:
    fail("Line %d of the list file is not valid UTF-8.", lineno);
  case line_badutf16:
    fail("Line %d of the list file is not valid UTF-16.", lineno);
  case line_unstorable:
    fail("Line %d of the list file holds a character that Ami Pro cannot "
         "store (U+%04X).",
         lineno, static_cast<unsigned>(badchar));
  case line_nul:
    fail("Line %d of the list file holds a NUL byte.", lineno);
  case line_utf16nomark:
    fail("The list file reads as UTF-16 without a byte-order mark;\n"
         "save it as UTF-8 or ANSI and run Tarvix again.");
  }
  return false;
}

// Settles the journal that an earlier run may have left, and says what it
// did; ends the run where the journal cannot be obeyed or settled.
static void settle() {
  settleoutcome outcome = settletable();
  if (settledputback())
    show("AMIICONS.TBL held part of an update that did not finish;\n"
         "it was put back as it was.\n");
  switch (outcome) {
  case settle_none:
  case settle_putback:
    break;
  case settle_leftalone:
    show("%s did not belong to the table as it is now; it was removed.\n",
         journalpath);
    break;
  case settle_twojournals:
    fail("Found both %s and %s;\ncannot tell which one belongs to "
         "AMIICONS.TBL.",
         journalpath, otherjournal);
  case settle_unreadable:
    fail("Could not read %s: %s.", journalpath, std::strerror(errno));
  case settle_notfile:
    fail("%s is not a regular file; Tarvix did not obey it.", journalpath);
  case settle_notours:
    fail("%s belongs to %s, not to the user running Tarvix;\n"
         "Tarvix did not obey it.",
         journalpath, journalowner);
  case settle_invalid:
    fail("%s describes no update of an icon table; Tarvix did not obey it.",
         journalpath);
  case settle_failed:
  case settle_cutignored:
    // Part of the put-back may be on the disk; the journal stays for the
    // next run to finish it.
    if (outcome == settle_failed)
      show("Could not put AMIICONS.TBL back: %s.\n%s", std::strerror(errno),
           damagedline);
    else
      show("%s", cutignoredlines);
    closetable();
    leave(2);
  case settle_notremoved:
    fail("Could not remove %s: %s.", journalpath, std::strerror(errno));
  }
  if (stoppending())
    fail("Could not update AMIICONS.TBL: Interrupted.");
}

// True when arg asks for the usage screen rather than naming a list file.
static bool ishelp(const char *arg) {
  const char *options[] = {"/?", "-?", "-h", "--help"};
  for (const char *option : options)
    if (std::strcmp(arg, option) == 0)
      return true;
  return false;
}

int main(int argc, char *argv[]) {
  platform_start(&argc, &argv);
  static const char bannerline[] = "Tarvix v1.0 by Velderan";
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    show("%s\n", bannerline);
    leave(0);
  }
  show("%s\n\n", bannerline);
  if (argc != 2 || ishelp(argv[1]))
    basichelp();

  switch (findtable()) {
  case table_none:
    show("Could not find AMIICONS.TBL.\n"
         "Make sure you are in the Ami Pro directory when you run this "
         "program.\n");
    leave(0);
  case table_found:
    break;
  case table_ambiguous:
    fail("Found both %s and %s; cannot tell which one Ami Pro uses.",
         tablename, othername);
  }
  if (opentable(tablename) != 0) {
    show("Could not open AMIICONS.TBL: %s.\n"
         "Close Ami Pro and any program that has the table open, and make "
         "sure the file is not read-only.\n",
         std::strerror(errno));
    show("%s", unchangedline);
    leave(1);
  }

  listname = argv[1];
  manifest = platform_fopen(listname, "rb");
  if (manifest == nullptr) {
    show("Could not find %s.\n", listname);
    closetable();  // not yet read or written
    manifesthelp();
  }
  std::setvbuf(manifest, liststream, _IOFBF, sizeof liststream);
  platform_catchinterrupts(oninterrupt);

  long numicons = 0;
  startlist(manifest);
  if (readline(fileline, countmax, 1))
    countparse(fileline, &numicons);
  if (numicons <= 0) {
    // Nothing was written, so neither close can change a file.
    std::fclose(manifest);
    manifest = nullptr;
    closetable();
    leave(0);
  }
  if (numicons > maxicons)
    fail("The list file asks for more than %d icons.", maxicons);

  if (locktable() != 0)
    failupdate(std::strerror(errno));
  settle();

  int current;
  switch (tablestate(&current)) {
  case 0:
    break;
  case 1:
    fail("AMIICONS.TBL is too short to be an icon table.");
  default:
    failupdate(std::strerror(errno));
  }
  if (current < 0)
    fail("AMIICONS.TBL holds an invalid icon count (%d).", current);
  if (current + numicons > maxicons)
    fail("AMIICONS.TBL holds %d icons; adding %ld would pass the limit of "
         "%d.",
         current, numicons, maxicons);

  switch (beginupdate(static_cast<int>(numicons))) {
  case 0:
    break;
  case -2:
    fail("Could not write %s: %s.", journalpath, std::strerror(errno));
  default:
    failupdate(std::strerror(errno));
  }
  for (int icon = 1; icon <= numicons; icon++) {
    int lineno = 3 * icon - 1;  // the icon's bitmap line
    if (!readline(buffer + bitmapfield, bitmapmax, lineno) ||
        !readline(buffer + macrofield, macromax, lineno + 1) ||
        !readline(buffer + descfield, descmax, lineno + 2))
      fail("The list file ends before icon %d of %ld is complete.", icon,
           numicons);
    if (appendrecord(buffer) != 0)
      failupdate(std::strerror(errno));
  }

  std::fclose(manifest);  // only read from; its close cannot lose data
  manifest = nullptr;
  switch (commitupdate()) {
  case 0:
    break;
  case -2:
    show("Another program changed AMIICONS.TBL or TARVIX.JNL while Tarvix "
         "ran;\nthe count was left alone.\n%s",
         damagedline);
    closetable();
    leave(2);
  default:
    failupdate(std::strerror(errno));
  }
  closetable();

  show("%ld icon%s added.\n", numicons, numicons > 1 ? "s" : "");
  leave(0);
}
