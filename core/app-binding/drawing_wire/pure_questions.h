#pragma once

// The answers of the pure questions, which need no running session: any
// thread may ask them, with a null handle.

#include <optional>

#include "core/app-binding/drawing_wire/answers.h"
#include "core/app-binding/drawing_wire/to_core.h"

namespace tavrin::drawing_wire {

// The answer of a pure question, or none when the component that answers its
// kind is not part of this build.
[[nodiscard]] std::optional<ToCoreAnswer> pure_answer(const ToCore& message);

}  // namespace tavrin::drawing_wire
