#pragma once

typedef struct _GMainLoop GMainLoop;

namespace tovarin {

// Ends a loop that another thread runs, or is about to run. g_main_loop_quit() from
// here is lost when it comes before that thread has entered g_main_loop_run(), and
// the join that follows then waits forever; a source on the loop's context is seen
// whenever the loop runs.
void quitLoopFromAnotherThread(GMainLoop* loop);

}  // namespace tovarin
