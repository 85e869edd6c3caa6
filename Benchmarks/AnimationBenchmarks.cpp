// Animation benchmarks. Sampling: one Animation::SampleAnimation of a legacy
// state whose clip has 1,000 float curves, each bound to the activity of its
// own child object (value 1, so no object changes state), against 1,000
// SampleClamped calls on the same curves. Unpacking: Decompress of a 500-key
// compressed rotation curve against copying the 500 keys of a plain curve.
//
// Pose maths: a mix of 8 value arrays of 200 values (accumulate and finish)
// against the same arithmetic on plain float arrays; one update of a 20-state
// layer against the bare condition tests of the transitions it searches; and
// a human pose put onto a full skeleton with the goal pass. Each case reports
// its allocation requests per frame (allocs_per_frame), which must be 0.
//
// Animator data: reading a stored controller constant (20 states with
// transitions and blend trees) in the native byte order against a memcpy of
// the same bytes; merging 10 clips of 50 bindings into an animation set
// against a plain copy of their bindings.
//
// Animator evaluation: SampleClip of a muscle clip with 100 streamed and 100
// dense curves at advancing times (looping back every second) against a raw
// loop evaluating the same keys and frames; binding a 50-node hierarchy to an
// animation set of 50 position curves with one frame of writes against the
// same 50 SetLocalPositionNoNotify calls alone.
//
// Animation playables: one frame of a graph of a mixer over 8 clip playables
// (20 positions each; the traversal advances them, the tree evaluates into an
// output) against sampling the same 8 clips directly and blending them by
// hand; the graph case counts its allocations under label Director per frame.
//
// Animators: one played frame (the graph manager's stages, the Animators'
// update and evaluate passes) of N walkers (N = 1, 10, 100), each an Animator
// with a two-layer controller whose clips move 20 children, against the
// legacy Animation playing an equal clip of 20 position curves on the same
// children; the Animator frame counts its allocations under Director and
// TempJobAlloc per frame, and how many of the graphs the manager evaluates
// in jobs (graphs_in_jobs). The evaluate pass's parallel speed-up: the frame
// of 100 Animators with four job workers against none (real time).
//
// Testing the playables' classes by their kind mask instead of dynamic_cast
// (which with the type-name compares was about a fifth of the Animator frame)
// took 100 Animators from 683 to 558 us CPU a frame, 6.2x to 4.4x the legacy
// path (medians of 5 interleaved runs of the old and new build, pinned to
// five cores on a shared machine at load 43-48). Four workers stayed at
// 0.81x (before) and 0.92x (after) of one thread there: the frame is three
// fork-joins of 100 small jobs, and the main thread spent more than half of
// the four-worker frame waiting at them (826 us real, 365 us CPU).
//
// Then the per-frame work the legacy path does without: the passes' job
// lists, deltas and hierarchy groups kept by the thread from one frame to the
// next (groups cut from the jobs sorted by hierarchy, not a search per job);
// the playables' evaluation temporaries (clip outputs, blend weights, scratch
// values) taken from a per-thread arena rewound after each Animator instead
// of the job heap (916 job allocations a frame to 0); the NeedsRebind walk of
// every tree answered from its last walk while no playable connection or
// topology flag changed (a process-wide count); a mixer's 128-entry stack
// list of inputs no longer zeroed on every evaluation (about 40 % of the
// mixer's own time) and its unweighted ports skipped before they are
// resolved; playable inputs and weights read inline; the output pass's
// search for repeated targets replaced by a sort; and an Animator looked up
// by its ID again only after some object left the ID map. Measured on a
// heavily loaded shared machine (load average 75-79 on 15 cores: other
// builds and a fuzzing job), pinned to four cores (taskset -c 2-5), the old
// (main at e2b8b6bd) and new builds interleaved, 5 runs each, medians:
// 100 Animators 755 -> 382 us CPU a frame (real time 830 -> 519 us),
// legacy 122 and 119 us; the ratio within each run 5.07x -> 3.21x. Four
// workers gave no speed-up under that load in either build (0.74x old,
// 0.67x new: the workers wait for cores the other jobs hold).
//
// Then: the Animator passes and the graph manager's stages hand the workers
// runs of neighbouring Animators (a claimed-chunk parallel loop) instead of a
// job record and a wake-up for each; the Animator that sends a controller's
// behaviour messages is looked up again only after an object left the ID
// map; no walk for animation events while none of the controller's clips has
// one; the value-array mask, copy, layer-blend and sampled-value loops read
// each array's base once (their byte stores made the compiler read every
// offset again) and a mask turns round eight entries a step; and a state's
// mixer counts its weighted inputs and marks its weighted clips in one call
// instead of three calls per input, and two masks combine eight entries a
// step. Old (main at a320bc51) and new builds interleaved, 7 runs each,
// pinned to cores 4-8, load average 16-20 on 15 cores, medians: 100
// Animators 340 -> 300 us CPU a frame (real time 353 -> 315 us), legacy 115
// and 112 us; the ratio within each run 3.08x -> 2.88x; four workers 327 ->
// 302 us real, 1.08x -> 1.16x faster than one thread. (An earlier set at
// load 19-22, before the last mask change: 566 -> 428 us CPU, 3.25x ->
// 2.52x, four workers 568 -> 445 us real, 0.76x -> 0.84x.) Counted
// instructions (callgrind; independent of the load; the connection pool's
// one-time refill in the first frame left out): 2.41 -> 2.06 million a frame
// of 100 Animators against 1.05 million for the legacy frame, 2.29x -> 1.96x.
// The wall-clock ratio stays higher; this machine has no cache counters to
// show why, but the Animator's frame follows far more pointers (playable
// nodes, blob offsets, interfaces) per instruction than the legacy loop over
// its curves.
// Four workers gain little or lose on this shared machine: the main
// thread's own part (the write-back's transform change messages, root
// motion, job lists) is about a sixth of the one-thread frame; in a profile
// of the four-worker frame (perf, after the first of these changes) the jobs
// took about twice the CPU time they take inline, where the workers share
// their cores with other processes and an Animator's data moves between
// cores from the graph job to the evaluation job to the write job, and the
// main thread spent about an eighth of its time in semaphore calls (waking
// the workers and waiting for them) at the three fork-joins.
//
// Then: the layer mixer clones its output's values for the next layer's
// defaults (no recount of the constant, no fill before the copy) and copies
// the lower layers' written values without turning the whole mask round
// twice a layer; the evaluate pass, the root-motion step after its call-outs
// and the event step skip their ID lookups while no object left the ID map,
// and the event step returns at once when no event was crossed. Old (main
// at 5b4148fd) and new builds interleaved, 7 runs each, pinned to cores
// 10-14, load average 3.0-5.0 on 15 cores, medians: 100 Animators 295 ->
// 284 us CPU a frame, legacy 105 and 104 us, the ratio within each run
// 2.79x -> 2.75x; four workers 303 and 303 us real against 298 and 287 us
// on one thread (1.08x -> 0.95x, single runs 0.89x-1.26x in both builds).
// Counted instructions (callgrind, the slope between two run lengths, so
// the connection pool's refill and the set-up drop out): 2.06 -> 1.95
// million a frame against 1.00 million for the legacy frame, 2.05x ->
// 1.95x. The time ratio stays higher because of data cache misses: in the
// simulated 32 KB first-level cache the Animator frame misses about 47,000
// times a frame against about 12,000 for the legacy frame (3.9x, for 1.95x
// the instructions); the most are the transform writes (both paths pay
// them), then the state machine's walk of the playable nodes (the state
// mixers' inputs and the clip playables' fields) and the layer mixer's.
// With four workers, the main thread's serial part (write-back's transform
// change messages 240,000 instructions, job lists and lookups about 60,000,
// root motion 30,000, the rest of the passes' main-thread loops) is about
// 22 % of the one-thread frame's instructions, so the parallel part (state
// machines 510,000, evaluation 790,000, transform writes 220,000) could
// give up to about 2.6x; it gives about 1x because the jobs run slower on
// the workers than inline (each Animator's data crosses cores between the
// graph job, the evaluation job and the write job) and the workers spend
// about a fifth of their samples spinning for work between the three
// fork-joins.
//
// Then: a transform change flush clears a leaf nobody listens to in place
// (the children of an animated hierarchy) instead of sending its one-slot
// subtree; the parallel loops deal their chunks out in one contiguous run
// per thread (the waiting thread the first, worker k the run after it; a
// thread claims its own run first, then what the others left), so the graph
// stage, the update part and the write part of a frame, and the next frame,
// hand each Animator to the thread that had it; and the write groups keep
// the jobs' order while no two Animators share a hierarchy. A row with a
// one-layer controller (BM_AnimatorFrameOneLayer/100) stands beside the
// two-layer row as the like-for-like comparison with the legacy walker's
// one clip. Counted instructions (callgrind, the slope between two run
// lengths): 2.07 -> 1.90 million a frame of 100 two-layer Animators against
// 1.22 million for the legacy frame, 1.69x -> 1.55x; one layer 1.17 million
// (0.96x). Old (main at 11b9359b) and new builds interleaved, 7 runs of 5
// repetitions each, pinned to cores 10-14, load average 0.4-2.6 on 15
// cores, medians of the runs' medians: 100 Animators 396 -> 302 us CPU a
// frame, legacy 128 and 122 us, the ratio within each run 3.09x -> 2.49x;
// one layer 208 us, 1.72x; four workers 389 -> 294 us real against 392 and
// 332 us on one thread, 1.06x -> 1.24x faster. (A set at load 8-15, other
// builds and device tests running: 2.72x -> 3.16x, one layer 1.65x, four
// workers 1.14x -> 1.30x.) Every row swings between two levels from run to
// run in either build (the two-layer frame about 290 or 480 us), so the
// times say less than the counts. Where the rest goes: in a simulated 512 KB
// second-level cache the two-layer frame misses about 41,000 times a frame
// against the legacy frame's 11,500 (first level 51,000 against 15,000):
// its data (playable nodes, state-machine memory, value arrays, bindings and
// the transforms of 100 Animators) does not fit one core's cache, so the
// time follows what the shared third level keeps. With four workers, timed
// per fork-join (load 1.3-1.6): the graph stage, update and write loops took
// 94, 97 and 59 us before and 69-73, 73-80 and 48-51 us after (a thread's
// share of the graph stage, 20 Animators, 43-48 us: about twice its time
// inline, as the data moves between cores), and the main thread's serial
// steps between and after them 36, 59 and 71 us before and 38, 65 and 52 us
// after, against 11-29 us for the same steps without workers; every loop
// starts about 18-20 us late on every thread, the waiting thread included:
// the submit alone takes 19 us there, its kernel wake-ups of the workers
// that went to sleep in the serial step before. Tried and left out: waking
// one worker and letting each started job wake the next (the waiting thread
// then starts after 6 us, the workers only after about 20; four workers 321
// against 271 us real in 5 interleaved runs at load 1.4-2.7), and workers
// spinning ten times longer before they sleep (the loops start as late;
// 1.25x against 1.23x in one interleaved set at load 4-14, within the
// noise).
//
// Where the misses are (callgrind's cache simulation, 32 KB first level and
// 512 KB second, collected inside the manager's phases only, the slope
// between two run lengths): a frame of 100 two-layer Animators runs 1.81
// million instructions with 46,200 first-level and 36,900 second-level
// misses (one layer 1.14 million, 38,100 and 26,600; the legacy frame,
// collected inside its update, 1.03 million, 12,400 and 10,100). The counts
// are whole hundreds: each Animator misses on its own data (about 370
// lines, against 100 for a legacy walker) once a frame, and three walks of
// about equal share make 25,700 of them. The transform writes, about
// 8,200: the 20 target transforms, each an object of its own (3,250, where
// the write reads its hierarchy and slot), their slots' positions (1,500),
// the curve list and value arrays (1,800), the change marks and the flush
// (1,200), the root's read-back (500). The state-machine step, about
// 9,600: the state mixers' inputs and the clip playables written after each
// machine (2,000), the state playable look-ups (1,200), the states' and
// messages' memory (1,700), the clip weights and their messages (1,700),
// the machines' own step and input (1,450), the layer mixer (600) and its
// input weights (350), the blend trees (600). The evaluation, about 7,900:
// the sampled values written into the workspace (2,000), the layer and
// state mixers (2,200), the layer blend (600), the clip playables (600),
// the resets and copies of the output (950). Tried and left out: the
// transform write asking for each target four curves ahead, and for its
// slot two ahead (the simulation does not model software prefetch, so its
// miss counts stay; the loop's loads do not depend on each other, so the
// core overlaps them already). Timed against main (d824356e) at load 4-30
// on the machine (other builds and game runs on the other cores), every
// row swings between two levels in both builds (the two-layer row about
// 280 or 450 us, the legacy row 105 or 175 us, the ratio within a run
// 1.6x-4.2x), so the builds also ran side by side, at the same time on
// cores 10-11 and 12-13, swapped each run: over 18 such pairs the two-layer
// row took 0.972x and 0.985x of main's time (medians of two sets), the
// one-layer row 0.989x and 0.984x, and the unchanged legacy row 0.982x and
// 1.071x, so no gain shows beyond what the unchanged code moves by. One
// set run one build after the other, 7 alternations at load 1.4-3.2,
// medians of the runs' medians, main then the prefetch: two layers 425 and
// 323 us CPU, legacy 110 and 110 us, the ratio within each run 2.59x and
// 2.83x; one layer 1.75x and 1.72x; four workers 300 and 310 us real,
// 1.10x and 1.18x faster than one thread (the rows still jump between the
// two levels within a run, so neither figure moves beyond the noise).
//
// Then the Animator's storage: the transform write keeps each target's tree
// slot in the bindings' block (checked per write against the root's tree,
// its serial, its slot changes and the count of destroyed targets, rebuilt
// when stale) instead of reading each target's Transform for its tree and
// slot; the controller playable's layer input, memory and workspace (the
// state machines' memory and work, the layer weights) are built in one block
// sized by a first build, and so are the Animator's avatar memory, input,
// output and workspace records. Cache simulation (callgrind, 32 KB first
// level, 512 KB second, inside the manager's phases, the slope between two
// run lengths), per frame of 100 two-layer Animators, main at f66bb292 ->
// this change: 1.79 -> 1.80 million instructions, first-level misses 46,400
// -> 42,200, second-level 36,700 -> 30,800 (367 -> 308 lines an Animator;
// the slot cache alone 32,600); the legacy frame (inside its update) 1.00
// million, 12,200 and 10,000. What is left, by function, of the 30,800:
// the mixers and clip playables 27 %, the state machines and the controller
// playable 27 %, the transform writes, change marks and the root's
// read-back 14 %, the value arrays and sampling 13 %, the passes and the
// graph manager 12 %: more than half is in the playable nodes, each its own
// heap object made by the graph, and in what they point at. Timed on
// 2027-01-01, the old and new builds alternating, pinned to core 6 (one
// thread) and to cores 12-13 (the four-worker row; two cores, the machine
// shared with seven other jobs: every core 2-14 busy, load average 46-87),
// 9 runs of 5 repetitions each, CPU time: two layers 211.6 -> 184.8 us
// (medians of the runs' medians; single repetitions 181.8-306.4 and
// 169.0-258.6 us), one layer 131.7 -> 112.7 us, legacy 78.7 and 77.5 us;
// the ratio within each run 2.39x -> 2.37x (runs 1.81-3.88x and 1.37-2.59x,
// single repetitions 1.50-4.03x and 1.34-3.41x; of each run's fastest
// repetitions 2.55x -> 2.40x), one layer 1.65x -> 1.47x (0.90-3.13x and
// 0.83-2.33x). An earlier set of 9 runs at load 46-77: 3.23x -> 3.35x
// (single repetitions 1.35-9.62x and 1.16-6.80x), one layer 1.92x -> 1.44x.
// Real time on cores 12-13, 7 runs: one thread 239.0 -> 212.3 us, 2.71x ->
// 2.39x the legacy row's real time (single repetitions 1.85-4.08x and
// 1.29-4.52x); four workers 440.6 -> 347.4 us, 4.70x -> 3.91x the legacy
// row (2.77-9.00x and 2.08-12.54x), so on two shared cores the four workers
// take 1.8x and 1.6x the one-thread frame. The 2x goal is not met: the rows
// swing by more than the change within a run at this load, and the misses
// left are mostly the playables'.
//
// Then the playables' own storage: a graph's playables and outputs are made
// in chunks the graph owns (the first 1 KB, each next one as large as all
// before it up to 16 KB, at most 64 KB a graph, past that heap blocks of
// their own; a deleted playable's place goes to the next playable of its
// size), and the controller playable reserves its whole tree first and
// makes it in the order its walks visit it (each state mixer followed by
// its clips and pose), so an Animator's tree lies in one run of its
// graph's storage; a playable keeps copies of its connection block's port
// arrays and input count, so reading its inputs skips the block; and a
// clip playable's event state and flags sit beside the state machine's
// fields that the same walk writes. The connection blocks stay in the
// process-wide pool (its classes, counts and refills are what the
// director's callers see), so the ports are still blocks of their own.
// Cache simulation (callgrind, 32 KB first level, 512 KB second, inside
// the manager's phases, the slope between two run lengths), per frame of
// 100 two-layer Animators, main at c3373a20 -> 4fef4d53: 1.80 -> 1.79
// million instructions, first-level misses 41,600 -> 40,300, second-level
// 30,400 -> 27,600 (the chunks alone 29,400; with the port copies 28,000);
// the legacy frame (inside its update) 1.01 million, 12,300 and 9,900, so
// 3.07x -> 2.79x the legacy frame's second-level misses. Of the 27,600
// left: the state machines' graph stage 9,450 (34 %; the state machine
// itself 4,750, the clip playables' event writes 2,050), the evaluation
// 9,550 (35 %; the layer and state mixers, the clip playables' sampling
// and the sampled values written into the workspace, 1,950), the
// transform writes 3,600 (13 %; the transforms' own positions 1,700, which
// the legacy frame pays too), the passes' main-thread loops and the
// manager the rest (18 %: job lists 1,700, root motion 1,100, the
// Animators' prepare step 600). An Animator now misses on about 276 lines
// of its own data a frame against 99 for a legacy walker: each of the
// three walks reads an Animator's data after the other 99 Animators pushed
// it out of the second level, where the legacy walker reads its data once.
// Timed on 2027-01-01, the old (main at c3373a20) and new (4fef4d53)
// builds alternating, 10 runs of 5 repetitions each, one thread on core
// 13, the four-worker row on cores 11-14, load average 4.4-17.0 on 15
// cores (the other helpers' builds and benchmarks), CPU time, medians of
// the runs' medians: two layers 139.4 -> 127.8 us (paired new/old within
// each alternation 0.931, 0.894-1.011), one layer 82.9 -> 78.6 us, legacy
// 60.5 and 60.1 us; the ratio within each run 2.28x -> 2.14x (runs
// 2.18-2.36x and 2.01-2.27x, single repetitions 2.11-2.47x and
// 1.95-2.38x), one layer 1.36x -> 1.31x; four workers (real time) 175.4
// -> 162.4 us, 2.84x -> 2.72x the legacy row (runs 1.58-3.67x and
// 1.64-3.74x, single repetitions 1.58-4.19x and 1.48-4.05x: the row jumps
// between about 100 and 230 us in both builds), one thread on those cores
// 140.9 -> 129.1 us real, 2.30x -> 2.11x. An earlier set (10 runs, load
// 3.4-14.2, at daa504e2, before the clip fields' move): 2.32x -> 2.17x,
// single repetitions 1.31-4.08x and 1.41-3.97x; four workers 3.58x ->
// 2.44x. The 2x goal is not met on one thread: what stands in the way is
// the three walks each missing on the Animator's data, above all the
// state machines' stage and the evaluation (69 % of the misses left).
//
// Then the per-frame steps that do the same work every frame: a graph's walk
// of its outputs for lost sources is skipped while no playable was destroyed
// anywhere since its last walk (a process-wide count); an Animator's
// controller is looked up for its speed only when its controller playable
// runs at another speed; the controller playable finds its layer mixer from
// its first input and the playable's own copy of its handle version, without
// the handle's node; and a pass finds each target Animator once with a set of
// the targets instead of sorting them. Cache simulation as above (the slope
// between two run lengths, inside the manager's phases), per frame of 100
// two-layer Animators, main at 2043a29e -> d5b3c78d: 1.79 -> 1.74 million
// instructions, first-level data misses 40,100 -> 39,700, second-level
// 27,530 -> 27,510: the destroy queue's 280 and a fifth of the layer mixer
// lookups' 700 are gone, and the same lines now miss in the next step that
// reads them (the graph's evaluation 120 -> 350): the data is read in every
// frame anyway. The legacy frame, collected inside Animation::UpdateAnimation
// (a narrower window than the figure above), 0.57 million instructions and
// 5,200 second-level misses. Timed on 2027-01-01, the old and new builds
// alternating (the first of each pair swapped every time), 10 runs of 5
// repetitions each, one thread on core 13, the four-worker row on cores
// 11-14, load average 6.4-11.8 on 15 cores: two layers 120.0 and 120.0 us
// CPU (medians of the runs' medians; paired new/old within each alternation
// 1.004, 0.928-1.081), legacy 56.7 and 57.8 us; the ratio within each run
// 2.12x -> 2.08x (runs 2.01-2.21x and 2.04-2.20x, single repetitions, each
// against the legacy row's repetition of the same run, 1.97-2.29x and
// 1.97-2.33x), one layer 1.31x -> 1.26x; four workers (real time) 159.5 ->
// 152.0 us, 2.82x -> 2.63x the legacy row (runs 2.51-3.91x and 1.53-3.58x,
// single repetitions 1.39-3.97x and 1.37-3.71x), one thread on those cores
// 2.12x -> 2.10x. The 2x goal is not met on one thread: the misses left are
// the Animator's own data read by each of its three walks (the job lists'
// resolution of outputs, 920 a frame, and the prepare step's 630 are the
// Animator object's and its outputs' lines, read again by the next walk if
// not by these), so what would cut them is fewer walks over an Animator or
// its walked fields in fewer lines, not skipping reads.
//
// Then the fields each walk reads, gathered: the Animator's bound outputs,
// controller playable handle, bindings, flags, speed, data set, evaluation
// info and root-motion results now lie together after its stored settings
// (by the fields' offsets, the job building and Prepare read about four of
// its lines instead of eight spread over its 880 bytes); the controller
// playable's constant, records, layer mixer handle, mixer lists and motion
// set weights lie right after its base; a playable's ports, input count,
// flags, kinds, frame id, time and speed lie in its first 64 bytes (its
// list links moved to the end), so a walk's cast and input reads share one
// line; a graph's playing flags sit beside its time mode, frame id and last
// delta. And a layer mixer whose layer mask keeps every entry (no skeleton
// mask) skips the AND with it, so the mask is not read each frame (mask
// entries are 0 or 1, so the AND changed nothing). Cache simulation
// (callgrind, 32 KB first level, 512 KB second, inside the manager's
// phases, the slope between a 3 s and an 8 s run with the same number of
// set-ups), per frame of 100 two-layer Animators, main at 484238c7 -> the
// layouts -> the mask skip: 1.745 -> 1.744 -> 1.702 million instructions,
// first-level data misses 39,900 -> 38,000 -> 37,500, second-level 27,650
// -> 25,900 -> 25,400 (277 -> 254 lines an Animator; by function, about
// -740 in the evaluation: the layer and state mixers and the Animator's
// evaluation job; about -470 in the graph stage: the input weights, the
// traversal and the state machines' step; about -280 in the passes'
// main-thread loops: job building, Prepare, the behaviour check, root
// motion and the write-back). Timed on 2027-01-01, main at 484238c7 and
// this change alternating (the first of each pair swapped every time), 10
// runs of 5 repetitions each, one thread on core 13, the four-worker row
// on cores 11-14, two sets, CPU time, medians of the runs' medians; set 1
// at load 2.4-20.3, set 2 at load 2.3-14.6 (the other helpers' builds and
// benchmarks): two layers 143.8 -> 139.0 and 147.4 -> 137.1 us (paired
// new/old within each alternation 0.982, 0.925-1.042, and 0.933,
// 0.834-0.982), legacy 69.5 and 70.8, 72.0 and 70.0 us; the ratio within
// each run 2.080x -> 1.967x (runs 1.93-2.15x and 1.94-2.10x, single
// repetitions, each against the legacy row's repetition of the same run,
// 1.83-2.93x and 1.75-2.47x) and 2.076x -> 1.951x (runs 2.01-2.20x and
// 1.83-2.04x, single repetitions 1.92-2.99x and 1.48-2.51x); one layer
// 1.253x -> 1.176x and 1.261x -> 1.186x. Four workers (real time): 158.6 ->
// 164.8 us and 171.6 -> 171.2 us, 2.24x -> 2.42x and 2.29x -> 2.44x the
// legacy row (runs 1.51-4.10x and 2.14-3.53x, 1.55-3.33x and 1.43-3.24x;
// single repetitions 1.07-5.07x and 1.46-5.06x, 1.47-3.54x and
// 1.37-4.05x: the row jumps between about 95 and 350 us in both builds, so
// it shows no change beyond its spread); one thread on those cores 2.05x
// -> 1.98x and 2.05x -> 1.96x. The one-thread median now sits below 2x in
// both sets, but the runs' spread still reaches 2.04-2.10x: what is left
// is the same three walks over each Animator's data (about 254 lines a
// frame against 99 for a legacy walker), above all the state machines'
// fan-out to the clip playables (in a time profile, the clip event writes
// after each machine 4.6 % of the frame, the state messages 3.9 %, the
// state mixer look-ups 2.7 %, the weighted clips' messages 2.7 %: each a
// chain of dependent loads through the mixers' port blocks, which stay in
// the process-wide connection pool apart from the playables).
//
// Then the step after each state machine, which writes every clip playable
// of the machine's two state mixers (their event state and flags, weighted
// or not): it found them through the controller's nested mixer lists, the
// state-machine mixer's ports, the state mixers' ports and a read of each
// clip's class (the clip's first line). The controller playable now keeps
// each state-machine mixer with its two state mixers and the clip playables
// made for them in one flat run, built with the tree and dropped with it;
// a listed clip is taken while its state mixer still holds it at that input
// and no playable was destroyed since the build (else the input's class is
// read as before). Cache simulation (callgrind, 32 KB first level, 512 KB
// second, inside the manager's phases, the slope between a 3 s and an 8 s
// run with the same number of set-ups), per frame of 100 two-layer
// Animators, main at 8916657b -> 5ead6c1b: 1.702 -> 1.715 million
// instructions (the run's choice and compares), first-level data misses
// 37,440 -> 37,090, second-level 25,350 -> 24,850 (253 -> 248 lines an
// Animator); the step itself 1,750 -> 1,270 second-level misses, the rest
// of it the clips' event fields it writes. Timed on 2027-01-01, main at
// 8916657b and 5ead6c1b alternating (the first of each pair swapped every
// time), 10 runs of 5 repetitions each, one thread on core 13, the
// four-worker row on cores 11-14, load average 2.5-30.5 on 15 cores (the
// other helpers' benchmarks and start-up runs), CPU time, medians of the
// runs' medians: two layers 126.6 -> 123.5 us (paired new/old within each
// alternation 0.979, 0.895-1.012), one layer 77.6 -> 74.6 us, legacy 63.7
// and 62.7 us; the ratio within each run 2.033x -> 1.942x (runs 1.95-2.11x
// and 1.84-2.04x, single repetitions, each against the legacy row's
// repetition of the same run, 1.86-2.29x and 1.78-2.15x), one layer 1.216x
// -> 1.160x. Four workers (real time) 162.0 -> 150.3 us, 2.46x -> 2.32x the
// legacy row (runs 1.49-3.69x and 1.48-3.51x, single repetitions 1.40-4.11x
// and 1.45-3.66x: no change beyond its spread); one thread on those cores
// 1.98x -> 1.87x (runs 1.94-2.24x and 1.82-2.03x). A second set right
// after it, the same way at load 1.2-2.5: two layers 122.6 -> 119.2 us
// (paired 0.974, 0.928-1.037), legacy 62.2 and 63.4 us; the ratio 2.002x
// -> 1.923x (runs 1.93-2.03x and 1.81-2.00x, single repetitions 1.86-2.10x
// and 1.76-2.07x), one layer 1.213x -> 1.163x; four workers 153.4 -> 210.5
// us, 2.62x -> 3.32x (runs 1.58-3.79x and 2.29-3.61x). The four-worker row
// sits at about 95-190 or 200-235 us in either build from run to run (old
// in the upper level in 6 of the 20 runs, new in 10; medians of all 20
// runs 158 and 186 us), so the two sets do not show a change of that row
// beyond its spread either way. The one-thread runs now stay at or below
// 2x in the quiet set, not yet in the loaded one (2 of 10 runs at
// 2.01-2.04x). What is left of the fan-out (a time profile of the new
// build on core 13): the step after each machine 4.8 % of the frame (now
// mostly the clips' event fields it writes), the state messages 3.6 %, the
// state mixer look-ups 2.8 %, the weighted clips' messages 2.2 %: the first
// reads in a frame of the state-machine mixers' port arrays, the state
// mixers (their first line, and the line that holds their state interface
// at byte 160) and the state mixers' port arrays, which are heap blocks of
// the process-wide connection pool.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationBindingRegistry.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimationMixerPlayables.h"
#include "Runtime/animation/AnimationPlayableOutput.h"
#include "Runtime/animation/AnimationSetBindings.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorBindings.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"
#include "Runtime/animation/CompressedAnimationCurve.h"
#include "Runtime/animation/Tests/AnimatorTestSupport.h"
#include "Runtime/animation/Tests/HumanTestFixture.h"
#include "Runtime/animation/Tests/StateMachineTestLayer.h"
#include "Runtime/animation/sorvik/ClipSampling.h"
#include "Runtime/animation/sorvik/ControllerConstant.h"
#include "Runtime/animation/sorvik/Human.h"
#include "Runtime/animation/sorvik/ValueArray.h"
#include "Runtime/animation/sorvik/XformMath.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"

namespace
{
const TestClassRegistration s_BenchAnimationGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_BenchAnimationTransforms(&RegisterTransformModule);
const TestClassRegistration s_BenchAnimationClasses(&RegisterAnimationClasses);

constexpr int kBenchCurveCount = 1000;
constexpr int kBenchRotationKeys = 500;

template <typename T>
T* AnimationBenchNew()
{
    T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

GameObject* AnimationBenchObject(const char* name)
{
    GameObject* gameObject = AnimationBenchNew<GameObject>();
    gameObject->SetName(name);
    gameObject->AddComponentInternal(AnimationBenchNew<Transform>());
    gameObject->SetActive(true);
    return gameObject;
}

AnimationCurve AnimationBenchCurve(int index)
{
    AnimationCurve curve;
    for (int k = 0; k < 4; ++k)
    {
        Keyframe key(float(k) * 0.5f, 1.0f + 0.001f * float(index + k));
        curve.InsertKey(key);
    }
    return curve;
}

struct AnimationSamplingFixture
{
    AnimationSamplingFixture()
    {
        EnsureObjectModelForTests();
        root = AnimationBenchObject("Root");
        clip = AnimationBenchNew<AnimationClip>();
        clip->SetName("Many");
        clip->SetLegacy(true);
        clip->SetWrapMode(kWrapLoop);
        for (int i = 0; i < kBenchCurveCount; ++i)
        {
            const std::string name = "C" + std::to_string(i);
            GameObject* child = AnimationBenchObject(name.c_str());
            child->GetTransform()->SetParent(root->GetTransform(), kTransformWorldPositionStays);
            clip->AddFloatCurve(AnimationBenchCurve(i), name.c_str(), GameObject::GetClassInfoStatic(), "m_IsActive");
        }
        clip->OnLoaded(0);
        animation = AnimationBenchNew<Animation>();
        animation->m_Animations.push_back(clip);
        root->AddComponentInternal(animation);
        animation->Play("Many", kStopSameLayer);
        animation->SampleAnimation(); // binds once outside the timed loop
    }
    GameObject* root = nullptr;
    AnimationClip* clip = nullptr;
    Animation* animation = nullptr;
};

AnimationSamplingFixture& SamplingFixture()
{
    static AnimationSamplingFixture s_Fixture;
    return s_Fixture;
}

void BM_SampleAnimationThousandFloatCurves(benchmark::State& state)
{
    AnimationSamplingFixture& fixture = SamplingFixture();
    AnimationState* playing = fixture.animation->GetState("Many");
    float time = 0.0f;
    for (auto _ : state)
    {
        time = time > 1.4f ? 0.0f : time + 0.016f;
        playing->SetTime(time);
        fixture.animation->SampleAnimation();
    }
    state.SetItemsProcessed(state.iterations() * kBenchCurveCount);
}
BENCHMARK(BM_SampleAnimationThousandFloatCurves)->Unit(benchmark::kMicrosecond);

void BM_SampleClampedThousandFloatCurves(benchmark::State& state)
{
    AnimationSamplingFixture& fixture = SamplingFixture();
    const auto& curves = fixture.clip->GetFloatCurves();
    float time = 0.0f;
    for (auto _ : state)
    {
        time = time > 1.4f ? 0.0f : time + 0.016f;
        float sum = 0.0f;
        for (const FloatCurve& curve : curves)
            sum += curve.curve.SampleClamped(time);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBenchCurveCount);
}
BENCHMARK(BM_SampleClampedThousandFloatCurves)->Unit(benchmark::kMicrosecond);

QuaternionCurve AnimationBenchRotationCurve()
{
    QuaternionCurve record;
    for (int k = 0; k < kBenchRotationKeys; ++k)
    {
        const float angle = 0.01f * float(k);
        KeyframeTpl<Quaternionf> key(float(k) / 30.0f, Quaternionf(0.0f, std::sin(angle), 0.0f, std::cos(angle)));
        key.inSlope = key.outSlope = Quaternionf(0.0f, 0.01f * std::cos(angle), 0.0f, -0.01f * std::sin(angle));
        record.curve.m_Curve.PushBack(key);
    }
    return record;
}

void BM_DecompressRotationCurve500Keys(benchmark::State& state)
{
    CompressedAnimationCurve packed;
    CompressedAnimationCurve::Compress(packed, AnimationBenchRotationCurve());
    QuaternionCurve out;
    for (auto _ : state)
    {
        CompressedAnimationCurve::Decompress(packed, out);
        benchmark::DoNotOptimize(out.curve.m_Curve.data());
    }
    state.SetItemsProcessed(state.iterations() * kBenchRotationKeys);
}
BENCHMARK(BM_DecompressRotationCurve500Keys)->Unit(benchmark::kMicrosecond);

void BM_CopyRotationCurve500Keys(benchmark::State& state)
{
    const QuaternionCurve source = AnimationBenchRotationCurve();
    QuaternionCurve out;
    for (auto _ : state)
    {
        out.curve.m_Curve = source.curve.m_Curve;
        benchmark::DoNotOptimize(out.curve.m_Curve.data());
    }
    state.SetItemsProcessed(state.iterations() * kBenchRotationKeys);
}
BENCHMARK(BM_CopyRotationCurve500Keys)->Unit(benchmark::kMicrosecond);

// ---- Pose maths ----------------------------------------------------------------------

using namespace sorvik;

// Counts allocation requests while a case's frames run.
class PoseBenchAllocationCounter final : public IAllocationObserver
{
public:
    bool OnAllocationRequest(MemoryLabel, size_t) override
    {
        requests.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    std::atomic<int64_t> requests{0};
};
PoseBenchAllocationCounter s_PoseBenchAllocations;

template <typename Frame>
void RunCountedFrames(benchmark::State& state, Frame frame)
{
    frame();
    IAllocationObserver* previous = SetAllocationObserver(&s_PoseBenchAllocations);
    const int64_t before = s_PoseBenchAllocations.requests.load();
    int64_t frames = 0;
    for (auto _ : state)
    {
        frame();
        ++frames;
    }
    const int64_t after = s_PoseBenchAllocations.requests.load();
    SetAllocationObserver(previous);
    state.counters["allocs_per_frame"] =
        static_cast<double>(after - before) / static_cast<double>(std::max<int64_t>(frames, 1));
}

constexpr int kBlendInputs = 8;
constexpr uint32_t kBlendVectors = 40; // positions, quaternions and scales each
constexpr uint32_t kBlendFloats = 80;  // 200 values in all

struct ValueBlendFixture
{
    ValueBlendFixture()
    {
        constant = CreateValueArrayConstant(static_cast<uint32_t>(sorvik::ValueType::Unset),
                                            3 * kBlendVectors + kBlendFloats, allocator);
        uint32_t next = 0;
        for (uint32_t type : {6u, 7u, 8u})
            for (uint32_t i = 0; i < kBlendVectors; ++i)
                constant->m_ValueArray[next++] = {next, type, i};
        for (uint32_t i = 0; i < kBlendFloats; ++i)
            constant->m_ValueArray[next++] = {next, 1u, i};
        output = CreateValueArray(*constant, allocator);
        defaults = CreateValueArray(*constant, allocator);
        weights = CreateValueArrayWeight(*constant, allocator);
        written = CreateValueArrayMask(*constant, allocator);
        all = CreateValueArrayMask(*constant, allocator);
        SetValueArrayMask(*all, 1);
        for (int k = 0; k < kBlendInputs; ++k)
        {
            sorvik::ValueArray* input = CreateValueArray(*constant, allocator);
            for (uint32_t i = 0; i < kBlendVectors; ++i)
            {
                const float v = 0.01f * float(i + k);
                input->m_PositionValues[i] = {v, -v, 2.0f * v, 0.0f};
                input->m_ScaleValues[i] = {1.0f + v, 1.0f, 1.0f - v, 0.0f};
                const float sign = (k % 2) != 0 ? -1.0f : 1.0f;
                input->m_QuaternionValues[i] = sorvik::QuatNormalize({sign * v, 0.1f, -v, sign});
            }
            for (uint32_t i = 0; i < kBlendFloats; ++i)
                input->m_FloatValues[i] = float(i) * 0.5f + float(k);
            inputs.push_back(input);
        }
    }
    void Mix()
    {
        ClearValueArrayMask(*written);
        for (int k = 0; k < kBlendInputs; ++k)
            ValueArrayBlendAccumulate(*output, *weights, *written, *inputs[k], *all, 0.1f);
        ValueArrayBlendFinish(*output, *written, *weights, defaults);
    }
    double Checksum() const
    {
        double sum = 0.0;
        for (uint32_t i = 0; i < kBlendVectors; ++i)
        {
            const sorvik::float4& q = output->m_QuaternionValues[i];
            sum += output->m_PositionValues[i].x + output->m_ScaleValues[i].z + q.x + q.y + q.z + q.w;
        }
        for (uint32_t i = 0; i < kBlendFloats; ++i)
            sum += output->m_FloatValues[i];
        return sum;
    }
    sorvik::memory::SorvikAllocator allocator{kMemAnimation};
    sorvik::ValueArrayConstant* constant = nullptr;
    sorvik::ValueArray* output = nullptr;
    sorvik::ValueArray* defaults = nullptr;
    sorvik::ValueArrayWeight* weights = nullptr;
    sorvik::ValueArrayMask* written = nullptr;
    sorvik::ValueArrayMask* all = nullptr;
    std::vector<sorvik::ValueArray*> inputs;
};

// The same mix on plain float arrays: four lanes per vector, one flag per
// value.
struct PlainBlendFixture
{
    explicit PlainBlendFixture(const ValueBlendFixture& source)
    {
        const uint32_t lanes = 4 * 3 * kBlendVectors + kBlendFloats;
        output.assign(lanes, 0.0f);
        defaults.assign(lanes, 0.0f);
        weights.assign(3 * kBlendVectors + kBlendFloats, 0.0f);
        written.assign(weights.size(), 0);
        for (uint32_t i = 0; i < kBlendVectors; ++i)
        {
            defaults[4 * (kBlendVectors + i) + 3] = 1.0f;
            for (int lane = 0; lane < 3; ++lane)
                defaults[4 * (2 * kBlendVectors + i) + lane] = 1.0f;
        }
        for (const sorvik::ValueArray* input : source.inputs)
        {
            std::vector<float> flat;
            for (const sorvik::float3& p : input->m_PositionValues)
                flat.insert(flat.end(), {p.x, p.y, p.z, p.w});
            for (const sorvik::float4& q : input->m_QuaternionValues)
                flat.insert(flat.end(), {q.x, q.y, q.z, q.w});
            for (const sorvik::float3& v : input->m_ScaleValues)
                flat.insert(flat.end(), {v.x, v.y, v.z, v.w});
            for (float f : input->m_FloatValues)
                flat.push_back(f);
            inputs.push_back(std::move(flat));
        }
    }
    void Mix()
    {
        std::fill(written.begin(), written.end(), 0);
        const uint32_t vectors = 3 * kBlendVectors;
        for (const std::vector<float>& input : inputs)
        {
            const float w = 0.1f;
            for (uint32_t i = 0; i < vectors; ++i)
            {
                float* out = &output[4 * i];
                const float* in = &input[4 * i];
                if (written[i] == 0)
                {
                    weights[i] = 0.0f;
                    out[0] = out[1] = out[2] = out[3] = 0.0f;
                    written[i] = 1;
                }
                weights[i] += w;
                const bool quaternion = i >= kBlendVectors && i < 2 * kBlendVectors;
                float k = w;
                if (quaternion &&
                    std::signbit(out[0] * in[0] * w + out[1] * in[1] * w + out[2] * in[2] * w + out[3] * in[3] * w))
                    k = -w;
                for (int lane = 0; lane < 4; ++lane)
                    out[lane] += in[lane] * k;
                if (!quaternion)
                    out[3] = 0.0f;
            }
            for (uint32_t i = 0; i < kBlendFloats; ++i)
            {
                const uint32_t slot = vectors + i;
                if (written[slot] == 0)
                {
                    weights[slot] = 0.0f;
                    output[4 * vectors + i] = 0.0f;
                    written[slot] = 1;
                }
                weights[slot] += w;
                output[4 * vectors + i] += input[4 * vectors + i] * w;
            }
        }
        for (uint32_t i = 0; i < vectors; ++i)
        {
            float* out = &output[4 * i];
            const float* def = &defaults[4 * i];
            const bool quaternion = i >= kBlendVectors && i < 2 * kBlendVectors;
            if (weights[i] < 1.0f)
            {
                float k = 1.0f - weights[i];
                if (quaternion &&
                    std::signbit((out[0] * def[0] + out[1] * def[1] + out[2] * def[2] + out[3] * def[3]) * k))
                    k = -k;
                for (int lane = 0; lane < (quaternion ? 4 : 3); ++lane)
                    out[lane] += def[lane] * k;
            }
            if (quaternion)
            {
                const float length = out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3];
                const float scale = length > 0.0f ? 1.0f / std::sqrt(length) : 0.0f;
                for (int lane = 0; lane < 4; ++lane)
                    out[lane] *= scale;
            }
        }
        for (uint32_t i = 0; i < kBlendFloats; ++i)
            if (weights[3 * kBlendVectors + i] < 1.0f)
                output[4 * vectors + i] += 0.0f * (1.0f - weights[3 * kBlendVectors + i]);
    }
    double Checksum() const
    {
        double sum = 0.0;
        for (uint32_t i = 0; i < kBlendVectors; ++i)
        {
            const float* q = &output[4 * (kBlendVectors + i)];
            sum += output[4 * i] + output[4 * (2 * kBlendVectors + i) + 2] + q[0] + q[1] + q[2] + q[3];
        }
        for (uint32_t i = 0; i < kBlendFloats; ++i)
            sum += output[4 * 3 * kBlendVectors + i];
        return sum;
    }
    std::vector<float> output;
    std::vector<float> defaults;
    std::vector<float> weights;
    std::vector<uint8_t> written;
    std::vector<std::vector<float>> inputs;
};

// The two mixes must agree, or the comparison measures different work.
void CheckBlendsAgree(ValueBlendFixture& values, PlainBlendFixture& plain)
{
    values.Mix();
    plain.Mix();
    if (std::fabs(values.Checksum() - plain.Checksum()) > 1e-3 * std::fabs(plain.Checksum()))
    {
        std::fprintf(stderr, "value-array mix %f differs from the plain mix %f\n", values.Checksum(), plain.Checksum());
        std::abort();
    }
}

void BM_ValueArrayBlend8x200(benchmark::State& state)
{
    static ValueBlendFixture values;
    static PlainBlendFixture plain(values);
    CheckBlendsAgree(values, plain);
    RunCountedFrames(state,
                     []
                     {
                         values.Mix();
                         benchmark::DoNotOptimize(values.output->m_FloatValues[0]);
                     });
}
BENCHMARK(BM_ValueArrayBlend8x200)->Unit(benchmark::kMicrosecond);

void BM_PlainFloatBlend8x200(benchmark::State& state)
{
    static ValueBlendFixture values;
    static PlainBlendFixture plain(values);
    CheckBlendsAgree(values, plain);
    RunCountedFrames(state,
                     []
                     {
                         plain.Mix();
                         benchmark::DoNotOptimize(plain.output[0]);
                     });
}
BENCHMARK(BM_PlainFloatBlend8x200)->Unit(benchmark::kMicrosecond);

constexpr uint32_t kLayerStates = 20;

// 20 states, each with three transitions whose conditions never hold (int,
// float and bool tests), and two any-state transitions: every update searches
// all of them.
struct LayerBenchFixture
{
    LayerBenchFixture()
        : layer(kLayerStates)
    {
        using sorvik_test::kBoolB;
        using sorvik_test::kFloatParam;
        using sorvik_test::kIntParam;
        for (uint32_t i = 0; i < kLayerStates; ++i)
            layer.Link(layer.State(i).m_TransitionConstantArray,
                       {layer.Transition((i + 1) % kLayerStates, {layer.Condition(6, kIntParam, 100.0f + i)}),
                        layer.Transition((i + 2) % kLayerStates, {layer.Condition(3, kFloatParam, 1000.0f)}),
                        layer.Transition((i + 3) % kLayerStates, {layer.Condition(1, kBoolB)})});
        layer.Link(layer.constant.m_AnyStateTransitionConstantArray,
                   {layer.Transition(1, {layer.Condition(4, kFloatParam, -1000.0f)}),
                    layer.Transition(2, {layer.Condition(7, kIntParam, 0.0f)})});
        layer.Start();
    }
    // The conditions the update tests, one by one.
    int CountPassingConditions()
    {
        int passing = 0;
        const sorvik::StateConstant& state = layer.State(layer.Memory().m_CurrentStateIndex);
        using TransitionList = sorvik::BlobArray<sorvik::OffsetPtr<sorvik::TransitionConstant>>;
        const TransitionList* lists[2] = {&layer.constant.m_AnyStateTransitionConstantArray,
                                          &state.m_TransitionConstantArray};
        for (const TransitionList* list : lists)
            for (const auto& transition : *list)
                for (const auto& condition : transition->m_ConditionConstantArray)
                    passing += EvaluateCondition(*condition, layer.values, layer.parameters) ? 1 : 0;
        return passing;
    }
    sorvik_test::TestLayer layer;
};

void BM_EvaluateStateMachine20States(benchmark::State& state)
{
    static LayerBenchFixture fixture;
    RunCountedFrames(state, [] { fixture.layer.Update(1.0f / 60.0f); });
    if (fixture.layer.Memory().m_InTransition || fixture.CountPassingConditions() != 0)
        state.SkipWithError("a transition started");
}
BENCHMARK(BM_EvaluateStateMachine20States)->Unit(benchmark::kMicrosecond);

void BM_StateMachineConditionTests(benchmark::State& state)
{
    static LayerBenchFixture fixture;
    int passing = 0;
    RunCountedFrames(state, [&passing] { passing += fixture.CountPassingConditions(); });
    if (passing != 0)
        state.SkipWithError("a condition passed");
}
BENCHMARK(BM_StateMachineConditionTests)->Unit(benchmark::kMicrosecond);

void BM_HumanPoseToSkeletonAndIK(benchmark::State& state)
{
    static sorvik_test::HumanFixture human;
    static sorvik_test::HumanPoses poses(human);
    static sorvik::HumanPose pose = []
    {
        sorvik::HumanPose p;
        for (int32_t i = 0; i < sorvik::kHumanMuscleCount; ++i)
            p.m_DoFArray[i] = 0.3f * std::sin(float(i));
        p.m_RootX.t = {0.0f, 1.0f, 0.0f, 0.0f};
        p.m_LookAtPosition = {0.5f, 1.6f, 2.0f, 0.0f};
        p.m_LookAtWeight = {0.5f, 0.3f, 0.8f, 1.0f};
        for (size_t g = 0; g < sorvik::HumanPose::kGoalCount; ++g)
        {
            p.m_GoalArray[g].m_X.t = {g < 2 ? 0.1f : 0.4f, g < 2 ? 0.1f : 1.2f, 0.2f, 0.0f};
            p.m_GoalArray[g].m_WeightT = 0.7f;
            p.m_GoalArray[g].m_WeightR = 0.5f;
        }
        return p;
    }();
    static sorvik::HumanPose work;
    RunCountedFrames(state,
                     []
                     {
                         HumanPoseToSkeletonPose(human.human, pose, nullptr, sorvik::XformIdentity(), work,
                                                 *poses.local, *poses.global);
                         SkeletonPoseComputeGlobal(human.body.skeleton, *poses.local, *poses.global);
                         HumanIKPass(human.human, work, *poses.local, *poses.global, *poses.scratch);
                         benchmark::DoNotOptimize(poses.local[1].q.w);
                     });
    if (!std::isfinite(poses.local[human.Node(sorvik::kLeftHand)].q.w))
        state.SkipWithError("the pose went non-finite");
}
BENCHMARK(BM_HumanPoseToSkeletonAndIK)->Unit(benchmark::kMicrosecond);

// ---- Animator data ---------------------------------------------------------------

constexpr uint32_t kBenchControllerStates = 20;
constexpr int kBenchSetClips = 10;
constexpr int kBenchSetBindings = 50;

template <typename T>
T* AnimationBenchRecord(sorvik::memory::Allocator& arena)
{
    return new (arena.Allocate(sizeof(T), alignof(T))) T();
}

// The stored bytes of a controller constant: one layer on a machine of 20
// states, each with two conditioned transitions and a three-node blend tree.
dynamic_array<uint8_t> AnimationBenchControllerBytes()
{
    sorvik::memory::ChainedAllocator arena(4096, kMemAnimation);
    sorvik::ScopedBlobAllocator scope(arena);
    sorvik::ControllerConstant constant;
    constant.m_LayerArray.Resize(1, arena);
    constant.m_LayerArray[0].Set(AnimationBenchRecord<sorvik::LayerConstant>(arena));
    constant.m_StateMachineArray.Resize(1, arena);
    auto* machine = AnimationBenchRecord<sorvik::StateMachineConstant>(arena);
    constant.m_StateMachineArray[0].Set(machine);
    machine->m_MotionSetCount = 1;
    machine->m_StateConstantArray.Resize(kBenchControllerStates, arena);
    for (uint32_t s = 0; s < kBenchControllerStates; ++s)
    {
        auto* state = AnimationBenchRecord<sorvik::StateConstant>(arena);
        machine->m_StateConstantArray[s].Set(state);
        state->m_NameID = 1000 + s;
        state->m_TransitionConstantArray.Resize(2, arena);
        for (uint32_t t = 0; t < 2; ++t)
        {
            auto* transition = AnimationBenchRecord<sorvik::TransitionConstant>(arena);
            state->m_TransitionConstantArray[t].Set(transition);
            transition->m_DestinationState = (s + t + 1) % kBenchControllerStates;
            transition->m_ConditionConstantArray.Resize(2, arena);
            for (auto& condition : transition->m_ConditionConstantArray)
                condition.Set(AnimationBenchRecord<sorvik::ConditionConstant>(arena));
        }
        state->m_BlendTreeConstantIndexArray.Resize(1, arena);
        state->m_BlendTreeConstantArray.Resize(1, arena);
        auto* tree = AnimationBenchRecord<sorvik::BlendTreeConstant>(arena);
        state->m_BlendTreeConstantArray[0].Set(tree);
        tree->m_NodeArray.Resize(3, arena);
        for (auto& node : tree->m_NodeArray)
            node.Set(AnimationBenchRecord<sorvik::BlendTreeNodeConstant>(arena));
        tree->m_NodeArray[0]->m_ChildIndices.Resize(2, arena);
        tree->m_NodeArray[0]->m_ChildIndices[0] = 1;
        tree->m_NodeArray[0]->m_ChildIndices[1] = 2;
    }
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    DirectBinaryWrite transfer(kTransferNoOptions);
    transfer.GetCursor().Init(writer);
    TransferField(transfer, "m_Controller", constant);
    transfer.GetCursor().Finish();
    return bytes;
}

const dynamic_array<uint8_t>& AnimationBenchController()
{
    static const dynamic_array<uint8_t> s_Bytes = AnimationBenchControllerBytes();
    return s_Bytes;
}

void BM_ReadControllerNative(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = AnimationBenchController();
    sorvik::memory::ChainedAllocator arena(4096, kMemAnimation);
    sorvik::ControllerConstant* root = nullptr;
    uint32_t size = static_cast<uint32_t>(bytes.size()) * 4;
    for (auto _ : state)
    {
        root = nullptr;
        arena.Release();
        MemoryCacheReader reader(bytes);
        DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
        transfer.GetCursor().Init(reader, 0, bytes.size());
        sorvik::ScopedBlobAllocator scope(arena);
        arena.Reserve(size);
        root = sorvik::NewBlobRecord<sorvik::ControllerConstant>();
        TransferField(transfer, "m_Controller", *root);
        transfer.GetCursor().Finish();
        benchmark::DoNotOptimize(root);
    }
    if (root == nullptr || root->m_StateMachineArray.size() != 1 ||
        root->m_StateMachineArray[0]->m_StateConstantArray.size() != kBenchControllerStates ||
        !sorvik::ValidateControllerConstant(*root).empty())
        state.SkipWithError("the controller did not read back");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadControllerNative)->Unit(benchmark::kMicrosecond);

void BM_CopyControllerBytes(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = AnimationBenchController();
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    if (std::memcmp(copy.data(), bytes.data(), bytes.size()) != 0)
        state.SkipWithError("the copy differs");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CopyControllerBytes)->Unit(benchmark::kMicrosecond);

// Ten clips with a muscle clip each: 50 bindings (20 positions shared by
// every clip, animated, then 30 float curves of which 10 are shared).
struct AnimationSetFixture
{
    AnimationSetFixture()
    {
        EnsureObjectModelForTests();
        for (int c = 0; c < kBenchSetClips; ++c)
        {
            AnimationClip* clip = AnimationBenchNew<AnimationClip>();
            dynamic_array<uint8_t> scratch;
            MemoryCacheWriter writer(scratch);
            DirectBinaryWrite transfer(kTransferNoOptions);
            transfer.GetCursor().Init(writer);
            clip->Transfer(transfer); // gives the clip its default muscle clip
            transfer.GetCursor().Finish();
            clip->m_MuscleClipSize = 1024;
            sorvik::Clip& values = *clip->GetMuscleClip()->m_Clip;
            values.m_StreamedClip.curveCount = 20 * 3 + 30;
            for (int b = 0; b < kBenchSetBindings; ++b)
            {
                GenericBinding binding;
                if (b < 20)
                {
                    binding.path = 100 + uint32_t(b);
                    binding.attribute = 1;
                    binding.typeID = 4;
                }
                else
                {
                    binding.path = 0;
                    binding.attribute = b < 30 ? uint32_t(b) : uint32_t(1000 * c + b);
                    binding.typeID = 114;
                }
                clip->m_ClipBindingConstant.genericBindings.PushBack(binding);
            }
            clips.push_back(clip);
        }
    }
    std::vector<AnimationClip*> clips;
};

AnimationSetFixture& SetFixture()
{
    static AnimationSetFixture s_Fixture;
    return s_Fixture;
}

// Slots: 20 positions, 10 shared floats and 20 own floats per clip.
constexpr uint64_t kBenchSetFloats = 10 + 20 * kBenchSetClips;

void BM_BuildAnimationSet10x50(benchmark::State& state)
{
    AnimationSetFixture& fixture = SetFixture();
    sorvik::memory::ChainedAllocator arena(4096, kMemAnimation);
    AnimationSetBindings* set = nullptr;
    for (auto _ : state)
    {
        set = nullptr;
        arena.Release();
        set = BuildAnimationSetBindings(fixture.clips.data(), fixture.clips.size(), arena);
        benchmark::DoNotOptimize(set);
    }
    if (set == nullptr || set->transformCurveCount != 20 || set->floatBindingCount != kBenchSetFloats)
        state.SkipWithError("the set did not merge the bindings");
}
BENCHMARK(BM_BuildAnimationSet10x50)->Unit(benchmark::kMicrosecond);

void BM_CopyClipBindings10x50(benchmark::State& state)
{
    AnimationSetFixture& fixture = SetFixture();
    std::vector<GenericBinding> copy;
    copy.reserve(kBenchSetClips * kBenchSetBindings);
    for (auto _ : state)
    {
        copy.clear();
        for (AnimationClip* clip : fixture.clips)
        {
            const auto& bindings = clip->m_ClipBindingConstant.genericBindings;
            copy.insert(copy.end(), bindings.begin(), bindings.end());
        }
        benchmark::DoNotOptimize(copy.data());
    }
    if (copy.size() != size_t(kBenchSetClips * kBenchSetBindings) || copy.back().attribute != 1000 * 9 + 49)
        state.SkipWithError("the copy lost bindings");
}
BENCHMARK(BM_CopyClipBindings10x50)->Unit(benchmark::kMicrosecond);

// ---- Animator evaluation -----------------------------------------------------------

constexpr uint32_t kBenchStreamedCurves = 100;
constexpr uint32_t kBenchDenseCurves = 100;
constexpr uint32_t kBenchStreamedFrames = 11;
constexpr uint32_t kBenchDenseFrames = 31;

uint32_t AnimationBenchBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Streamed frames every 0.1 s with a key for every curve; dense frames at 30
// per second. The same keys, decoded, feed the raw loop.
struct ClipSamplingFixture
{
    ClipSamplingFixture()
    {
        std::vector<uint32_t> words;
        keys.resize(kBenchStreamedFrames * kBenchStreamedCurves);
        for (uint32_t f = 0; f < kBenchStreamedFrames; ++f)
        {
            const float time = 0.1f * float(f);
            words.push_back(AnimationBenchBits(time));
            words.push_back(kBenchStreamedCurves);
            for (uint32_t c = 0; c < kBenchStreamedCurves; ++c)
            {
                const StreamedClipKey key{time, 0.01f * float(c), -0.5f, 1.0f + 0.001f * float(f), float(c)};
                keys[f * kBenchStreamedCurves + c] = key;
                for (uint32_t word : {c, AnimationBenchBits(key.a), AnimationBenchBits(key.b),
                                      AnimationBenchBits(key.c), AnimationBenchBits(key.d)})
                    words.push_back(word);
            }
        }
        clip.m_StreamedClip.curveCount = kBenchStreamedCurves;
        clip.m_StreamedClip.data.Resize(static_cast<uint32_t>(words.size()), arena);
        std::memcpy(clip.m_StreamedClip.data.data(), words.data(), words.size() * 4);
        DenseClip& dense = clip.m_DenseClip;
        dense.m_CurveCount = kBenchDenseCurves;
        dense.m_FrameCount = kBenchDenseFrames;
        dense.m_SampleRate = 30.0f;
        dense.m_SampleArray.Resize(kBenchDenseFrames * kBenchDenseCurves, arena);
        for (uint32_t i = 0; i < dense.m_SampleArray.size(); ++i)
            dense.m_SampleArray[i] = std::sin(0.01f * float(i));
        output = CreateClipOutput(clip, arena);
        cache = CreateStreamedClipCache(clip, ClipValueCount(clip), arena);
    }
    memory::ChainedAllocator arena{1 << 20, kMemAnimation};
    Clip clip;
    std::vector<StreamedClipKey> keys;
    ClipOutput* output = nullptr;
    StreamedClipCache* cache = nullptr;
};

ClipSamplingFixture& ClipFixture()
{
    static ClipSamplingFixture s_Fixture;
    return s_Fixture;
}

float AnimationBenchNextTime(float time)
{
    time += 1.0f / 60.0f;
    return time > 1.0f ? 0.0f : time;
}

// The raw loop: the latest key of each streamed curve, the two dense frames.
float RawClipSample(const ClipSamplingFixture& fixture, float time, float* out)
{
    uint32_t frame = 0;
    while (frame + 1 < kBenchStreamedFrames && fixture.keys[(frame + 1) * kBenchStreamedCurves].time <= time)
        ++frame;
    const StreamedClipKey* frameKeys = fixture.keys.data() + frame * kBenchStreamedCurves;
    for (uint32_t c = 0; c < kBenchStreamedCurves; ++c)
    {
        const StreamedClipKey& key = frameKeys[c];
        const float u = time - key.time;
        out[c] = ((key.a * u + key.b) * u + key.c) * u + key.d;
    }
    const DenseClip& dense = fixture.clip.m_DenseClip;
    const float p = time * dense.m_SampleRate;
    const uint32_t n = std::min(static_cast<uint32_t>(p), kBenchDenseFrames - 1);
    const uint32_t n1 = std::min(n + 1, kBenchDenseFrames - 1);
    const float f = p - float(static_cast<uint32_t>(p));
    const float* s0 = dense.m_SampleArray.data() + n * kBenchDenseCurves;
    const float* s1 = dense.m_SampleArray.data() + n1 * kBenchDenseCurves;
    for (uint32_t j = 0; j < kBenchDenseCurves; ++j)
        out[kBenchStreamedCurves + j] = s0[j] + f * (s1[j] - s0[j]);
    return out[0] + out[kBenchStreamedCurves];
}

void BM_SampleClip100Streamed100Dense(benchmark::State& state)
{
    ClipSamplingFixture& fixture = ClipFixture();
    float time = 0.0f;
    for (auto _ : state)
    {
        time = AnimationBenchNextTime(time);
        SampleClip(fixture.clip, time, *fixture.cache, *fixture.output);
        benchmark::DoNotOptimize(fixture.output->m_Values[0]);
    }
    float raw[kBenchStreamedCurves + kBenchDenseCurves];
    RawClipSample(fixture, time, raw);
    for (uint32_t i = 0; i < kBenchStreamedCurves + kBenchDenseCurves; ++i)
        if (std::fabs(raw[i] - fixture.output->m_Values[i]) > 1e-4f)
            state.SkipWithError("the sampled values differ from the keys");
    state.SetItemsProcessed(state.iterations() * (kBenchStreamedCurves + kBenchDenseCurves));
}
BENCHMARK(BM_SampleClip100Streamed100Dense)->Unit(benchmark::kMicrosecond);

void BM_RawKeyLoop100Streamed100Dense(benchmark::State& state)
{
    ClipSamplingFixture& fixture = ClipFixture();
    float raw[kBenchStreamedCurves + kBenchDenseCurves];
    float time = 0.0f;
    for (auto _ : state)
    {
        time = AnimationBenchNextTime(time);
        benchmark::DoNotOptimize(RawClipSample(fixture, time, raw));
    }
    SampleClip(fixture.clip, time, *fixture.cache, *fixture.output);
    if (std::fabs(raw[kBenchStreamedCurves - 1] - fixture.output->m_Values[kBenchStreamedCurves - 1]) > 1e-4f)
        state.SkipWithError("the raw loop read other keys");
    state.SetItemsProcessed(state.iterations() * (kBenchStreamedCurves + kBenchDenseCurves));
}
BENCHMARK(BM_RawKeyLoop100Streamed100Dense)->Unit(benchmark::kMicrosecond);

constexpr uint32_t kBenchBoundNodes = 50;

// A root with 49 children (50 nodes) and a set of one position curve per
// node, laid out the way the set builder lays out transform values.
struct BindingFixture
{
    BindingFixture()
    {
        EnsureObjectModelForTests();
        root = AnimationBenchObject("Root");
        transforms.push_back(root->GetTransform());
        curves.push_back({0, 1});
        for (uint32_t i = 1; i < kBenchBoundNodes; ++i)
        {
            const std::string name = "N" + std::to_string(i);
            GameObject* child = AnimationBenchObject(name.c_str());
            child->GetTransform()->SetParent(root->GetTransform(), kTransformWorldPositionStays);
            transforms.push_back(child->GetTransform());
            curves.push_back({AnimationPathHash(name.c_str()), 1});
        }
        animationSet.m_DynamicFullValuesConstant =
            CreateValueArrayConstant(static_cast<uint32_t>(ValueType::Position), kBenchBoundNodes, arena);
        set.transformCurveCount = curves.size();
        set.transformCurves = curves.data();
        set.firstConstantTransformCurve = static_cast<int32_t>(curves.size());
        set.animationSet = &animationSet;
        avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform{}, arena);
        values = CreateValueArray(*animationSet.m_DynamicFullValuesConstant, arena);
        for (uint32_t i = 0; i < kBenchBoundNodes; ++i)
            values->m_PositionValues[i] = {float(i), 1.0f, 2.0f, 0.0f};
    }
    bool Written() const
    {
        for (uint32_t i = 1; i < kBenchBoundNodes; ++i)
            if (transforms[i]->GetLocalPosition().x != float(i))
                return false;
        return true;
    }
    memory::ChainedAllocator arena{1 << 16, kMemAnimation};
    GameObject* root = nullptr;
    std::vector<Transform*> transforms;
    std::vector<AnimationSetTransformCurve> curves;
    AnimationSet animationSet;
    AnimationSetBindings set;
    AvatarConstant* avatar = nullptr;
    ValueArray* values = nullptr;
};

BindingFixture& BoundFixture()
{
    static BindingFixture s_Fixture;
    return s_Fixture;
}

void BM_BindAndWrite50Nodes(benchmark::State& state)
{
    BindingFixture& fixture = BoundFixture();
    memory::SorvikAllocator allocator(kMemAnimation);
    for (auto _ : state)
    {
        AnimatedValueBindings* bindings =
            BindAnimationSet(fixture.set, *fixture.root->GetTransform(), *fixture.avatar, true, allocator);
        WriteTransformCurves(*bindings, *fixture.values, fixture.root->GetTransform());
        ReleaseAnimatedValueBindings(bindings, allocator);
    }
    fixture.root->GetTransform()->FlushPendingTransformChanged(0);
    if (!fixture.Written())
        state.SkipWithError("the curves did not reach their transforms");
    state.SetItemsProcessed(state.iterations() * kBenchBoundNodes);
}
BENCHMARK(BM_BindAndWrite50Nodes)->Unit(benchmark::kMicrosecond);

void BM_SetLocalPositionNoNotify50(benchmark::State& state)
{
    BindingFixture& fixture = BoundFixture();
    for (auto _ : state)
        for (uint32_t i = 1; i < kBenchBoundNodes; ++i)
        {
            const float3& p = fixture.values->m_PositionValues[i];
            fixture.transforms[i]->SetLocalPositionNoNotify(Vector3f(p.x, p.y, p.z));
        }
    fixture.root->GetTransform()->FlushPendingTransformChanged(0);
    if (!fixture.Written())
        state.SkipWithError("the positions were not written");
    state.SetItemsProcessed(state.iterations() * kBenchBoundNodes);
}
BENCHMARK(BM_SetLocalPositionNoNotify50)->Unit(benchmark::kMicrosecond);
// ---- Animation playables -------------------------------------------------------------

constexpr int32_t kPlayableBenchClips = 8;
constexpr uint32_t kPlayableBenchPositions = 20;
constexpr uint32_t kPlayableBenchValues = 3 * kPlayableBenchPositions;
constexpr float kPlayableBenchDelta = 1.0f / 60.0f;

// Counts allocation requests under label Director.
class PlayableBenchDirectorCounter final : public IAllocationObserver
{
public:
    bool OnAllocationRequest(MemoryLabel label, size_t) override
    {
        if (label == kMemDirector)
            requests.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    std::atomic<int64_t> requests{0};
};
PlayableBenchDirectorCounter s_PlayableBenchDirector;

float PlayableBenchWeight(int32_t clip)
{
    return 1.0f / static_cast<float>(kPlayableBenchClips + clip);
}

// Eight clips of 20 animated positions (two dense frames a second apart,
// looping), one animation set over them, and a graph of one mixer over eight
// clip playables, bound as an Animator would bind it.
struct PlayableBenchFixture
{
    PlayableBenchFixture()
    {
        EnsureObjectModelForTests();
        AnimationClip* table[kPlayableBenchClips];
        for (int32_t c = 0; c < kPlayableBenchClips; ++c)
        {
            AnimationClip* clip = AnimationBenchNew<AnimationClip>();
            dynamic_array<uint8_t> bytes;
            MemoryCacheWriter writer(bytes);
            DirectBinaryWrite transfer(kTransferNoOptions);
            transfer.GetCursor().Init(writer);
            clip->Transfer(transfer); // gives the clip its default muscle clip
            transfer.GetCursor().Finish();
            clip->m_MuscleClipSize = 1024;
            ClipMuscleConstant& muscle = *clip->GetMuscleClip();
            muscle.m_LoopTime = true;
            DenseClip& dense = muscle.m_Clip->m_DenseClip;
            dense.m_CurveCount = kPlayableBenchValues;
            dense.m_SampleRate = 1.0f;
            dense.m_FrameCount = 2;
            dense.m_SampleArray.Resize(2 * kPlayableBenchValues, clip->GetMuscleClipAllocator());
            for (uint32_t v = 0; v < kPlayableBenchValues; ++v)
            {
                dense.m_SampleArray[v] = 0.01f * static_cast<float>(v);
                dense.m_SampleArray[kPlayableBenchValues + v] = 1.0f + 0.1f * static_cast<float>(c) + 0.01f * float(v);
            }
            clips.push_back(clip);
            table[c] = clip;
            caches.push_back(CreateStreamedClipCache(*muscle.m_Clip, kPlayableBenchValues, arena));
            outputs.push_back(CreateClipOutput(*muscle.m_Clip, arena));
        }
        for (uint32_t i = 0; i < kPlayableBenchPositions; ++i)
            positionMap[i] = static_cast<int16_t>(3 * i);
        constant = CreateValueArrayConstant(static_cast<uint32_t>(ValueType::Position), kPlayableBenchPositions, arena);
        defaults = CreateValueArray(*constant, arena);
        set = CreateAnimationSet(kPlayableBenchClips, arena);
        for (int32_t c = 0; c < kPlayableBenchClips; ++c)
        {
            set->m_ClipConstArray[c].m_Clip = table[c];
            set->m_ClipConstArray[c].m_CurveCount = static_cast<int32_t>(kPlayableBenchValues);
            set->m_ClipConstArray[c].m_PositionMap = positionMap;
        }
        info.valuesConstant = constant;
        info.defaultValues = defaults;
        info.animationSet = set;
        output = CreateAnimationEvaluationOutput(*constant, false, false, true, arena);
        avatar.m_DeltaTime = kPlayableBenchDelta;
        input.avatarInput = &avatar;

        CreatePlayableGraphManager();
        graph = PlayableGraph::Create();
        mixer = AnimationMixerPlayable::Create(*graph);
        CreatePlayableOutput<AnimationPlayableOutput>(*graph, 0u)->SetSourcePlayable(mixer);
        for (int32_t c = 0; c < kPlayableBenchClips; ++c)
        {
            AnimationClipPlayable* leaf = AnimationClipPlayable::Create(*graph);
            leaf->SetClip(table[c]);
            ConnectPlayables(leaf, mixer, 0, -1);
            mixer->SetInputWeight(c, PlayableBenchWeight(c));
        }
        mixer->Allocate(info);
        for (int32_t c = 0; c < kPlayableBenchClips; ++c)
            static_cast<AnimationPlayable*>(mixer->GetInput(c))->Allocate(info);
    }

    // One frame of the graph: the traversal advances every clip's time, then
    // the tree evaluates into the output.
    void GraphFrame()
    {
        graph->EvaluateGraph(kPlayableFrameEvaluate, kPlayableBenchDelta);
        PlayableEvaluationOutput result{output};
        PrepareEvaluationOutput(info, input, result);
        mixer->Evaluate(info, input, result);
        FinishEvaluationOutput(info, input, result);
    }

    // The same frame by hand: sample every clip at the time and blend the
    // positions, filling the weight missing to 1 from the defaults.
    void HandFrame()
    {
        handTime += static_cast<double>(kPlayableBenchDelta);
        float whole = 0.0f;
        const float clipTime = std::modf(static_cast<float>(handTime), &whole);
        std::fill(hand, hand + kPlayableBenchValues, 0.0f);
        float weightSum = 0.0f;
        for (int32_t c = 0; c < kPlayableBenchClips; ++c)
        {
            const Clip& clip = *clips[static_cast<size_t>(c)]->GetMuscleClip()->m_Clip;
            SampleClip(clip, clipTime, *caches[static_cast<size_t>(c)], *outputs[static_cast<size_t>(c)]);
            const float w = PlayableBenchWeight(c);
            weightSum += w;
            const float* values = outputs[static_cast<size_t>(c)]->m_Values;
            for (uint32_t v = 0; v < kPlayableBenchValues; ++v)
                hand[v] += w * values[v];
        }
        // The weight missing to 1 goes to the defaults, which are the origin
        // here, so the weighted sum is the blend.
        benchmark::DoNotOptimize(weightSum);
    }

    // The traversal that starts a graph does not advance it, so the clips'
    // own time is the reference.
    void HandFrameAtGraphTime()
    {
        handTime = mixer->GetInput(0)->GetTime() - static_cast<double>(kPlayableBenchDelta);
        HandFrame();
    }

    bool Agree() const
    {
        for (uint32_t i = 0; i < kPlayableBenchPositions; ++i)
        {
            const float3& p = output->m_Values->m_PositionValues[i];
            if (std::fabs(p.x - hand[3 * i]) > 1e-3f || std::fabs(p.y - hand[3 * i + 1]) > 1e-3f ||
                std::fabs(p.z - hand[3 * i + 2]) > 1e-3f)
                return false;
        }
        return true;
    }

    memory::ChainedAllocator arena{1 << 16, kMemAnimation};
    std::vector<AnimationClip*> clips;
    std::vector<StreamedClipCache*> caches;
    std::vector<ClipOutput*> outputs;
    int16_t positionMap[kPlayableBenchPositions] = {};
    ValueArrayConstant* constant = nullptr;
    ValueArray* defaults = nullptr;
    AnimationSet* set = nullptr;
    AnimatorEvaluationInfo info;
    AvatarEvalInput avatar;
    PlayableEvaluationInput input;
    AnimationEvaluationOutput* output = nullptr;
    PlayableGraph* graph = nullptr;
    AnimationMixerPlayable* mixer = nullptr;
    double handTime = 0.0;
    float hand[kPlayableBenchValues] = {};
};

PlayableBenchFixture& PlayableFixture()
{
    static PlayableBenchFixture s_Fixture;
    return s_Fixture;
}

void BM_ClipPlayableMixerOfEight(benchmark::State& state)
{
    PlayableBenchFixture& fixture = PlayableFixture();
    fixture.GraphFrame();
    IAllocationObserver* previous = SetAllocationObserver(&s_PlayableBenchDirector);
    const int64_t before = s_PlayableBenchDirector.requests.load();
    int64_t frames = 0;
    for (auto _ : state)
    {
        fixture.GraphFrame();
        benchmark::DoNotOptimize(fixture.output->m_Values->m_PositionValues[0].x);
        ++frames;
    }
    const int64_t after = s_PlayableBenchDirector.requests.load();
    SetAllocationObserver(previous);
    state.counters["director_allocs_per_frame"] =
        static_cast<double>(after - before) / static_cast<double>(std::max<int64_t>(frames, 1));
    // The hand path at the clips' time must give the graph's blend.
    fixture.HandFrameAtGraphTime();
    if (!fixture.Agree())
        state.SkipWithError("the graph's blend and the hand blend disagree");
    state.SetItemsProcessed(state.iterations() * kPlayableBenchClips);
}
BENCHMARK(BM_ClipPlayableMixerOfEight)->Unit(benchmark::kMicrosecond);

void BM_EightClipsSampledAndBlendedByHand(benchmark::State& state)
{
    PlayableBenchFixture& fixture = PlayableFixture();
    for (auto _ : state)
    {
        fixture.HandFrame();
        benchmark::DoNotOptimize(fixture.hand[0]);
    }
    // Compare once against the graph at the same time.
    fixture.HandFrameAtGraphTime();
    if (!fixture.Agree())
        state.SkipWithError("the hand blend and the graph's blend disagree");
    state.SetItemsProcessed(state.iterations() * kPlayableBenchClips);
}
BENCHMARK(BM_EightClipsSampledAndBlendedByHand)->Unit(benchmark::kMicrosecond);
// ---- Animators against legacy animation ------------------------------------------

constexpr int32_t kAnimatorBenchChildren = 20;
constexpr float kAnimatorBenchDelta = 1.0f / 60.0f;

// Counts allocation requests under Director and TempJobAlloc.
class AnimatorBenchAllocationCounter final : public IAllocationObserver
{
public:
    bool OnAllocationRequest(MemoryLabel label, size_t) override
    {
        if (label == kMemDirector)
            director.fetch_add(1, std::memory_order_relaxed);
        else if (label == kMemTempJobAlloc)
            tempJob.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    std::atomic<int64_t> director{0};
    std::atomic<int64_t> tempJob{0};
};
AnimatorBenchAllocationCounter s_AnimatorBenchAllocations;

std::string AnimatorBenchChildName(int32_t child)
{
    return "C" + std::to_string(child);
}

// A one-second looping muscle clip moving every child's local x from 0 to 1.
AnimationClip* NewAnimatorBenchClip()
{
    auto* clip = AnimationBenchNew<AnimationClip>();
    FillArmClip(*clip, 0.0f, 1.0f);
    ClipMuscleConstant& muscle = *clip->GetMuscleClip();
    muscle.m_LoopTime = true;
    DenseClip& dense = muscle.m_Clip->m_DenseClip;
    const uint32_t curves = 3 * kAnimatorBenchChildren;
    dense.m_CurveCount = curves;
    dense.m_SampleArray.Resize(2 * curves, clip->GetMuscleClipAllocator());
    for (uint32_t i = 0; i < 2 * curves; ++i)
        dense.m_SampleArray[i] = (i >= curves && i % 3 == 0) ? 1.0f : 0.0f;
    clip->m_ClipBindingConstant.genericBindings.Clear();
    for (int32_t child = 0; child < kAnimatorBenchChildren; ++child)
    {
        GenericBinding position;
        position.path = AnimatorTestHash(AnimatorBenchChildName(child).c_str());
        position.attribute = 1;
        position.typeID = 4;
        clip->m_ClipBindingConstant.genericBindings.PushBack(position);
    }
    return clip;
}

// The legacy clip with the same motion.
AnimationClip* NewLegacyBenchClip()
{
    auto* clip = AnimationBenchNew<AnimationClip>();
    clip->SetName("Walk");
    clip->SetLegacy(true);
    clip->SetWrapMode(2);
    AnimationCurveVec3 curve;
    KeyframeTpl<Vector3f> first(0.0f, Vector3f(0.0f, 0.0f, 0.0f));
    first.inSlope = first.outSlope = Vector3f(1.0f, 0.0f, 0.0f);
    KeyframeTpl<Vector3f> last(1.0f, Vector3f(1.0f, 0.0f, 0.0f));
    last.inSlope = last.outSlope = Vector3f(1.0f, 0.0f, 0.0f);
    curve.InsertKey(first);
    curve.InsertKey(last);
    for (int32_t child = 0; child < kAnimatorBenchChildren; ++child)
        clip->AddPositionCurve(curve, AnimatorBenchChildName(child).c_str());
    clip->OnLoaded(0);
    return clip;
}

GameObject* NewAnimatorBenchWalker()
{
    GameObject* root = AnimationBenchNew<GameObject>();
    root->SetName("Walker");
    root->AddComponentInternal(AnimationBenchNew<Transform>());
    for (int32_t child = 0; child < kAnimatorBenchChildren; ++child)
    {
        GameObject* part = AnimationBenchNew<GameObject>();
        part->SetName(AnimatorBenchChildName(child).c_str());
        part->AddComponentInternal(AnimationBenchNew<Transform>());
        part->GetTransform()->SetParent(root->GetTransform(), 0);
        part->SetActive(true);
    }
    root->SetActive(true);
    return root;
}

struct AnimatorBenchScene
{
    explicit AnimatorBenchScene(int32_t count, int32_t layers = 2)
    {
        EnsureObjectModelForTests();
        CreatePlayableGraphManager();
        idle = NewAnimatorBenchClip();
        move = NewAnimatorBenchClip();
        controller = AnimationBenchNew<AnimatorController>();
        AnimatorTestControllerOptions options;
        options.layerCount = layers;
        FillAnimatorTestController(*controller, idle, move, options);
        controller->OnLoaded(0);
        legacyClip = NewLegacyBenchClip();
        for (int32_t i = 0; i < count; ++i)
        {
            GameObject* walker = NewAnimatorBenchWalker();
            auto* animator = AnimationBenchNew<Animator>();
            animator->m_Controller = controller;
            walker->AddComponentInternal(animator);
            animator->OnLoaded(0);
            animators.push_back(animator);
            walkers.push_back(walker);
            GameObject* legacyWalker = NewAnimatorBenchWalker();
            auto* animation = AnimationBenchNew<Animation>();
            animation->m_PlayAutomatically = false;
            animation->m_Animations.push_back(legacyClip);
            legacyWalker->AddComponentInternal(animation);
            animation->OnLoaded(0);
            animation->Play("Walk", 0);
            animations.push_back(animation);
            walkers.push_back(legacyWalker);
        }
    }
    ~AnimatorBenchScene()
    {
        for (GameObject* walker : walkers)
            DestroyObjectHierarchyForBench(walker);
        DestroyPlayableGraphManager();
        DestroyObject(controller);
        DestroyObject(idle);
        DestroyObject(move);
        DestroyObject(legacyClip);
    }
    static void DestroyObjectHierarchyForBench(GameObject* gameObject)
    {
        Transform* transform = gameObject->GetTransform();
        while (transform->GetChildrenCount() > 0)
        {
            GameObject* child = transform->GetChild(transform->GetChildrenCount() - 1)->GetGameObject();
            child->GetTransform()->SetParent(nullptr, 0);
            DestroyObjectHierarchyForBench(child);
        }
        while (gameObject->GetComponentCount() != 0)
        {
            Object* component = gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1);
            gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
            DestroyObject(component);
        }
        DestroyObject(gameObject);
    }

    void AnimatorFrame()
    {
        GetPlayableGraphManager()->SetFrameTimeSource(PlayableTimeSource{kAnimatorBenchDelta, kAnimatorBenchDelta});
        const PlayableFrameConditions playing;
        for (int32_t slot : {31, 57, 60, 62, 74})
            GetPlayableGraphManager()->RunPhase(slot, playing);
    }

    void LegacyFrame()
    {
        legacyTime += static_cast<double>(kAnimatorBenchDelta);
        for (Animation* animation : animations)
            animation->UpdateAnimation(legacyTime);
    }

    // Every walker's first child sits where its clip's time puts it.
    bool AnimatorsAgree() const
    {
        for (Animator* animator : animators)
        {
            AnimatorStateInfo state;
            AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
            if (playable == nullptr || !playable->GetAnimatorStateInfo(0, 0, state))
                return false;
            float whole = 0.0f;
            const float expected = std::modf(state.m_NormalizedTime, &whole);
            const float x = animator->GetGameObject()->GetTransform()->GetChild(0)->GetLocalPosition().x;
            if (!(state.m_NormalizedTime > 0.0f) || std::fabs(x - expected) > 1e-3f)
                return false;
        }
        return true;
    }

    bool LegacyAgrees() const
    {
        float whole = 0.0f;
        const float expected = std::modf(static_cast<float>(legacyTime), &whole);
        for (Animation* animation : animations)
        {
            const float x = animation->GetGameObject()->GetTransform()->GetChild(0)->GetLocalPosition().x;
            if (std::fabs(x - expected) > 1e-3f)
                return false;
        }
        return legacyTime > 0.0;
    }

    AnimationClip* idle = nullptr;
    AnimationClip* move = nullptr;
    AnimationClip* legacyClip = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<Animator*> animators;
    std::vector<Animation*> animations;
    std::vector<GameObject*> walkers;
    double legacyTime = 0.0;
};

void RunAnimatorFrames(benchmark::State& state, int32_t workers, int32_t layers = 2)
{
    const bool hadJobSystem = JobSystemExists();
    if (hadJobSystem)
        DestroyJobSystemQueue();
    if (workers > 0)
        CreateJobSystemQueue(workers);
    {
        AnimatorBenchScene scene(static_cast<int32_t>(state.range(0)), layers);
        scene.AnimatorFrame();
        scene.AnimatorFrame();
        IAllocationObserver* previous = SetAllocationObserver(&s_AnimatorBenchAllocations);
        const int64_t director = s_AnimatorBenchAllocations.director.load();
        const int64_t tempJob = s_AnimatorBenchAllocations.tempJob.load();
        int64_t frames = 0;
        for (auto _ : state)
        {
            scene.AnimatorFrame();
            ++frames;
        }
        SetAllocationObserver(previous);
        // Graphs the manager evaluates in jobs (a state machine that cannot
        // run on a worker keeps its graph on the main thread).
        size_t jobGraphs = 0;
        for (int32_t stage = 0; stage < kPlayableEvaluationStageCount; ++stage)
            jobGraphs += GetPlayableGraphManager()->GetEvaluationCount(stage, true);
        state.counters["graphs_in_jobs"] = static_cast<double>(jobGraphs);
        const double perFrame = 1.0 / static_cast<double>(std::max<int64_t>(frames, 1));
        state.counters["director_allocs_per_frame"] =
            static_cast<double>(s_AnimatorBenchAllocations.director.load() - director) * perFrame;
        state.counters["tempjob_allocs_per_frame"] =
            static_cast<double>(s_AnimatorBenchAllocations.tempJob.load() - tempJob) * perFrame;
        if (!scene.AnimatorsAgree())
            state.SkipWithError("an Animator's child is not where its clip puts it");
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    if (workers > 0)
        DestroyJobSystemQueue();
    if (hadJobSystem)
        CreateJobSystemQueue(DefaultJobWorkerCount(4));
}

void BM_AnimatorFrame(benchmark::State& state)
{
    RunAnimatorFrames(state, 0);
}
BENCHMARK(BM_AnimatorFrame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatorFrame)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_AnimatorFrameFourWorkers(benchmark::State& state)
{
    RunAnimatorFrames(state, 4);
}
BENCHMARK(BM_AnimatorFrameFourWorkers)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same scene with a one-layer controller: one clip sampled per Animator,
// as the legacy walker samples one.
void BM_AnimatorFrameOneLayer(benchmark::State& state)
{
    RunAnimatorFrames(state, 0, 1);
}
BENCHMARK(BM_AnimatorFrameOneLayer)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_LegacyAnimationFrame(benchmark::State& state)
{
    AnimatorBenchScene scene(static_cast<int32_t>(state.range(0)));
    scene.LegacyFrame();
    for (auto _ : state)
        scene.LegacyFrame();
    if (!scene.LegacyAgrees())
        state.SkipWithError("a legacy walker's child is not where its clip puts it");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LegacyAnimationFrame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"BM_ValueArrayBlend8x200", "BM_PlainFloatBlend8x200"},
                                    {"BM_EvaluateStateMachine20States", "BM_StateMachineConditionTests"},
                                    {"BM_ReadControllerNative", "BM_CopyControllerBytes"},
                                    {"BM_BuildAnimationSet10x50", "BM_CopyClipBindings10x50"},
                                    {"BM_SampleClip100Streamed100Dense", "BM_RawKeyLoop100Streamed100Dense"},
                                    {"BM_BindAndWrite50Nodes", "BM_SetLocalPositionNoNotify50"},
                                    {"BM_ClipPlayableMixerOfEight", "BM_EightClipsSampledAndBlendedByHand"},
                                    {"BM_AnimatorFrame/1", "BM_LegacyAnimationFrame/1"},
                                    {"BM_AnimatorFrame/10", "BM_LegacyAnimationFrame/10"},
                                    {"BM_AnimatorFrame/100", "BM_LegacyAnimationFrame/100"},
                                    {"BM_AnimatorFrameOneLayer/100", "BM_LegacyAnimationFrame/100"},
                                    {"BM_AnimatorFrame/100/real_time", "BM_AnimatorFrameFourWorkers/100/real_time"}});
}
