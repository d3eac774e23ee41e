#include "core/client-protocol/typed_text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

namespace tavrin::client_protocol {
namespace {

bool is_typed_space(UChar32 c) {
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x3000) return true;
  if (c >= 0x2000 && c <= 0x20FF) {
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
  }
  return false;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::array<std::string_view, 39> kDocumentExtensions = {
    "doc",  "docx", "rtf",  "txt",  "odt",  "xls",  "xlsx", "ods",  "ppt",  "pptx", "odp",  "key",  "pages",
    "numbers", "hwp", "hwpx", "pdf", "png", "jpg",  "jpeg", "gif",  "bmp",  "tif",  "tiff", "webp", "heic",
    "heif", "mp3",  "m4a",  "wav",  "aac",  "ogg",  "flac", "mp4",  "mov",  "m4v",  "avi",  "mkv",  "webm"};

}  // namespace

std::string normalize_typed_text(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString normal = U_SUCCESS(status) ? nfkc->normalize(source, status) : source;
  if (U_FAILURE(status)) normal = source;
  icu::UnicodeString mapped;
  for (int32_t i = 0; i < normal.length();) {
    const UChar32 c = normal.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) == U_FORMAT_CHAR) continue;
    if (u_hasBinaryProperty(c, UCHAR_DASH) || c == 0x30FC) {
      mapped.append(UChar32{'-'});
    } else if (is_typed_space(c)) {
      mapped.append(UChar32{' '});
    } else {
      mapped.append(c);
    }
  }
  std::string out;
  mapped.toUTF8String(out);
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

bool looks_like_phone(std::string_view text) {
  bool digit = false;
  for (const char c : text) {
    if (is_ascii_digit(c)) {
      digit = true;
    } else if (std::string_view("+-(). ").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return digit;
}

bool is_valid_handle_syntax(std::string_view text) {
  // Every accepted character is one ASCII byte, so bytes count characters.
  if (text.size() < 3 || text.size() > 20) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || c == '_'; });
}

std::vector<std::string> host_with_parent_domains(std::string_view host) {
  std::vector<std::string> out{std::string(host)};
  if (host.find(':') != std::string_view::npos) return out;
  std::vector<std::string_view> labels;
  for (std::size_t start = 0;;) {
    const std::size_t dot = host.find('.', start);
    labels.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  const bool numeric = std::all_of(labels.begin(), labels.end(), [](std::string_view label) {
    return std::all_of(label.begin(), label.end(), is_ascii_digit);
  });
  if (numeric) return out;
  const std::size_t n = labels.size();
  const bool country_second_level = n >= 2 && labels[n - 1].size() == 2 && labels[n - 2].size() < 4;
  const std::size_t shortest = country_second_level ? 3 : 2;
  for (std::size_t drop = 1; n > shortest && drop <= n - shortest; ++drop) {
    std::string parent;
    for (std::size_t i = drop; i < n; ++i) {
      if (i > drop) parent += '.';
      parent += labels[i];
    }
    out.push_back(std::move(parent));
  }
  return out;
}

bool has_document_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size()) return false;
  std::string extension(file_name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return std::find(kDocumentExtensions.begin(), kDocumentExtensions.end(), extension) != kDocumentExtensions.end();
}

bool chat_file_opens_as_document(std::string_view file_name, int state) {
  return state == 2 && has_document_extension(file_name);
}

}  // namespace tavrin::client_protocol
