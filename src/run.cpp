#include "run.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "icontable.h"
#include "journal.h"
#include "judge.h"
#include "listfile/reader.h"
#include "messages.h"
#include "output.h"
#include "platform.h"
#include "settle.h"
#include "update.h"

static std::FILE *list;  // the list file, while it is open
static const char *listname;

void leave(int status, bool updated) {
  if (saylostoutput(updated) && status == 0 && !updated)
    status = 1;
  quit(status);
}

// The line that says what became of the table when this run's update was
// undone (or had not begun), and the status that says it.
static const char *undoneline(undoing undone) {
  switch (undone) {
  case undo_asfound:
    // As this run found it, or as an earlier run found it.
    return settledputback() ? msg_asbefore : msg_unchanged;
  case undo_cutignored:
    return msg_cutignored;
  case undo_finishleft:
    return msg_unfinished;
  case undo_unsure:
  case undo_later:
    break;
  }
  return msg_damaged;
}

static int undonestatus(undoing undone) { return undone == undo_asfound ? 1 : 2; }

void fail(const char *format, ...) {
  judgewarnings();  // of the lines before the one that ends the run
  std::va_list args;
  va_start(args, format);
  vshow(format, args);
  va_end(args);
  closelist();
  undoing undone = undoupdate();
  closetable();
  show(undoneline(undone));
  leave(undonestatus(undone));
}

// Ends the run where a call failed on what (the table, its journal), for
// the reason in errno: says before, of what, where it is given, then
// format, with what and the reason; where the table could not be opened,
// how to allow it; and where the disk takes no writes (EROFS), which disk.
[[noreturn]] static void failon(const char *before, const char *format, const char *what) {
  int why = errno;
  if (before != nullptr)
    show(before, what);
  show(format, what, std::strerror(why));
  if (format == msg_notopened)
    show(msg_readonly, what);
  if (why == EROFS)
    show(msg_writeprotected, platform_drive());
  fail("");
}

void failupdate() { failon(nullptr, msg_notupdated, tablename); }

// Ends the run where the journal could not be made, for the reason in
// errno.
[[noreturn]] static void nojournal() {
  failon(msg_safetyfile, msg_journalunwritten, newjournalpath());
}

// Names the journal beside the table, TARVIX.JNL, for what it is.
static void saysafetyfile() { show(msg_safetyfile, "TARVIX.JNL"); }

void failchangedremoval() {
  saysafetyfile();
  fail(msg_changedremoval);
}

void changedwhile() {
  saysafetyfile();
  show(msg_changedwhile);
  show(msg_damaged);
  closetable();
  leave(2);
}

int oninterrupt() {
  undoing undone = rescueupdate();
  if (undone == undo_later)
    return -1;
  platform_say(msg_interrupted);
  platform_say(undoneline(undone));
  return undonestatus(undone);
}

// Ends the run where the table cannot be opened for writing, for the
// reason in errno.
[[noreturn]] static void notopened() { failon(nullptr, msg_notopened, tablename); }

void findandopen(bool update) {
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
    fail(msg_notourlink, refusedlink(), refusedlinkowner());
  case opened_unseenlink:
    fail(msg_unseenlink, refusedlink());
  case opened_manynames:
    fail(msg_manynames);
  case opened_notfile:
    fail(msg_tablenotfile);
  }
}

// Says, once a run has waited a second for the table's lock, why it
// waits.
static void sayswaiting() { show(msg_waiting); }

void lock() {
  if (locktable(sayswaiting) != 0)
    failupdate();
}

void settle(bool dry) {
  settleoutcome outcome = settletable(dry);
  const journalnames &journal = settlednames();
  if (settledputback())
    show(msg_wasputback);
  if (settledfinish())
    show(msg_wasfinished);
  // What the run says of the journal, and of the refusals' the second and
  // third values, after the journal's path.
  const char *said = nullptr, *refusal = nullptr, *also = journal.path;
  switch (outcome) {
  case settle_none:
    break;
  case settle_finished:
    said = dry ? msg_wouldfinish : nullptr;
    break;
  case settle_removed:
    said = dry ? msg_wouldremove : nullptr;
    break;
  case settle_putback:
    said = dry ? msg_wouldputback : nullptr;
    break;
  case settle_leftalone:
    said = dry ? msg_wouldleavealone : msg_leftalone;
    break;
  case settle_replaced:
    said = dry ? msg_wouldreplaced : msg_replaced;
    break;
  case settle_undecided:
    refusal = msg_undecided;
    break;
  case settle_twojournals:
    refusal = msg_twojournals;
    also = journal.other;
    break;
  case settle_unlisted:
    refusal = msg_journalfolderunread;
    also = std::strerror(errno);
    break;
  case settle_unreadable:
    refusal = msg_unread;
    also = std::strerror(errno);
    break;
  case settle_notfile:
    refusal = msg_journalnotfile;
    break;
  case settle_notours:
    refusal = msg_journalnotours;
    also = journal.owner;
    break;
  case settle_foreign:
    refusal = msg_journalforeign;
    break;
  case settle_othertable:
    refusal = journal.table[0] != '\0' ? msg_journalbeside : msg_journalother;
    also = journal.table;
    break;
  case settle_unsure:
    refusal = msg_journalunsure;
    break;
  case settle_invalid:
    refusal = msg_journalinvalid;
    break;
  case settle_notremoved:
    refusal = msg_notremoved;
    also = std::strerror(errno);
    break;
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
  }
  const char *text = said != nullptr ? said : refusal;
  if (text != nullptr) {
    show(msg_safetyfile, journal.path);
    show(text, journal.path, also, also);
  }
  if (refusal != nullptr)
    fail("");
  if (stoppending())
    fail(msg_interrupted);
}

int countnow(bool listing) {
  int current;
  long long length;
  switch (tablestate(&current, &length)) {
  case state_read:
    break;
  case state_tooshort:
    fail(msg_tooshort);
  case state_failed:
    failupdate();
  }
  if (current < 0)
    fail(msg_badcount, current);
  long long needed = countoffset + 2 + static_cast<long long>(current) * recordsize;
  if (length < needed)
    fail(msg_cutshort, static_cast<long>(length), current, static_cast<long>(needed));
  if (judgecount(length, current, listing) != nullptr)
    fail("");  // the judge said why
  return current;
}

void checklimit(int current, long icons) {
  if (current + icons > maxicons)
    fail(msg_pastlimit, current, icons, maxicons);
}

// Prints the list-file help screen and ends the run: the list is not there.
[[noreturn]] static void listhelp() {
  show(msg_listhelp);
  leave(1);
}

// Where the list name is not there but name.txt is, as Notepad saves a
// "Text document", says so and ends the run, as the list's help would.
static void saytextdocument(const char *name) {
  static char astext[pathmost];
  size_t length = std::strlen(name);
  if (length + 5 > sizeof astext)
    return;
  static const char endings[][5] = {".txt", ".TXT"};
  for (const char *ending : endings) {
    std::memcpy(astext, name, length);
    std::memcpy(astext + length, ending, 5);
    if (std::FILE *file = platform_fopen(astext, "rb")) {
      std::fclose(file);  // only opened
      show(msg_listastext, name, astext, astext, name);
      leave(1);
    }
  }
}

void openlist(const char *name) {
  listname = name;
  list = platform_fopen(name, "rb");
  if (list == nullptr) {
    int reason = errno;
    closetable();  // not yet read or written
    if (reason == ENOENT) {
      if (longnames)
        saytextdocument(name);
      show(msg_nolist, name);
      listhelp();
    }
    if (reason == ENODEV)
      show(msg_listdevice, name);
    else
      show(msg_notopened, name, std::strerror(reason));
    show(msg_unchanged);
    leave(1);
  }
}

void closelist() {
  if (list != nullptr)
    std::fclose(list);  // only read from; its close cannot lose data
  list = nullptr;
}

// Reads line number lineno of the list file into string, and what the read
// gave into *got, or ends the run if the line is refused or cannot be
// read. Returns false when the file has no more lines.
static bool readline(char *string, int maxchar, int lineno, lineread *got) {
  platform_poll();
  switch (readlistline(string, maxchar, list, got)) {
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
    judgeline(lineno, *got);  // the judge's finding, which says why
    fail("");
  case line_nul:
    fail(msg_nul, lineno);
  case line_utf16nomark:
    fail(msg_utf16nomark);
  }
  return false;
}

bool listisfile() { return platform_isfile(list); }

void rewindlist() {
  if (std::fseek(list, 0, SEEK_SET) != 0)
    fail(msg_unread, listname, std::strerror(errno));
}

long readcount() {
  startlist(list);
  long icons;
  lineread got;
  if (!readline(fileline, countmax, 1, &got) || !countparse(fileline, &icons))
    fail(msg_nocount, listname);
  return icons;
}

void checkasked(long icons) {
  if (icons > maxicons)
    fail(msg_toomanyasked, maxicons);
}

// What readicon read of the last icon, for the judge: its lines' lengths,
// and the lines that were stored byte for byte (bit i for its line i).
static int lengths[3];
static unsigned raw;

void readicon(int icon, long icons) {
  int lineno = iconline(icon);
  lineread bitmap, macro, desc;  // what the reads of its lines gave
  bool whole = readline(buffer + bitmapfield, bitmapmax, lineno, &bitmap) &&
               readline(buffer + macrofield, macromax, lineno + 1, &macro) &&
               readline(buffer + descfield, descmax, lineno + 2, &desc);
  if (!whole)
    fail(msg_listends, icon, icons, icon - 1, plural(icon - 1), icons);
  raw = (bitmap.raw ? 1 : 0) | (macro.raw ? 2 : 0) | (desc.raw ? 4 : 0);
  lengths[0] = bitmap.length;
  lengths[1] = macro.length;
  lengths[2] = desc.length;
}

bool readraw() { return raw != 0; }

void judgeread(int icon) {
  if (judgeicon(icon, iconline(icon), buffer, lengths, raw) != nullptr)
    fail("");  // the judge said why
}

// Counts the lines after the last icon that hold something, from the
// first of them to the last, and has the judge warn of them.
void readleftover(long icons) {
  long first = 0, last = 0;
  bool empty;
  for (long lineno = 3 * icons + 2;; lineno++) {
    platform_poll();
    if (skipline(list, &empty) != line_ok)
      break;
    if (!empty) {
      if (first == 0)
        first = lineno;
      last = lineno;
    }
  }
  judgeleftover(first, first == 0 ? 0 : last - first + 1);
}

// Ends a command that the run says with the list's name as it was given,
// in quotes where it holds a blank.
static void saylistname() {
  show(std::strchr(listname, ' ') != nullptr ? "\"%s\"\n" : "%s\n", listname);
}

void saytakeback(const char *codepage) {
  if (!judgewarned())
    return;
  print(msg_takeback);
  if (codepage != nullptr)
    print(msg_codepageword, codepage);
  saylistname();
  int named = judgecodepage();
  if (named < 0)
    return;
  print(msg_addcommand);
  print(named > 0 ? "%d " : "NNN ", named);
  saylistname();
}

// Reads the table's record index for the judge; ends the run where the
// table cannot be read.
static bool readcounted(int index, char *record) {
  recordreading done = tablerecord(index, record);
  if (done == record_failed)
    failupdate();
  return done == record_read;
}

int peekcount() {
  int current = 0;
  long long length;
  if (tablestate(&current, &length) == state_failed)
    failupdate();
  return current;
}

void startjudging(int count, bool showfiles) {
  judgestart(count, readcounted, tablefolder(), showfiles);
}

// Ends the run where the disk has no room for what the update writes.
[[noreturn]] static void noroom() {
  fail(msg_noroom, static_cast<long>(roomneeded()), platform_drive());
}

void judgetablewriting() {
  if (maywrite(0, update_append) == may_not_table) {
    closetable();
    notopened();
  }
}

void judgewriting(long icons, int how) {
  switch (maywrite(static_cast<int>(icons), how)) {
  case may_write:
  case may_not_table:  // judged before
    return;
  case may_not_journal:
    nojournal();
  case may_not_room:
    noroom();
  }
}

void begin(long icons, int how) {
  // The judge's warnings so far, before any write of the update that an
  // interrupt can stop; a failed write is seen as the run ends.
  std::fflush(stdout);
  switch (beginupdate(static_cast<int>(icons), how)) {
  case begun:
    return;
  case begin_nojournal:
    nojournal();
  case begin_nocut:
    fail(msg_nocut);
  case begin_noroom:
    noroom();
  case begin_unreadable:
    failupdate();
  }
}

void saysjournalleft() { show(msg_journalleft, newjournalpath(), std::strerror(errno)); }
