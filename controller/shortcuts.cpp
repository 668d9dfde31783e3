#include "jobs.h"
#include "log.h"

void SetupDesktopShortcuts() {
  PKLOG(INF1, "[SetupDesktopShortcuts]called; desktop shortcuts are not made by this build");
}
