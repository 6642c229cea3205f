#include "gui/board_preview.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/board.h"

namespace hollmere_gui {

namespace {

// Beside "Pause", right-aligned with the file name edit.
constexpr int kToggleX = 400, kToggleY = 112, kToggleWidth = 65, kToggleHeight = 25;
// Below the buttons, as wide as the window's controls.
constexpr int kPreviewX = 12, kPreviewY = 146, kPreviewWidth = 453;
constexpr int kVisibleLines = 12;  // a longer board scrolls

}  // namespace

BoardPreview::BoardPreview(QWidget* client) : QWidget(client) {
  setObjectName(QStringLiteral("BoardPreview1"));
  toggle_ = new QPushButton(QStringLiteral("&Board"), client);
  toggle_->setObjectName(QStringLiteral("BoardToggle"));
  toggle_->setCheckable(true);
  // Out of the tab chain, which stays as the form defines it; Alt+B reaches
  // it from the keyboard.
  toggle_->setFocusPolicy(Qt::NoFocus);
  toggle_->setToolTip(QStringLiteral("Show the board as the display shows it now"));
  toggle_->setGeometry(kToggleX, kToggleY, kToggleWidth, kToggleHeight);

  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  heading_ = new QLabel(this);
  lines_ = new QPlainTextEdit(this);
  lines_->setReadOnly(true);
  lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
  lines_->setFont(fixed);
  lines_->setFocusPolicy(Qt::NoFocus);
  const QFontMetrics metrics(fixed);
  const int frame = 2 * lines_->frameWidth() + 2 * static_cast<int>(lines_->document()->documentMargin());
  lines_->setFixedHeight(metrics.lineSpacing() * kVisibleLines + frame);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(heading_);
  layout->addWidget(lines_);
  setGeometry(kPreviewX, kPreviewY, kPreviewWidth, layout->sizeHint().height());
  setFixedHeight(layout->sizeHint().height());
  hide();

  connect(toggle_, &QPushButton::toggled, this, &BoardPreview::SetOpen);
}

bool BoardPreview::IsOpen() const { return toggle_->isChecked(); }

void BoardPreview::SetOpen(bool open) {
  if (open == !isHidden()) return;
  QWidget* top = window();
  const int grow = height() + 8;
  setVisible(open);
  top->resize(top->width(), top->height() + (open ? grow : -grow));
}

void BoardPreview::SetBoard(const hollmere::DisplaySnapshot& snapshot, int sheet, int32_t seconds_left) {
  const std::vector<std::string> board = hollmere::FormatBoard(snapshot, sheet, seconds_left);
  heading_->setText(QString::fromStdString(board.front()));
  QString text;
  for (size_t i = 1; i < board.size(); ++i) {
    if (i > 1) text += '\n';
    text += QString::fromStdString(board[i]);
  }
  if (text != lines_->toPlainText()) lines_->setPlainText(text);
}

}  // namespace hollmere_gui
