// The seam between the scheduler and the reading of a workbook.
//
// The scheduler frames every poll (status texts, the single message pass,
// the spare snapshot that is swapped in only on success, "Poll Complete." or
// "Error: " + message, and the reset of the current sheet); a Poller does
// only the reading in between.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "app/snapshot.h"

namespace hollmere {

// A failure of the poll; its message follows "Error: " in the status bar.
class PollError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure that the next second may not repeat (the file is being
// saved): the scheduler polls again a second later instead of after the
// whole poll period.
class PollAgainSoon : public PollError {
 public:
  using PollError::PollError;
};

inline constexpr char kNoSheetsMessage[] = "Could not open file or invalid # of sheets.";

// How a display cell's value becomes its text.
enum class CellTextMode {
  kPlain,      // the plain conversion of the value (the default)
  kFormatted,  // as the cell's number format shows it in the field's width
};

class Poller {
 public:
  virtual ~Poller() = default;

  // Set from the window before every poll.
  CellTextMode cell_text = CellTextMode::kPlain;

  // Opens the workbook `file_name` (UTF-8 path, surrounding quotes already
  // removed), puts its texts into snapshot.CodePage, sets snapshot.SheetCount to its sheet count and fills
  // the sheets 1..SheetCount and their lines. On failure throws an exception derived from std::exception
  // whose what() is the status message; the snapshot is then half written, and the scheduler drops it.
  virtual void Fill(const std::string& file_name, DisplaySnapshot& snapshot) = 0;
};

// The poller that reads workbook files. A read during which the file
// changed fails; with `wait_while_saved` (the window and the service), so
// does a file modified less than a second ago ("being saved"), to be read
// a second later. Tools and tests read a file as it is.
std::unique_ptr<Poller> MakeWorkbookPoller(bool wait_while_saved = false);

}  // namespace hollmere
