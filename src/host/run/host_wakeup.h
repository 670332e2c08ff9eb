// The sleep of a live wait, which host input ends at once. SystemHostTime sleeps here: until
// the steady-clock time it is given, a wake-up (WakeHostSleep, from any thread or a signal
// handler), a signal delivered to the sleeping thread, or one of the thread's watched
// descriptors becoming readable (the terminal, the window's display connection), whichever
// comes first. A wake-up given while nobody sleeps ends the next sleep at once, so none is
// lost between a check and the sleep.
#pragma once

#include <cstdint>

namespace sonotrace::host {

// Sleeps until the steady clock reaches `steady_nanos` or host input arrives.
void SleepUntilWoken(int64_t steady_nanos);

// Ends the sleeps going on, or the next one when none is. Async-signal-safe.
void WakeHostSleep();

// The calling thread's sleeps also end when `fd` becomes readable (or hangs up, after which
// it is no longer watched). For the thread that runs the machine.
void WatchForWake(int fd);
void StopWatchingForWake(int fd);
// Whether a sleep of this thread saw `fd` readable since the last call; clears it.
bool TakeWokenBy(int fd);

}  // namespace sonotrace::host
