// The handle an observer gets when it subscribes: removes the observer when it goes away.
#ifndef OBSERVABLE_SUBSCRIPTION_H
#define OBSERVABLE_SUBSCRIPTION_H

#include <functional>
#include <utility>

namespace observable {

class unique_subscription {
public:
    unique_subscription() = default;
    explicit unique_subscription(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
    unique_subscription(unique_subscription&& other) noexcept : unsubscribe_(std::move(other.unsubscribe_)) {
        other.unsubscribe_ = nullptr;
    }
    unique_subscription& operator=(unique_subscription&& other) noexcept {
        if (this != &other) {
            unsubscribe();
            unsubscribe_ = std::move(other.unsubscribe_);
            other.unsubscribe_ = nullptr;
        }
        return *this;
    }
    unique_subscription(const unique_subscription&) = delete;
    unique_subscription& operator=(const unique_subscription&) = delete;
    ~unique_subscription() { unsubscribe(); }

    // Removes the observer now; harmless when the subject is already gone.
    void unsubscribe() {
        if (unsubscribe_) {
            auto f = std::move(unsubscribe_);
            unsubscribe_ = nullptr;
            f();
        }
    }
    // Keeps the observer for the subject's lifetime.
    void release() { unsubscribe_ = nullptr; }

private:
    std::function<void()> unsubscribe_;
};

}  // namespace observable

#endif
