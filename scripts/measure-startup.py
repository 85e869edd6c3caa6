#!/usr/bin/env python3
"""Start-up of the real player to its first frame, and its exit, on the built
sample, headless.

Builds the sample's data folder with velto-content into a scratch folder, seeds
the run's preferences and runs the game's program headless on the fake clock
until the first frame ends it:

    tovanix -batchmode -bundle <bundle> -fakeclock -seed 7 -frames 1

--runs times (5 by default), with HOME and the XDG and VELTO folders pointed at
the scratch folder as scripts/run.sh does. Each run's standard output is read
as it comes, and the shell's own lines (written at once) mark the phases:

    until the launch     process start to "-> applicationDidFinishLaunching()"
                         (dynamic loading, static initialisation, the runtime
                         and the engine without graphics)
    launch to active     to "-> applicationDidBecomeActive()" (the rendering-API
                         choice, window, views, the splash's set-up)
    to the first frame   to "-> applicationWillTerminate()" (graphics start-up,
                         the first scene's load, the first frame)
    shutdown             to the process's exit

For each phase, the start to the first frame and the whole run, the median of
the runs is printed with the lowest and highest single run, the wall time beside
the main thread's CPU time and its time runnable but waiting for a CPU (the
kernel's counts, read at each mark as the line arrives and at the exit; on a
busy machine the wait is what the wall time has on top), and the CPU time of
all the program's threads together over the whole run. With --split,
one more run gives the dynamic loader's own figures (LD_DEBUG=statistics: its
time in cycles, and the shared libraries it initialised, GL driver included)
and one under strace the main thread's time asleep (the requested sleeps).

With --against <program>, the runs alternate between the build's player and
that one (an older build of the game's program, copied aside), on the same
data, and both sets of medians are printed.

    scripts/measure-startup.py [--build build/release] [--runs 5] [--split] [--against <program>]
"""
# Figures (2027-01-01, 25 runs of each program alternating with --against,
# pinned to cores 6 and 7 of a machine shared with other builds and benchmarks:
# load average 39-41 over a minute during the runs, 58-60 over five; the wall
# times carry that load, the main thread's CPU far less). ms, median (lowest-
# highest single run):
#
#                             before (1336d47e)        after (f865799f)
#   start to the first frame  wall 94.2 (71.1-165.6)   wall 84.4 (69.6-148.2)
#                             CPU  56.2 (51.0-66.0)    CPU  54.7 (51.8-119.4)
#   shutdown                  wall 33.3 (12.9-128.8)   wall 38.9 (13.1-242.8)
#                             CPU   9.4 (7.4-14.6)     CPU   7.3 (5.7-8.6)
#   all threads' CPU          92.9 (81.2-108.6)        91.1 (80.1-155.9)
#
# A second round of 25 each at 11:03 (load average 34-37): start to the first
# frame wall 116.1 (69.4-150.0) before, 122.3 (79.7-187.3) after, CPU 55.7
# (49.8-72.1) and 55.7 (51.3-116.9); shutdown wall 42.1 (25.8-214.8) and 37.5
# (19.7-153.2), CPU 9.4 (7.3-10.7) and 7.1 (5.2-9.7). The exit's CPU falls by
# about a quarter in both rounds; before the first frame the change (under a
# tenth of the main thread's instructions there, most of it walks that stream
# through memory) stays inside the spread of single runs.
#
# On the quiet machine (11:36, nothing else running, load average falling from
# 12 to 5), the merged build at 46ebebf0, two sets of 25 runs on cores 6 and 7:
# start to the first frame wall 65.5 (61.0-133.4) and 66.7 (61.7-135.8), main
# thread CPU 46.9 (44.3-109.8) and 49.4 (46.5-114.9); shutdown wall 15.6
# (10.3-18.9) and 16.8 (10.3-21.2), CPU 6.0 (5.5-6.9) and 6.6 (6.1-8.2). The
# goals (50 ms to the first frame, 15 ms to exit) are not met.
#
# The same run under callgrind (instructions of the main thread, the same for
# every run): 277.4 M before, 238.6 M after; from the launch to the first frame
# 176.4 M to 159.1 M, the shutdown 55.0 M to 33.4 M. The searches for objects by
# type took 40.6 M of them before (each a walk of the 131,072-bucket ID map:
# a material's shader change, a shader's destruction, the shutdown's steps)
# and 1.4 M after. At 6698c5e4 (a second registration of an object counted
# towards the rebuild of the entries by type): 239.5 M, 158.9 M to the first
# frame, 34.4 M the shutdown.
#
# What stands between these figures and 50 ms to the first frame and 15 ms to
# the exit, measured after: the dynamic loader's 26.1 M instructions (11 %)
# and the kernel's mapping of the 76 shared libraries (a program with the same
# libraries and an empty main uses 13.5 ms of CPU against 1.0 ms without them;
# SDL's own 35 libraries about 6 ms of it, and SDL is brought up in this run
# to list the audio devices); the sample's audio clip decoded on load 44.6 M
# (19 %); the textures scaled to powers of two for the device without
# non-power-of-two support 44.5 M (19 %); the script images 17.1 M (7 %); the
# game's heap warm-up in its bootstrap 16.4 M (7 %); the audio device list
# 6.7 M (3 %); and the main thread waiting for the loading thread to read the
# first scene (15.6 ms asleep in a scheduler trace of one run). At the exit,
# the game's quit handler saving its pending scores (2,048 stored-key checks)
# is 20.5 M of the shutdown's 33.4 M.
#
# At 9eb6bbd8 against 796569b6 (13:16, 2027-01-01), two sets of 25 runs of
# each program alternating with --against, the script pinned to cores 0 and 1
# (taskset -c 0,1) while other builds and benchmarks used the other cores: load
# average 6.8-7.7 over a minute, 11.6-11.8 over five. ms, median (lowest-highest
# single run); the highest run of this build in each set is the set's first:
#
#                             before (796569b6)        after (9eb6bbd8)
#   start to the first frame  wall 80.0 (67.3-108.1)   wall 73.7 (65.0-177.9)
#                             CPU  55.6 (50.9-74.9)    CPU  46.9 (43.0-145.8)
#   shutdown                  wall 12.4 (10.3-24.5)    wall 10.6 (9.1-21.5)
#                             CPU   7.9 (6.8-11.4)     CPU   6.4 (5.4-8.5)
#   all threads' CPU          89.6 (79.9-128.1)        85.5 (76.9-204.8)
#
#   second set                before                   after
#   start to the first frame  wall 76.6 (68.5-100.2)   wall 69.0 (62.7-128.1)
#                             CPU  53.2 (48.8-69.7)    CPU  44.9 (41.3-106.9)
#   shutdown                  wall 15.8 (8.9-26.6)     wall 10.3 (9.0-32.2)
#                             CPU   7.0 (4.5-10.4)     CPU   5.8 (4.3-7.7)
#   all threads' CPU          90.8 (75.3-113.7)        82.6 (72.4-152.7)
#
# At 9e1f1449 (only a failed clip open differs from 9eb6bbd8) against
# 796569b6, 13:32, 25 runs each the same way, load average 7.3 over a minute,
# 15.0 over five: start to the first frame wall 69.3 (61.1-77.9) before, 62.6
# (57.1-124.5) after, main thread CPU 47.1 (44.6-53.3) and 41.5 (39.0-105.4);
# shutdown wall 10.1 (9.3-16.0) and 8.9 (7.9-15.8), CPU 6.5 (6.0-8.7) and 5.4
# (4.8-6.2). The machine's speed drifted between the sets (the same build of
# 796569b6 took 80.0, 76.6 and 69.3 ms): compare within a set only.
#
# Main thread under callgrind: 239.4 M instructions before, 123.4 M after;
# from the launch to the first frame 159.6 M to 59.7 M, the shutdown 34.4 M to
# 26.1 M. What went: the 74 textures' copies scaled to powers of two for a
# device that batch mode does not have (44.5 M: without a device the copies
# now carry only their sizes); the 9 preloaded audio clips' decode (44.6 M:
# opened on a job worker while the loading thread reads the scene, the clip
# waiting for its job when it loads); the script classes looked up by name
# (11.6 M: an index of each loaded image's top-level classes); the internal
# call and key-name tables freed entry by entry at exit (8.6 M: never
# destroyed); the method searches of the calls by name at exit (4.3 M to 1.2
# M: the engine start makes the method-name cache); and the quit handler's
# 5,213 preference key checks (9.2 M to 4.9 M: the key converted once on the
# stack, no copy of the stored value).
#
# The exit meets 15 ms; the first frame does not meet 50 ms. What stands in the
# way, measured after. The main thread sleeps about 18 ms of the 48 ms from
# applicationDidBecomeActive to the first frame (wall less CPU less waiting
# for a CPU), waiting for the loading thread's first scene: that thread runs
# about 18 ms (perf sched, one run) for 45 M instructions, led by building the
# 111 stored types' trees to compare them (14 M) and the script caches (5 M),
# while the clips decode on a worker beside it.
# The kernel: about 9,800 page faults a run and 35-65 ms of system time (perf
# stat of single runs); a third of the faults are the collector building free
# lists for the game's heap warm-up, a fifth the allocator's fresh pages.
# Until the launch (13.8 ms wall, 12.6 ms CPU) is mostly the kernel mapping
# and faulting in the 76 libraries and the program: callgrind counts 26.1 M
# instructions in the dynamic loader, but LD_DEBUG=statistics times the
# loader at 2.5 M cycles (about 1 ms) in a real run. Of the main thread's
# other instructions before the first frame (71 M): the script images 16.7 M
# (24 %), the game's heap warm-up in its bootstrap 16.7 M (24 %), the audio
# device list through SDL 6.7 M (9 %; the start-up counts the drivers to
# choose between the device and no sound, so it stays).
#
# At ea43e83c against 2043a29e (14:18-14:19, 2027-01-01), four sets of 25 runs
# of each program alternating with --against, the script pinned to cores 0 and
# 1 while other helpers' builds and tests used the other cores: load average
# 2.9 rising to 13.1 over a minute during the sets, 6.2-8.3 over five. ms,
# median (lowest-highest single run); this build's highest run in each set is
# the set's first:
#
#                             before (2043a29e)        after (ea43e83c)
#   start to the first frame  wall 60.5 (48.6-96.8)    wall 56.2 (47.5-110.7)
#                             CPU  37.8 (34.3-75.9)    CPU  37.4 (34.2-93.9)
#   second set                wall 62.3 (50.9-150.0)   wall 57.6 (49.4-138.8)
#                             CPU  38.8 (35.1-74.1)    CPU  38.3 (34.7-103.8)
#   third set                 wall 61.6 (48.0-140.0)   wall 63.6 (49.5-253.4)
#                             CPU  40.8 (33.2-47.9)    CPU  39.3 (33.8-100.3)
#   fourth set                wall 53.4 (47.6-68.5)    wall 55.0 (49.3-116.9)
#                             CPU  35.5 (33.2-41.3)    CPU  36.1 (34.0-94.4)
#
# Two sets just before, at 14:02 (load average 0.8-2.0 over a minute, 5-9 over
# five): 58.0 (50.5-80.2) before and 55.8 (48.3-105.7) after, 57.2 (48.0-68.1)
# and 56.0 (47.0-105.5); main thread CPU 38.2 and 37.2, 37.4 and 36.3. The
# change is smaller than the spread of single runs: four sets of six favour
# it by 1.2-4.7 ms, two go the other way by 1.6-2.0 ms. The lowest single runs are 47-50 ms
# for both programs, so on a quiet machine the first frame is at the goal's
# edge; the medians are not under it.
#
# Under callgrind (instructions, the same for every run) the loading thread
# went from 44.8 M to 39.7 M and the main thread from 123.4 M to 122.0 M (the
# global managers' 20 type trees are built there). What went: the comparison
# of the current type trees with the stored ones, 4.09 M to 1.55 M (the walk
# by first child and next sibling rescanned each subtree once per level above
# it; trees laid out as a builder and a checked read make them now compare
# entry by entry in one pass, any other layout still by the walk); the
# builders' search back through the entries for a closed field's parent,
# 2.25 M to almost none (the builder keeps its open fields), so the 111 trees'
# building fell from 14.0 M to 12.0 M on the loading thread and 2.2 M to 1.5
# M on the main thread; the script caches' name-to-method map, 4.85 M to 4.32
# M (a sorted array looked up by bisection instead of a tree node per method).
#
# What stands in the way, measured after, on the loading thread (39.7 M): the
# type trees' building 12.0 M, of which the script classes' serialization
# caches are 5.3 M (made once per class for the tree and kept in the class's
# script cache for the reads, so not the tree's own cost) and the builder's name storage (a hash
# of each name in the common strings and in the tree's own names) 3.5 M; the
# scene's component references read through nested reads 8.3 M; the script
# caches 4.3 M (half of it the byte-wise name comparisons of the sort and the
# 95 look-ups of each class); the script fields' reads 3.6 M. On the main
# thread after the scene arrives, the game's heap warm-up (8,192 arrays of
# 1,024 bytes, which the game's start-up asks for) is 16.7 M, 12.3 M of it in
# the collector's own allocation path (libgc), which the engine does not own.
#
# At the end of the day, on the quiet machine (14:35, nothing else running,
# load average 1.5-1.7 over a minute), main at ee14d2e2 against 796569b6 (the
# day's last start before these rounds), 25 runs of each alternating. Pinned to
# cores 6 and 7: start to the first frame wall 64.8 (61.0-85.5) -> 58.7
# (55.7-475.8; the first run), main thread CPU 47.4 -> 41.0; shutdown wall
# 15.8 (10.1-20.9) -> 9.2 (8.4-21.2), CPU 6.5 -> 5.1. Not pinned (all 15
# cores): start to the first frame wall 95.2 (83.9-111.0) -> 94.3
# (79.7-171.8), main thread CPU 57.4 -> 49.7; shutdown wall 25.1 (21.8-29.2)
# -> 25.4 (14.6-30.4), CPU 9.1 -> 7.6; all threads' CPU over the run 142 ->
# 153 ms. On more cores the process starts more threads (93 on 15 cores: 16
# background workers, 14 job workers, 14 collector markers and the rest), and
# the main thread sleeps the difference: at the exit 17.8 of the 25.4 ms,
# in futex waits on the collector's markers during a collection at shutdown
# and then on the background and job workers as they end (strace of one
# run; with GC_MARKERS=1 the exit took the same 25.4 ms, 15 runs each),
# before the first frame about 44 ms. Pinned to four cores (0-3) or eight (0-7), 15 runs each:
# shutdown 19.0 and 20.0 ms after, 20.1 and 20.5 before.
#
# At ba45ae40 against 484238c7 (the day's main before it), on many processors:
# the background worker's 16 threads now start with its first job, which this
# run never schedules (it made and joined them for nothing), and the collector
# marks with at most four markers unless GC_MARKERS or GC_NPROCS chooses (it
# had one per processor). 30 runs of each program alternating with --against
# per set, the script pinned to cores 0-7 (eight processors visible) or 0-1
# (the two-core control), nothing of this change building, two other helpers
# measuring on their own cores. ms, median (lowest-highest single run); this
# build's highest run in each set is the set's first:
#
#   cores 0-7, 15:43, load 3.0    before (484238c7)        after (ba45ae40)
#   start to the first frame      wall 68.8 (57.8-92.5)    wall 64.4 (55.3-167.0)
#                                 CPU  47.4 (39.6-58.2)    CPU  44.3 (37.0-142.5)
#   shutdown                      wall 11.8 (9.3-19.5)     wall  8.6 (7.4-21.9)
#                                 CPU   6.2 (5.0-9.5)      CPU   5.1 (4.4-8.8)
#   all threads' CPU              98.0 (82.2-121.8)        83.9 (71.6-198.6)
#
#   cores 0-7, 15:43, load 3.2    before                   after
#   start to the first frame      wall 68.1 (62.1-84.7)    wall 66.2 (59.8-144.2)
#   shutdown                      wall 13.6 (10.4-22.7)    wall  9.9 (8.0-19.9)
#                                 CPU   6.6 (5.8-9.6)      CPU   5.6 (4.6-8.1)
#   all threads' CPU              100.8 (87.9-123.5)       88.3 (77.3-170.5)
#
#   cores 0-1, 15:43, load 3.2    before                   after
#   start to the first frame      wall 64.1 (57.5-85.6)    wall 65.3 (52.1-124.0)
#                                 CPU  42.0 (38.6-54.2)    CPU  41.3 (38.2-107.4)
#   shutdown                      wall  9.5 (8.1-17.7)     wall  7.8 (6.6-19.0)
#                                 CPU   5.5 (4.4-8.1)      CPU   4.8 (3.7-7.8)
#
# Two sets just before (15:41, load 6.2 and 5.9) on cores 0-7: shutdown 16.6
# (10.8-23.0) -> 9.7 (8.1-20.1) and 19.5 (10.2-39.3) -> 16.3 (7.4-56.9), the
# first frame 66.5 -> 64.0 and 71.4 -> 69.7; on cores 0-1 shutdown 9.2 -> 8.1
# and 8.0 -> 6.7, the first frame 66.0 -> 65.2 and 57.6 -> 59.8. At 15:31
# (load 1.7-2.2 over a minute, yet both programs far slower: the other cores'
# work shares the host) four sets of 25-40 on cores 0-7: shutdown 32.1 ->
# 22.6, 27.6 -> 21.0, 25.6 -> 27.6, 29.9 (23.2-44.1) -> 25.0 (10.6-36.4); the
# first frame 95.2 -> 100.9, 104.0 -> 88.9, 106.6 -> 88.3, 102.7 -> 94.1. No
# unpinned set: the other cores were other helpers' measuring cores.
#
# The exit's waits, from scheduler traces of single runs on cores 0-7 (perf
# with sched_waking: who woke the main thread), four runs after and two
# before: the main thread from the terminate line to its exit 12.4-15.3 ms
# before, asleep 5.6-6.1 of it (the 16 background workers 1.2, seven markers
# 0.6-0.9 over the two exit collections); after 10.7-13.0 ms, asleep 4.0-5.3.
# Collections timed by probes on GC_gcollect (four runs each, cores 0-7): the
# two at the exit 0.8-1.8 ms each with eight markers, 0.5-1.0 with two or
# four; the two before the first frame (after the game's heap warm-up and the
# first scene's load) 1.6-2.6 with eight, 1.5-2.5 with four. With eight
# processors visible 17 threads end at the exit, main included, not 37.
#
# What stands in the way, measured after. The exit meets 15 ms on cores 0-7
# when the machine is quiet, not when it is busy (15:31 above). Its main
# thread sleeps 4.0-5.3 ms in a chain of hand-offs to single threads, each
# 0.2-1.0 ms on this machine (a thread woken on an idle processor, then the
# main thread woken again): the preferences' fsync about 1.0, the null audio
# output's mixing thread 0.8, the preload thread 0.6-0.8, the job workers
# 0.4-0.5, the batch deletion thread 0.3-0.4, the asynchronous reader 0.35-0.4,
# the collector's markers 0.3-0.5, the substance worker 0.2-0.3. Its own CPU,
# 6.3-8.7 ms on eight processors against 4.3-5.5 on two (it resumes on another
# processor after each hand-off), is the objects' destruction and the quit
# handler's saves. The first frame is now the same on eight processors as on
# two, 64-66 ms, above 50: the main thread's own 41-44 ms of CPU and its wait,
# in rounds of up to 1 ms, for the loading thread's first scene.
#
# At 220c3f6c against 484238c7 (15:52, 2027-01-01), three sets of 60 runs of
# each program alternating with --against, the script pinned to cores 9 and
# 10 (taskset -c 9,10) while no build of this tree ran and other helpers used
# other cores: load average 2.2-6.2 over a minute, 4.5-5.2 over five. ms,
# median (lowest-highest single run):
#
#                             before (484238c7)        after (220c3f6c)
#   start to the first frame  wall 69.8 (60.3-91.2)    wall 65.9 (53.4-126.0)
#                             CPU  45.8 (42.7-59.5)    CPU  40.1 (36.2-105.6)
#   to the first frame        wall 49.1 (41.4-64.3)    wall 43.7 (35.6-106.6)
#                             CPU  26.9 (24.7-34.6)    CPU  21.7 (19.2-86.9)
#   launch to active          wall  5.5 (5.0-10.5)     wall  5.4 (3.4-16.7)
#   shutdown                  wall 10.7 (8.9-22.6)     wall 10.6 (8.6-20.2)
#   all threads' CPU          85.6 (74.5-116.3)        79.2 (67.2-146.8)
#
#   second set                wall 73.5 (62.1-131.8)   wall 69.8 (56.4-163.4)
#     start to the first frame CPU 48.1 (41.1-88.9)    CPU  44.8 (37.8-119.2)
#   third set                 wall 68.9 (56.7-105.3)   wall 64.1 (52.8-177.3)
#     start to the first frame CPU 45.2 (42.1-76.3)    CPU  39.7 (35.6-121.0)
#
# The medians fall by 3.7-4.8 ms of wall time and 3.3-5.7 ms of the main
# thread's CPU; the highest single runs rise. Nearly all of it is the heap
# section advised for large pages: at 15:50 (load 3.1-3.3), 60 runs each of
# 484238c7, of 3f8d77d9 built without the advice and of 3f8d77d9 alternating:
# start to the first frame wall 68.2, 69.5 and 65.8 ms, main thread CPU 44.7,
# 44.4 and 41.0 ms; runs over 1.3 times the median 4, 1 and 9. The page
# faults of a run (perf stat) fall from about 9,690 to 6,700-6,960. The slow
# runs are this machine's: its kernel reports free memory to the host in 8 MB
# blocks, and a large page taken from a reported block is filled back in by
# the host first (init_pages_in_batches, up to a fifth of a slow run's samples
# in perf); outside such a machine a large-page fault costs about the zeroing
# of its 2 MB (11 MB touched: 0.3 ms in large pages, 5.3-6.2 ms in small ones,
# a separate program on core 9). Finding the section reads the process's
# mappings only up to its first match: a whole read of the 430 lines took
# 0.7-0.8 ms of kernel time, and launch to active was 1.7 ms longer with it.
#
# Under callgrind (instructions): the main thread 123.1 M -> 120.1 M, the
# loading thread 39.4 M -> 38.9 M. What went on the main thread: the half
# floats' conversion tables built by a static initialiser at every start
# (1.46 M: built by the compiler now); the former field names' registration
# for every class of an image (2.69 M -> 0.55 M: a linear search of the
# classes handled and a scan of every record for every class and base, now
# hashed by class); the checks of the stored type trees' name offsets
# (1.59 M -> 0.91 M for the 233 trees read: one search for the buffer's last
# terminator instead of one per name). On the loading thread a stored name's
# length and hash are computed once for both name indexes.
#
# What stands in the way, measured after. Before the first frame the main
# thread (about 94 M instructions and 40 ms of CPU; before this change 46 % of
# its perf samples were in the kernel) runs the dynamic loader (26.1 M, and
# the kernel's mapping and relocation faults of the 76 libraries), the script
# images (14.6 M: 961 classes described when their image loads, which is where
# a bad image's errors are reported, so not deferred), the game's heap warm-up
# (16.4 M, of it 12.5 M in the collector's allocation path: every third of the
# 8,192 arrays takes a fresh 4 KiB block, about 3,300 instructions each in
# libgc's search of its 60 free lists for a block, which a batch allocation
# (GC_malloc_many) takes the same way, block by block, and which the
# collector's thread-local lists serve only below 400 bytes; and the game's
# own collection after it, 3.2 M), the global managers' load (22.6 M, the
# audio device list 6.8 M of it) and the scene's activation (20.6 M, the
# warm-up included). The static roots the collector scans in the 75 shared
# libraries' data (about 1.7 MB beside the program's 1.1 MB) cost 0.8 M
# instructions a collection (measured with the libraries left out); leaving
# them out would change what every collection keeps alive, so it was not
# done. The main thread then sleeps about 19 ms of the 44 ms from
# applicationDidBecomeActive to the first frame, waiting for the loading
# thread's first scene (38.9 M: building the 111 stored types' trees 11.9 M,
# of which the script classes' serialization caches 5.2 M; the nested reads
# of components' references 8.4 M; the script caches 3.9 M), which shares the
# two cores with the worker decoding the preloaded clips and the file reads.
# Building the JSON lists of the serialization caches only when JSON is used
# would save 1.5 M there, but a class with an unsupported enum field logs its
# error once per list built, so the log would change. The lowest single runs
# are 52.8-56.4 ms; the medians are not under the 50 ms goal.
#
# At 1ca6ede5 against 923e8fe1 (the day's main before it; 16:17-16:30,
# 2027-01-01), sets of 60-150 runs of each program alternating with
# --against, the script pinned to cores 9 and 10 or to 0-7, nothing of this
# tree building, two other helpers measuring on their own cores. ms, median
# (lowest-highest single run):
#
#   shutdown, 19242e06 (the owner search) against 923e8fe1
#   cores 9,10, 16:17, load 1.1, 60     wall  6.0 (4.7-14.6) CPU 3.9   against  6.2 (5.7-15.3) CPU 4.1
#   cores 9,10, 16:18, load 1.0, 100    wall  7.0 (5.5-13.6) CPU 4.0   against  7.2 (5.1-12.9) CPU 4.2
#   cores 0-7,  16:18, load 1.1, 100    wall  8.0 (6.7-22.6) CPU 4.7   against  8.3 (6.8-24.1) CPU 4.9
#   cores 9,10, 16:18, load 1.2, 100    wall  7.1 (5.6-17.5) CPU 4.6   against  7.3 (5.8-17.1) CPU 4.8
#   cores 0-7,  16:18, load 1.2, 100    wall  8.7 (6.5-20.6) CPU 5.0   against  9.0 (6.7-21.9) CPU 5.2
#
#   1ca6ede5 against 923e8fe1           this build                 923e8fe1
#   cores 9,10, 16:29, load 2.0, 150
#     to the first frame                wall 34.6 (26.8-107.7)     wall 35.4 (27.2-65.0)
#     start to the first frame          wall 52.2 (41.9-124.7)     wall 52.0 (43.7-82.2)
#                                       CPU  32.7 (29.2-101.3)     CPU  32.9 (29.6-64.6)
#     shutdown                          wall  7.0 (5.4-17.0)       wall  7.2 (5.8-16.1)
#     all threads' CPU                  58.8 (50.7-143.7)          60.1 (52.1-97.0)
#   cores 9,10, 16:29, load 1.9, 150
#     to the first frame                wall 34.3 (27.2-88.8)      wall 35.8 (27.4-71.3)
#     start to the first frame          wall 52.1 (42.1-103.6)     wall 54.1 (42.8-89.5)
#                                       CPU  34.3 (29.1-91.1)      CPU  35.1 (30.2-67.4)
#     shutdown                          wall  7.0 (5.4-17.1)       wall  7.3 (5.4-17.0)
#     all threads' CPU                  59.9 (50.9-117.3)          61.7 (52.5-103.6)
#   cores 0-7, 16:29, load 1.7, 150
#     to the first frame                wall 42.2 (32.5-132.0)     wall 43.0 (33.2-91.3)
#     start to the first frame          wall 61.9 (48.8-149.3)     wall 63.4 (49.2-117.6)
#                                       CPU  40.8 (31.7-126.0)     CPU  41.3 (32.1-94.8)
#     shutdown                          wall 10.7 (7.6-23.7)       wall 13.7 (6.8-27.0)
#     all threads' CPU                  83.5 (66.6-169.7)          84.6 (66.6-152.2)
#
# Four sets of 100 just before (16:27-16:28, load 5.3-5.7 while other
# helpers measured): start to the first frame 50.0 against 49.8, 59.9
# against 59.0, 60.3 against 62.9, 64.8 against 66.1; shutdown 6.2 against
# 6.4, 9.4 against 9.1, 8.1 against 8.5, 11.2 against 12.0. The machine was
# quieter than at the earlier sets (the same 923e8fe1 now 50-54 ms on two
# cores where it took 64-66 before): compare within a set only. Both changes
# are smaller than the spread of single runs. Over the twelve sets (the
# first five at 19242e06, with only the owner search changed) the shutdown's
# median is lower in eleven, by 0.2-0.8 ms (3.0 once), and 0.3 ms higher in
# one; all threads' CPU over the run lower in eleven by 0.6-2.8 ms, 0.8
# higher in one. From the start to the first frame two of the three quieter
# sets favour the change by 1.5 and 2.0 ms and one goes 0.2 ms the other way;
# of the four busier sets two favour it by 1.3 and 2.6 ms, two go 0.2 and
# 0.9 ms the other way.
#
# Under callgrind (instructions; --separate-threads=yes): the main thread
# 119.0 M -> 115.3 M, the loading thread 38.9 M -> 35.0 M. What went:
#
# - At the exit, 1,143 frees reached the memory manager's owner search at
#   about 3,300 instructions each (3.75 M). Whose blocks: 1,109 of them are
#   blocks of the torn-down allocator set (the new/delete label's, mostly)
#   that static destructors free in exit() after the manager's end (the
#   former field names' tables alone 3.3 M); the manager is no longer ready,
#   no allocator owns them any more and they are left alone, as before.
#   About 34 were the fallback heap's, and 4 came while the set ran.
#   Each search walked the 512 custom-label slots under their lock, which no
#   player fills. The manager now keeps the count of installed custom
#   allocators (under the same lock) and skips the slots while it is 0, and
#   the walk ends at the last installed one: 3.72 M -> 0.22 M (the exit
#   handlers after main, 3.82 M -> 0.37 M). What is
#   freed where, and what the statistics and leak reports count, is as
#   before (the search answers the same owner).
# - The script caches' name lookups (3.89 M -> 2.06 M): each of the 74
#   classes asked about 75 names of a sorted array by bisection (33,195
#   byte-wise comparisons) after a stable sort of its 62 methods; a table
#   hashed on the name, filled in candidate order with the first of each
#   name, answers them with about one comparison each.
# - A class's fields, methods and nested types were copied out of the
#   runtime's vectors one call at a time into arrays doubling from empty
#   (2,569 reallocations for the fields alone); they are appended with one
#   growth now, and each of a serialization cache's five lists starts with
#   the room the key before it took (5.20 M -> 4.13 M for the 74 caches).
# - The activation queues of a load (1.87 M -> 0.98 M): the pending objects
#   were sorted by reading each object's ID at every comparison, then each
#   queued after up to seven class-registry lookups; they are queued first
#   and the queues sorted on the IDs they hold, and a class is looked up for
#   a class ID only when its own record holds that ID.
#
# What stands in the way, measured after. The first frame's median on two
# cores is 50-54 ms on this (quieter) machine, the goal's edge; the exit
# meets 15 ms. A scheduler trace of one run (perf sched, cores 9 and 10):
# the loading thread reads the first scene in about 16 ms of wall time, of
# which it runs 10.5 ms, waits 5.1 ms for the asynchronous reader (75
# hand-offs: each read is passed to that thread, 3.0 ms of CPU mostly in the
# kernel, and waited for) and 2.5 ms for a CPU (the clips' decode worker,
# 7.0 ms, shares the two cores with it); the main thread meanwhile wakes
# every 1.1 ms to look at the loading thread's progress. Of the loading
# thread's 35.0 M instructions: building the type trees 10.5 M (the script
# classes' serialization caches 4.1 M of it, the builder's field starts
# 5.1 M with the name storage 3.0 M), the scripts' own reads 4.4 M, the
# script caches 2.1 M. The JSON lists of the serialization caches (1.5 M)
# stay built for every class: a class with an unsupported enum field logs
# once per list built, so making them on first use would change the log.
#
# All of the day's changes together: main at b7968c99 against 484238c7 (the
# main these changes started from, built in a worktree), 16:42-16:44,
# 2027-01-01, load average 2.4-3.3 over a minute, one other helper measuring
# on cores 11-14. ms, median (lowest-highest single run):
#
#                               b7968c99                   484238c7
#   cores 0,1, 40 runs
#     start to the first frame  wall 48.8 (42.4-149.2)     wall 53.6 (47.6-61.8)
#                               CPU  31.2 (29.7-123.2)     CPU  34.9 (33.6-38.9)
#     shutdown                  wall  6.0 (5.5-16.3)       wall  7.6 (6.6-12.3)
#   cores 0,1, 100 runs
#     start to the first frame  wall 50.1 (41.6-126.9)     wall 53.1 (46.0-62.7)
#                               CPU  31.2 (28.3-112.2)     CPU  35.0 (32.3-40.6)
#     shutdown                  wall  6.2 (5.0-16.6)       wall  7.3 (6.1-17.1)
#   cores 0,1, 60 runs
#     start to the first frame  wall 56.3 (46.5-115.7)     wall 59.7 (50.6-71.8)
#                               CPU  34.6 (32.0-100.8)     CPU  38.2 (36.2-47.1)
#   cores 0-7, 100 runs
#     start to the first frame  wall 56.7 (48.2-155.1)     wall 60.6 (54.9-76.6)
#                               CPU  36.5 (31.5-119.4)     CPU  39.7 (36.1-53.3)
#     shutdown                  wall  8.6 (6.6-21.6)       wall 14.6 (8.8-19.2)
#                               CPU   4.7 (4.1-13.0)       CPU   5.6 (4.7-8.5)
#   cores 0-7, 100 runs
#     start to the first frame  wall 53.8 (45.7-123.8)     wall 58.1 (49.8-72.4)
#                               CPU  35.2 (30.6-103.7)     CPU  38.6 (33.7-51.0)
#     shutdown                  wall  7.8 (6.4-19.4)       wall 10.7 (8.1-21.9)
#
# The exit meets 15 ms on two cores and on eight; the first frame's median
# is at 50 ms on two cores in two sets of three and 54-57 ms on eight. The
# slowest single runs are this build's (the large-page heap section above:
# the kernel recorded no compaction stall over the third set, and 342 large
# pages faulted in, five or six a run).
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from collections import namedtuple

# Mesa's GL driver and what only it pulls in.
GL_DRIVER = re.compile(r'(dri|gallium|libEGL_mesa|libGLX_mesa|libLLVM|libglapi)')


def prepare(build, scratch):
    content = os.path.join(build, 'Tools/ContentBuilder/velto-content')
    player = os.path.join(build, 'Scripts/Game/tovanix')
    for program in (content, player):
        if not os.access(program, os.X_OK):
            sys.exit(f'measure-startup: {program} is not built')
    home = os.path.join(scratch, 'home')
    env = dict(os.environ)
    env.update(HOME=home, XDG_DATA_HOME=f'{home}/data', XDG_CACHE_HOME=f'{home}/cache',
               XDG_CONFIG_HOME=f'{home}/config', VELTO_LIBRARY_PATH=f'{home}/library',
               VELTO_CACHES_PATH=f'{home}/caches')
    bundle = os.path.join(scratch, 'bundle')
    subprocess.run([content, 'build', os.path.join(bundle, 'Data')], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([content, 'seed', f'{home}/library/Preferences'], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    command = [player, '-batchmode', '-bundle', bundle, '-fakeclock', '-seed', '7', '-frames', '1']
    return command, bundle, env


# A run's wall times (ms) of the whole and of each phase, its main thread's CPU
# time and its time waiting for a CPU in each phase (ms; None where the kernel
# does not count them) and the CPU time of all its threads together (ms).
Run = namedtuple('Run', 'whole phases cpu queued process_cpu')

MARKS = ('applicationDidFinishLaunching', 'applicationDidBecomeActive', 'applicationWillTerminate')


def thread_cpu_ms(pid):
    """The main thread's time on a CPU so far and its time runnable but waiting
    for one (the scheduler's own counts, in ms), or None once they cannot be
    read."""
    try:
        with open(f'/proc/{pid}/task/{pid}/schedstat') as stat:
            fields = stat.read().split()
            return int(fields[0]) / 1e6, int(fields[1]) / 1e6
    except (OSError, ValueError, IndexError):
        return None


def timed_run(command, bundle, env):
    start = time.perf_counter()
    seen = {}
    cpu = {}
    process = subprocess.Popen(command, cwd=bundle, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True, errors='replace')
    with process.stdout:
        for line in process.stdout:
            for mark in MARKS:
                if mark in line and mark not in seen:
                    seen[mark] = time.perf_counter()
                    cpu[mark] = thread_cpu_ms(process.pid)
    # Wait without reaping: the exited main thread's count is still readable
    # until the wait below.
    os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
    end = time.perf_counter()
    cpu_end = thread_cpu_ms(process.pid)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f'measure-startup: the player exited with {process.returncode}')
    if len(seen) != len(MARKS):
        sys.exit('measure-startup: the shell did not print ' + ', '.join(m for m in MARKS if m not in seen))
    points = [start] + [seen[m] for m in MARKS] + [end]
    phases = [(b - a) * 1000.0 for a, b in zip(points, points[1:])]
    cpu_points = [(0.0, 0.0)] + [cpu[m] for m in MARKS] + [cpu_end]
    if None in cpu_points:
        cpu_phases = queued_phases = None
    else:
        cpu_phases = [b[0] - a[0] for a, b in zip(cpu_points, cpu_points[1:])]
        queued_phases = [b[1] - a[1] for a, b in zip(cpu_points, cpu_points[1:])]
    process_cpu = (usage.ru_utime + usage.ru_stime) * 1000.0
    return Run((end - start) * 1000.0, phases, cpu_phases, queued_phases, process_cpu)


def cpu_hz():
    try:
        with open('/proc/cpuinfo') as info:
            for line in info:
                if line.startswith('cpu MHz'):
                    return float(line.split(':')[1]) * 1e6
    except OSError:
        pass
    return None


def split_run(command, bundle, env, scratch):
    loader_env = dict(env, LD_DEBUG='statistics,files', LD_DEBUG_OUTPUT=os.path.join(scratch, 'ld'))
    subprocess.run(command, cwd=bundle, env=loader_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    cycles = None
    libraries = set()
    for name in os.listdir(scratch):
        if not name.startswith('ld.'):
            continue
        with open(os.path.join(scratch, name), errors='replace') as lines:
            for line in lines:
                found = re.search(r'total startup time in dynamic loader: (\d+) cycles', line)
                if found:
                    cycles = int(found.group(1))
                found = re.search(r'calling init: (\S+)', line)
                if found:
                    libraries.add(found.group(1))
    driver = sum(1 for path in libraries if GL_DRIVER.search(path))
    hz = cpu_hz()
    print('split:')
    if cycles is not None:
        took = f' (about {cycles / hz * 1000.0:.1f} ms at {hz / 1e9:.2f} GHz)' if hz else ''
        print(f'  dynamic loader before main     {cycles} cycles{took}')
    print(f'  shared libraries initialised   {len(libraries)}, of them the GL driver\'s {driver}')

    if shutil.which('strace') is None:
        print('  (no strace: the time asleep is not measured)')
        return
    trace = os.path.join(scratch, 'strace.txt')
    subprocess.run(['strace', '-f', '-o', trace, '-e', 'trace=execve,nanosleep,clock_nanosleep'] + command,
                   cwd=bundle, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    main_pid = None
    asleep = 0.0
    sleeps = 0
    with open(trace) as lines:
        for line in lines:
            fields = line.split(None, 1)
            if len(fields) < 2 or not fields[0].isdigit():
                continue
            if main_pid is None and fields[1].startswith('execve('):
                main_pid = fields[0]
            found = re.search(r'tv_sec=(\d+), tv_nsec=(\d+)', fields[1])
            if fields[0] == main_pid and found and 'resumed' not in fields[1]:
                asleep += int(found.group(1)) + int(found.group(2)) / 1e9
                sleeps += 1
    print(f'  main thread asleep (asked)     {asleep * 1000.0:.1f} ms in {sleeps} sleeps')


def spread(values, digits=1):
    """Median, then the lowest and highest single run."""
    values = list(values)
    return (f'{statistics.median(values):6.{digits}f} '
            f'({min(values):.{digits}f}-{max(values):.{digits}f})')


def report(label, runs):
    if label is not None:
        print(f'{label}:')
    print('runs: ' + ', '.join(f'{run.whole:.1f}' for run in runs) + ' ms')
    counted = [run for run in runs if run.cpu is not None]
    print(f'  {"ms: median (lowest-highest)":<28} {"wall":<20} {"main thread CPU":<20} main thread waiting for a CPU')
    names = ('until the launch', 'launch to active', 'to the first frame', 'shutdown')

    def row(name, pick):
        cells = [spread(pick(run.phases) for run in runs)]
        for field in ('cpu', 'queued'):
            cells.append(spread(pick(getattr(run, field)) for run in counted) if counted else 'not counted')
        print(f'  {name:<28} {cells[0]:<20} {cells[1]:<20} {cells[2]}')

    for index, name in enumerate(names):
        row(name, lambda values, i=index: values[i])
    row('start to the first frame', lambda values: sum(values[:3]))
    row('whole run', sum)
    every = "all threads' CPU, whole run"
    print(f'  {every:<28} {spread(run.process_cpu for run in runs)}')


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', default='build/release')
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--split', action='store_true')
    parser.add_argument('--against', help='another player program to alternate with')
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix='velto-startup-')
    try:
        command, bundle, env = prepare(os.path.abspath(args.build), scratch)
        commands = [('this build', command)]
        if args.against:
            commands.append((args.against, [os.path.abspath(args.against)] + command[1:]))
        runs = {label: [] for label, _ in commands}
        for _ in range(args.runs):
            for label, each in commands:
                runs[label].append(timed_run(each, bundle, env))
        for label, _ in commands:
            report(label if args.against else None, runs[label])
        if args.split:
            if shutil.which('strace') is None:
                sys.exit('measure-startup: --split needs strace')
            split_run(command, bundle, env, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == '__main__':
    main()
