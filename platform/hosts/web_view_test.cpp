// A WebKitGTK web view lent into a real window under Xvfb: loads report
// their end (and failures as failures), and the page shows at its frame.

#include "platform/hosts/web_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/hosts/gtk_window_host.h"
#include "platform/hosts/testing/main_loop.h"

namespace tavrin::platform::hosts {
namespace {

bool pump_until(const std::function<bool()>& done) {
  return testing::pump_until(done, std::chrono::seconds(30));
}

TEST(WebView, LoadsReportTheirEnd_AndThePageShowsAtItsFrame) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  GtkWindowHost host({240, 180, "web"});
  WebView view;
  std::vector<bool> ends;
  view.load_finished = [&](bool ok) { ends.push_back(ok); };
  host.add_native(view.widget(), {20, 20, 200, 140});
  host.show();
  view.load_html("<html><body style='margin:0;background:#00ff00'></body></html>");
  ASSERT_TRUE(pump_until([&] { return !ends.empty(); }));
  EXPECT_EQ(ends, std::vector<bool>{true});

  // The page is drawn in the window at the native's frame.
  const std::string shot =
      (std::filesystem::temp_directory_path() / ("platform-web-" + std::to_string(getpid()) + ".png")).string();
  auto green_at_centre = [&] {
    const std::string cmd = "import -window " +
                            std::to_string(GtkWindowHost::x11_window_id(GTK_WIDGET(host.window()))) + " PNG24:" + shot;
    if (std::system(cmd.c_str()) != 0) return false;
    cairo_surface_t* img = cairo_image_surface_create_from_png(shot.c_str());
    bool green = false;
    if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS) {
      std::uint32_t p;
      std::memcpy(&p, cairo_image_surface_get_data(img) + 90 * cairo_image_surface_get_stride(img) + 120 * 4, 4);
      std::uint32_t q;
      std::memcpy(&q, cairo_image_surface_get_data(img) + 10 * cairo_image_surface_get_stride(img) + 10 * 4, 4);
      green = (p & 0xffffff) == 0x00ff00 && (q & 0xffffff) == 0xffffff;
    }
    cairo_surface_destroy(img);
    return green;
  };
  EXPECT_TRUE(pump_until(green_at_centre));
  std::filesystem::remove(shot);

  // A page that cannot be read ends as a failure.
  view.load_uri("file:///nonexistent/platform-web-view-test.html");
  ASSERT_TRUE(pump_until([&] { return ends.size() == 2; }));
  EXPECT_FALSE(ends[1]);
  host.remove_native(view.widget());
}

}  // namespace
}  // namespace tavrin::platform::hosts
