// Whether the terminal can show the game at all, asked before anything is
// drawn: it must address the cursor, and its characters must be UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gourdfray {

// Whether the compiled terminfo entry `entry` (the file's bytes) has
// cursor addressing (cup); nothing when it is not a terminfo entry.
std::optional<bool> entryHasCursorAddressing(std::string_view entry);

// The terminfo file for `term` in the usual places ($TERMINFO, ~/.terminfo,
// $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo, /usr/share/terminfo), read
// whole; nothing when none is found.
std::optional<std::string> findTerminfoEntry(const std::string& term);

// One line on what is wrong, or nothing when the game can be shown. `term`
// is TERM (null when unset), `codeset` the locale's character set after
// setlocale(LC_ALL, ""), `entry` the terminfo entry for TERM if one was
// found. A TERM this system has no entry for is taken at its word.
std::optional<std::string> terminalProblem(const char* term, std::string_view codeset,
                                           const std::optional<std::string>& entry,
                                           const std::string& localeAdvice = "try LANG=C.UTF-8");

// The variable that decides the locale's character set (LC_ALL, else
// LC_CTYPE, else LANG: the first that is set) and what to try for it, as
// "LC_ALL=POSIX decides it; try LC_ALL=C.UTF-8".
std::string localeAdvice(const char* (*variable)(const char*));

}  // namespace gourdfray
