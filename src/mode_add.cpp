// Adding a list's icons to the table: modes.h.

#include <cerrno>
#include <cstring>

#include "icontable.h"
#include "journal.h"
#include "messages.h"
#include "modes.h"
#include "output.h"
#include "platform.h"
#include "run.h"
#include "update.h"

// Appends the icon that readicon read to the table, or ends the run.
static void appendicon() {
  appending done = appendrecord(buffer);
  if (done == append_changed)
    changedwhile();
  if (done == append_failed)
    failupdate();
}

bool addlist(const runoptions &given) {
  findandopen(true);
  openlist(given.listname);
  long icons = readcount();
  if (icons <= 0) {
    // Nothing was written, so neither close can change a file.
    closelist();
    closetable();
    return false;
  }
  checkasked(icons);
  // The list is read once: each icon is judged, and its record goes to the
  // table, as it is read, and a line or an icon that is refused part-way
  // has the table put back under the journal, its old length read back as
  // every cut's is. Where a cut may not take (DOS), a list that can be read
  // twice is read and judged whole first instead, so that a refusal never
  // needs the table put back; from a pipe it is read once there too.
  bool checked = !platform_cutstake() && listisfile();
  if (checked) {
    startjudging(peekcount(), false);
    for (int icon = 1; icon <= icons; icon++) {
      readicon(icon, icons);
      judgeread(icon);
    }
    readleftover(icons);
    rewindlist();
    std::memset(buffer, 0, sizeof buffer);  // as the first pass found it
    readcount();
  }

  lock();
  settle(false);
  int current = countnow(false);
  checklimit(current, icons);
  if (!checked)
    startjudging(current, false);
  begin(icons, update_append);
  for (int icon = 1; icon <= icons; icon++) {
    readicon(icon, icons);
    if (!checked)
      judgeread(icon);
    appendicon();
  }
  if (!checked)
    readleftover(icons);
  closelist();
  bool journalleft = false;
  switch (commitupdate()) {
  case committed:
    break;
  case committed_journalleft:
    journalleft = true;
    break;
  case commit_changed:
    changedwhile();
  case commit_failed:
  case commit_cutignored:  // a removal's
    failupdate();
  }
  closetable();
  show(msg_added, icons, plural(icons));
  saytakeback(given.codepage);
  if (journalleft)
    saysjournalleft();
  return true;
}
