#pragma once

// The owner-thread rule. A class that is not thread-safe names its owner
// thread in its header, holds an `OwnerThread` and checks it at every public
// entry and in its destructor, in release builds too. On any other thread the
// check ends the process through the panic road with
//   "the core takes {entry} on the thread that started it: {type} belongs to
//    thread {owner name}, called on thread {caller name}"
// and the panic's place is the entry that checked.
//
// Any thread may check; the owner is fixed when the checker is made (the
// making thread) or rebound once by `bind_to_current` (a class made on one
// thread and handed to its owner).

#include <string>
#include <string_view>
#include <thread>

#include "core/base/panic.h"

namespace tavrin::base {

class OwnerThread {
 public:
  // Owned by the calling thread. `type` names the owning class in the text.
  explicit OwnerThread(std::string_view type);

  // Ends the process unless called on the owner thread.
  void check(std::string_view entry, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
             unsigned column = TAVRIN_CALLER_COLUMN) const;
  [[nodiscard]] bool is_owner() const { return std::this_thread::get_id() == owner_; }
  // Makes the calling thread the owner.
  void bind_to_current();

  [[nodiscard]] const std::string& type() const { return type_; }
  [[nodiscard]] const std::string& owner_name() const { return owner_name_; }

 private:
  std::string type_;
  std::thread::id owner_;
  std::string owner_name_;
};

}  // namespace tavrin::base
