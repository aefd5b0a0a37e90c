#pragma once
// Intrusive reference count of the transport objects handed out behind an
// interface; the last Release deletes on the releasing thread.

#include <atomic>
#include <cassert>
#include <cstdint>

namespace GxImp
{
class CRefCounted
{
public:
    CRefCounted() : m_RefCount(1) {}
    virtual ~CRefCounted() = default;
    CRefCounted(const CRefCounted&) = delete;
    CRefCounted& operator=(const CRefCounted&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        const int64_t previous = m_RefCount.fetch_sub(1, std::memory_order_acq_rel);
        assert(previous > 0);
        if (previous == 1)
            delete this;
    }

private:
    std::atomic<int64_t> m_RefCount;
};
} // namespace GxImp
