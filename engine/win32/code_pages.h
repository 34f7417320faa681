// Text between code pages, for both views: the command line in UTF-16, the
// switches in UTF-8, the lines in the ANSI code page, the log in UTF-8. A
// character a code page lacks becomes the system's stand-in.
#pragma once

#include <windows.h>

#include <string>

namespace engine {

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
inline std::wstring WideFromAnsi(const std::string& text) { return WideFrom(text, CP_ACP); }
inline std::string AnsiFromWide(const std::wstring& wide) { return NarrowFrom(wide, CP_ACP); }

}  // namespace engine
