#include "RefCounted.h"

#include <cassert>

namespace GxImp {
void CRefCounted::AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

void CRefCounted::Release() {
    const int64_t previous = m_RefCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(previous > 0);
    if (previous == 1) delete this;
}
}  // namespace GxImp
