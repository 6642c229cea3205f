// The board preview: a "Board" toggle beside the buttons that opens, below
// them, the board as the display shows it now: the sheet being sent and its
// seconds left, then the lines drawn as the display draws them, light
// fixed-width characters on a dark panel, one row per line with its number
// and its four six-character fields. Closed when the window starts, so that
// the window keeps its size and look; opening it makes the window taller by
// the preview's height, closing it gives that back.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "app/board.h"
#include "app/snapshot.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace hollmere_gui {

// The display's face: each line's number, then its fields side by side,
// every character in a cell of its own so that the fields line up in any
// font.
class BoardPanel : public QWidget {
  Q_OBJECT
 public:
  explicit BoardPanel(QWidget* parent = nullptr);

  // Redraws only when the lines differ; true when they did.
  bool SetLines(std::vector<hollmere::BoardLine> lines);
  const std::vector<hollmere::BoardLine>& Lines() const { return lines_; }
  // The lines as `xlsdump frames --board` lists them ("01 |SCORES| HOME |...").
  QString Text() const;

  // One character cell, and the room one line takes.
  QSize CharCell() const;
  int LineHeight() const;
  QSize sizeHint() const override;

  static const QColor& Background();
  static const QColor& FieldBackground();
  static const QColor& Foreground();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int FieldX(int field) const;  // left edge of a field, in pixels
  std::vector<hollmere::BoardLine> lines_;
};

class BoardPreview : public QWidget {
  Q_OBJECT
 public:
  // `client`: the window's client area; the toggle is placed on it beside
  // the buttons, the preview below them.
  explicit BoardPreview(QWidget* client);

  QPushButton* Toggle() const { return toggle_; }
  QLabel* Heading() const { return heading_; }
  BoardPanel* Panel() const { return panel_; }
  bool IsOpen() const;

  // Shows `sheet` of the snapshot with its seconds left (sheet 0: nothing
  // sent). Cheap when nothing changed: the lines are only redrawn (and
  // their scroll position reset) when they differ.
  void SetBoard(const hollmere::DisplaySnapshot& snapshot, int sheet, int32_t seconds_left);

 private:
  void SetOpen(bool open);

  QPushButton* toggle_;
  QLabel* heading_;
  QScrollArea* scroll_;
  BoardPanel* panel_;
};

}  // namespace hollmere_gui
