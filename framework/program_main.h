// RunProgramMain: the body of the entry function of every program built on
// CQSystem (the products, the test and demonstration programs, the web
// benchmark's template program).
//
// The heap is set up for a short run (OsReserveHeap: its growth mapped as
// it comes, blocks kept by size, see platform/os_heap.h), standard output
// gets a full buffer of 64 KiB, so that a page leaves in few writes;
// `system` serves one request or console command with the program's
// arguments; the output is flushed before the answer. The system object is
// the program's one global one, built before main runs.
#ifndef TOVI_FRAMEWORK_PROGRAM_MAIN_H_
#define TOVI_FRAMEWORK_PROGRAM_MAIN_H_

class CQSystem;

// Answers the program's exit code: always 0 (a failed run has shown the
// error page or written the error log already).
int RunProgramMain(CQSystem& system, int argc, char** argv);

#endif  // TOVI_FRAMEWORK_PROGRAM_MAIN_H_
