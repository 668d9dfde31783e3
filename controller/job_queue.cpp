#include "job_queue.h"

std::deque<CJobData>& g_JobQueue = *new std::deque<CJobData>();
CRITICAL_SECTION g_JobLock;

namespace {

class JobLockGuard {
 public:
  JobLockGuard() { EnterCriticalSection(&g_JobLock); }
  JobLockGuard(const JobLockGuard&) = delete;
  JobLockGuard& operator=(const JobLockGuard&) = delete;
  ~JobLockGuard() { LeaveCriticalSection(&g_JobLock); }
};

}  // namespace

CJobData& CJobData::operator=(const CJobData& other) {
  kind = other.kind;
  if (this != &other) data = other.data;
  return *this;
}

void InitJobLock() { InitializeCriticalSection(&g_JobLock); }

void QueueJob(const CJobData& job) {
  JobLockGuard guard;
  g_JobQueue.push_back(job);
}

bool TakeNextJob(CJobData* job) {
  JobLockGuard guard;
  if (g_JobQueue.empty()) return false;
  *job = g_JobQueue.front();
  g_JobQueue.pop_front();
  return true;
}
