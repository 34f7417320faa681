#include "layout.h"

#include "main.h"
#include "texts.h"

namespace window {

const FormLayout Form = {
    500, 303,        // client area
    96,              // designed at this DPI
    12,              // font height
    11,              // the legal notice's font height
    text::FontFace,  // ＭＳ Ｐゴシック
    text::AppTitle,
};

using C = ControlId;
using K = ControlKind;
using S = TextStyle;

// One row per control, a parent before its controls (the window makes the rows
// of page "Execute" at the first run, the others at start). Tab orders count
// within each parent: the pages start with their memo, and on page Execute the
// close button comes before the back button to its left.
const ControlEntry ControlRows[] = {
    // id                parent          kind       left top width height caption                      tab order  click handler                     style
    {C::Image1,          C::Form,        K::Image,     10,  11, 480, 100, nullptr,                      NoTabStop, nullptr,                          S::Normal},
    {C::Label2,          C::Form,        K::Label,     14, 290, 476,  12, text::LegalNotice,            NoTabStop, nullptr,                          S::Notice},
    {C::Panel1,          C::Form,        K::Panel,     10, 123, 480, 159, nullptr,                      0,         nullptr,                          S::Normal},
    {C::Notebook1,       C::Panel1,      K::Notebook,   2,   2, 476, 155, nullptr,                      0,         nullptr,                          S::Normal},
    {C::MenuPage,        C::Notebook1,   K::Page,       0,   0, 476, 155, nullptr,                      NoTabStop, nullptr,                          S::Normal},
    {C::ExecutePage,     C::Notebook1,   K::Page,       0,   0, 476, 155, nullptr,                      NoTabStop, nullptr,                          S::Normal},
    {C::Label1,          C::MenuPage,    K::Label,     26,  10,  66,  12, text::StateHeading,           NoTabStop, nullptr,                          S::Normal},
    {C::StateMemo,       C::MenuPage,    K::Memo,      25,  28, 428,  61, "",                           0,         nullptr,                          S::Normal},
    {C::InstallButton,   C::MenuPage,    K::Button,    18, 104, 148,  39, text::InstallButtonCaption,   1,         &TMainForm::InstallButtonClick,   S::Normal},
    {C::UninstallButton, C::MenuPage,    K::Button,   174, 104, 148,  39, text::UninstallButtonCaption, 2,         &TMainForm::UninstallButtonClick, S::Normal},
    {C::ExitButton,      C::MenuPage,    K::Button,   346, 104, 112,  39, text::ExitButtonCaption,      3,         &TMainForm::ExitButtonClick,      S::Normal},
    {C::InstTitleLabel,  C::ExecutePage, K::Label,     23,  14, 125,  12, text::InstTitleDesignCaption, NoTabStop, nullptr,                          S::Normal},
    {C::InstMemo,        C::ExecutePage, K::Memo,      19,  31, 438,  81, "",                           0,         nullptr,                          S::Normal},
    {C::InstCloseButton, C::ExecutePage, K::Button,   367, 120,  85,  25, text::CloseButtonCaption,     1,         &TMainForm::InstCloseButtonClick, S::Normal},
    {C::InstBackButton,  C::ExecutePage, K::Button,   272, 120,  86,  25, text::BackButtonCaption,      2,         &TMainForm::InstBackButtonClick,  S::Normal},
};

const ControlTable Controls = {ControlRows, sizeof ControlRows / sizeof ControlRows[0]};

const ControlEntry* FindControl(ControlId id) {
    for (const ControlEntry& entry : Controls) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

}  // namespace window
