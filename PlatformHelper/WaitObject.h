#pragma once
// Wait objects: a pipe whose read end is readable while the object is set.
// At most one byte is ever pending; waits only observe, whoever takes the
// data resets the object. All functions keep errno of the failing call.

#include <cstddef>
#include <cstdint>

struct WaitObjectPosix_t {
    int m_fd[2];  // [0] read end (non-blocking), [1] write end; -1 when not open
};

// A null WaitObject_t is a valid value meaning "no object".
typedef WaitObjectPosix_t* WaitObject_t;

// Pass as timeout to wait without limit.
constexpr uint32_t WAIT_OBJECT_INFINITE = 0xFFFFFFFFu;

WaitObject_t CreateWaitObject(int initiallySignalled);
void CloseWaitObject(WaitObject_t object);
WaitObject_t DuplicateWaitObject(WaitObject_t source);

// 0 on success, -1 with errno (EINVAL for a null object).
int SignalWaitObject(WaitObject_t object);
int ResetWaitObject(WaitObject_t object);

// Non-zero when the object is set now / becomes set within timeoutMs.
int WaitObjectIsSignalled(WaitObject_t object);
int WaitObjectIsSignalled(WaitObject_t object, uint32_t timeoutMs);

// 0 when set; -1 with errno (ETIME on time-out). bAlertable is accepted for
// interface compatibility and has no effect.
int WaitExWaitObject(WaitObject_t object, int bAlertable);
int WaitExWaitObjectWithTimeout(WaitObject_t object, uint32_t timeoutMs, int bAlertable);

// One poll over all objects; on success *pIndex receives the lowest index whose
// read end reports any event. bWaitAll is accepted and not supported (any one
// object ends the wait).
int WaitExWaitMultipleObjects(size_t count, const WaitObject_t* objects, int bAlertable, int bWaitAll, size_t* pIndex);
int WaitExWaitMultipleObjectsWithTimeout(size_t count, const WaitObject_t* objects, uint32_t timeoutMs, int bAlertable,
                                         int bWaitAll, size_t* pIndex);

bool IsValidWaitObject(const WaitObject_t& object);
void InitWaitObjectData(WaitObject_t& object);
