// The steps that the modes (modes.h) share, each ending the run itself
// where it cannot go on, and the run's one way out: what it says of the
// table, and the status that tells it (0 done, 1 not changed, 2 not sure).
// Every text comes from messages.h and goes out through output.h.
#ifndef TARVIX_RUN_H_
#define TARVIX_RUN_H_

/// Ends the process with status: the program's own exit, or the embedding
/// tests' (tarvix.cpp).
[[noreturn]] void quit(int status);

/// Ends the run with status; every way out of a run passes here. With
/// updated, the run changed the table, and it is whole. Where what the
/// run printed could not all be written, a run whose output was all it
/// did ends with 1 in place of 0.
[[noreturn]] void leave(int status, bool updated = false);

/// Ends a run that could not be completed: prints format, with its
/// arguments (an empty one where the reason is printed already, as the
/// judge prints its refusals), puts the table back if its update had
/// begun, and says what became of it. Exits 1 when the table is as it was,
/// 2 when that is not sure.
[[noreturn]] void fail(const char *format, ...);

/// fail with "Could not update AMIICONS.TBL: reason.", the reason in
/// errno, and where that is EROFS, which disk takes no writes.
[[noreturn]] void failupdate();

/// Ends an update that another program changed the table or its journal
/// under: this run wrote no more, and left the count to the other.
[[noreturn]] void changedwhile();

/// Ends a removal that another program changed the table or its journal
/// under, as fail does.
[[noreturn]] void failchangedremoval();

/// The interrupt's handler (platform_catchinterrupts): ends the run at
/// once, unless it is finishing or putting back an earlier run's update;
/// puts the table back if records may be in it and says so. Runs while the
/// rest of the run stands still. Returns the status to end with, or -1 to
/// go on.
int oninterrupt();

/// Finds the table, opens it for update (or with update false for reading
/// only), and ends the run where there is none, two, or one that cannot be
/// opened, as every run does.
void findandopen(bool update);

/// Takes the open table's lock, saying why it waits where it must, or
/// ends the run.
void lock();

/// Settles the journal that an earlier run may have left, and says what it
/// did; ends the run where the journal cannot be obeyed or settled. With
/// dry, says what a run would do, and changes nothing.
void settle(bool dry);

/// Takes the table's count after the lock, and ends the run where the
/// table cannot take a list: where it is too short for a count, or for the
/// icons that its count claims, or where the judge refuses it as it is
/// (judgecount: bytes past the icons, of which a listing only warns).
/// Returns the count.
int countnow(bool listing);

/// Ends the run where the table's count of current and the list's icons
/// would pass the most icons that a table holds.
void checklimit(int current, long icons);

/// Opens the list file name; ends the run where it is not there (with the
/// list's help screen) or cannot be opened, the table closed.
void openlist(const char *name);

/// Closes the list, which was only read from.
void closelist();

/// True when the list is a regular file, which can be read again from its
/// start (platform_isfile); false for a pipe or a device.
bool listisfile();

/// Takes the list from its start again, for a second reading; ends the
/// run where it cannot.
void rewindlist();

/// Reads the list's count line, from where the list stands (its start),
/// and returns the icons that it announces; ends the run where it holds no
/// number.
long readcount();

/// Ends the run where the list announces more icons than a table holds.
void checkasked(long icons);

/// Reads icon icon of the list's icons into the record buffer (buffer),
/// from its three lines, the first of them line iconline(icon); ends the
/// run on a line that is refused or a list that ends first.
void readicon(int icon, long icons);

/// The list's line that holds icon icon's bitmap.
inline int iconline(int icon) { return 3 * icon - 1; }

/// Has the judge judge icon icon, which readicon read last; ends the run
/// where it is refused.
void judgeread(int icon);

/// True when a line of the icon that readicon read last was stored byte
/// for byte, as no code page was named.
bool readraw();

/// Has the judge warn of the lines after the list's last icon that hold
/// something.
void readleftover(long icons);

/// After a run that added the open list's icons and that the judge warned
/// of: says the command that takes the run back, with the code page as
/// given (or nullptr), and where the judge warned of lines stored byte for
/// byte, the command that adds the list in its code page.
void saytakeback(const char *codepage);

/// The table's count as it stands, before the lock, for the judge: 0 where
/// the table is too short to hold one (which the run refuses once it has
/// the lock). Ends the run where the table cannot be read.
int peekcount();

/// Has the judge compare the list's icons with the table's first count
/// records, read as it needs them, and look for their files from the
/// table's folder, showing what it found of them with showfiles (the dry
/// run: judgestart); ends the run where the records cannot be read.
void startjudging(int count, bool showfiles);

/// For the dry run: ends it as the real run would, at once, where the
/// table could not be opened for writing.
void judgetablewriting();

/// For the dry run: ends it as the real run would end where the journal
/// of an update of icons icons (how is update_append or update_remove)
/// could not be made, or the disk has no room for it and the icons.
void judgewriting(long icons, int how);

/// Starts the update of icons icons (how is update_append or
/// update_remove): writes what the run printed so far to the console (an
/// interrupt's message goes past the stream, and would lose what it
/// holds), then the update's journal; or ends the run, the table as it
/// was.
void begin(long icons, int how);

/// Says that the journal of an update that is complete could not be
/// removed, for the reason in errno: the next run removes it.
void saysjournalleft();

/// The ending of a noun after count: "s", or "" where count is 1.
inline const char *plural(long count) { return count == 1 ? "" : "s"; }

#endif  // TARVIX_RUN_H_
