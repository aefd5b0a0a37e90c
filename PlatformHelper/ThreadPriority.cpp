#include "ThreadPriority.h"

#include <cerrno>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace PlatformHelper {
namespace {
bool HasSysNice() {
    __user_cap_header_struct header{};
    header.version = 0x19980330;  // _LINUX_CAPABILITY_VERSION_1: one 32-bit set
    header.pid = 0;
    __user_cap_data_struct data{};
    if (syscall(SYS_capget, &header, &data) != 0) return false;
    return (data.effective & (1u << CAP_SYS_NICE)) != 0;
}
}  // namespace

int GetRTThreadPriorityCapabilities(int* pMin, int* pMax) {
    if (!pMin || !pMax) return EINVAL;
    const bool mayExceedLimit = HasSysNice();
    int min = sched_get_priority_min(SCHED_RR);
    int max = sched_get_priority_max(SCHED_RR);
    if (min < 0 || max < 0) return errno;
    if (min == 1) min = 0;
    rlimit limit{};
    if (!mayExceedLimit && getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur < static_cast<rlim_t>(max))
        max = static_cast<int>(limit.rlim_cur);
    *pMin = min;
    *pMax = max;
    return 0;
}

int SetRTThreadPriority(THREADHANDLE thread, int priority) {
    int min = 0;
    int max = 0;
    const int rc = GetRTThreadPriorityCapabilities(&min, &max);
    if (rc != 0) return rc;
    if (priority < min || priority > max) return EINVAL;
    sched_param param{};
    param.sched_priority = priority;
    return pthread_setschedparam(thread, priority == 0 ? SCHED_OTHER : SCHED_RR, &param);
}

int GetRTThreadPriority(THREADHANDLE thread, int* pPriority) {
    if (!pPriority) return EINVAL;
    int policy = 0;
    sched_param param{};
    const int rc = pthread_getschedparam(thread, &policy, &param);
    if (rc == 0) *pPriority = param.sched_priority;
    return rc;
}

THREADHANDLE GetCurrentThreadHandle() { return pthread_self(); }

uint64_t GetCurrentThreadIdentifier() { return static_cast<uint64_t>(pthread_self()); }
}  // namespace PlatformHelper
