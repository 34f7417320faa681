#include "give_way.h"

#include <windows.h>

#include <string>

#include "control_ids.h"

namespace window {

namespace {

std::wstring ImageOf(HANDLE process) {
    std::wstring path(32768, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, &path[0], &length)) return {};
    path.resize(length);
    return path;
}

bool RunsElevated(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return false;
    alignas(TOKEN_MANDATORY_LABEL) BYTE buffer[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    bool high = false;
    if (GetTokenInformation(token, TokenIntegrityLevel, buffer, sizeof buffer, &size)) {
        PSID label = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
        const UCHAR count = *GetSidSubAuthorityCount(label);
        high = count > 0 && *GetSidSubAuthority(label, count - 1) >= SECURITY_MANDATORY_HIGH_RID;
    }
    CloseHandle(token);
    return high;
}

bool BelongsToThisProgram(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == 0 || processId == GetCurrentProcessId()) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return false;
    const std::wstring image = ImageOf(process);
    const std::wstring own = ImageOf(GetCurrentProcess());
    const bool same = !image.empty() && RunsElevated(process) &&
                      CompareStringOrdinal(image.c_str(), static_cast<int>(image.size()), own.c_str(),
                                           static_cast<int>(own.size()), TRUE) == CSTR_EQUAL;
    CloseHandle(process);
    return same;
}

}  // namespace

bool BringOwnWindowForward() {
    for (HWND window = FindWindowExW(nullptr, nullptr, MainWindowClassWide, nullptr); window;
         window = FindWindowExW(nullptr, window, MainWindowClassWide, nullptr)) {
        if (!BelongsToThisProgram(window)) continue;
        if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
        return true;
    }
    return false;
}

}  // namespace window
