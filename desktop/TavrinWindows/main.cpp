// The product's entry. Reads the launch mode from the raw arguments, then
// runs it: a refusal of unknown arguments, a start by the push service, or
// the product as the one main instance (a later launch hands itself over).
//
// The program loads libtavrin_native.so from its own folder only and calls
// nothing of it but the eight exports.

#include <fcntl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "desktop/Boundary/core_boundary.h"
#include "desktop/DrawingThread/drawing_thread.h"
#include "desktop/DrawingThread/glib_faults.h"
#include "desktop/DrawingThread/process_ending.h"
#include "desktop/TavrinWindows/launch_mode.h"
#include "desktop/TavrinWindows/main_instance.h"
#include "desktop/TavrinWindows/product_stand.h"
#include "desktop/WireBytes/overloaded.h"

namespace {

namespace tw = tavrin::desktop::windows;
using tavrin::desktop::DrawingThread;
using tavrin::desktop::boundary::CoreBoundary;
using tavrin::desktop::boundary::ProcessStart;

// Opens /dev/null on any closed standard descriptor, so that no file this
// process opens later (the wake eventfd above all) takes one of their numbers.
void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// Ends the process with the code once standard error is written; static
// destructors never race the threads that may still run.
[[noreturn]] void exit_with(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

struct MainRun {
  GtkApplication* application = nullptr;
  ProcessStart start = ProcessStart::ProductLaunch;
  tw::LaunchArguments arguments{{}};
  std::unique_ptr<DrawingThread> drawing_thread;
  std::unique_ptr<tw::ProductStand> stand;
};

void make_the_stand(MainRun& run) {
  if (!run.stand) run.stand = std::make_unique<tw::ProductStand>(run.application, *run.drawing_thread, run.start, run.arguments);
}

void on_startup(GApplication* application, gpointer data) {
  auto& run = *static_cast<MainRun*>(data);
  DrawingThread::run("the start of the UI framework's application", [&] {
    run.drawing_thread = DrawingThread::of_calling_thread();
    // The application ends only when the product ends, not with its last window.
    g_application_hold(application);
  });
}

void on_activate(GApplication*, gpointer data) {
  auto& run = *static_cast<MainRun*>(data);
  if (!run.stand) {
    DrawingThread::run("the launch of the UI framework's application", [&] { make_the_stand(run); });
    return;
  }
  DrawingThread::run("an activation another launch handed over", [&] {
    run.drawing_thread->post([&run] { run.stand->picked_again(tw::carried::Nothing{}); });
  });
}

void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
  auto& run = *static_cast<MainRun*>(data);
  std::vector<std::string> uris;
  for (gint i = 0; i < count; ++i) {
    g_autofree char* uri = g_file_get_uri(files[i]);
    if (uri != nullptr) uris.emplace_back(uri);
  }
  DrawingThread::run("an activation another launch handed over", [&] {
    make_the_stand(run);
    run.drawing_thread->post(
        [&run, carried = tw::carried_by_uris(uris)] { run.stand->picked_again(carried); });
  });
}

gboolean on_end_asked(gpointer data) {
  auto& run = *static_cast<MainRun*>(data);
  DrawingThread::run("the OS asked the program to end", [&] {
    if (run.stand) {
      run.stand->end();
    } else {
      g_application_quit(G_APPLICATION(run.application));
    }
  });
  return G_SOURCE_CONTINUE;
}

int run_the_product(ProcessStart start, const tw::LaunchArguments& arguments, int argc, char** argv) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "The app cannot open a window: no display answered (DISPLAY=%s).\n",
                 g_getenv("DISPLAY") != nullptr ? g_getenv("DISPLAY") : "");
    return tw::kExitStartRefused;
  }
  static MainRun run;
  run.start = start;
  run.arguments = arguments;
  run.application = gtk_application_new(tw::MainInstance::kApplicationId, G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(run.application, "startup", G_CALLBACK(on_startup), &run);
  g_signal_connect(run.application, "activate", G_CALLBACK(on_activate), &run);
  g_signal_connect(run.application, "open", G_CALLBACK(on_open), &run);

  if (!tw::MainInstance::claim(G_APPLICATION(run.application))) {
    if (start == ProcessStart::AnswerStart) {
      std::fprintf(stderr, "answer_start_yielded\n");
      return tw::kExitStood;
    }
    tw::MainInstance::hand_the_launch_over(G_APPLICATION(run.application), arguments);
    return tw::kExitStood;
  }
  // GTK's criticals reach the core as drawing faults, told on the drawing thread.
  tavrin::desktop::route_glib_faults([](const std::string& line) {
    if (!run.drawing_thread) return;
    run.drawing_thread->post([line] {
      if (run.stand) run.stand->tell_drawing_fault(line);
    });
  });
  g_unix_signal_add(SIGTERM, on_end_asked, &run);
  g_unix_signal_add(SIGINT, on_end_asked, &run);
  // The main instance reads its own activation from the arguments once; GTK
  // sees only the program's name.
  (void)argc;
  g_application_run(G_APPLICATION(run.application), 1, argv);
  return run.stand ? run.stand->exit_code() : tw::kExitStartRefused;
}

}  // namespace

int main(int argc, char** argv) {
  open_standard_descriptors();
  tavrin::desktop::watch_uncaught_faults();
  const tw::LaunchArguments arguments = tw::LaunchArguments::of_main(argc, argv);
  const tw::LaunchMode mode = tw::read_launch_mode(arguments);
  const int code = std::visit(
      tavrin::desktop::Overloaded{
          [](const tw::launch_mode::Refused& refused) {
            std::fprintf(stderr, "%s\n", refused.complaint.c_str());
            return tw::kExitArgumentsRefused;
          },
          [](const tw::launch_mode::PushStart&) {
            CoreBoundary::start_at_the_push_service(ProcessStart::PushService);
            return tw::kExitStood;
          },
          [&](const tw::launch_mode::Product&) {
            return run_the_product(ProcessStart::ProductLaunch, arguments, argc, argv);
          },
          [&](const tw::launch_mode::AnswerStart&) {
            return run_the_product(ProcessStart::AnswerStart, arguments, argc, argv);
          },
      },
      mode);
  exit_with(code);
}
