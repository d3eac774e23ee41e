#include "desktop/Boundary/boundary_fault.h"

#include "desktop/WireBytes/overloaded.h"

namespace tavrin::desktop::boundary {

std::string description(const BoundaryFault& fault) {
  using std::to_string;
  return std::visit(
      Overloaded{
          [](const fault::OnAnotherThread& f) {
            return f.call + " was called on thread " + to_string(f.calling_thread) +
                   "; the core was started on thread " + to_string(f.drawing_thread);
          },
          [](const fault::InsideACall& f) {
            return f.call + " was called while another call of the boundary was running";
          },
          [](const fault::AfterDispose& f) { return f.call + " was called after the boundary was disposed"; },
          [](const fault::StartedTwice&) {
            return std::string("a core was started in a process that already made its one start");
          },
          [](const fault::MissingExport& f) {
            return f.library + " does not export " + f.function + ", which the boundary declares";
          },
          [](const fault::OnTheDrawingThread& f) { return f.call + " was called on the drawing thread"; },
          [](const fault::LimitTooLong& f) {
            return "a wait of " + to_string(f.milliseconds) + " ms was asked; the library takes " +
                   to_string(f.longest) + " ms at most";
          },
          [](const fault::UnknownWaitAnswer& f) {
            return "the library answered a wait for a place in the frame with " + to_string(f.answer);
          },
          [](const fault::OsFailure& f) { return f.function + " failed with the error " + to_string(f.error); },
          [](const fault::BatchTooLong& f) {
            return "the batch " + f.call + " returned is " + to_string(f.length) +
                   " bytes long, more than the boundary reads";
          },
      },
      fault);
}

}  // namespace tavrin::desktop::boundary
