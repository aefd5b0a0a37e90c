#include "WaitObject.h"
#include "MonotonicClock.h"

#include <cerrno>
#include <ctime>
#include <new>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
using PlatformHelper::MonotonicMs;
using PlatformHelper::PollTimeoutMs;

int ReadEnd(WaitObject_t object) { return object ? object->m_fd[0] : -1; }

// One poll over fds with an optional monotonic deadline. Returns the poll
// result (>0 ready, 0 time-out, -1 error other than EINTR).
int PollUntil(pollfd* fds, size_t count, uint32_t timeoutMs) {
    if (timeoutMs == WAIT_OBJECT_INFINITE) {
        for (;;) {
            const int rc = poll(fds, count, -1);
            if (rc >= 0 || errno != EINTR) return rc;
        }
    }
    const uint64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        const int rc = poll(fds, count, PollTimeoutMs(deadline, MonotonicMs()));
        if (rc > 0) return rc;
        if (rc < 0 && errno != EINTR) return -1;
        // A time-out before the deadline ends one slice of a long wait.
        if (MonotonicMs() >= deadline) return 0;
    }
}
}  // namespace

WaitObject_t CreateWaitObject(int initiallySignalled) {
    WaitObject_t object = new (std::nothrow) WaitObjectPosix_t;
    if (!object) {
        errno = ENOMEM;
        return nullptr;
    }
    object->m_fd[0] = object->m_fd[1] = -1;
    if (pipe2(object->m_fd, O_CLOEXEC) != 0) {
        const int err = errno;
        delete object;
        errno = err;
        return nullptr;
    }
    const int flags = fcntl(object->m_fd[0], F_GETFL);
    if (flags < 0 || fcntl(object->m_fd[0], F_SETFL, flags | O_NONBLOCK) != 0 ||
        (initiallySignalled && SignalWaitObject(object) != 0)) {
        const int err = errno;
        CloseWaitObject(object);
        errno = err;
        return nullptr;
    }
    return object;
}

void CloseWaitObject(WaitObject_t object) {
    if (!object) return;
    for (int& fd : object->m_fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    delete object;
}

WaitObject_t DuplicateWaitObject(WaitObject_t source) {
    if (!source) {
        errno = EINVAL;
        return nullptr;
    }
    WaitObject_t copy = new (std::nothrow) WaitObjectPosix_t;
    if (!copy) {
        errno = ENOMEM;
        return nullptr;
    }
    copy->m_fd[0] = copy->m_fd[1] = -1;
    for (int i = 0; i < 2; ++i) {
        if (source->m_fd[i] < 0) continue;
        copy->m_fd[i] = fcntl(source->m_fd[i], F_DUPFD_CLOEXEC, 0);
        if (copy->m_fd[i] < 0) {
            const int err = errno;
            CloseWaitObject(copy);
            errno = err;
            return nullptr;
        }
    }
    return copy;
}

int SignalWaitObject(WaitObject_t object) {
    if (!object) {
        errno = EINVAL;
        return -1;
    }
    // Write only while nothing is pending, so the pipe never fills up.
    // Concurrent setters may both see it empty; the reader's single-byte
    // reset then leaves one byte, which still means "set".
    if (WaitObjectIsSignalled(object)) return 0;
    const char zero = 0;
    for (;;) {
        const ssize_t n = write(object->m_fd[1], &zero, 1);
        if (n == 1) return 0;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

int ResetWaitObject(WaitObject_t object) {
    if (!object) {
        errno = EINVAL;
        return -1;
    }
    char byte;
    for (;;) {
        const ssize_t n = read(object->m_fd[0], &byte, 1);
        if (n >= 0) return 0;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

int WaitObjectIsSignalled(WaitObject_t object) { return WaitObjectIsSignalled(object, 0); }

int WaitObjectIsSignalled(WaitObject_t object, uint32_t timeoutMs) {
    if (!object) {
        errno = EINVAL;
        return 0;
    }
    pollfd pfd{ReadEnd(object), POLLIN, 0};
    return PollUntil(&pfd, 1, timeoutMs) > 0 && (pfd.revents & POLLIN) != 0;
}

int WaitExWaitObject(WaitObject_t object, int bAlertable) {
    return WaitExWaitObjectWithTimeout(object, WAIT_OBJECT_INFINITE, bAlertable);
}

int WaitExWaitObjectWithTimeout(WaitObject_t object, uint32_t timeoutMs, int bAlertable) {
    size_t index = 0;
    return WaitExWaitMultipleObjectsWithTimeout(1, &object, timeoutMs, bAlertable, 0, &index);
}

int WaitExWaitMultipleObjects(size_t count, const WaitObject_t* objects, int bAlertable, int bWaitAll, size_t* pIndex) {
    return WaitExWaitMultipleObjectsWithTimeout(count, objects, WAIT_OBJECT_INFINITE, bAlertable, bWaitAll, pIndex);
}

int WaitExWaitMultipleObjectsWithTimeout(size_t count, const WaitObject_t* objects, uint32_t timeoutMs,
                                         int /*bAlertable*/, int /*bWaitAll*/, size_t* pIndex) {
    if (count == 0 || !objects) {
        errno = EINVAL;
        return -1;
    }
    std::vector<pollfd> fds(count);
    for (size_t i = 0; i < count; ++i) fds[i] = pollfd{ReadEnd(objects[i]), POLLIN, 0};
    for (;;) {
        const int rc = PollUntil(fds.data(), count, timeoutMs);
        if (rc < 0) return -1;
        if (rc == 0) {
            errno = ETIME;
            return -1;
        }
        for (size_t i = 0; i < count; ++i) {
            if (fds[i].revents != 0) {
                if (pIndex) *pIndex = i;
                return 0;
            }
        }
    }
}

bool IsValidWaitObject(const WaitObject_t& object) { return object != nullptr; }

void InitWaitObjectData(WaitObject_t& object) { object = nullptr; }
