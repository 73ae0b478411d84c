/*
 * Short time slices for the program's threads, asked of Linux's scheduler
 * at start-up, before Allegro starts its own threads (which take them on).
 * A frame's wait sleeps to the moment of the frame's tick in one sleep;
 * on a core that a busy program shares, Linux's scheduler (EEVDF) lets
 * that program run out its slice (about 3 ms) before the woken thread
 * runs, so the frame came that much late. A thread with a shorter slice
 * than the running one's preempts it when it wakes: the slice asked for
 * is the shortest the kernel takes, 0.1 ms; it changes nothing else of
 * the program's scheduling (its policy and nice value are kept). Where the
 * kernel has no such slices the request is ignored or refused, and nothing
 * changes.
 *
 * Depends on Linux's sched_getattr and sched_setattr system calls.
 */
#include "runtime/runtime_private.h"

#if defined(__linux__)
#include <linux/sched.h>
#include <linux/sched/types.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {
constexpr uint64_t kShortestSliceNanoseconds = 100000;
}  // namespace

extern "C" void __rt_AskShortSlices(void) {
#if defined(__linux__) && defined(SYS_sched_setattr)
  sched_attr attributes{};
  if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0) return;
  if (attributes.sched_policy != SCHED_NORMAL) return;
  attributes.sched_runtime = kShortestSliceNanoseconds;
  attributes.sched_flags = 0;
  syscall(SYS_sched_setattr, 0, &attributes, 0);
#else
  (void)kShortestSliceNanoseconds;
#endif
}
