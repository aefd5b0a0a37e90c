#ifndef GENTLPRODUCERBASE_LOCK_H
#define GENTLPRODUCERBASE_LOCK_H

#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/lock_types.hpp>

// The module lock: recursive because operations nest on one thread (register-space
// callbacks run inside port reads and may call the module again).
typedef boost::recursive_mutex Lock_t;
typedef boost::unique_lock<Lock_t> scoped_lock;

#endif
