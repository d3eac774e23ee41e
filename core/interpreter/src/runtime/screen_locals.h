#pragma once

// The starting locals of a new screen instance: every local its compiled
// definition tree names, from props that name a local (at the starting
// value of the type the prop requires), from write paths into locals, and
// from the locals actions write. A name is either set (its value replaced,
// its place kept) or declared (null, only when it is not there yet), so a
// name's starting value is that of the last set that touched it.
//
// Owner: the interpreter kernel's thread, when it creates an instance.

#include <string>

#include "core/base/json_value.h"
#include "core/interpreter/src/compile/compiler/compiled_node.h"
#include "core/interpreter/src/vocabulary/vocabulary_document.h"

namespace tavrin::interpreter::runtime {

struct ScreenLocals {
  // Adds the names of `node` and of everything below it. The vocabulary
  // gives the type a local-name prop requires.
  static void collect(const compile::CompiledNode& node, const vocabulary::VocabularyDocument& vocabulary,
                      json::JsonObject& locals);
  // Adds the names the actions and their nested actions write.
  static void collect_actions(const std::vector<compile::CompiledAction>& actions, json::JsonObject& locals);
  // Null, unless the name is there already.
  static void declare(const std::string& name, json::JsonObject& locals);
};

}  // namespace tavrin::interpreter::runtime
