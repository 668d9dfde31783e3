#include "worker.h"

#include "job_queue.h"
#include "jobs.h"
#include "log.h"

LONG g_ShortcutsDone = 0;

bool RunWorkerPass() {
  if (g_ShortcutsDone == 0) {
    SetupDesktopShortcuts();
    g_ShortcutsDone = 1;
  }
  CJobData job;
  if (!TakeNextJob(&job)) return true;
  PKLOG(INF1, "[_ThreadProc]Start Job[%ld] data[%s]", static_cast<long>(job.kind),
        job.data.c_str());
  switch (job.kind) {
    case JOB_UPDATE:
      RunUpdateJob(job.data);
      break;
    case JOB_SENDLOG:
      RunLogUpload();
      break;
    case JOB_NOTICE:
      return RunNoticeJob(job.data);
    default:
      break;
  }
  return true;
}

DWORD WINAPI _ThreadProc(LPVOID) {
  for (;;) {
    if (RunWorkerPass()) Sleep(kWorkerPauseMs);
  }
}
