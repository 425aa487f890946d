// Message boxes and dialogs that a source raises on twscan's thread: each is printed as one
// line and, unless the user is meant to answer it, dismissed, so that no unattended run can
// hang on a modal window.
#pragma once

namespace hv {

enum class BoxPolicy {
  DismissAll,    // boxes get their first button, other dialogs Cancel
  DismissBoxes,  // boxes dismissed, dialogs (a source's own user interface) left alone
  Interactive,   // everything left to the user; only printed
};

void StartBoxCatcher(BoxPolicy policy);
void StopBoxCatcher();

}  // namespace hv
