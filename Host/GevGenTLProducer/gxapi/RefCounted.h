#pragma once
// Intrusive reference count of the transport objects handed out behind an
// interface; the last Release deletes on the releasing thread.

#include <atomic>
#include <cstdint>

namespace GxImp {
class CRefCounted {
public:
    CRefCounted() : m_RefCount(1) {}
    virtual ~CRefCounted() = default;
    CRefCounted(const CRefCounted&) = delete;
    CRefCounted& operator=(const CRefCounted&) = delete;

    void AddRef();
    // Deletes the object when the count reaches 0.
    void Release();

private:
    std::atomic<int64_t> m_RefCount;
};
}  // namespace GxImp
