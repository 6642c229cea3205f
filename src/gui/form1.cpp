#include "gui/form1.h"

#include <poll.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cerrno>

#include "app/display_codepage.h"
#include "app/settings_store.h"
#include "gui/app_icon.h"
#include "gui/board_preview.h"

namespace hollmere_gui {

namespace {

constexpr int kEditHeight = 21;
constexpr int kMaxTypedRate = 3;  // characters
constexpr char kWorkbookFilter[] = "Workbooks (*.xls *.xlsx *.xlsm *.ods *.fods)";

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// Places a label at its form position; where the text in this font is
// wider than the room left before the control it names, it moves left so
// that the two never overlap.
void PlaceLabel(QLabel* label, int x, int y, int right_limit) {
  label->adjustSize();
  const int width = label->sizeHint().width();
  label->move(std::max(2, std::min(x, right_limit - width)), y);
}

// A combo box of a fixed form width whose item names may be longer than
// it: the closed box ends a long name with "..." instead of clipping it
// mid-letter (the open list is as wide as its names).
class ElidingComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
  }
};

}  // namespace

FilenameEdit::FilenameEdit(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  edit_ = new QLineEdit(this);
  button_ = new QToolButton(this);
  button_->setText(QStringLiteral("..."));
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setFixedWidth(kEditHeight);
  layout->addWidget(edit_);
  layout->addWidget(button_);
  setFocusProxy(edit_);
  connect(button_, &QToolButton::clicked, this, &FilenameEdit::Browse);
}

std::unique_ptr<QFileDialog> FilenameEdit::MakeDialog() {
  auto dialog = std::make_unique<QFileDialog>(this);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  // Workbooks first, so that the dialog opens on them; "*" rather than
  // "*.*" for all files: on Linux many files have no dot in their name.
  dialog->setNameFilters({QString::fromUtf8(kWorkbookFilter), QStringLiteral("All files (*)")});
  dialog->setDefaultSuffix(QStringLiteral("xls"));
  QString current = edit_->text().trimmed();
  if (current.size() >= 2 && current.startsWith('"') && current.endsWith('"'))
    current = current.mid(1, current.size() - 2);
  if (!current.isEmpty()) {
    const QFileInfo info(current);
    dialog->setDirectory(info.absolutePath());
    if (info.exists()) dialog->selectFile(info.absoluteFilePath());
  }
  return dialog;
}

void FilenameEdit::Browse() {
  auto dialog = MakeDialog();
  if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
    edit_->setText(dialog->selectedFiles().first());
}

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {
  setRange(hollmere::kMinPollRate, hollmere::kMaxPollRate);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // The line edit already holds the new text while it is validated, so
  // the text before the edit is tracked here.
  connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) { shown_ = text; });
  shown_ = lineEdit()->text();
}

QValidator::State SpinEdit::validate(QString& input, int& pos) const {
  // Typing may not make the text longer than three characters; a longer
  // text that is already there may still be edited down.
  if (input.size() > kMaxTypedRate && input.size() > shown_.size()) return QValidator::Invalid;
  return QSpinBox::validate(input, pos);
}

TForm1::TForm1(std::unique_ptr<hollmere::Poller> poller, std::string settings_path, QWidget* parent)
    : TForm1(std::move(poller), hollmere::SettingsFiles{settings_path, settings_path}, parent) {}

TForm1::TForm1(std::unique_ptr<hollmere::Poller> poller, hollmere::SettingsFiles settings, QWidget* parent)
    : QMainWindow(parent),
      settings_(std::move(settings)),
      poller_(std::move(poller)),
      sender_(*this, snapshot_, hollmere::kConnectTimeoutMs, &wait_),
      scheduler_(*this, snapshot_, *poller_, sender_) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Brisklet Hollmere 1.0"));
  setWindowIcon(AppIcon());
  QFont small = font();
  small.setPointSize(8);
  setFont(small);

  auto* client = new QWidget(this);
  setCentralWidget(client);

  Label1 = new QLabel(QStringLiteral("Excel Workbook Filename:"), client);
  JvFilenameEdit1 = new FilenameEdit(client);
  JvFilenameEdit1->setGeometry(156, 8, 309, kEditHeight);
  Label2 = new QLabel(QStringLiteral("Poll Rate:"), client);
  SpinEdit1 = new SpinEdit(client);
  SpinEdit1->setGeometry(156, 36, 65, kEditHeight);
  SpinEdit1->setValue(hollmere::kDefaultPollRate);
  Label3 = new QLabel(QStringLiteral("Seconds"), client);
  CheckBox1 = new QCheckBox(QStringLiteral("As &formatted"), client);
  CheckBox1->setToolTip(QStringLiteral("Show numbers and dates as their cells' number formats show them"));
  Label4 = new QLabel(QStringLiteral("IP Address:"), client);
  Edit1 = new QLineEdit(QString::fromUtf8(hollmere::kDefaultHost), client);
  Edit1->setGeometry(156, 64, 121, kEditHeight);
  Button1 = new QPushButton(QStringLiteral("Poll Now"), client);
  Button1->setGeometry(12, 112, 75, 25);
  Button2 = new QPushButton(QStringLiteral("Pause"), client);
  Button2->setGeometry(104, 112, 75, 25);
  CodePageLabel = new QLabel(QStringLiteral("Code page:"), client);
  CodePageBox = new ElidingComboBox(client);
  for (const int32_t page : hollmere::DisplayCodePages())
    CodePageBox->addItem(Q(hollmere::DisplayCodePageName(page)), page);
  CodePageBox->setCurrentIndex(CodePageBox->findData(hollmere::kDefaultCodePage));
  CodePageBox->setGeometry(352, 64, 113, kEditHeight);
  CodePageBox->setToolTip(
      QStringLiteral("The character set of the display: a character it cannot show is sent as ?"));
  AfterPollLabel = new QLabel(QStringLiteral("After a poll:"), client);
  AfterPollBox = new QComboBox(client);
  AfterPollBox->addItems(
      {QStringLiteral("start again at sheet 1"), QStringLiteral("go on with the next sheet")});
  // As wide as its longer choice in this font, so that neither is cut.
  AfterPollBox->setGeometry(156, 88, std::max(160, AfterPollBox->sizeHint().width()), kEditHeight);
  // The whole name of the setting is in its tooltip: the row has room for
  // a short caption only.
  BlankLinesCheck = new QCheckBox(QStringLiteral("Blank unused lines"), client);
  BlankLinesCheck->setToolTip(QStringLiteral(
      "Blank the lines a sheet does not use: after a sheet's lines, send blank lines up to the "
      "most lines sent since the last poll, for a display that keeps old lines"));
  BlankLinesCheck->adjustSize();
  BlankLinesCheck->move(AfterPollBox->geometry().right() + 9, 90);
  BoardPreview1 = new BoardPreview(client);
  ShowBoard();

  PlaceLabel(Label1, 24, 12, 156 - 4);
  PlaceLabel(Label2, 104, 40, 156 - 4);
  PlaceLabel(Label3, 228, 40, 489);
  CheckBox1->adjustSize();
  CheckBox1->move(std::max(300, Label3->x() + Label3->width() + 16), 38);
  PlaceLabel(Label4, 96, 68, 156 - 4);
  PlaceLabel(CodePageLabel, 290, 68, 352 - 4);
  PlaceLabel(AfterPollLabel, 88, 92, 156 - 4);
  CodePageLabel->setBuddy(CodePageBox);
  AfterPollLabel->setBuddy(AfterPollBox);
  Label1->setBuddy(JvFilenameEdit1);
  Label2->setBuddy(SpinEdit1);
  Label4->setBuddy(Edit1);

  for (QWidget* w :
       {static_cast<QWidget*>(JvFilenameEdit1), static_cast<QWidget*>(SpinEdit1),
        static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Button1),
        static_cast<QWidget*>(Button2), static_cast<QWidget*>(CodePageBox),
        static_cast<QWidget*>(AfterPollBox), static_cast<QWidget*>(BlankLinesCheck)})
    w->setFocusPolicy(Qt::StrongFocus);
  JvFilenameEdit1->Edit()->setFocusPolicy(Qt::StrongFocus);
  setTabOrder(JvFilenameEdit1->Edit(), SpinEdit1);
  setTabOrder(SpinEdit1, CheckBox1);
  setTabOrder(CheckBox1, Edit1);
  setTabOrder(Edit1, Button1);
  setTabOrder(Button1, Button2);
  // The later settings after the form's own controls, whose order stays.
  setTabOrder(Button2, CodePageBox);
  setTabOrder(CodePageBox, AfterPollBox);
  setTabOrder(AfterPollBox, BlankLinesCheck);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  setStatusBar(StatusBar1);
  // The countdown and the seconds panels are as wide as their widest texts
  // (a rate of 32767 seconds counts 60 times that after "Poll Now"; a
  // sheet's seconds may be any whole number), so neither is ever cut; the
  // status panel takes the rest of the bar, and its tooltip holds texts
  // longer than that.
  const auto fit = [](QLabel* panel, std::initializer_list<const char*> texts) {
    int widest = 0;
    for (const char* t : texts) {
      panel->setText(QString::fromUtf8(t));
      widest = std::max(widest, panel->sizeHint().width());
    }
    panel->clear();
    return widest + 2;
  };
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(StatusBar1);
    StatusPanels[i]->setFrameShape(QFrame::Panel);
    StatusPanels[i]->setFrameShadow(QFrame::Sunken);
  }
  StatusPanels[0]->setFixedWidth(std::max(125, fit(StatusPanels[0], {"Next Poll - 1966021 seconds"})));
  StatusPanels[1]->setMinimumWidth(0);
  StatusPanels[2]->setFixedWidth(fit(StatusPanels[2], {"-2147483648", hollmere::kPausedText}));
  StatusBar1->addWidget(StatusPanels[0], 0);
  StatusBar1->addWidget(StatusPanels[1], 1);
  StatusBar1->addWidget(StatusPanels[2], 0);
  StatusPanels[0]->setText(QString::fromUtf8(hollmere::kInitialCountdownText));

  resize(489, 213);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(489 / 2, 213 / 2));
  }

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

  // Ticking starts with the window, before it is shown.
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1->start();

  SaveTimer = new QTimer(this);
  SaveTimer->setSingleShot(true);
  SaveTimer->setInterval(kSaveDelayMs);
  connect(SaveTimer, &QTimer::timeout, this, [this] { SaveSettingsNow(); });
  connect(JvFilenameEdit1->Edit(), &QLineEdit::textChanged, this, &TForm1::SettingChanged);
  connect(SpinEdit1, &QSpinBox::textChanged, this, &TForm1::SettingChanged);
  connect(Edit1, &QLineEdit::textChanged, this, &TForm1::SettingChanged);
  connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::SettingChanged);
  connect(CodePageBox, &QComboBox::currentIndexChanged, this, &TForm1::SettingChanged);
  connect(AfterPollBox, &QComboBox::currentIndexChanged, this, &TForm1::SettingChanged);
  connect(BlankLinesCheck, &QCheckBox::toggled, this, &TForm1::SettingChanged);
  connect(JvFilenameEdit1->Edit(), &QLineEdit::editingFinished, this, &TForm1::MakeFileNameAbsolute);
}

TForm1::~TForm1() {
  // The controls outlive this part of the window by a moment and still
  // signal (a focus leaving the file name ends its editing).
  for (QObject* control :
       {static_cast<QObject*>(JvFilenameEdit1->Edit()), static_cast<QObject*>(SpinEdit1),
        static_cast<QObject*>(Edit1), static_cast<QObject*>(CheckBox1), static_cast<QObject*>(CodePageBox),
        static_cast<QObject*>(AfterPollBox), static_cast<QObject*>(BlankLinesCheck)})
    disconnect(control, nullptr, this, nullptr);
  StoreSettings();
}

void TForm1::Timer1Timer() {
  scheduler_.Timer1Timer();
  ShowBoard();
}
void TForm1::Button1Click() {
  scheduler_.Button1Click();
  ShowBoard();
}
void TForm1::Button2Click() { scheduler_.Button2Click(); }

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  wait_.closing = false;
  // Restored from the message loop once the window is up; the queued call
  // runs long before the first tick, a second after the timer started.
  if (!settings_loaded_) {
    settings_loaded_ = true;
    QMetaObject::invokeMethod(this, &TForm1::RestoreSettings, Qt::QueuedConnection);
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  wait_.closing = true;  // a send waiting for the display gives up now
  StoreSettings();
  QMainWindow::closeEvent(event);
}

void TForm1::RestoreSettings() {
  restoring_ = true;
  if (!settings_.load.empty()) hollmere::LoadSettings(settings_.load, *this);
  restoring_ = false;
  settings_restored_ = true;
}

void TForm1::StoreSettings() {
  // Once per run, even when nothing changed.
  SaveTimer->stop();
  if (settings_saved_ || settings_.save.empty()) return;
  settings_saved_ = true;
  SaveSettingsNow();
}

void TForm1::SaveSettingsNow() {
  if (settings_.save.empty()) return;
  std::string why;
  ShowSettingsSaveResult(hollmere::SaveSettings(settings_.save, *this, &why) ? std::string() : why);
}

void TForm1::SettingChanged() {
  // Not before the stored settings are in the controls: saving then would
  // write the form's defaults over them.
  if (restoring_ || !settings_restored_ || settings_saved_) return;
  SaveTimer->start();
}

void TForm1::MakeFileNameAbsolute() {
  // A relative path is taken from the folder the program runs in now, so
  // the setting means the same file whatever folder the next run starts in.
  const std::string typed = FileNameText();
  const std::string absolute = hollmere::AbsoluteFileName(typed);
  if (absolute != typed) SetFileNameText(absolute);
}

void TForm1::ShowBoard() {
  BoardPreview1->SetBoard(snapshot_, scheduler_.State().CurrentSheet, scheduler_.State().SecondsLeft);
}

std::string TForm1::FileNameText() const { return JvFilenameEdit1->Edit()->text().toStdString(); }
std::string TForm1::PollRateText() const { return SpinEdit1->text().toStdString(); }
std::string TForm1::HostText() const { return Edit1->text().toStdString(); }
void TForm1::SetFileNameText(const std::string& text) { JvFilenameEdit1->Edit()->setText(Q(text)); }
void TForm1::SetPollRateValue(int32_t value) { SpinEdit1->setValue(value); }
void TForm1::SetHostText(const std::string& text) { Edit1->setText(Q(text)); }
bool TForm1::AsFormatted() const { return CheckBox1->isChecked(); }
void TForm1::SetAsFormatted(bool on) { CheckBox1->setChecked(on); }

hollmere::FeedOptions TForm1::Options() const {
  hollmere::FeedOptions options;
  options.next_sheet_after_poll = AfterPollBox->currentIndex() == 1;
  options.code_page = CodePageBox->currentData().toInt();
  options.blank_unused_lines = BlankLinesCheck->isChecked();
  return options;
}

void TForm1::SetOptions(const hollmere::FeedOptions& options) {
  AfterPollBox->setCurrentIndex(options.next_sheet_after_poll ? 1 : 0);
  if (const int index = CodePageBox->findData(options.code_page); index >= 0)
    CodePageBox->setCurrentIndex(index);
  BlankLinesCheck->setChecked(options.blank_unused_lines);
}

void TForm1::SetStatus(int panel, const std::string& text) {
  if (panel >= 0 && panel < 3) StatusPanels[panel]->setText(Q(text));
}

void TForm1::SetStatusTip(const std::string& text) {
  StatusPanels[hollmere::kPanelStatus]->setToolTip(Q(text));
}

void TForm1::SetTimer1Enabled(bool enabled) {
  // Enabling a running timer changes nothing; QTimer::start would restart
  // its interval.
  //
  // While a send waits, a handler run meanwhile does not start the timer:
  // the tick that sends enables it when the send is done, so sends never
  // overlap. A "Pause" clicked during that wait is kept: the tick's enable
  // after the send is then left out, so the clock stays stopped as the
  // button says.
  if (wait_.depth > 0) {
    paused_during_send_ = !enabled;
    if (!enabled) Timer1->stop();
    return;
  }
  if (!enabled) {
    Timer1->stop();
  } else if (paused_during_send_) {
    paused_during_send_ = false;
  } else if (!Timer1->isActive()) {
    Timer1->start();
  }
}

hollmere::IoWait::Result TForm1::EventLoopWait::Wait(int fd, short events, int timeout_ms) {
  constexpr int kSliceMs = 15;
  QElapsedTimer clock;
  clock.start();
  ++depth;
  Result result = kTimedOut;
  for (;;) {
    if (closing) {
      result = kStopped;
      break;
    }
    const qint64 left = timeout_ms - clock.elapsed();
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::clamp<qint64>(left, 0, kSliceMs)));
    if (n > 0 || (n < 0 && errno != EINTR)) {
      result = kReady;
      break;
    }
    if (left <= 0) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  --depth;
  return result;
}

void TForm1::SetButton1Enabled(bool enabled) { Button1->setEnabled(enabled); }
std::string TForm1::Button2Caption() const { return Button2->text().toStdString(); }
void TForm1::SetButton2Caption(const std::string& caption) { Button2->setText(Q(caption)); }
void TForm1::ProcessMessages() { QCoreApplication::processEvents(); }

}  // namespace hollmere_gui
