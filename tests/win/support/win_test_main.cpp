#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "dll_search.h"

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
    // Every test runs in a process set up as the installer sets up its own.
    engine::RestrictDllSearchToSystemDirectory();
    SetUnhandledExceptionFilter(FailOnCrash);
    // No "program has crashed" dialog waiting for a click on the virtual display.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
