#include "core/base/owner_thread.h"

#include "core/base/thread_name.h"

namespace tavrin::base {

OwnerThread::OwnerThread(std::string_view type)
    : type_(type), owner_(std::this_thread::get_id()), owner_name_(current_thread_name()) {}

void OwnerThread::bind_to_current() {
  owner_ = std::this_thread::get_id();
  owner_name_ = current_thread_name();
}

void OwnerThread::check(std::string_view entry, const char* file, unsigned line, unsigned column) const {
  if (is_owner()) return;
  panic("the core takes " + std::string(entry) + " on the thread that started it: " + type_ +
            " belongs to thread " + owner_name_ + ", called on thread " + current_thread_name(),
        file, line, column);
}

}  // namespace tavrin::base
