#pragma once
// Jobs handed to the controller by other programs: queued by the window procedure, taken one
// at a time by the worker.

#include <windows.h>

#include <deque>
#include <string>

enum JobKind : LONG {
  JOB_UPDATE = 1,
  JOB_SENDLOG = 2,
  JOB_NOTICE = 3,
};

class CJobData {
 public:
  CJobData() = default;
  CJobData(LONG kind, std::string data) : kind(kind), data(std::move(data)) {}
  CJobData(const CJobData& other) = default;
  virtual CJobData& operator=(const CJobData& other);

  LONG kind = 0;
  std::string data;
};

// Both stay valid until the process has ended: the worker may still use them while WinMain
// returns, so they are never destroyed.
extern std::deque<CJobData>& g_JobQueue;
extern CRITICAL_SECTION g_JobLock;

void InitJobLock();
void QueueJob(const CJobData& job);
// Moves the front job into *job; false when the queue is empty.
bool TakeNextJob(CJobData* job);
