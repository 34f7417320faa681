// Text between code pages, for both views and the Win32 platform. The
// installer keeps its own strings (its texts, the paths and registry values it
// reads, the lines it writes) in code page 932, whatever the system's ANSI
// code page: Windows gets and gives them as UTF-16, through the wide calls,
// converted here. The command line and the log are UTF-8; the redirected
// standard output is in the system's ANSI code page, which its reader decodes.
// A character a code page lacks becomes the system's stand-in.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cwchar>
#include <string>

namespace engine {

// The code page of the installer's own strings. On a Japanese Windows it is
// the ANSI code page, so every byte is what the ANSI calls gave; elsewhere the
// ANSI calls would turn the texts into another code page's letters (and
// Windows 11 gives this process 932 anyway, from its manifest).
inline constexpr UINT kInstallerCodePage = 932;

inline std::wstring WideFrom(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

inline std::string NarrowFrom(const std::wstring& wide, UINT codePage) {
    if (wide.empty()) return {};
    const int length =
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length, nullptr, nullptr);
    }
    return text;
}

// The installer's own strings (paths, lines, registry values) and UTF-16, for
// every wide call: the one place that says which code page they are kept in.
inline std::wstring WideFromAnsi(const std::string& text) { return WideFrom(text, kInstallerCodePage); }
inline std::string AnsiFromWide(const std::wstring& wide) { return NarrowFrom(wide, kInstallerCodePage); }

// One of the installer's texts in UTF-16 without allocating, for where memory
// has run out: cut at the buffer's end, empty when it cannot be converted.
template <std::size_t N>
const wchar_t* WideInto(const char* text, wchar_t (&buffer)[N]) {
    std::size_t bytes = 0;
    while (text[bytes] && bytes < N - 1) ++bytes;
    const int length =
        MultiByteToWideChar(kInstallerCodePage, 0, text, static_cast<int>(bytes), buffer, static_cast<int>(N - 1));
    buffer[length > 0 ? length : 0] = L'\0';
    return buffer;
}

// The ANSI code page of the system, in which its other programs read a text
// they are given: the one set for the whole machine (65001 where "Beta: Use
// Unicode UTF-8" is on), which this process's own may differ from (Windows
// 11 gives it 932, from its manifest).
inline UINT SystemAnsiCodePage() {
    wchar_t value[16] = {};
    DWORD bytes = sizeof value - sizeof value[0];
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", L"ACP",
                     RRF_RT_REG_SZ, nullptr, value, &bytes) == ERROR_SUCCESS) {
        wchar_t* end = nullptr;
        const unsigned long codePage = std::wcstoul(value, &end, 10);
        if (end != value && *end == L'\0' && codePage <= 0xFFFF && IsValidCodePage(static_cast<UINT>(codePage))) {
            return static_cast<UINT>(codePage);
        }
    }
    return GetACP();
}

}  // namespace engine
