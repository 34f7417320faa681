// The main window described as data: its size and fonts, and one row per
// control (parent, kind, place at 96 DPI, caption, tab order, handler). The form
// creates and scales every control from this table and nowhere else.
#pragma once

#include <cstddef>

#include "control_ids.h"

class TMainForm;

namespace window {

enum class ControlKind {
    Image,     // the banner: the window draws its picture for the DPI
    Label,     // static text
    Panel,     // bevelled frame (inner raised, outer lowered)
    Notebook,  // holder of the pages; shows no tabs
    Page,      // one page of the notebook; only one is shown at a time
    Memo,      // read-only multi-line text that wraps, without scroll bars
    Button,
};

enum class TextStyle {
    Normal,  // the form's font, left-aligned; a label's width follows its text
    Notice,  // the legal notice: smaller, right-aligned, in the button-shadow colour, fixed width
};

// Tab order of a control that takes no part in it.
inline constexpr int NoTabStop = -1;

struct ControlEntry {
    ControlId id;
    ControlId parent;
    ControlKind kind;
    int left, top, width, height;  // pixels at 96 DPI, relative to the parent
    const char* caption;           // code-page-932 text; none for Image
    int tabOrder;                  // among the parent's controls; NoTabStop for none
    void (TMainForm::*onClick)();  // buttons only
    TextStyle style;
};

struct FormLayout {
    int clientWidth, clientHeight;  // pixels at 96 DPI
    int designDpi;
    int fontHeight;                 // pixels at 96 DPI; the text height scaling is measured by
    int noticeFontHeight;
    const char* fontFace;
    const char* caption;
};

// The rows of the table: a parent comes before its controls.
struct ControlTable {
    const ControlEntry* rows;
    std::size_t count;
    const ControlEntry* begin() const { return rows; }
    const ControlEntry* end() const { return rows + count; }
    std::size_t size() const { return count; }
    const ControlEntry& operator[](std::size_t row) const { return rows[row]; }
};

extern const FormLayout Form;
extern const ControlTable Controls;

// The row of a control; null for an id without one.
const ControlEntry* FindControl(ControlId id);

}  // namespace window
