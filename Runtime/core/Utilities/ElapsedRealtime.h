#pragma once
// ElapsedRealtime: seconds since the first call (which answers 0), measured on
// the kernel's boot-time clock. That clock counts suspended time too and never
// steps back when the wall clock is set, so time-outs measured with it survive
// clock changes. The shell makes the first call at process start, so the zero is
// the start of the process. Any thread may call; the first call should happen
// before other threads exist.
//
// Tests replace the clock with a hook of their own (a fake clock): installing
// or removing a hook restarts the zero, so the next call answers 0 again.

// Seconds on an arbitrary origin that never goes backwards.
using ElapsedRealtimeClock = double (*)();

double ElapsedRealtime();

// Null restores the boot-time clock.
void SetElapsedRealtimeClock(ElapsedRealtimeClock clock);
