#pragma once

// Pure checks on texts the user types or that come with files and links: the
// typed contact query normalised and classified as a phone number or a handle,
// a host and its parent domains for link matching, and whether a chat file
// opens as a document. A host name itself is checked by `is_origin_host`
// (host_names.h).
//
// Pure; any thread. Inputs are UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::client_protocol {

// NFKC; format characters dropped; dashes (and U+30FC) made "-"; white space
// made a plain space; plain spaces trimmed at both ends.
[[nodiscard]] std::string normalize_typed_text(std::string_view text);
// At least one ASCII digit, and nothing but ASCII digits and "+-(). ".
[[nodiscard]] bool looks_like_phone(std::string_view text);
// 3 to 20 characters of "0"-"9", "a"-"z" and "_".
[[nodiscard]] bool is_valid_handle_syntax(std::string_view text);
// The host, then its parent domains down to the shortest kept suffix (two
// labels; three when the last label has two characters and the one before it
// fewer than four). An IPv4 address or a text holding ":" gives only itself.
[[nodiscard]] std::vector<std::string> host_with_parent_domains(std::string_view host);
// Whether the part after the last "." (lowercased) is one of the document
// extensions; a name without one, or one that is only "." and an extension,
// has none.
[[nodiscard]] bool has_document_extension(std::string_view file_name);
// A chat file opens as a document when its name has a document extension and
// its record's state is 2.
[[nodiscard]] bool chat_file_opens_as_document(std::string_view file_name, int state);

}  // namespace tavrin::client_protocol
