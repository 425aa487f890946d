// The list rules (dialogs/scan_lists) on the scan dialogs' controls: the Scan Mode and
// Resolution lists coupled to each other and to the pixel types the application allows, the
// user's choice in them, and the tool buttons the mode shows.
#pragma once
#include <windows.h>

#include "dialogs/scan_lists.h"
#include "resources/resource.h"

namespace hv {

// Buttons 712-717 of the Manual scan dialog, in the order the visibility rule counts them.
inline constexpr int kToolButtons[] = {IDC_TOOL_BRIGHTNESS_CONTRAST, IDC_TOOL_SHARP, IDC_TOOL_CURVES,
                                       IDC_TOOL_LEVELS, IDC_TOOL_COLOR_BALANCE, IDC_TOOL_HUE_SATURATION};

// Couples the lists after event, brings the settings' derived fields along and shows the lists.
void ApplyLists(HWND scanDialog, ListEvent event);
// Shows the tool buttons of the Manual scan dialog that the scan mode has.
void ApplyToolButtonRule();
// CBN_SELCHANGE of the Scan Mode list: the mode by its name, the lists, the buttons, the preview.
void ModeChosen(HWND scanDialog);
// CBN_SELCHANGE of the Resolution list.
void ResolutionChosen(HWND scanDialog);
// The document size, mode and resolution rows of one scan dialog given to the other.
void CopySelections(HWND from, HWND to);

}  // namespace hv
