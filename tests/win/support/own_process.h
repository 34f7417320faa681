// Running one test in a process of its own.
//
// Wine (8.0) mishandles a process whose current directory has been long: past
// about 530 characters, or after long current directories one after another,
// its heap is corrupted ("mismatching heap" with WINEDEBUG=warn+heap) and the
// process crashes on its way out, after every test passed. Where it happens
// depends on the process's memory layout, so a smaller environment brings it
// on sooner. The window never changes its current directory (the unattended
// mode sets the folder it takes the component from, a short one in every
// test); the tests that set long ones, to prove the platform reads them, run
// each such case in a process of its own, which ends without Wine's way out
// (TerminateProcess), so the fault cannot reach any other test or the test
// program's exit.
#pragma once

#include <windows.h>

namespace win_test {

// In a test body: true in the process started to run this one test, which
// then does the work; false in the test program itself, which has started that
// process for this test, waited for it and recorded its failure, if any.
// `token`: a primary token to start that process with (one of this
// process's own, restricted or at a lower integrity level); null: as this one.
bool RunsInOwnProcess(HANDLE token = nullptr);

// For main(): true in a process started by RunsInOwnProcess; it then runs
// only its test and ends through EndOwnProcess.
bool IsOwnProcess();
[[noreturn]] void EndOwnProcess(int result);

}  // namespace win_test
