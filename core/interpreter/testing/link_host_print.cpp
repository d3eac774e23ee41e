// Reads one host text per line from standard input and prints its ASCII
// form as the link reader gives it, or "FAULT", one line each.

#include <iostream>
#include <string>

#include "core/interpreter/src/expression/link.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    auto host = tavrin::interpreter::link::parse_host(line);
    std::cout << (host ? host->text : std::string("FAULT")) << '\n';
  }
  return 0;
}
