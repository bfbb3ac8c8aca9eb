// Listing the table's icons: modes.h.

#include <cerrno>
#include <cstring>

#include "icontable.h"
#include "judge.h"
#include "messages.h"
#include "modes.h"
#include "output.h"
#include "platform.h"
#include "preview.h"
#include "run.h"
#include "update.h"

bool listtable(const runoptions &) {
  findandopen(false);
  lock();
  settle(true);
  int current = countnow(true);
  long long length;
  tablestate(&current, &length);
  // Each icon's files looked for as a list's are, and those of an icon
  // whose files are missing shown below it.
  startjudging(0, false);
  for (int icon = 0; icon < current; icon++) {
    platform_poll();
    if (tablerecord(icon, buffer) != record_read)
      failupdate();
    showicon(icon + 1, buffer);
    judgetablefiles(buffer);
  }
  closetable();
  show(msg_holds, current, plural(current), static_cast<long>(length));
  return false;
}
