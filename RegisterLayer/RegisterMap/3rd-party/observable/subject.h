// A subject notifies its observers, functions of one signature, in subscription order.
#ifndef OBSERVABLE_SUBJECT_H
#define OBSERVABLE_SUBJECT_H

#include <functional>
#include <memory>
#include <utility>

#include "collection.h"
#include "subscription.h"

namespace observable {

template <typename Signature>
class subject;

template <typename... Args>
class subject<void(Args...)> {
public:
    using observer_type = std::function<void(Args...)>;

    subject() : observers_(std::make_shared<detail::collection<observer_type>>()) {}
    subject(const subject&) = delete;
    subject& operator=(const subject&) = delete;

    // The observer stays until the returned handle is destroyed or unsubscribes.
    template <typename Observer>
    unique_subscription subscribe(Observer&& observer) {
        const auto id = observers_->insert(observer_type(std::forward<Observer>(observer)));
        std::weak_ptr<detail::collection<observer_type>> weak = observers_;
        return unique_subscription([weak, id] {
            if (auto observers = weak.lock()) observers->remove(id);
        });
    }

    // Calls every observer with the arguments; an observer's exception ends the walk and
    // reaches the caller.
    template <typename... ActualArgs>
    void notify(ActualArgs&&... args) const {
        observers_->apply([&](const observer_type& observer) { observer(args...); });
    }

    bool empty() const { return observers_->empty(); }

private:
    std::shared_ptr<detail::collection<observer_type>> observers_;
};

}  // namespace observable

#endif
