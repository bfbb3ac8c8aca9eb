// The dry run of an addition: modes.h.

#include "icontable.h"
#include "judge.h"
#include "journal.h"
#include "messages.h"
#include "modes.h"
#include "output.h"
#include "preview.h"
#include "run.h"
#include "update.h"

bool showlist(const runoptions &given) {
  openlist(given.listname);
  long icons = readcount();
  if (icons <= 0) {
    findandopen(false);
    show(msg_noicons);
    closetable();
    return false;
  }
  checkasked(icons);
  findandopen(false);
  probewriting();
  // The table is not locked yet, so this count is only a peek; the limit is checked against
  // countnow's, taken under the lock.
  startjudging(peekcount(), true);
  for (int icon = 1; icon <= icons; icon++) {
    readicon(icon, icons);
    // Shown before it is judged, from the record that readicon left in buffer.
    previewicon(icon, iconline(icon), buffer);
    judgeread(icon);
  }
  readleftover(icons);
  closelist();
  judgetablewriting();
  lock();
  settle(true);
  int current = countnow(false);
  checklimit(current, icons);
  // Stands where the addition calls begin, after the same limit check, so the outcome is judged
  // without starting an update.
  judgewriting(icons, update_append);
  closetable();
  // Said once, where the icons' files could not be looked for.
  if (judgelooks() == look_nowhere)
    print(msg_unlooked);
  show(msg_wouldhold, current, plural(current), current + icons);
  return false;
}
