// Tarvix: adds ready-made smarticons to Ami Pro's table AMIICONS.TBL from a
// list file, without Ami Pro's built-in icon editor.

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "icontable.h"
#include "manifest.h"

// The fuzz target runs main once per input, as tarvixmain, and supplies a
// leave of its own that returns to it.
#if defined(TARVIX_FUZZ)
#define main tarvixmain
[[noreturn]] void leave(int status);
#else
// Ends the process with status; every way out of a run but the last
// passes here.
[[noreturn]] static void leave(int status) { std::exit(status); }
#endif

static std::FILE *amifile;   // the icon table, opened for update
static std::FILE *manifest;  // the list file
static const char *listname;

// The streams' buffers: large enough that even the longest list takes few
// system calls, and static, so that the run allocates nothing.
static char tablestream[64 * 1024];
static char liststream[64 * 1024];

static const char unchangedline[] = "AMIICONS.TBL was not changed.\n";
static const char damagedline[] =
    "AMIICONS.TBL may be damaged; restore it from a backup.\n";
static const char interruptedline[] =
    "Could not update AMIICONS.TBL: Interrupted.\n";

static volatile std::sig_atomic_t finishing;  // no interrupt ends the run now
static volatile std::sig_atomic_t interrupted;

// Prints the usage screen and ends the run.
[[noreturn]] static void basichelp() {
  std::puts(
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
      "Tarvix is free. If it serves you well, a voluntary donation to the\n"
      "project is welcome but never expected. Where to reach the project,\n"
      "report a problem or send a donation is written in the README that\n"
      "comes with Tarvix.");
  leave(0);
}

// Prints the list-file help screen and ends the run.
[[noreturn]] static void manifesthelp() {
  std::puts(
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
  finishing = 1;
  std::va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  if (manifest != nullptr)
    std::fclose(manifest);  // only read from; its close cannot lose data
  manifest = nullptr;
  int restored = restoretable(amifile);
  amifile = nullptr;
  if (restored != 0) {
    std::fputs(damagedline, stdout);
    leave(2);
  }
  std::fputs(unchangedline, stdout);
  leave(1);
}

#if defined(_WIN32)
// Windows runs the handler on a thread of its own while the run goes on,
// so the handler only notes the interrupt and the run stops at its next
// line of the list.
static void oninterrupt(int signo) {
  interrupted = 1;
  std::signal(signo, oninterrupt);
}

static void catchinterrupts() {
  std::signal(SIGINT, oninterrupt);
  std::signal(SIGBREAK, oninterrupt);
  std::signal(SIGTERM, oninterrupt);
}
#else
static void say(const char *line) {
  ssize_t written = write(1, line, std::strlen(line));
  (void)written;  // nothing better can be done if the screen is gone
}

// Ends the run at once on Ctrl-C, SIGTERM or SIGHUP, even in a read of the
// list that waits for input, unless the run is already finishing: puts the
// table back if records may be in it, says so, and ends as the signal
// would. Uses only calls that are safe in a signal handler.
static void oninterrupt(int signo) {
  if (finishing)
    return;
  int restored = rescuetable();
  say(interruptedline);
  say(restored == 0 ? unchangedline : damagedline);
  signal(signo, SIG_DFL);
  raise(signo);  // delivered as soon as this handler returns
}

static void catchinterrupts() {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction action = {};
  action.sa_handler = oninterrupt;
  sigemptyset(&action.sa_mask);
  for (int signo : signals)
    sigaddset(&action.sa_mask, signo);
  // The handler itself stops the run, so no call needs restarting.
  for (int signo : signals)
    sigaction(signo, &action, nullptr);
}
#endif

[[noreturn]] static void failupdate(const char *reason) {
  fail("Could not update AMIICONS.TBL: %s.", reason);
}

// Reads line number lineno of the list file into string, or ends the run
// if the line is refused or cannot be read. Returns false when the file
// has no more lines.
static bool readline(char *string, int maxchar, int lineno) {
  linestatus status = mygets(string, maxchar, manifest);
  if (interrupted)
    failupdate("Interrupted");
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
  }
  return false;
}

int main(int argc, char *argv[]) {
  std::puts("Tarvix v1.0 by Velderan\n");
  if (argc != 2)
    basichelp();

  switch (findtable()) {
  case table_none:
    break;
  case table_found:
    amifile = std::fopen(tablename, "rb+");
    if (amifile != nullptr)
      std::setvbuf(amifile, tablestream, _IOFBF, sizeof tablestream);
    break;
  case table_ambiguous:
    fail("Found both %s and %s; cannot tell which one Ami Pro uses.",
         tablename, othername);
  }
  if (amifile == nullptr) {
    std::puts("Could not find AMIICONS.TBL.\n"
              "Make sure you are in the Ami Pro directory when you run this "
              "program.");
    leave(0);
  }

  listname = argv[1];
  manifest = std::fopen(listname, "rb");
  if (manifest == nullptr) {
    std::printf("Could not find %s.\n", listname);
    std::fclose(amifile);  // not yet read or written
    amifile = nullptr;
    manifesthelp();
  }
  std::setvbuf(manifest, liststream, _IOFBF, sizeof liststream);
  // The banner must be out before a handler writes past the stream.
  std::fflush(stdout);
  catchinterrupts();

  long numicons = 0;
  startlist(manifest);
  if (readline(fileline, countmax, 1))
    numicons = countparse(fileline);
  if (numicons <= 0) {
    // Nothing was written, so neither close can change a file.
    std::fclose(manifest);
    std::fclose(amifile);
    manifest = amifile = nullptr;
    leave(0);
  }
  if (numicons > maxicons)
    fail("The list file asks for more than %d icons.", maxicons);

  if (locktable(amifile) != 0)
    failupdate(std::strerror(errno));
  long oldsize = tablesize(amifile);
  if (oldsize < 0)
    failupdate(std::strerror(errno));
  if (oldsize < 8)
    fail("AMIICONS.TBL is too short to be an icon table.");
  int current;
  if (readcount(&current) != 0)
    failupdate(std::strerror(errno));
  if (current < 0)
    fail("AMIICONS.TBL holds an invalid icon count (%d).", current);
  if (current + numicons > maxicons)
    fail("AMIICONS.TBL holds %d icons; adding %ld would pass the limit of "
         "%d.",
         current, numicons, maxicons);

  if (beginappend(amifile, oldsize) != 0)
    failupdate(std::strerror(errno));
  for (int icon = 1; icon <= numicons; icon++) {
    int lineno = 3 * icon - 1;  // the icon's bitmap line
    if (!readline(buffer + bitmapfield, bitmapmax, lineno) ||
        !readline(buffer + macrofield, macromax, lineno + 1) ||
        !readline(buffer + descfield, descmax, lineno + 2))
      fail("The list file ends before icon %d of %ld is complete.", icon,
           numicons);
    if (writerecord(amifile) != 0)
      failupdate(std::strerror(errno));
  }

  std::fclose(manifest);  // only read from; its close cannot lose data
  manifest = nullptr;
  finishing = 1;  // from here the table is completed or put back
  int committed = committable(amifile, current + static_cast<int>(numicons));
  amifile = nullptr;  // closed either way
  if (committed != 0)
    failupdate(std::strerror(errno));

  std::printf("%ld icon%s added.\n", numicons, numicons > 1 ? "s" : "");
  return 0;
}
