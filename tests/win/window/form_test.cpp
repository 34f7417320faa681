// The installer's window opened in this process, where the test can see every
// paint of its controls and hand it a new DPI as the system would.
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imm.h>

#include "installer_driver.h"
#include "layout.h"
#include "main.h"
#include "message_format.h"
#include "resource_ids.h"
#include "scratch.h"
#include "texts.h"

namespace {

using window::ControlId;

HWND ControlOf(HWND form, ControlId id) { return driver::FindDescendant(form, static_cast<int>(id)); }

// Inside this process a control's text is its own: no message needed, so it
// can be read while the control paints. Read as the Unicode window holds it,
// in code page 932.
std::string TextOf(HWND control) {
    wchar_t text[4096];
    int length = GetWindowTextW(control, text, 4096);
    return platform_test::Ansi(std::wstring(text, static_cast<std::size_t>(length > 0 ? length : 0)));
}

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// A picture as 32-bit colours, row by row from the top.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> colours;
    bool operator==(const Pixels& other) const {
        return width == other.width && height == other.height && colours == other.colours;
    }
};

Pixels PixelsOf(HBITMAP bitmap) {
    Pixels pixels;
    BITMAP size;
    if (!GetObjectA(bitmap, sizeof size, &size)) return pixels;
    pixels.width = size.bmWidth;
    pixels.height = size.bmHeight;
    pixels.colours.resize(static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height));
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = pixels.width;
    format.bmiHeader.biHeight = -pixels.height;  // top row first
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(pixels.height), pixels.colours.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    for (std::uint32_t& colour : pixels.colours) colour &= 0xFFFFFF;
    return pixels;
}

// What a control shows on the screen, as the user sees it.
Pixels ShownBy(HWND control) {
    RECT client;
    GetClientRect(control, &client);
    HDC shown = GetDC(control);
    HDC canvas = CreateCompatibleDC(shown);
    HBITMAP bitmap = CreateCompatibleBitmap(shown, client.right, client.bottom);
    HGDIOBJ previous = SelectObject(canvas, bitmap);
    BitBlt(canvas, 0, 0, client.right, client.bottom, shown, 0, 0, SRCCOPY);
    SelectObject(canvas, previous);
    DeleteDC(canvas);
    ReleaseDC(control, shown);
    Pixels pixels = PixelsOf(bitmap);
    DeleteObject(bitmap);
    return pixels;
}

// One of the banner's pictures as the program carries it.
Pixels BannerResource(int id) {
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    Pixels pixels = PixelsOf(bitmap);
    DeleteObject(bitmap);
    return pixels;
}

// What each watched control held whenever it painted itself.
class PaintRecorder {
public:
    void Watch(HWND control) {
        recorders_()[control] = this;
        original_[control] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Recording)));
    }
    ~PaintRecorder() {
        for (const auto& [control, proc] : original_) {
            SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
            recorders_().erase(control);
        }
    }
    std::map<HWND, std::vector<std::string>> painted;

private:
    static std::map<HWND, PaintRecorder*>& recorders_() {
        static std::map<HWND, PaintRecorder*> all;
        return all;
    }
    static LRESULT CALLBACK Recording(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
        PaintRecorder* recorder = recorders_()[control];
        if (message == WM_PAINT && IsWindowVisible(control)) recorder->painted[control].push_back(TextOf(control));
        return CallWindowProcW(recorder->original_[control], control, message, wParam, lParam);
    }
    std::map<HWND, WNDPROC> original_;
};

// A form of its own, opened in a scratch folder that holds no quesvel.dll, with
// the component not registered.
class FormTest : public testing::Test {
protected:
    void SetUp() override {
        driver::RemoveComponentRegistration();
        ASSERT_TRUE(form_.Create());
        form_.Show(SW_SHOWNORMAL);
        PumpMessages();
    }
    void TearDown() override { driver::RemoveComponentRegistration(); }

    HWND Control(ControlId id) { return ControlOf(form_.Handle(), id); }

    platform_test::ScratchDirectory scratch_;
    platform_test::CurrentDirectoryChange inScratch_{scratch_.Path()};
    TMainForm form_{GetModuleHandleA(nullptr)};
};

// The page "Execute" keeps the last run's title and lines while it is hidden;
// the next run must not show them, not even for one frame.
TEST_F(FormTest, ASecondRunNeverShowsTheFirstRunsLines) {
    form_.InstallButtonClick();
    PumpMessages();
    const std::string firstRunLine = driver::Ansi("インストールしています...");
    ASSERT_NE(TextOf(Control(ControlId::InstMemo)).find(firstRunLine), std::string::npos);
    form_.InstBackButtonClick();
    PumpMessages();

    PaintRecorder recorder;
    recorder.Watch(Control(ControlId::InstMemo));
    recorder.Watch(Control(ControlId::InstTitleLabel));
    form_.UninstallButtonClick();
    PumpMessages();

    const auto& memoPaints = recorder.painted[Control(ControlId::InstMemo)];
    const auto& titlePaints = recorder.painted[Control(ControlId::InstTitleLabel)];
    ASSERT_FALSE(memoPaints.empty()) << "the memo was never painted";
    ASSERT_FALSE(titlePaints.empty()) << "the title was never painted";
    for (const std::string& text : memoPaints) {
        EXPECT_EQ(text.find(firstRunLine), std::string::npos) << "painted: " << driver::Utf8(text);
    }
    for (const std::string& text : titlePaints) {
        EXPECT_EQ(text, driver::Ansi("アンインストール状況＆結果")) << "painted: " << driver::Utf8(text);
    }
    EXPECT_EQ(TextOf(Control(ControlId::InstMemo)), driver::Ansi("インストールされていません。"));
}

// Every control of the table is at its place for this DPI, in the font for it.
void ExpectLaidOutFor(HWND form, UINT dpi) {
    auto scale = [dpi](int pixels) { return MulDiv(pixels, static_cast<int>(dpi), 96); };
    for (const window::ControlEntry& entry : window::Controls) {
        SCOPED_TRACE(static_cast<int>(entry.id));
        HWND control = ControlOf(form, entry.id);
        ASSERT_NE(control, nullptr);
        RECT box;
        GetWindowRect(control, &box);
        MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&box), 2);
        EXPECT_EQ(box.left, scale(entry.left));
        EXPECT_EQ(box.top, scale(entry.top));
        EXPECT_EQ(box.bottom - box.top, scale(entry.top + entry.height) - scale(entry.top));
        // A heading is as wide as its text; everything else keeps its designed width.
        if (entry.kind != window::ControlKind::Label || entry.style == window::TextStyle::Notice) {
            EXPECT_EQ(box.right - box.left, scale(entry.left + entry.width) - scale(entry.left));
        }
        // Text in the font for this DPI (holders of controls and the banner show none).
        if (entry.kind != window::ControlKind::Label && entry.kind != window::ControlKind::Memo &&
            entry.kind != window::ControlKind::Button) {
            continue;
        }
        LOGFONTA font{};
        GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), sizeof font, &font);
        int height = entry.style == window::TextStyle::Notice ? window::Form.noticeFontHeight : window::Form.fontHeight;
        EXPECT_EQ(font.lfHeight, -scale(height));
    }
}

void ChangeDpi(HWND form, UINT dpi, const RECT& suggested) {
    SendMessageA(form, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    PumpMessages();
}

// A move to a screen of another DPI: the window takes the place the system
// suggests, its client area, every control and the fonts scale with the DPI,
// and the banner is the picture drawn for that DPI, not an enlarged one.
TEST_F(FormTest, FollowsANewDpi) {
    // The page "Execute" is made at the first run: one run first, so that it is there.
    form_.InstallButtonClick();
    form_.InstBackButtonClick();
    PumpMessages();
    struct Screen {
        UINT dpi;
        int clientWidth, clientHeight;
        int banner;  // the picture drawn for this DPI
    };
    const Screen screens[] = {
        {144, 750, 455, BANNER_150_BITMAP_ID},
        {192, 1000, 606, BANNER_200_BITMAP_ID},
        {96, 500, 303, BANNER_BITMAP_ID},
    };
    for (const Screen& screen : screens) {
        UINT dpi = screen.dpi;
        SCOPED_TRACE(dpi);
        RECT suggested = {40, 30, 40 + 800, 30 + 600};
        ChangeDpi(form_.Handle(), dpi, suggested);

        auto scale = [dpi](int pixels) { return MulDiv(pixels, static_cast<int>(dpi), 96); };
        RECT client;
        GetClientRect(form_.Handle(), &client);
        EXPECT_EQ(client.right, screen.clientWidth);
        EXPECT_EQ(client.bottom, screen.clientHeight);
        RECT frame;
        GetWindowRect(form_.Handle(), &frame);
        EXPECT_EQ(frame.left, suggested.left);
        EXPECT_EQ(frame.top, suggested.top);
        ExpectLaidOutFor(form_.Handle(), dpi);

        // On the screen, all of it redrawn, not the old picture with new edges.
        Pixels picture = BannerResource(screen.banner);
        EXPECT_EQ(picture.width, scale(480));
        EXPECT_EQ(picture.height, scale(100));
        EXPECT_TRUE(ShownBy(Control(ControlId::Image1)) == picture)
            << "the banner does not show its " << picture.width << " x " << picture.height << " picture as it is";
    }
}

// Between the DPIs it was drawn for, the banner is the next larger picture made
// smaller: all of it, frame to frame, not a cut-out of it.
TEST_F(FormTest, BetweenItsSizesTheBannerIsMadeSmaller) {
    ChangeDpi(form_.Handle(), 120, {40, 30, 40 + 800, 30 + 600});
    Pixels shown = ShownBy(Control(ControlId::Image1));
    ASSERT_EQ(shown.width, 600);
    ASSERT_EQ(shown.height, 125);
    auto at = [&shown](int x, int y) {
        return shown.colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(shown.width) +
                             static_cast<std::size_t>(x)];
    };
    // Averaged colours: light has every channel at 0xC0 or more, dark at 0x40 or less.
    auto light = [](std::uint32_t colour) {
        return (colour & 0xFF) >= 0xC0 && (colour >> 8 & 0xFF) >= 0xC0 && (colour >> 16 & 0xFF) >= 0xC0;
    };
    auto dark = [](std::uint32_t colour) {
        return (colour & 0xFF) <= 0x40 && (colour >> 8 & 0xFF) <= 0x40 && (colour >> 16 & 0xFF) <= 0x40;
    };
    // The frame: dark on the top and left edges, white on the bottom and right.
    int right = shown.width - 1, bottom = shown.height - 1;
    EXPECT_TRUE(dark(at(0, 0))) << std::hex << at(0, 0);
    EXPECT_TRUE(dark(at(shown.width / 2, 0))) << std::hex << at(shown.width / 2, 0);
    EXPECT_TRUE(light(at(right, shown.height / 2))) << std::hex << at(right, shown.height / 2);
    EXPECT_TRUE(light(at(shown.width / 2, bottom))) << std::hex << at(shown.width / 2, bottom);
    EXPECT_TRUE(light(at(right, bottom))) << std::hex << at(right, bottom);
}

// Nothing can be typed into a read-only memo, so the input method stays out of it.
TEST_F(FormTest, TheMemosTakeNoInputMethod) {
    form_.InstallButtonClick();
    PumpMessages();
    for (ControlId memo : {ControlId::StateMemo, ControlId::InstMemo}) {
        SCOPED_TRACE(static_cast<int>(memo));
        HIMC context = ImmGetContext(Control(memo));
        EXPECT_EQ(context, nullptr);
        if (context) ImmReleaseContext(Control(memo), context);
    }
}

// The page "Execute", made at the first run after the window moved to a screen
// of another DPI, is made for that DPI, and Tab goes through it in its order.
TEST_F(FormTest, APageMadeAfterADpiChangeFollowsIt) {
    EXPECT_EQ(Control(ControlId::InstMemo), nullptr) << "the page Execute is made before it is needed";
    ChangeDpi(form_.Handle(), 144, {40, 30, 40 + 800, 30 + 600});
    form_.UninstallButtonClick();
    PumpMessages();
    ExpectLaidOutFor(form_.Handle(), 144);

    HWND memo = Control(ControlId::InstMemo);
    HWND close = Control(ControlId::InstCloseButton);
    HWND back = Control(ControlId::InstBackButton);
    EXPECT_EQ(GetNextDlgTabItem(form_.Handle(), memo, FALSE), close);
    EXPECT_EQ(GetNextDlgTabItem(form_.Handle(), close, FALSE), back);
    EXPECT_EQ(GetNextDlgTabItem(form_.Handle(), back, FALSE), memo);
}

// A program that reads the window through the ANSI call (automation, an
// older screen reader) reads on a Japanese Windows the bytes of the text
// table, as it did while the window was an ANSI window. Elsewhere that call
// gives the system's code page's stand-ins for them: nothing to compare.
TEST_F(FormTest, OnAJapaneseSystemTheAnsiCallReadsEveryTextAsItsBytes) {
    if (GetACP() != 932) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 932";
    form_.InstallButtonClick();
    PumpMessages();
    auto ansi = [](HWND window) {
        char text[4096];
        int length = GetWindowTextA(window, text, sizeof text);
        return std::string(text, static_cast<std::size_t>(length > 0 ? length : 0));
    };
    EXPECT_EQ(ansi(form_.Handle()), text::AppTitle);
    // No quesvel.dll in the scratch folder: the install stops at once.
    const std::map<ControlId, std::string> written = {
        {ControlId::StateMemo, text::NotInstalledYet},
        {ControlId::InstTitleLabel, text::InstallTitle},
        {ControlId::InstMemo, std::string(text::Installing) + "\r\n" +
                                  engine::FormatText(text::SourceMissing, {scratch_.Path(), "quesvel.dll"})},
    };
    for (const window::ControlEntry& entry : window::Controls) {
        if (!entry.caption) continue;  // the banner, the holders of controls
        const auto procedure = written.find(entry.id);
        EXPECT_EQ(ansi(Control(entry.id)), procedure != written.end() ? procedure->second : entry.caption)
            << static_cast<int>(entry.id);
    }
}

// Windows 11 and Windows Server 2022 (build 20348 on) give a program the code
// page that its manifest's activeCodePage names, and so does Wine (8.0): this
// test program carries the installer's manifest, so there it runs in 932
// whatever the system's (the tests labelled cp1252 run it as on an English
// Windows). Older Windows ignore the element; the Windows test bundle runs
// this where Windows reads it.
TEST(InstallerManifest, GivesTheProgramCodePage932WhereTheSystemReadsIt) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto rtlGetVersion =
        reinterpret_cast<GetVersion>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(rtlGetVersion && rtlGetVersion(&version) == 0);
    const bool wine = GetProcAddress(ntdll, "wine_get_version") != nullptr;
    if (!wine && (version.dwMajorVersion < 10 || version.dwBuildNumber < 20348)) {
        GTEST_SKIP() << "Windows " << version.dwMajorVersion << "." << version.dwMinorVersion << " build "
                     << version.dwBuildNumber << " ignores the element; the installer converts its texts itself";
    }
    EXPECT_EQ(GetACP(), 932u);
}

}  // namespace
