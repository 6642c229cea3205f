// The main window: the three settings, "Poll Now", "Pause"/"Go", the status
// bar and the one-second timer. Behaviour lives in the poller core; this
// class only binds the widgets to it.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QSpinBox>
#include <QWidget>
#include <memory>
#include <string>

#include "app/poll.h"
#include "app/scheduler.h"
#include "app/send.h"
#include "app/settings_store.h"
#include "app/snapshot.h"
#include "app/window_port.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;

namespace hollmere_gui {

class BoardPreview;

// A line edit for a file name with a browse button that opens the file
// dialog (existing files only; all files, or workbooks).
class FilenameEdit : public QWidget {
  Q_OBJECT
 public:
  explicit FilenameEdit(QWidget* parent = nullptr);
  QLineEdit* Edit() const { return edit_; }
  QToolButton* BrowseButton() const { return button_; }
  // The dialog the button opens, set up but not shown (tests inspect it).
  std::unique_ptr<QFileDialog> MakeDialog();

 private:
  void Browse();
  QLineEdit* edit_;
  QToolButton* button_;
};

// A spin edit that lets at most three characters be typed (a longer value
// set from the settings is shown whole and can still be shortened) and
// brings a value outside its range back into it when editing ends.
class SpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  explicit SpinEdit(QWidget* parent = nullptr);
  QValidator::State validate(QString& input, int& pos) const override;

 private:
  QString shown_;  // the text before the edit being validated
};

class TForm1 : public QMainWindow, private hollmere::WindowPort {
  Q_OBJECT
 public:
  // `settings_path`: the settings file, loaded once after the window is
  // first shown, saved shortly after a setting changes and when the window
  // closes; "" keeps no settings.
  TForm1(std::unique_ptr<hollmere::Poller> poller, std::string settings_path, QWidget* parent = nullptr);
  // The same with separate files to read from and to write to.
  TForm1(std::unique_ptr<hollmere::Poller> poller, hollmere::SettingsFiles settings,
         QWidget* parent = nullptr);
  ~TForm1() override;

  // The form's controls, by their form names.
  QLabel* Label1;
  FilenameEdit* JvFilenameEdit1;  // the workbook's path, with "..." to browse
  QLabel* Label2;
  SpinEdit* SpinEdit1;  // the poll rate in seconds
  QLabel* Label3;
  QCheckBox* CheckBox1;  // "As formatted": cells as their number formats show them
  QLabel* Label4;
  QLineEdit* Edit1;      // the display's address, "host" or "host:port"
  QPushButton* Button1;  // "Poll Now"
  QPushButton* Button2;  // "Pause", or "Go" while paused
  // The later settings.
  QLabel* CodePageLabel;
  QComboBox* CodePageBox;  // the display's code page
  QLabel* AfterPollLabel;
  QComboBox* AfterPollBox;     // 0: start again at sheet 1, 1: go on with the next sheet
  QCheckBox* BlankLinesCheck;  // "Blank the lines a sheet does not use"
  QStatusBar* StatusBar1;      // countdown, progress and errors, seconds left
  QLabel* StatusPanels[3];     // StatusBar1's three panels
  QTimer* Timer1;              // the one-second tick that drives everything
  QTimer* SaveTimer;           // saves the settings a moment after the last change
  static constexpr int kSaveDelayMs = 1500;
  BoardPreview* BoardPreview1;  // the "Board" toggle and the preview it opens, closed at start

  const hollmere::PollScheduler& Scheduler() const { return scheduler_; }

  void Timer1Timer();
  void Button1Click();
  void Button2Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void RestoreSettings();
  void StoreSettings();
  void SaveSettingsNow();  // a failure goes to the log and the status tooltip
  void SettingChanged();
  void MakeFileNameAbsolute();
  void ShowBoard();  // the preview follows the scheduler after every tick and poll

  // WindowPort
  std::string FileNameText() const override;
  std::string PollRateText() const override;
  std::string HostText() const override;
  void SetFileNameText(const std::string& text) override;
  void SetPollRateValue(int32_t value) override;
  void SetHostText(const std::string& text) override;
  bool AsFormatted() const override;
  void SetAsFormatted(bool on) override;
  hollmere::FeedOptions Options() const override;
  void SetOptions(const hollmere::FeedOptions& options) override;
  void SetStatus(int panel, const std::string& text) override;
  void SetStatusTip(const std::string& text) override;
  void SetTimer1Enabled(bool enabled) override;
  void SetButton1Enabled(bool enabled) override;
  std::string Button2Caption() const override;
  void SetButton2Caption(const std::string& caption) override;
  void ProcessMessages() override;

  hollmere::SettingsFiles settings_;
  bool settings_loaded_ = false;
  bool settings_restored_ = false;  // changes before that are the form's own
  bool restoring_ = false;
  bool settings_saved_ = false;
  // The send's wait for the display: the window keeps processing its
  // events meanwhile (painting, the buttons, closing), so a display that
  // does not answer never freezes it.
  class EventLoopWait : public hollmere::IoWait {
   public:
    Result Wait(int fd, short events, int timeout_ms) override;
    int depth = 0;         // > 0 while a send waits
    bool closing = false;  // the window is closing: stop waiting
  };

  EventLoopWait wait_;
  bool paused_during_send_ = false;
  hollmere::DisplaySnapshot snapshot_;
  std::unique_ptr<hollmere::Poller> poller_;
  hollmere::DisplayTransmitter sender_;  // waits through wait_
  hollmere::PollScheduler scheduler_;    // refers to the three above
};

}  // namespace hollmere_gui
