#pragma once
// Recursive critical section and its scope guard; every critical section of
// the transport is recursive.

#include <mutex>

namespace GxImp {
namespace Posix {
class CCriticalSection {
public:
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    bool TryEnter() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

class CLock {
public:
    explicit CLock(CCriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CLock() { m_section.Leave(); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    CCriticalSection& m_section;
};
}  // namespace Posix

typedef Posix::CCriticalSection CriticalSection_t;
typedef Posix::CCriticalSection RecursiveCriticalSection_t;
}  // namespace GxImp
