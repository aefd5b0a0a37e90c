#pragma once
// One-shot delivery on a detached thread. The object must outlive the
// delivery; its owner serialises against it.

#include "GxTypes.h"

namespace GxImp
{
namespace Posix
{
class CAsyncCallback
{
public:
    virtual ~CAsyncCallback() = default;
    // Starts a detached thread that calls Deliver once. When no thread can be
    // started, GX_E_INTERNAL is returned and Deliver does not run.
    GXSTATUS Queue();

protected:
    virtual void Deliver() = 0;

private:
    static void* Start(void* self);
};
} // namespace Posix
} // namespace GxImp
