// Reads one expression per line from standard input and prints its fully
// parenthesised tree, or "FAULT <text>", one line each. The oracle tests
// compare these lines with another parser's trees.

#include <iostream>
#include <string>

#include "core/interpreter/src/expression/expression.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    auto parsed = tavrin::interpreter::expression::parse(line);
    if (parsed) {
      std::cout << tavrin::interpreter::expression::debug_text(**parsed) << '\n';
    } else {
      std::cout << "FAULT " << parsed.error() << '\n';
    }
  }
  return 0;
}
