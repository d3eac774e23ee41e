#include "core/app-binding/drawing_wire/batch.h"

namespace tavrin::drawing_wire {

namespace cbor_out = render::wire::cbor;

namespace {

constexpr std::uint64_t kFormatVersion = 3;
constexpr std::uint64_t kBatchForm = 1;

struct KindOf {
  std::uint64_t operator()(const RenderMessage&) const { return 1; }
  std::uint64_t operator()(const WindowChange&) const { return 2; }
  std::uint64_t operator()(const InstanceGone&) const { return 3; }
  std::uint64_t operator()(const AccountEnded&) const { return 5; }
  std::uint64_t operator()(const AnswerLinkReceived&) const { return 61; }
  std::uint64_t operator()(const WindowAppearance&) const { return 75; }
  // The cases that carry their own kind number, or know it.
  template <class M>
  std::uint64_t operator()(const M& m) const {
    if constexpr (requires { M::kKind; }) {
      return M::kKind;
    } else {
      return m.kind();
    }
  }
};

struct Encode {
  cbor_out::Output& out;

  void operator()(const RenderMessage& m) const {
    cbor_out::write_array_head(out, 4);
    cbor_out::write_uint(out, 1);
    cbor_out::write_uint(out, m.window);
    cbor_out::write_uint(out, m.instance);
    cbor_out::write_bytes(out, m.tree);
  }
  void operator()(const WindowChange& m) const {
    cbor_out::write_array_head(out, 3);
    cbor_out::write_uint(out, 2);
    cbor_out::write_uint(out, m.window);
    cbor_out::write_bytes(out, m.change);
  }
  void operator()(const InstanceGone& m) const {
    cbor_out::write_array_head(out, 3);
    cbor_out::write_uint(out, 3);
    cbor_out::write_uint(out, m.window);
    cbor_out::write_uint(out, m.instance);
  }
  void operator()(const AccountEnded&) const {
    cbor_out::write_array_head(out, 1);
    cbor_out::write_uint(out, 5);
  }
  void operator()(const AnswerLinkReceived&) const {
    cbor_out::write_array_head(out, 1);
    cbor_out::write_uint(out, 61);
  }
  void operator()(const WindowAppearance& m) const {
    cbor_out::write_array_head(out, 2);
    cbor_out::write_uint(out, 75);
    cbor_out::write_uint(out, static_cast<std::uint8_t>(m.mode));
  }
  // The cases written by their own `encode_message`.
  template <class M>
  void operator()(const M& m) const {
    encode_message(m, out);
  }
};

}  // namespace

std::uint64_t ToDrawing::kind() const { return std::visit(KindOf{}, message_); }

void ToDrawing::encode(cbor_out::Output& out) const { std::visit(Encode{out}, message_); }

std::vector<std::uint8_t> encode_batch(const Batch& batch) {
  cbor_out::Output out;
  cbor_out::write_array_head(out, 3);
  cbor_out::write_uint(out, kFormatVersion);
  cbor_out::write_uint(out, kBatchForm);
  cbor_out::write_array_head(out, 2);
  if (batch.answer) {
    cbor_out::write_array_head(out, 2);
    cbor_out::write_uint(out, batch.answer->kind());
    batch.answer->encode_fields(out);
  } else {
    cbor_out::write_null(out);
  }
  cbor_out::write_array_head(out, batch.messages.size());
  for (const ToDrawing& message : batch.messages) message.encode(out);
  return out;
}

}  // namespace tavrin::drawing_wire
