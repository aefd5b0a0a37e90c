#include "AsyncCallback.h"

#include <pthread.h>

namespace GxImp
{
namespace Posix
{
void* CAsyncCallback::Start(void* self)
{
    static_cast<CAsyncCallback*>(self)->Deliver();
    return nullptr;
}

GXSTATUS CAsyncCallback::Queue()
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return GX_E_INTERNAL;
    GXSTATUS status = GX_STATUS_SUCCESS;
    pthread_t thread;
    if (pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) != 0
        || pthread_create(&thread, &attributes, &CAsyncCallback::Start, this) != 0)
        status = GX_E_INTERNAL;
    pthread_attr_destroy(&attributes);
    return status;
}
} // namespace Posix
} // namespace GxImp
