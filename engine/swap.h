// A copy taking the installed file's place: in one step (the window), or with
// the installed file set aside first and kept until the copy has registered
// itself (the unattended runs), so that it can be put back where the copy's
// registration fails.
#pragma once

#include <string>
#include <vector>

#include "file_in_use.h"
#include "installer_view.h"
#include "platform.h"

namespace engine {

// The files of one install: the copy staged beside the installed file, the
// file it was made from, and the installed file's folder and path.
struct SwapFiles {
    std::string staged;
    std::string source;
    std::string systemDir;
    std::string destination;
};

// How the copy took the installed file's place.
struct Swap {
    // Where the installed file was set aside and is kept; empty where none
    // was installed, or where it was replaced in one step.
    std::string aside;
    // The programs found holding the installed file before it was set aside.
    std::vector<FileHolder> holders;
};

// Puts the staged copy where the installed file is, and says so. With
// `keepInstalled`, an installed file is set aside first (whether or not a
// program holds it; where `inUse` is Refuse, only where none is found
// holding it) and stays aside (*swap) for FinishSwap, or for ReturnSetAside
// where the copy fails to register; else
// the copy replaces it in one step, and a file in use is not replaced. False,
// with the lines that say why, where the copy did not take the place: the
// installed file is then back under its name, or named where it could not go
// back, and returns there at the next start (where that is arranged).
bool SwapIn(Platform& platform, ReportLog& memo, const SwapFiles& files, FileInUse inUse, bool keepInstalled,
            Swap* swap);

// The copy registered: the installed file set aside goes, now where nothing
// holds it any more, else at the next start (the lines say so). True where a
// restart is to finish that.
bool FinishSwap(Platform& platform, ReportLog& memo, const SwapFiles& files, const Swap& swap);

// Where the copy that failed to register went, taken off the installed file's name.
enum class FailedCopy {
    Gone,           // deleted, or set aside (its deletion arranged): the name is free
    GoesAtRestart,  // held open so that it could not go: deleted at the next start
    Stays,          // and not even that could be arranged
};

// Takes the copy that failed to register off the installed file's name: it is
// deleted, or set aside where a program took hold of it, or else its
// deletion at the next start is arranged. Each a line.
FailedCopy TakeAwayFailedCopy(Platform& platform, ReportLog& memo, const std::string& destination);

// Puts the installed file set aside at `aside` back under its name, once the
// failed copy is gone, and says so. False where it stays aside: the line says
// where, and whether it returns at the next start (arranged after the failed
// copy's deletion there).
bool ReturnSetAside(Platform& platform, ReportLog& memo, const std::string& destination, const std::string& aside,
                    FailedCopy failedCopy);

}  // namespace engine
