#pragma once

#include <string>

// Runs the poll over `file` and prints each sheet's control values and
// frames in hexadecimal, then the poll's status. 0 when the poll completed.
int DumpFrames(const std::string& file);
