// Taking back what a run of a list added: modes.h.

#include <cerrno>
#include <cstring>

#include "icontable.h"
#include "journal.h"
#include "messages.h"
#include "modes.h"
#include "output.h"
#include "preview.h"
#include "run.h"
#include "update.h"

bool removelist(const runoptions &given) {
  bool dry = given.dryrun;
  findandopen(!dry);
  if (dry) {
    probewriting();
    judgetablewriting();  // the real run has not got so far
  }
  openlist(given.listname);
  long icons = readcount();
  if (icons <= 0) {
    closelist();
    show(msg_noicons);
    closetable();
    return false;
  }
  checkasked(icons);
  lock();
  settle(dry);
  int current = countnow(false);
  if (icons > current)
    fail(msg_fewer, current, plural(current), icons, given.listname);
  // Each icon's record is compared with the one that the run that added
  // the list made, where it put it: as many records before the table's
  // end as the list has icons after it. The first icon whose texts differ
  // is named, else the first whose record does, behind its texts.
  int differs = 0;
  bool textsdiffer = false, raw = false;
  for (int icon = 1; icon <= icons; icon++) {
    readicon(icon, icons);
    raw = raw || readraw();
    if (dry)
      previewicon(icon, iconline(icon), buffer);
    char *stored = storedrecord;
    if (readend(static_cast<int>(icons) - icon, stored) != 0)
      failupdate();
    if (std::memcmp(stored, buffer, recordsize) != 0 &&
        (differs == 0 || (!textsdiffer && !sametexts(stored, buffer)))) {
      textsdiffer = !sametexts(stored, buffer);
      differs = icon;
    }
  }
  closelist();
  if (differs != 0) {
    // A list of a DOS code page that was added with it is read as
    // Windows-1252 without it.
    show(msg_enddiffers, given.listname, differs);
    fail(raw ? msg_samecodepage : "");
  }
  if (dry) {
    judgewriting(icons, update_remove);
    closetable();
    show(msg_wouldholdwithout, current, plural(current), current - icons);
    return false;
  }
  begin(icons, update_remove);
  bool journalleft = false;
  switch (commitremoval()) {
  case committed:
    break;
  case committed_journalleft:
    journalleft = true;
    break;
  case commit_changed:
    failchangedremoval();
  case commit_cutignored:
    show(msg_finishignored);
    closetable();
    leave(2);
  case commit_failed:
    failupdate();
  }
  closetable();
  show(msg_removed, icons, plural(icons));
  if (journalleft)
    saysjournalleft();
  return true;
}
