#pragma once

#include <cstdint>
#include <string>

// Runs the poll over `file` and prints each sheet's control values and
// frames in hexadecimal (with `board`, each sheet's board as the window's
// preview shows it on sending), then the poll's status. With
// `as_formatted`, the poll shows cells as their number formats do (the
// window's "As formatted"); `code_page` is the display's (its texts go
// into its bytes, and the board reads them back). 0 when the poll
// completed.
int DumpFrames(const std::string& file, bool board = false, bool as_formatted = false,
               int32_t code_page = 1252);
