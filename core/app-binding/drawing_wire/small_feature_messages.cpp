#include "core/app-binding/drawing_wire/small_feature_messages.h"

#include <utility>

namespace tavrin::drawing_wire {

using cbor::Places;
using cbor::Reader;

std::string_view text_share_end_word(TextShareEnd end) {
  switch (end) {
    case TextShareEnd::not_stood: return "not_stood";
    case TextShareEnd::dismissed: return "dismissed";
    case TextShareEnd::shared: return "shared";
  }
  return "not_stood";
}

Result<std::optional<SmallFeatureMessage>> read_small_feature_message(std::uint64_t kind, Reader& reader,
                                                                     Places& places) {
  using Read = std::optional<SmallFeatureMessage>;
  const auto number = [&]() { return places.read(reader, &Reader::read_unsigned); };
  switch (kind) {
    case 185: {
      ChatComposerDictationPress press;
      TAVRIN_TRY_ASSIGN(press.feed, number());
      TAVRIN_TRY_ASSIGN(const std::optional<std::string_view> language,
                        places.read_optional(reader, &Reader::read_text));
      if (language) press.language = std::string(*language);
      return Read(DictationToCore{std::move(press)});
    }
    case 186: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t feed, number());
      return Read(DictationToCore{ChatComposerDictationCancel{feed}});
    }
    case 205: {
      TAVRIN_TRY_ASSIGN(const bool stood, places.read(reader, &Reader::read_bool));
      return Read(AppIconStood{stood});
    }
    case 131: {
      IssueMediaPicked picked;
      TAVRIN_TRY_ASSIGN(picked.request, number());
      TAVRIN_TRY_ASSIGN(picked.paths, places.read(reader, &Reader::read_text_list));
      return Read(std::move(picked));
    }
    case 106: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t share, number());
      return Read(TextShareToCore{TextShareStood{share}});
    }
    case 107: {
      TextShareEnded ended;
      TAVRIN_TRY_ASSIGN(ended.share, number());
      TAVRIN_TRY(places.take());
      TAVRIN_TRY_ASSIGN(ended.end, cbor::read_enum(reader, "a case of the end of a text share",
                                                   cbor::cases_below<TextShareEnd>(3)));
      return Read(TextShareToCore{ended});
    }
    case 166: {
      TAVRIN_TRY_ASSIGN(const std::uint64_t run, number());
      return Read(WebViewDecideFilePanel{run});
    }
    case 210: {
      TAVRIN_TRY_ASSIGN(std::vector<std::string> items, places.read(reader, &Reader::read_text_list));
      return Read(ShareReceived{std::move(items)});
    }
    default:
      return Read();
  }
}

}  // namespace tavrin::drawing_wire
