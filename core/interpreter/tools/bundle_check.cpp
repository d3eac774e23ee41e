// tavrin-bundle-check VOCAB BUNDLE: compiles a bundle text against a
// vocabulary document and prints "ok", or the first fault, exiting 1.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/interpreter/src/bundle/store/chain.h"
#include "core/interpreter/src/compile/loaded_definition.h"
#include "core/interpreter/src/vocabulary/vocabulary_document.h"

namespace {

bool read_file(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream bytes;
  bytes << in.rdbuf();
  out = bytes.str();
  return true;
}

int fault(const std::string& text) {
  std::printf("%s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavrin::interpreter;
  if (argc != 3) return fault("usage: tavrin-bundle-check VOCAB BUNDLE");
  std::string vocabulary_text;
  std::string bundle_text;
  if (!read_file(argv[1], vocabulary_text)) return fault(std::string("cannot read ") + argv[1]);
  if (!read_file(argv[2], bundle_text)) return fault(std::string("cannot read ") + argv[2]);
  auto vocabulary = vocabulary::parse_document(vocabulary_text);
  if (!vocabulary) return fault("vocabulary: " + vocabulary.error());
  auto entry = bundle::read_entry(bundle_text);
  if (!entry) return fault(entry.error().describe());
  auto complete = bundle::complete_from_lines(std::move(*entry));
  if (!complete) return fault("chunks named by the manifest are not all in the file");
  const compile::ChunkSet chunks{complete->manifest, complete->chunks};
  // Without a stand-in the node compiler compiles every screen and component.
  auto compiled = compile::compile_chunk_set(chunks, compile::VocabularyIdentity{}, *vocabulary, {});
  if (!compiled) return fault(compiled.error());
  std::printf("ok\n");
  return 0;
}
