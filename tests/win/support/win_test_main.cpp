#include <windows.h>

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "creation_answer.h"
#include "creation_check.h"
#include "own_process.h"
#include "process_setup.h"

namespace {

LONG WINAPI FailOnCrash(EXCEPTION_POINTERS* info) {
    std::fprintf(stderr, "test program crashed: exception 0x%08lX at %p\n",
                 info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 99);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
    // Started by a test's platform to check that programs can create the
    // component, as the installer starts itself: answers as the installer does.
    if (argc == 3 && std::strcmp(argv[1], engine::kCreationCheckArgument) == 0) {
        return creation_check::RunCreationCheck(argv[2]);
    }
    // Every test runs in a process set up as the installer sets up its own.
    engine::SetUpProcess();
    SetUnhandledExceptionFilter(FailOnCrash);
    // No "program has crashed" dialog waiting for a click on the virtual display.
    SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A process started for one test that ran none has proved nothing.
    if (win_test::IsOwnProcess()) {
        win_test::EndOwnProcess(testing::UnitTest::GetInstance()->test_to_run_count() == 1 ? result : 1);
    }
    return result;
}
