#pragma once
// Real-time thread priorities. Plain errno-style results (0 on success).

#include <cstdint>
#include <pthread.h>

namespace PlatformHelper {
typedef pthread_t THREADHANDLE;

// The SCHED_RR priority range this process may use: with CAP_SYS_NICE the
// scheduler's full range, otherwise capped by the RLIMIT_RTPRIO soft limit.
// A minimum of 1 is reported as 0 (0 stands for plain scheduling).
int GetRTThreadPriorityCapabilities(int* pMin, int* pMax);

// 0 switches the thread to SCHED_OTHER; other values use SCHED_RR. A priority
// outside the range above gives EINVAL.
int SetRTThreadPriority(THREADHANDLE thread, int priority);
int GetRTThreadPriority(THREADHANDLE thread, int* pPriority);

THREADHANDLE GetCurrentThreadHandle();
uint64_t GetCurrentThreadIdentifier();
}  // namespace PlatformHelper
