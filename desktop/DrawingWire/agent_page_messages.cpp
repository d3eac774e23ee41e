#include "desktop/DrawingWire/agent_page_messages.h"

namespace tavrin::desktop::drawing_wire {

namespace {

// A message of the wire nests at most 128 deep; the envelope and the message
// take two of those levels.
constexpr int kDeepestPageData = 126;

}  // namespace

std::optional<ToldMessage> AgentPageMessages::try_pictures_stood(AgentPagePicturesNumber pictures,
                                                                 const WrittenJson& blocks,
                                                                 const std::optional<std::string>& control_path) {
  if (blocks.depth() > kDeepestPageData) return std::nullopt;
  writer_.begin(178, 3);
  out().head(0x00, pictures.raw_value);
  blocks.write_to(out());
  if (control_path) {
    out().text(*control_path);
  } else {
    out().null();
  }
  return ToldMessage{written()};
}

ToldMessage AgentPageMessages::pictures_let_go(AgentPagePicturesNumber pictures) {
  writer_.begin(179, 1);
  out().head(0x00, pictures.raw_value);
  return {written()};
}

void AgentPageMessages::begin_place(std::uint64_t kind, AgentPagePicturesNumber pictures,
                                    const PagePicturePlace& place) {
  writer_.begin(kind, 2);
  out().head(0x00, pictures.raw_value);
  out().head(0xA0, place.item ? 2 : 1);
  out().head(0x00, 0);
  out().head(0x00, place.block);
  if (place.item) {
    out().head(0x00, 1);
    out().head(0x00, *place.item);
  }
}

ToldMessage AgentPageMessages::picture_wanted(AgentPagePicturesNumber pictures, const PagePicturePlace& place) {
  begin_place(180, pictures, place);
  return {written()};
}

AskedMessage<std::optional<ImagePicture>> AgentPageMessages::picture(AgentPagePicturesNumber pictures,
                                                                     const PagePicturePlace& place) {
  begin_place(181, pictures, place);
  return {answer_forms::agent_page_picture, written()};
}

ToldMessage AgentPageMessages::picture_unreadable(AgentPagePicturesNumber pictures, const PagePicturePlace& place) {
  begin_place(182, pictures, place);
  return {written()};
}

ToldMessage AgentPageMessages::control_press(AgentPagePicturesNumber pictures, std::string_view item,
                                             const PageControlPart& part) {
  const auto which = case_numbers::checked(part.which, PageControlPartCase::Star, "AgentPageMessages::control_press");
  writer_.begin(191, 3);
  out().head(0x00, pictures.raw_value);
  out().text(item);
  const bool second = part.which == PageControlPartCase::Option || part.which == PageControlPartCase::Star;
  out().head(0x80, second ? 2 : 1);
  out().head(0x00, which);
  if (part.which == PageControlPartCase::Option) out().head(0x00, part.index);
  if (part.which == PageControlPartCase::Star) out().head(0x00, part.step);
  return {written()};
}

}  // namespace tavrin::desktop::drawing_wire
