// Control and command identifiers of the shell. Every widget carries its identifier (or its window
// class name) as its Qt object name, so that tests and tools can find it.
#pragma once

namespace fw::ids {

// Window classes.
inline constexpr const char* kRootClass = "ROOT_WIN_CLS";
inline constexpr const char* kToolbarClass = "TOOLBAR_WIN_CLS";
inline constexpr const char* kScriptClass = "SCRIPT_WIN_CLS";
inline constexpr const char* kRenderClass = "RENDER_WIN_CLS";
inline constexpr const char* kMdiClass = "MDI_WIN_CLS";
inline constexpr const char* kMdiClient = "MDICLIENT";
inline constexpr const char* kEditorClass = "RichEdit20A";
inline constexpr const char* kListBoxClass = "LISTBOX";

inline constexpr int kStatusBar = 1001;
inline constexpr int kMainToolbar = 1002;
inline constexpr int kFirstMdiChild = 2001;
inline constexpr int kFrameTimer = 1101;
inline constexpr int kMenuResource = 103;

// The render strip.
inline constexpr int kSliceTrackbar = 601;
inline constexpr int kClipTrackbar = 602;
inline constexpr int kGridButton = 701;
inline constexpr int kHomeButton = 702;
inline constexpr int kViewXButton = 703;
inline constexpr int kViewYButton = 704;
inline constexpr int kViewZButton = 705;
inline constexpr int kStructuresButton = 706;
inline constexpr int kFitButton = 710; // frames every structure
// The script window.
inline constexpr int kRunButton = 707;
inline constexpr int kOpenButton = 708;
inline constexpr int kSaveButton = 709;

// Object names of the strip's labels (they have no identifiers of their own).
inline constexpr const char* kSliceLabel = "SliceLabel";
inline constexpr const char* kClipLabel = "ClipLabel";
inline constexpr const char* kRenderLabel = "RenderLabel";
inline constexpr const char* kStripStatus = "StripStatus";

} // namespace fw::ids
