#include "AsyncCallback.h"

#include <system_error>

namespace GxImp {
namespace Posix {
CAsyncCallback::~CAsyncCallback() { Join(); }

GXSTATUS CAsyncCallback::Queue() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_queued) return GX_E_INTERNAL;
    try {
        m_thread = std::thread([this] { Deliver(); });
    } catch (const std::system_error&) {
        return GX_E_INTERNAL;
    }
    m_queued = true;
    return GX_STATUS_SUCCESS;
}

void CAsyncCallback::Join() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        thread = std::move(m_thread);
    }
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();  // called from inside the delivery: it ends right after
    else
        thread.join();
}
}  // namespace Posix
}  // namespace GxImp
