// The board preview: a "Board" toggle beside the buttons that opens, below
// them, the board as the display shows it now (the sheet being sent, its
// seconds left and its lines in a fixed-width font). Closed when the window
// starts, so that the window keeps its size and look; opening it makes the
// window taller by the preview's height, closing it gives that back.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

#include "app/snapshot.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace hollmere_gui {

class BoardPreview : public QWidget {
  Q_OBJECT
 public:
  // `client`: the window's client area; the toggle is placed on it beside
  // the buttons, the preview below them.
  explicit BoardPreview(QWidget* client);

  QPushButton* Toggle() const { return toggle_; }
  QLabel* Heading() const { return heading_; }
  QPlainTextEdit* Lines() const { return lines_; }
  bool IsOpen() const;

  // Shows `sheet` of the snapshot with its seconds left (sheet 0: nothing
  // sent). Cheap when nothing changed: the lines are only replaced (and their
  // scroll position reset) when their text differs.
  void SetBoard(const hollmere::DisplaySnapshot& snapshot, int sheet, int32_t seconds_left);

 private:
  void SetOpen(bool open);

  QPushButton* toggle_;
  QLabel* heading_;
  QPlainTextEdit* lines_;
};

}  // namespace hollmere_gui
