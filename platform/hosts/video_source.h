#pragma once

// Video frames for drawing: a GStreamer pipeline ending in an appsink that
// delivers BGRx frames. The streaming thread copies each frame under the
// source's lock; the drawing thread takes the latest one as a Cairo
// surface. The pipeline's bus is watched on the drawing thread's main
// context (the default one), so end of stream and errors arrive there.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/expected.h"
#include "platform/composition/painter.h"

namespace tavrin::platform::hosts {

class VideoSource {
 public:
  // `pipeline` is a gst-launch description whose last element is
  // "appsink name=frames"; caps of BGRx are forced onto that sink.
  // Failure code "video_pipeline".
  [[nodiscard]] static Expected<std::unique_ptr<VideoSource>> create(const std::string& pipeline);
  ~VideoSource();
  VideoSource(const VideoSource&) = delete;
  VideoSource& operator=(const VideoSource&) = delete;

  void play();
  void pause();
  // The latest frame (an RGB24 surface in device pixels), or empty before
  // the first one.
  [[nodiscard]] composition::CairoSurfaceHolder frame() const;
  [[nodiscard]] std::uint64_t frames_received() const;

  // Heard on the drawing thread.
  std::function<void()> end_of_stream;
  std::function<void(std::string)> error;

  struct State;

 private:
  explicit VideoSource(std::unique_ptr<State> s);
  std::unique_ptr<State> state_;
};

}  // namespace tavrin::platform::hosts
