#pragma once

// `xlsdump format [--width N] [--1904] [--text] [--id N] -- CODE VALUE...`:
// prints each VALUE as the format code (or built-in format N) shows it, one
// a line. `args` are the words after "format". 0 done, 1 a malformed code
// or a built-in id without a text, 2 a usage error.
int FormatCommand(int argc, const char* const* args);
