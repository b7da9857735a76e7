// The message boxes of the script engine, in their fixed forms.
#pragma once

#include <string_view>

#include "host/host.h"

namespace fw {

inline constexpr std::string_view kComErrorCaption = "Fluxwise: COM Error";
inline constexpr std::string_view kComWarningCaption = "Fluxwise: COM Warning";
inline constexpr std::string_view kComInfoCaption = "Fluxwise: COM Info";
inline constexpr std::string_view kScriptErrorCaption = "Fluxwise: SCRIPT Error";

// "COM: Error\n%s", warning icon.
void ShowComError(const Reporter& r, std::string_view message);
// "COM: Error\n%s '%s'".
void ShowComErrorNamed(const Reporter& r, std::string_view message, std::string_view name);
// "COM: Warning\n%s\n\nContinue Execution?" Yes/No, information icon; true when answered Yes.
bool AskToContinue(const Reporter& r, std::string_view message);
// "COM: \n%s", caption "Fluxwise: COM Info", information icon.
void ShowComInfo(const Reporter& r, std::string_view message);
// "SCRIPT: Error\n%s\nLine: '%s'" with the first 500 characters of the line.
void ShowSyntaxError(const Reporter& r, std::string_view message, std::string_view line);

} // namespace fw
