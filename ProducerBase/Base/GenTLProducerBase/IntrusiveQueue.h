// Doubly linked queue threaded through its items, with an optional wait object that is
// set exactly while the queue holds items. Constant time, no allocation. No lock: the
// owning stream's lock covers every call.
#ifndef GENTLPRODUCERBASE_INTRUSIVEQUEUE_H
#define GENTLPRODUCERBASE_INTRUSIVEQUEUE_H

#include <GenTLProducerBase/GenTLTrace.h>
#include <PlatformHelper/WaitObject.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

// A broken queue invariant is a framework bug, never consumer input: stop at once.
#define GENTL_QUEUE_CHECK(cond)                                                                        \
    do {                                                                                               \
        if (!(cond)) {                                                                                 \
            std::fprintf(stderr, "queue invariant violated: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                              \
        }                                                                                              \
    } while (0)

class CIntrusiveQueueEvent {
public:
    CIntrusiveQueueEvent() : m_waitObject(nullptr) {}
    CIntrusiveQueueEvent(const CIntrusiveQueueEvent&) = delete;
    CIntrusiveQueueEvent& operator=(const CIntrusiveQueueEvent&) = delete;
    ~CIntrusiveQueueEvent() { Clear(); }

    // Creates the wait object (closing an existing one first); false when the pipe
    // cannot be created, leaving no wait object.
    bool Init(bool initiallySet) {
        Clear();
        m_waitObject = CreateWaitObject(initiallySet ? 1 : 0);
        return m_waitObject != nullptr;
    }
    void Clear() {
        if (m_waitObject) CloseWaitObject(m_waitObject);
        m_waitObject = nullptr;
    }
    void Signal() {
        if (m_waitObject) SignalWaitObject(m_waitObject);
    }
    void Reset() {
        if (m_waitObject) ResetWaitObject(m_waitObject);
    }
    WaitObject_t GetWaitObject() const { return m_waitObject; }

private:
    WaitObject_t m_waitObject;
};

template <class Item, class Event>
class CIntrusiveQueue {
public:
    CIntrusiveQueue() : m_pHead(nullptr), m_pTail(nullptr), m_itemCount(0) {}
    CIntrusiveQueue(const CIntrusiveQueue&) = delete;
    CIntrusiveQueue& operator=(const CIntrusiveQueue&) = delete;
    ~CIntrusiveQueue() { clear(); }

    void move_back(Item* item) {
        Detach(item);
        item->previous = m_pTail;
        item->next = nullptr;
        if (m_pTail)
            m_pTail->next = item;
        else
            m_pHead = item;
        m_pTail = item;
        Attached(item);
    }

    void move_front(Item* item) {
        Detach(item);
        item->next = m_pHead;
        item->previous = nullptr;
        if (m_pHead)
            m_pHead->previous = item;
        else
            m_pTail = item;
        m_pHead = item;
        Attached(item);
    }

    void removeImpl(Item* item) {
        GENTL_QUEUE_CHECK(item && item->pQueue == this && m_itemCount > 0);
        if (item->previous) {
            GENTL_QUEUE_CHECK(item->previous->next == item);
            item->previous->next = item->next;
        } else {
            GENTL_QUEUE_CHECK(m_pHead == item);
            m_pHead = item->next;
        }
        if (item->next) {
            GENTL_QUEUE_CHECK(item->next->previous == item);
            item->next->previous = item->previous;
        } else {
            GENTL_QUEUE_CHECK(m_pTail == item);
            m_pTail = item->previous;
        }
        item->next = item->previous = nullptr;
        item->pQueue = nullptr;
        --m_itemCount;
        if (m_itemCount == 0) {
            GENTL_QUEUE_CHECK(!m_pHead && !m_pTail);
            m_event.Reset();
        }
    }

    bool empty() const { return m_itemCount == 0; }
    size_t size() const { return m_itemCount; }
    Item* front() const { return m_pHead; }
    Item* back() const { return m_pTail; }
    bool holds(const Item* item) const { return item && item->pQueue == this; }

    void clear() {
        while (m_pHead) removeImpl(m_pHead);
    }

    Event& GetEvent() { return m_event; }

    // Gives the queue a wait object, set at once when the queue already holds items.
    bool InitEvent() { return m_event.Init(!empty()); }

private:
    void Detach(Item* item) {
        GENTL_QUEUE_CHECK(item != nullptr);
        CIntrusiveQueue* old = item->pQueue;
        if (old) {
            old->removeImpl(item);
            if (GenTLTraceOn(0x40, 5))
                GenTLTrace("new Queue=%p old Queue=%p Item=%p", static_cast<void*>(this), static_cast<void*>(old),
                           static_cast<void*>(item));
        } else if (GenTLTraceOn(0x40, 5)) {
            GenTLTrace("New item: new Queue=%p Item=%p", static_cast<void*>(this), static_cast<void*>(item));
        }
    }

    void Attached(Item* item) {
        item->pQueue = this;
        ++m_itemCount;
        // Sets only when no byte is pending, so the object holds at most one byte.
        m_event.Signal();
    }

    Item* m_pHead;
    Item* m_pTail;
    size_t m_itemCount;
    Event m_event;
};

#endif
