// A list of observer functions that can be walked, added to and removed from by several
// threads at once without a lock. A walk never frees a node: removed nodes are only marked
// and are unlinked later, when no walk is in progress.
#ifndef OBSERVABLE_COLLECTION_H
#define OBSERVABLE_COLLECTION_H

#include <atomic>
#include <cstddef>
#include <thread>
#include <utility>

namespace observable {
namespace detail {

template <typename ValueType>
class collection {
public:
    using id = std::size_t;

    collection() = default;
    collection(const collection&) = delete;
    collection& operator=(const collection&) = delete;

    // Nobody walks a collection that is being destroyed.
    ~collection() {
        for (node* n = head_.load(); n != nullptr; n = n->next.load()) n->deleted = true;
        pending_gc_ = true;
        gc();
    }

    // Appends the element; observers are called in the order they were inserted.
    id insert(ValueType element) {
        node* fresh = new node(std::move(element), ++last_id_);
        const id result = fresh->node_id;
        walk_guard guard(*this);
        std::atomic<node*>* link = &head_;
        while (true) {
            node* expected = nullptr;
            if (link->compare_exchange_weak(expected, fresh)) break;
            if (expected != nullptr) link = &expected->next;
        }
        return result;
    }

    // Marks the element deleted; it is freed once no walk is in progress.
    bool remove(id node_id) {
        bool found = false;
        {
            walk_guard guard(*this);
            for (node* n = head_.load(); n != nullptr; n = n->next.load()) {
                if (n->node_id == node_id && !n->deleted.exchange(true)) {
                    found = true;
                    break;
                }
            }
            if (found) pending_gc_ = true;
        }
        return found;
    }

    bool empty() const {
        bool any = false;
        const_cast<collection*>(this)->apply([&any](const ValueType&) { any = true; });
        return !any;
    }

    // Calls action with every element that is not deleted, in list order.
    template <typename Action>
    void apply(Action&& action) {
        walk_guard guard(*this);
        for (node* n = head_.load(); n != nullptr; n = n->next.load()) {
            if (!n->deleted) action(n->element);
        }
    }

    // Unlinks and frees deleted nodes when no walk is in progress; otherwise the last
    // walk to end does it.
    void gc() {
        if (!pending_gc_) return;
        bool expected = false;
        if (!gc_active_.compare_exchange_strong(expected, true)) return;
        if (block_gc_.load() == 0) {
            pending_gc_ = false;
            std::atomic<node*>* link = &head_;
            while (node* current = link->load()) {
                if (current->deleted) {
                    link->store(current->next.load());
                    delete current;
                } else {
                    link = &current->next;
                }
            }
        }
        gc_active_ = false;
    }

private:
    struct node {
        node(ValueType e, id i) : element(std::move(e)), node_id(i) {}
        std::atomic<node*> next{nullptr};
        ValueType element;
        std::atomic<bool> deleted{false};
        id node_id;
    };

    // Blocks freeing for the walk's duration; waits out a freeing pass already running.
    class walk_guard {
    public:
        explicit walk_guard(collection& c) : c_(c) {
            ++c_.block_gc_;
            while (c_.gc_active_.load()) std::this_thread::yield();
        }
        ~walk_guard() {
            if (--c_.block_gc_ == 0) c_.gc();
        }
        walk_guard(const walk_guard&) = delete;
        walk_guard& operator=(const walk_guard&) = delete;

    private:
        collection& c_;
    };

    std::atomic<node*> head_{nullptr};
    std::atomic<std::size_t> block_gc_{0};
    std::atomic<bool> gc_active_{false};
    std::atomic<id> last_id_{0};
    std::atomic<bool> pending_gc_{false};
};

}  // namespace detail
}  // namespace observable

#endif
