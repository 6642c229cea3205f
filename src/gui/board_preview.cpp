/*
 * Draws a board's lines as a grid of character cells, in a scroll area that a toggle button opens
 * and closes. SetBoard gets heading and lines from MakeBoard; the panel keeps the lines, sizes
 * itself to them and repaints when they differ. Field positions, line heights and the scroll
 * area's height all derive from CharCell, so layout and painting agree. The toggle's signal drives
 * SetOpen, which resizes the top window along with the preview.
 */
#include "gui/board_preview.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace hollmere_gui {

namespace {

// Beside "Pause", right-aligned with the file name edit.
constexpr int kToggleX = 400, kToggleY = 112, kToggleWidth = 65, kToggleHeight = 25;
// Below the buttons, as wide as the window's controls.
constexpr int kPreviewX = 12, kPreviewY = 146, kPreviewWidth = 453;
constexpr int kVisibleLines = 12;  // a longer board scrolls
constexpr int kMargin = 6;         // around the lines, in pixels
constexpr int kNumberChars = 3;    // "01" and a space before the fields
constexpr int kFieldGap = 6;       // between two fields, in pixels
constexpr int kFieldChars = hollmere::kFieldWidth;

QFont BoardFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(std::max(font.pointSize(), 10));
  font.setBold(true);
  return font;
}

}  // namespace

BoardPanel::BoardPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("BoardPanel"));
  setFont(BoardFont());
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Background());
  setPalette(p);
}

const QColor& BoardPanel::Background() {
  static const QColor c(0x14, 0x16, 0x1a);
  return c;
}
const QColor& BoardPanel::FieldBackground() {
  static const QColor c(0x24, 0x28, 0x30);
  return c;
}
const QColor& BoardPanel::Foreground() {
  static const QColor c(0xff, 0xd8, 0x6a);  // the amber of a segment display
  return c;
}

// The wider of M and W sets the cell's width, so a narrower character has room to be centred in
// it.
QSize BoardPanel::CharCell() const {
  const QFontMetrics m(font());
  return {std::max(m.horizontalAdvance(QLatin1Char('M')), m.horizontalAdvance(QLatin1Char('W'))), m.height()};
}

int BoardPanel::LineHeight() const { return CharCell().height() + 4; }

// Fields count from 0. With cells 10 pixels wide, field 0 starts at 6 + 3 * 10 = 36, and each
// further field adds kFieldChars * 10 + 6.
int BoardPanel::FieldX(int field) const {
  return kMargin + kNumberChars * CharCell().width() + field * (kFieldChars * CharCell().width() + kFieldGap);
}

QSize BoardPanel::sizeHint() const {
  const int rows = std::max<int>(1, static_cast<int>(lines_.size()));
  // FieldX(kColumns) is where a field after the last would start, so the gap before it is taken
  // off again. An empty board still gets the height of one line.
  return {FieldX(hollmere::kColumns) - kFieldGap + kMargin, 2 * kMargin + rows * LineHeight()};
}

bool BoardPanel::SetLines(std::vector<hollmere::BoardLine> lines) {
  const auto same = [](const hollmere::BoardLine& a, const hollmere::BoardLine& b) {
    return a.number == b.number && a.fields == b.fields;
  };
  // The four-iterator std::equal also finds a difference in length, so an added or removed line
  // counts as a change.
  if (std::equal(lines.begin(), lines.end(), lines_.begin(), lines_.end(), same)) return false;
  lines_ = std::move(lines);
  // The scroll area does not resize its widget, so the panel must take its new size itself for the
  // scroll range to follow.
  resize(sizeHint());
  update();
  return true;
}

QString BoardPanel::Text() const {
  QString text;
  for (const hollmere::BoardLine& line : lines_) {
    if (!text.isEmpty()) text += '\n';
    text += QStringLiteral("%1 |").arg(line.number, 2, 10, QLatin1Char('0'));
    for (const std::string& field : line.fields) text += QString::fromStdString(field) + '|';
  }
  return text;
}

void BoardPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Background());
  const QSize cell = CharCell();
  const QFontMetrics metrics(font());
  QColor dim = Foreground();
  dim.setAlpha(110);
  for (size_t i = 0; i < lines_.size(); ++i) {
    const hollmere::BoardLine& line = lines_[i];
    const int top = kMargin + static_cast<int>(i) * LineHeight();
    const int baseline = top + 2 + metrics.ascent();
    painter.setPen(dim);
    painter.drawText(kMargin, baseline, QStringLiteral("%1").arg(line.number, 2, 10, QLatin1Char('0')));
    for (size_t f = 0; f < line.fields.size(); ++f) {
      const int x = FieldX(static_cast<int>(f));
      // The box reaches 2 pixels past the text cells on either side, which leaves 2 of the 6
      // pixels of kFieldGap between boxes. It is 2 pixels lower than the line, which keeps lines
      // apart.
      painter.fillRect(x - 2, top, kFieldChars * cell.width() + 4, LineHeight() - 2, FieldBackground());
      painter.setPen(Foreground());
      // A character per cell, centred in it, so that the display's grid
      // holds whatever widths the font gives its characters.
      const QString text = QString::fromStdString(line.fields[f]);
      // Text beyond kFieldChars is cut, since it would run into the next field.
      for (int c = 0; c < text.size() && c < kFieldChars; ++c) {
        const QString ch = text.mid(c, 1);
        const int cx = x + c * cell.width() + (cell.width() - metrics.horizontalAdvance(ch)) / 2;
        painter.drawText(cx, baseline, ch);
      }
    }
  }
}

BoardPreview::BoardPreview(QWidget* client) : QWidget(client) {
  setObjectName(QStringLiteral("BoardPreview1"));
  // A child of the client rather than of the preview, so it stays visible while the preview is
  // hidden.
  toggle_ = new QPushButton(QStringLiteral("&Board"), client);
  toggle_->setObjectName(QStringLiteral("BoardToggle"));
  toggle_->setCheckable(true);
  // Out of the tab chain, which stays as the form defines it; Alt+B reaches
  // it from the keyboard.
  toggle_->setFocusPolicy(Qt::NoFocus);
  toggle_->setToolTip(QStringLiteral("Show the board as the display shows it now"));
  toggle_->setGeometry(kToggleX, kToggleY, kToggleWidth, kToggleHeight);

  heading_ = new QLabel(this);
  // Made without a parent because setWidget below takes ownership of it.
  panel_ = new BoardPanel();
  scroll_ = new QScrollArea(this);
  scroll_->setWidget(panel_);
  scroll_->setWidgetResizable(false);
  scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFocusPolicy(Qt::NoFocus);
  QPalette p = scroll_->palette();
  p.setColor(QPalette::Window, BoardPanel::Background());
  scroll_->setPalette(p);
  scroll_->setAutoFillBackground(true);
  scroll_->viewport()->setPalette(p);
  scroll_->viewport()->setAutoFillBackground(true);
  scroll_->setFixedHeight(2 * kMargin + kVisibleLines * panel_->LineHeight() + 2 * scroll_->frameWidth());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(heading_);
  layout->addWidget(scroll_);
  setGeometry(kPreviewX, kPreviewY, kPreviewWidth, layout->sizeHint().height());
  // The fixed height makes SetOpen take off on closing just what it added on opening.
  setFixedHeight(layout->sizeHint().height());
  hide();

  connect(toggle_, &QPushButton::toggled, this, &BoardPreview::SetOpen);
}

bool BoardPreview::IsOpen() const { return toggle_->isChecked(); }

void BoardPreview::SetOpen(bool open) {
  // isHidden tells this widget's own state even while the window is not yet shown, where isVisible
  // would be false. Without the check, a repeated call would resize the window again.
  if (open == !isHidden()) return;
  QWidget* top = window();
  const int grow = height() + 8;
  setVisible(open);
  top->resize(top->width(), top->height() + (open ? grow : -grow));
}

void BoardPreview::SetBoard(const hollmere::DisplaySnapshot& snapshot, int sheet, int32_t seconds_left) {
  hollmere::Board board = hollmere::MakeBoard(snapshot, sheet, seconds_left);
  heading_->setText(QString::fromStdString(board.heading));
  // A new board starts at its top, as the display shows it.
  if (panel_->SetLines(std::move(board.lines))) scroll_->verticalScrollBar()->setValue(0);
}

}  // namespace hollmere_gui
