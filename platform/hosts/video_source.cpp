#include "platform/hosts/video_source.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <cairo.h>

#include <cstring>

#include "core/base/diagnostic_log.h"

namespace tavrin::platform::hosts {

struct VideoSource::State {
  VideoSource* owner = nullptr;
  GstElement* pipeline = nullptr;
  GstElement* sink = nullptr;
  guint bus_watch = 0;
  mutable std::mutex lock;  // guards the frame below
  std::vector<std::uint8_t> pixels;
  int width = 0, height = 0, stride = 0;
  std::uint64_t frames = 0;
};

namespace {

GstFlowReturn on_sample(GstAppSink* sink, gpointer data) {
  auto* s = static_cast<VideoSource::State*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  GstCaps* caps = gst_sample_get_caps(sample);
  GstStructure* st = caps ? gst_caps_get_structure(caps, 0) : nullptr;
  int w = 0, h = 0;
  if (st && gst_structure_get_int(st, "width", &w) && gst_structure_get_int(st, "height", &h) && w > 0 && h > 0 &&
      w <= 16384 && h <= 16384) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w);
      const std::size_t row = static_cast<std::size_t>(w) * 4;
      const std::size_t src_stride = map.size / static_cast<std::size_t>(h);
      if (src_stride >= row) {
        std::lock_guard<std::mutex> g(s->lock);
        s->pixels.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) {
          std::memcpy(&s->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride)],
                      map.data + static_cast<std::size_t>(y) * src_stride, row);
        }
        s->width = w, s->height = h, s->stride = stride;
        ++s->frames;
      }
      gst_buffer_unmap(buffer, &map);
    }
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

gboolean on_bus(GstBus*, GstMessage* m, gpointer data) {
  auto* s = static_cast<VideoSource::State*>(data);
  switch (GST_MESSAGE_TYPE(m)) {
    case GST_MESSAGE_EOS:
      if (s->owner->end_of_stream) s->owner->end_of_stream();
      break;
    case GST_MESSAGE_ERROR: {
      GError* e = nullptr;
      gst_message_parse_error(m, &e, nullptr);
      const std::string why = e ? e->message : "error";
      if (e) g_error_free(e);
      diagnostic_log::log("platform", "video: " + why);
      if (s->owner->error) s->owner->error(why);
      break;
    }
    default:
      break;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

VideoSource::VideoSource(std::unique_ptr<State> s) : state_(std::move(s)) { state_->owner = this; }

Expected<std::unique_ptr<VideoSource>> VideoSource::create(const std::string& description) {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (!pipeline || error) {
    std::string why = error ? error->message : "no pipeline";
    if (error) g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    return fail("video_pipeline", why);
  }
  GstElement* sink = GST_IS_BIN(pipeline) ? gst_bin_get_by_name(GST_BIN(pipeline), "frames") : nullptr;
  if (!sink || !GST_IS_APP_SINK(sink)) {
    if (sink) gst_object_unref(sink);
    gst_object_unref(pipeline);
    return fail("video_pipeline", "no appsink named frames");
  }
  auto state = std::make_unique<State>();
  state->pipeline = pipeline;
  state->sink = sink;
  GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
  gst_app_sink_set_caps(GST_APP_SINK(sink), caps);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = on_sample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, state.get(), nullptr);
  GstBus* bus = gst_element_get_bus(pipeline);
  state->bus_watch = gst_bus_add_watch(bus, on_bus, state.get());
  gst_object_unref(bus);
  return std::unique_ptr<VideoSource>(new VideoSource(std::move(state)));
}

VideoSource::~VideoSource() {
  gst_element_set_state(state_->pipeline, GST_STATE_NULL);
  if (state_->bus_watch) g_source_remove(state_->bus_watch);
  gst_object_unref(state_->sink);
  gst_object_unref(state_->pipeline);
}

void VideoSource::play() { gst_element_set_state(state_->pipeline, GST_STATE_PLAYING); }
void VideoSource::pause() { gst_element_set_state(state_->pipeline, GST_STATE_PAUSED); }

composition::CairoSurfaceHolder VideoSource::frame() const {
  std::lock_guard<std::mutex> g(state_->lock);
  if (state_->width <= 0) return {};
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, state_->width, state_->height);
  const int stride = cairo_image_surface_get_stride(s);
  unsigned char* dst = cairo_image_surface_get_data(s);
  for (int y = 0; y < state_->height; ++y) {
    std::memcpy(dst + y * stride, &state_->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(state_->stride)],
                static_cast<std::size_t>(state_->width) * 4);
  }
  cairo_surface_mark_dirty(s);
  return composition::CairoSurfaceHolder(s);
}

std::uint64_t VideoSource::frames_received() const {
  std::lock_guard<std::mutex> g(state_->lock);
  return state_->frames;
}

}  // namespace tavrin::platform::hosts
