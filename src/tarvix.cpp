// Tarvix: adds ready-made smarticons to Ami Pro's table AMIICONS.TBL from a
// list file, without Ami Pro's built-in icon editor.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "icontable.h"
#include "journal.h"
#include "judge.h"
#include "manifest.h"
#include "messages.h"
#include "names.h"
#include "options.h"
#include "output.h"
#include "platform.h"
#include "preview.h"
#include "update.h"

// The fuzz target and the power-cut tests run main many times in one
// process, as tarvixmain, and supply a quit of their own that returns to
// them.
#if defined(TARVIX_EMBEDDED)
#define main tarvixmain
[[noreturn]] void quit(int status);
#else
// Ends the process with status.
[[noreturn]] static void quit(int status) {
  platform_finish();
  std::exit(status);
}
#endif

static bool updated;  // this run changed the table, and it is whole

// Ends the run with status; every way out of a run passes here. Where
// what the run printed could not all be written, a run whose output was
// all it did ends with 1 in place of 0.
[[noreturn]] static void leave(int status) {
  if (saylostoutput(updated) && status == 0 && !updated)
    status = 1;
  updated = false;
  quit(status);
}

static std::FILE *manifest;  // the list file
static const char *listname;

// The line that ends a run that did not update the table, when the table
// is as it was: as this run found it, or as an earlier run found it.
static const char *asitwasline() {
  return settledputback() ? msg_asbefore : msg_unchanged;
}

// Prints the usage screen, or with options the help screen, which
// describes the options too, and ends the run with status.
[[noreturn]] static void basichelp(bool options, int status) {
  show(msg_usage);
  if (options) {
    printoptions(platform_print);
    show(msg_example);
  }
  show(msg_licence);
  leave(status);
}

// Prints the list-file help screen and ends the run: the list is not there.
[[noreturn]] static void manifesthelp() {
  show(msg_listhelp);
  leave(1);
}

// Ends a run that could not be completed: prints the reason, puts the
// table back if its update had begun, and says what became of it.
// Exits 1 when the table is as it was, 2 when that is not sure.
[[noreturn]] static void fail(const char *format, ...) {
  std::va_list args;
  va_start(args, format);
  vshow(format, args);
  va_end(args);
  if (manifest != nullptr)
    std::fclose(manifest);  // only read from; its close cannot lose data
  manifest = nullptr;
  int restored = undoupdate();
  closetable();
  if (restored != 0) {
    show(restored == -2 ? msg_cutignored : restored == -3 ? msg_unfinished : msg_damaged);
    leave(2);
  }
  show(asitwasline());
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
  platform_say(msg_interrupted);
  platform_say(restored == 0 ? asitwasline() : restored == 2 ? msg_cutignored : msg_damaged);
  return restored == 0 ? 1 : 2;
}

[[noreturn]] static void failupdate(const char *reason) {
  fail(msg_notupdated, reason);
}

// Ends an update that another program changed the table or its journal
// under: this run wrote no more, and left the count to the other.
[[noreturn]] static void changedwhile() {
  show(msg_changedwhile);
  show(msg_damaged);
  closetable();
  leave(2);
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
    fail(msg_toolong, lineno, maxchar);
  case line_readerror:
    fail(msg_unread, listname, std::strerror(errno));
  case line_badutf8:
    fail(msg_badutf8, lineno);
  case line_badutf16:
    fail(msg_badutf16, lineno);
  case line_unstorable:
    fail(msg_unstorable, lineno, static_cast<unsigned>(badchar));
  case line_nul:
    fail(msg_nul, lineno);
  case line_utf16nomark:
    fail(msg_utf16nomark);
  }
  return false;
}

// Settles the journal that an earlier run may have left, and says what it
// did; ends the run where the journal cannot be obeyed or settled. With
// dry, says what a run would do, and changes nothing.
static void settle(bool dry) {
  settleoutcome outcome = settletable(dry);
  if (settledputback())
    show(msg_wasputback);
  if (settledfinish())
    show(msg_wasfinished);
  switch (outcome) {
  case settle_none:
  case settle_finished:
    if (dry && outcome == settle_finished)
      show(msg_wouldfinish, journalpath);
    break;
  case settle_removed:
    if (dry)
      show(msg_wouldremove, journalpath);
    break;
  case settle_putback:
    if (dry)
      show(msg_wouldputback, journalpath);
    break;
  case settle_leftalone:
    show(dry ? msg_wouldleavealone : msg_leftalone, journalpath);
    break;
  case settle_replaced:
    show(dry ? msg_wouldreplaced : msg_replaced, journalpath);
    break;
  case settle_undecided:
    fail(msg_undecided, journalpath, journalpath, journalpath);
  case settle_twojournals:
    fail(msg_twojournals, journalpath, otherjournal);
  case settle_unlisted:
    fail(msg_journalfolderunread, journalpath, std::strerror(errno));
  case settle_unreadable:
    fail(msg_unread, journalpath, std::strerror(errno));
  case settle_notfile:
    fail(msg_journalnotfile, journalpath);
  case settle_notours:
    fail(msg_journalnotours, journalpath, journalowner);
  case settle_foreign:
    fail(msg_journalforeign, journalpath);
  case settle_othertable:
    if (othertable[0] != '\0')
      fail(msg_journalbeside, journalpath, othertable, othertable);
    fail(msg_journalother, journalpath);
  case settle_unsure:
    fail(msg_journalunsure, journalpath);
  case settle_invalid:
    fail(msg_journalinvalid, journalpath);
  case settle_failed:
  case settle_cutignored:
    // Part of the put-back may be on the disk; the journal stays for the
    // next run to finish it.
    if (outcome == settle_failed) {
      show(msg_noputback, std::strerror(errno));
      show(msg_damaged);
    } else {
      show(settledremoval() ? msg_finishignored : msg_cutignored);
    }
    closetable();
    leave(2);
  case settle_notremoved:
    fail(msg_notremoved, journalpath, std::strerror(errno));
  }
  if (stoppending())
    fail(msg_interrupted);
}

static runoptions given;  // the command line as read

// Reads the command line into given, and the list's name into listname.
// Ends the run with the help screen or the version (status 0), or with the
// usage screen where there is not exactly one name, or with the option
// that is not one or lacks its value named, or a code page that Tarvix
// does not know (status 1).
static void options(int argc, char *argv[]) {
  optionsoutcome outcome = readoptions(argc, argv, &given);  // zeroes given first
  // The help and the listing may run past a screen.
  if (outcome == options_help || (outcome == options_run && given.mode == mode_list))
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
    basichelp(true, 0);
  case options_usage:
    basichelp(false, 1);
  case options_unknown:
    show(msg_unknownoption, given.culprit);
    leave(1);
  case options_novalue:
    show(msg_novalue, given.culprit);
    leave(1);
  }
  listname = given.listname;
  // The code page is set on every run, none included: the reader keeps it
  // from the run before where main runs more than once.
  const char *codepage = given.codepage;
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

static long numicons;  // the icons that the list announces

// Reads the list's count line into numicons, from the list's start; ends
// the run where it holds no number.
static void readcount() {
  startlist(manifest);
  if (!readline(fileline, countmax, 1) || !countparse(fileline, &numicons))
    fail(msg_nocount, listname);
}

// What a pass over the icons of the list does with each.
enum passkind {
  pass_check,   // reads it, as the update will, to refuse before the table is touched
  pass_show,    // shows it
  pass_append   // appends its record to the table
};

// Counts the lines after the last icon that hold something, from the
// first of them to the last, and has the judge warn of them.
static void readleftover() {
  long first = 0, last = 0;
  bool empty;
  for (long lineno = 3 * numicons + 2;; lineno++) {
    platform_poll();
    if (skipline(manifest, &empty) != line_ok)
      break;
    if (!empty) {
      if (first == 0)
        first = lineno;
      last = lineno;
    }
  }
  judgeleftover(first, first == 0 ? 0 : last - first + 1);
}

// Reads the table's record index for the judge; ends the run where the
// table cannot be read.
static int readcounted(int index, char *record) {
  int done = tablerecord(index, record);
  if (done < 0)
    failupdate(std::strerror(errno));
  return done;
}

// Has the judge compare the list's icons with the records that the
// table's count takes in now, none where the table is too short to hold
// a count (which the run refuses once it has the lock); ends the run
// where the table cannot be read.
static void judgetable() {
  int current = 0;
  long long length;
  if (tablestate(&current, &length) < 0)
    failupdate(std::strerror(errno));
  judgestart(current, readcounted);
}

// Reads the icons of the list after its count line, into the record
// buffer, ending the run on a line that is refused; when judging, has the
// judge judge each icon and the lines after the last one. A removal
// compares each icon's record with the one the run that added the list
// put at the table's end.
static int differs;  // a removal's icon that the table's end does not hold

// True when records a and b hold the same three texts, each up to its zero.
static bool sametexts(const char *a, const char *b) {
  return std::strncmp(a + bitmapfield, b + bitmapfield, bitmapmax) == 0 &&
         std::strncmp(a + macrofield, b + macrofield, macromax) == 0 &&
         std::strncmp(a + descfield, b + descfield, descmax) == 0;
}

static void readicons(passkind pass, bool judging) {
  differs = 0;
  bool textsdiffer = false;
  for (int icon = 1; icon <= numicons; icon++) {
    int lineno = 3 * icon - 1;  // the icon's bitmap line
    unsigned raw = 0;           // the lines that were stored byte for byte
    int lengths[3];
    bool whole = readline(buffer + bitmapfield, bitmapmax, lineno);
    raw |= lineraw ? 1 : 0;
    lengths[0] = linelength;
    whole = whole && readline(buffer + macrofield, macromax, lineno + 1);
    raw |= lineraw ? 2 : 0;
    lengths[1] = linelength;
    whole = whole && readline(buffer + descfield, descmax, lineno + 2);
    raw |= lineraw ? 4 : 0;
    lengths[2] = linelength;
    if (!whole)
      fail(msg_listends, icon, numicons);
    if (pass == pass_show)
      previewicon(icon, lineno, buffer);
    if (judging) {
      const char *refused = judgeicon(icon, lineno, buffer, lengths, raw);
      if (refused != nullptr)
        fail("%s\n", refused);
    }
    if (pass == pass_append) {
      appending done = appendrecord(buffer);
      if (done == append_changed)
        changedwhile();
      if (done == append_failed)
        failupdate(std::strerror(errno));
    }
    if (given.mode == mode_remove) {
      // The record that the list's icon made, where the run that added
      // the list put it: as many records before the table's end as the
      // list has icons after it.
      static char stored[recordsize];
      if (readend(static_cast<int>(numicons) - icon, stored) != 0)
        failupdate(std::strerror(errno));
      // The first icon whose texts differ is named, else the first whose
      // record does, behind its texts.
      if (std::memcmp(stored, buffer, recordsize) != 0 &&
          (differs == 0 || (!textsdiffer && !sametexts(stored, buffer)))) {
        textsdiffer = !sametexts(stored, buffer);
        differs = icon;
      }
    }
  }
  if (judging)
    readleftover();
}

// Says that the journal of an update that is complete could not be
// removed, for the reason in errno: the next run removes it.
static void saysjournalleft() {
  show(msg_journalleft, journalpath, std::strerror(errno));
}

// Says, once a run has waited a second for the table's lock, why it
// waits.
static void sayswaiting() {
  show(msg_waiting);
}

// Ends the run where the table cannot be opened for writing, for the
// reason in errno.
[[noreturn]] static void notopened() {
  show(msg_notopened, std::strerror(errno));
  show(msg_unchanged);
  leave(1);
}

// Finds the table, opens it for update (or with update false for reading
// only), and ends the run where there is none, two, or one that cannot be
// opened, as every run does.
static void findandopen(bool update) {
  switch (findtable()) {
  case table_none:
    show(msg_notable);
    leave(1);
  case table_found:
    break;
  case table_ambiguous:
    fail(msg_twotables, tablename, othername);
  case table_unlisted:
    fail(msg_folderunread, std::strerror(errno));
  }
  switch (opentable(tablename, update)) {
  case opened:
    break;
  case opened_failed:
    notopened();
  case opened_notourlink:
    fail(msg_notourlink, linkpath, linkowner);
  case opened_unseenlink:
    fail(msg_unseenlink, linkpath);
  case opened_manynames:
    fail(msg_manynames);
  case opened_notfile:
    fail(msg_tablenotfile);
  }
}

// Ends the run where the disk has no room for what the update writes.
[[noreturn]] static void noroom() {
  fail(msg_noroom, static_cast<long>(roomneeded()));
}

// For the dry run: ends it as the real run would, at once, where the table
// could not be opened for writing.
static void judgetablewriting() {
  if (maywrite(0, update_append) == may_not_table) {
    closetable();
    notopened();
  }
}

// For the dry run: ends it as the real run would end where its journal
// could not be made, or the disk has no room for it and the icons.
static void judgewriting(int how) {
  switch (maywrite(static_cast<int>(numicons), how)) {
  case may_write:
  case may_not_table:  // judged before
    return;
  case may_not_journal:
    fail(msg_journalunwritten, journalpath, std::strerror(errno));
  case may_not_room:
    noroom();
  }
}

// Takes the open table's lock, or ends the run.
static void lock() {
  if (locktable(sayswaiting) != 0)
    failupdate(std::strerror(errno));
}

// Opens the list; ends the run where it is not there or cannot be opened.
static void openlist() {
  manifest = platform_fopen(listname, "rb");
  if (manifest == nullptr) {
    int reason = errno;
    closetable();  // not yet read or written
    if (reason == ENOENT) {
      show(msg_nolist, listname);
      manifesthelp();
    }
    if (reason == ENODEV)
      show(msg_listdevice, listname);
    else
      show(msg_listnotopened, listname, std::strerror(reason));
    show(msg_unchanged);
    leave(1);
  }
}

// Takes the table's count after the lock, and ends the run where the
// table cannot take the list's icons: where it is too short for a count,
// or for the icons that its count claims, or (but for a listing, which
// warns of them) holds bytes past them, where icons appended would not be
// Ami Pro's next ones and a removal would take what the count does not
// take in. A removal takes no icons: it needs the list's in the table.
static int countnow() {
  int current;
  long long length;
  switch (tablestate(&current, &length)) {
  case 0:
    break;
  case 1:
    fail(msg_tooshort);
  default:
    failupdate(std::strerror(errno));
  }
  if (current < 0)
    fail(msg_badcount, current);
  long long needed = countoffset + 2 + static_cast<long long>(current) * recordsize;
  if (length < needed)
    fail(msg_cutshort, static_cast<long>(length), current, static_cast<long>(needed));
  if (length > needed) {
    const char *icons = current == 1 ? "icon" : "icons";
    long past = static_cast<long>(length - needed);
    if (given.mode == mode_list)
      show(msg_pastcountlisted, past, current, icons);
    else
      fail(msg_pastcount, past, current, icons, static_cast<long>(needed),
           static_cast<long>(needed), tablename);
  }
  if (given.mode == mode_add && current + numicons > maxicons)
    fail(msg_pastlimit, current, numicons, maxicons);
  return current;
}

// Shows the icons that the table holds, as the dry run shows a list's,
// then its count and length; judges the table and its journal as every
// run does. Opens nothing for writing. Ends the run.
[[noreturn]] static void listtable() {
  findandopen(false);
  lock();
  settle(true);
  int current = countnow();
  long long length;
  tablestate(&current, &length);
  for (int icon = 0; icon < current; icon++) {
    platform_poll();
    if (tablerecord(icon, buffer) != 0)
      failupdate(std::strerror(errno));
    showicon(icon + 1, buffer);
  }
  closetable();
  show(msg_holds, current, current == 1 ? "" : "s", static_cast<long>(length));
  leave(0);
}

// Starts the update of the list's icons (how is update_append or
// update_remove): writes its journal, or ends the run, the table as it
// was.
static void begin(int how) {
  switch (beginupdate(static_cast<int>(numicons), how)) {
  case begun:
    return;
  case begin_nojournal:
    fail(msg_journalunwritten, journalpath, std::strerror(errno));
  case begin_nocut:
    fail(msg_nocut);
  case begin_noroom:
    noroom();
  case begin_unreadable:
    failupdate(std::strerror(errno));
  }
}

// Takes back what a run of the list added: where the table ends with the
// very records that the list makes, and its count takes them in, removes
// them and lowers the count by as many; with the dry run, shows what it
// would remove. Ends the run.
[[noreturn]] static void removelist() {
  findandopen(!given.dryrun);
  if (given.dryrun) {
    probewriting();
    judgetablewriting();  // the real run has not got so far
  }
  openlist();
  readcount();
  if (numicons <= 0) {
    std::fclose(manifest);  // only read from
    manifest = nullptr;
    show(msg_noicons);
    closetable();
    leave(0);
  }
  if (numicons > maxicons)
    fail(msg_toomanyasked, maxicons);
  lock();
  settle(given.dryrun);
  int current = countnow();
  if (numicons > current)
    fail(msg_fewer, current, current == 1 ? "" : "s", numicons, listname);
  readicons(given.dryrun ? pass_show : pass_check, false);
  std::fclose(manifest);  // only read from
  manifest = nullptr;
  if (differs != 0)
    fail(msg_enddiffers, listname, differs);
  if (given.dryrun) {
    judgewriting(update_remove);
    closetable();
    show(msg_wouldholdwithout, current, current == 1 ? "" : "s", current - numicons);
    leave(0);
  }
  begin(update_remove);
  bool journalleft = false;
  switch (commitremoval()) {
  case 0:
    break;
  case 1:
    journalleft = true;
    break;
  case -2:
    fail(msg_changedremoval);
  case -3:
    show(msg_finishignored);
    closetable();
    leave(2);
  default:
    failupdate(std::strerror(errno));
  }
  closetable();
  updated = true;
  show(msg_removed, numicons, numicons > 1 ? "s" : "");
  if (journalleft)
    saysjournalleft();
  leave(0);
}

// The dry run: shows the list as the table would store it, then judges the
// table, its links and its journal as the real run would, and ends with
// the status and the message that the real run would have. Opens the
// table for reading only, and writes, creates and removes nothing.
[[noreturn]] static void showlist() {
  if (numicons <= 0) {
    findandopen(false);
    show(msg_noicons);
    closetable();
    leave(0);
  }
  if (numicons > maxicons)
    fail(msg_toomanyasked, maxicons);
  findandopen(false);
  probewriting();
  judgetable();
  readicons(pass_show, true);
  std::fclose(manifest);  // only read from
  manifest = nullptr;
  judgetablewriting();
  lock();
  settle(true);
  int current = countnow();
  judgewriting(update_append);
  closetable();
  show(msg_wouldhold, current, current == 1 ? "" : "s", current + numicons);
  leave(0);
}

int main(int argc, char *argv[]) {
  platform_start(&argc, &argv);
  // Before anything is read or printed, in every kind of run: wherever an
  // interrupt falls, it ends the run as oninterrupt says.
  platform_catchinterrupts(oninterrupt);
  options(argc, argv);
  if (given.mode == mode_list)
    listtable();
  if (given.mode == mode_remove)
    removelist();
  if (given.dryrun) {
    openlist();
    readcount();
    showlist();
  }

  findandopen(true);
  openlist();
  readcount();
  if (numicons <= 0) {
    // Nothing was written, so neither close can change a file.
    std::fclose(manifest);
    manifest = nullptr;
    closetable();
    leave(0);
  }
  if (numicons > maxicons)
    fail(msg_toomanyasked, maxicons);
  // The list is read once: each icon is judged, and its record goes to the
  // table, as it is read, and a line or an icon that is refused part-way
  // has the table put back under the journal, its old length read back as
  // every cut's is. Where a cut may not take (DOS), a list that can be read
  // twice is read and judged whole first instead, so that a refusal never
  // needs the table put back; from a pipe it is read once there too.
  bool checked = !platform_cutstake() && platform_isfile(manifest);
  if (checked) {
    judgetable();
    readicons(pass_check, true);
    if (std::fseek(manifest, 0, SEEK_SET) != 0)
      fail(msg_unread, listname, std::strerror(errno));
    std::memset(buffer, 0, sizeof buffer);  // as the first pass found it
    readcount();
  }

  lock();
  settle(false);
  int current = countnow();
  if (!checked)
    judgestart(current, readcounted);
  begin(update_append);
  readicons(pass_append, !checked);
  std::fclose(manifest);  // only read from; its close cannot lose data
  manifest = nullptr;
  bool journalleft = false;
  switch (commitupdate()) {
  case 0:
    break;
  case 1:
    journalleft = true;
    break;
  case -2:
    changedwhile();
  default:
    failupdate(std::strerror(errno));
  }
  closetable();
  updated = true;
  show(msg_added, numicons, numicons > 1 ? "s" : "");
  if (journalleft)
    saysjournalleft();
  leave(0);
}
