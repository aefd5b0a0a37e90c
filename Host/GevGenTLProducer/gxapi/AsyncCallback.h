#pragma once
// One-shot delivery on a thread of its own. The owner joins it (Join) before it
// goes; a join from the delivering thread itself lets that thread run out instead
// of waiting for itself.

#include "GxTypes.h"

#include <mutex>
#include <thread>

namespace GxImp {
namespace Posix {
class CAsyncCallback {
public:
    virtual ~CAsyncCallback();
    // Starts the thread that calls Deliver once. When no thread can be started, or
    // one was started before, GX_E_INTERNAL is returned and Deliver does not run.
    GXSTATUS Queue();
    // Waits until a started delivery has returned; at once when none was started.
    void Join();

protected:
    virtual void Deliver() = 0;

private:
    std::mutex m_lock;
    std::thread m_thread;
    bool m_queued = false;
};
}  // namespace Posix
}  // namespace GxImp
