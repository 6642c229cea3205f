// The window under the offscreen platform: its controls, Pause/Go driven by
// mouse clicks, the status panels, settings restored and stored, and a poll
// sent to a loopback display.
#include "gui/form1.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/settings_store.h"
#include "gui/board_preview.h"
#include "support/loopback.h"
#include "support/paths.h"

namespace {

using hollmere_gui::BoardPreview;
using hollmere_gui::TForm1;

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "form1_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
  }
  void TearDown() override { delete app_; }

 private:
  QApplication* app_ = nullptr;
};
[[maybe_unused]] auto* const g_qt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Fills one sheet with one line when asked to poll, once a test has armed
// it: until then the window still shows the display's default address, and
// a loaded sheet would be sent there. Tests send to loopback only.
class OneLinePoller : public hollmere::Poller {
 public:
  int polls = 0;
  bool armed = false;
  void Fill(const std::string&, hollmere::DisplaySnapshot& s) override {
    ++polls;
    if (!armed) throw hollmere::PollError(hollmere::kNoSheetsMessage);
    s.SheetCount = 1;
    s.LineCount(1) = 1;
    s.DisplaySeconds(1) = 100;
    s.CellText(1, 1, 1) = "TEAM";
    s.CellAlignment(1, 1, 1) = hollmere::kAlignCenter;
  }
};

std::unique_ptr<TForm1> MakeForm(OneLinePoller** poller = nullptr, std::string settings = "") {
  auto p = std::make_unique<OneLinePoller>();
  if (poller) *poller = p.get();
  return std::make_unique<TForm1>(std::move(p), std::move(settings));
}

// How long a test waits for the window to get somewhere: long, because
// every wait ends as soon as its condition holds, and a sanitizer build on
// a loaded machine may lag seconds behind its timers.
constexpr int kDeadlineMs = 30000;

// Processes events until `done` holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QTest::qWait(20);
  return done();
}

QString Panel(const TForm1& f, int i) { return f.StatusPanels[i]->text(); }

TEST(Form1, ControlsAsTheFormDefinesThem) {
  auto form = MakeForm();
  EXPECT_EQ(form->windowTitle(), "Brisklet Hollmere 1.0");
  // The board preview is closed: the window keeps the form's size.
  EXPECT_FALSE(form->BoardPreview1->IsOpen());
  EXPECT_FALSE(form->BoardPreview1->isVisibleTo(form.get()));
  EXPECT_EQ(form->BoardPreview1->Toggle()->text(), "&Board");
  // The icon is compiled in, so it shows without an installed icon theme.
  EXPECT_TRUE(QFile::exists(":/icons/256x256/brisklet-hollmere.png"));
  EXPECT_FALSE(form->windowIcon().pixmap(32, 32).isNull());
  EXPECT_EQ(form->size(), QSize(489, 213));
  EXPECT_EQ(form->Label1->text(), "Excel Workbook Filename:");
  EXPECT_EQ(form->Label2->text(), "Poll Rate:");
  EXPECT_EQ(form->Label3->text(), "Seconds");
  EXPECT_EQ(form->Label4->text(), "IP Address:");
  EXPECT_EQ(form->JvFilenameEdit1->geometry(), QRect(156, 8, 309, 21));
  EXPECT_EQ(form->SpinEdit1->geometry(), QRect(156, 36, 65, 21));
  EXPECT_EQ(form->Edit1->geometry(), QRect(156, 64, 121, 21));
  EXPECT_EQ(form->Button1->geometry(), QRect(12, 112, 75, 25));
  EXPECT_EQ(form->Button2->geometry(), QRect(104, 112, 75, 25));
  EXPECT_EQ(form->Button1->text(), "Poll Now");
  EXPECT_EQ(form->Button2->text(), "Pause");
  EXPECT_EQ(form->Edit1->text(), "192.168.1.201");
  EXPECT_EQ(form->JvFilenameEdit1->Edit()->text(), "");
  EXPECT_EQ(form->SpinEdit1->value(), 20);
  EXPECT_EQ(form->SpinEdit1->minimum(), 5);
  EXPECT_EQ(form->SpinEdit1->maximum(), 32767);
  // "As formatted" beside the poll rate, off: plain values by default.
  EXPECT_EQ(form->CheckBox1->text(), "As &formatted");
  EXPECT_FALSE(form->CheckBox1->isChecked());
  EXPECT_GT(form->CheckBox1->geometry().left(), form->Label3->geometry().right());
  EXPECT_LE(form->CheckBox1->geometry().right(), 489);
  EXPECT_LT(std::abs(form->CheckBox1->geometry().center().y() - form->SpinEdit1->geometry().center().y()), 4);
  // The countdown and seconds panels hold their widest texts whole: the
  // countdown after "Poll Now" at the highest rate, any whole number of
  // seconds; the status panel has the rest of the bar.
  form->show();
  const struct {
    int panel;
    const char* text;
  } widest[] = {{0, "Next Poll - 1199 seconds"}, {0, "Next Poll - 1966021 seconds"}, {2, "-2147483648"}};
  for (const auto& w : widest) {
    QLabel* panel = form->StatusPanels[w.panel];
    panel->setText(w.text);
    EXPECT_LE(panel->sizeHint().width(), panel->width()) << w.text;
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(w.text), panel->contentsRect().width()) << w.text;
  }
  EXPECT_GE(form->StatusPanels[1]->width(), 200);
  form->StatusPanels[0]->setText("Next Poll - 0 minutes");
  form->StatusPanels[2]->setText("");
  EXPECT_EQ(Panel(*form, 0), "Next Poll - 0 minutes");
  EXPECT_EQ(Panel(*form, 1), "");
  EXPECT_EQ(Panel(*form, 2), "");
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 1000);

  // Labels never run into the control they name.
  for (QLabel* l : {form->Label1, form->Label2, form->Label4, form->AfterPollLabel})
    EXPECT_LT(l->geometry().right(), 156) << l->text().toStdString();

  // The later settings, at the defaults that keep earlier versions' ways,
  // each in the room the form leaves free.
  EXPECT_EQ(form->CodePageBox->currentData().toInt(), 1252);
  EXPECT_EQ(form->CodePageBox->findData(1250) >= 0 && form->CodePageBox->findData(1251) >= 0 &&
                form->CodePageBox->findData(437) >= 0 && form->CodePageBox->findData(850) >= 0,
            true);
  EXPECT_EQ(form->AfterPollBox->currentText(), "start again at sheet 1");
  EXPECT_EQ(form->AfterPollBox->itemText(1), "go on with the next sheet");
  EXPECT_EQ(form->BlankLinesCheck->text(), "Blank unused lines");
  EXPECT_TRUE(form->BlankLinesCheck->toolTip().startsWith("Blank the lines a sheet does not use"));
  EXPECT_FALSE(form->BlankLinesCheck->isChecked());
  EXPECT_GT(form->CodePageLabel->geometry().left(), form->Edit1->geometry().right());
  EXPECT_LT(form->CodePageLabel->geometry().right(), form->CodePageBox->geometry().left());
  EXPECT_LE(form->CodePageBox->geometry().right(), 489);
  EXPECT_LT(form->AfterPollBox->geometry().bottom(), form->Button1->geometry().top());
  EXPECT_GE(form->AfterPollBox->width(), form->AfterPollBox->sizeHint().width());  // no choice cut
  EXPECT_GT(form->BlankLinesCheck->geometry().left(), form->AfterPollBox->geometry().right());
  EXPECT_LE(form->BlankLinesCheck->geometry().right(), 489);
  EXPECT_LT(form->BlankLinesCheck->geometry().bottom(), form->Button1->geometry().top());

  // Tab order: file name, rate, "As formatted", address, Poll Now, Pause,
  // then the later settings, and round again.
  form->show();
  QApplication::setActiveWindow(form.get());
  form->JvFilenameEdit1->Edit()->setFocus();
  const QWidget* expected[] = {form->SpinEdit1,    form->CheckBox1,       form->Edit1,
                               form->Button1,      form->Button2,         form->CodePageBox,
                               form->AfterPollBox, form->BlankLinesCheck, form->JvFilenameEdit1->Edit()};
  for (const QWidget* w : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == w || (focus && w->isAncestorOf(focus))) << w->metaObject()->className();
  }

  auto dialog = form->JvFilenameEdit1->MakeDialog();
  EXPECT_EQ(dialog->nameFilters(),
            (QStringList{"Workbooks (*.xls *.xlsx *.xlsm *.ods *.fods)", "All files (*)"}));
  EXPECT_EQ(dialog->defaultSuffix(), "xls");
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
}

TEST(Form1, TypingIsLimitedToThreeCharacters) {
  auto form = MakeForm();
  form->show();
  form->SpinEdit1->setFocus();
  form->SpinEdit1->selectAll();
  QTest::keyClicks(form->SpinEdit1, "12345");
  EXPECT_EQ(form->SpinEdit1->text(), "123");
  form->SpinEdit1->setValue(32767);  // a stored value is shown whole
  EXPECT_EQ(form->SpinEdit1->text(), "32767");
}

TEST(Form1, PauseStopsTheTicksAndGoResumesThem) {
  auto form = MakeForm();
  form->show();
  ASSERT_TRUE(WaitFor([&] { return Panel(*form, 0) == "Next Poll - 20 seconds"; }, kDeadlineMs))
      << Panel(*form, 0).toStdString();

  QTest::mouseClick(form->Button2, Qt::LeftButton);
  EXPECT_EQ(form->Button2->text(), "Go");
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_EQ(Panel(*form, 2), "Paused");
  QTest::qWait(1600);
  EXPECT_EQ(Panel(*form, 0), "Next Poll - 20 seconds");

  QTest::mouseClick(form->Button2, Qt::LeftButton);
  EXPECT_EQ(form->Button2->text(), "Pause");
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_TRUE(WaitFor([&] { return Panel(*form, 0) == "Next Poll - 19 seconds"; }, kDeadlineMs))
      << Panel(*form, 0).toStdString();
  EXPECT_EQ(Panel(*form, 1), "");
  EXPECT_EQ(Panel(*form, 2), "");
}

TEST(Form1, PollNowSendsTheFirstSheetOnTheNextTick) {
  hollmere_test::LoopbackListener display;
  std::string received;
  std::thread reader([&] {
    const int fd = display.Accept(10000);
    if (fd >= 0) {
      received = hollmere_test::LoopbackListener::ReadAll(fd);
      ::close(fd);
    }
  });

  OneLinePoller* poller = nullptr;
  auto form = MakeForm(&poller);
  form->show();
  form->Edit1->setText(QString::fromStdString(" " + display.Address() + " "));
  poller->armed = true;
  QTest::mouseClick(form->Button2, Qt::LeftButton);  // paused: Poll Now resumes ticking
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  EXPECT_EQ(poller->polls, 1);
  EXPECT_EQ(Panel(*form, 1), "Poll Complete.");
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Button2->text(), "Pause");  // as the clock runs again
  EXPECT_TRUE(form->Button1->isEnabled());

  EXPECT_TRUE(WaitFor([&] { return Panel(*form, 1) == "Sending Data Complete."; }, kDeadlineMs))
      << Panel(*form, 1).toStdString();
  reader.join();
  EXPECT_EQ(received, std::string("\x02"
                                  "01"
                                  " TEAM "
                                  "      "
                                  "      "
                                  "      "
                                  "\x03"));
  EXPECT_EQ(Panel(*form, 0), "Next Poll - 1200 seconds");
  EXPECT_TRUE(WaitFor([&] { return Panel(*form, 2) == "99"; }, kDeadlineMs)) << Panel(*form, 2).toStdString();
}

TEST(Form1, TheStatusPanelsTooltipIsItsWholeText) {
  auto form = MakeForm();  // not armed: the poll fails
  form->show();
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  EXPECT_EQ(Panel(*form, 1), "Error: Could not open file or invalid # of sheets.");
  EXPECT_EQ(form->StatusPanels[1]->toolTip(), Panel(*form, 1));
}

// The examples folder is the current one while it lives, as for an
// operator who starts the window there.
class ExamplesFolderAsCurrent {
 public:
  ExamplesFolderAsCurrent() : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(testing_paths::SourceDir() + "/examples");
  }
  ~ExamplesFolderAsCurrent() { std::filesystem::current_path(before_); }
  ExamplesFolderAsCurrent(const ExamplesFolderAsCurrent&) = delete;
  ExamplesFolderAsCurrent& operator=(const ExamplesFolderAsCurrent&) = delete;

 private:
  std::filesystem::path before_;
};

TEST(Form1, BoardPreviewOpensOnTheSheetBeingSent) {
  // The display: connections wait in the listener's backlog, which is all
  // a send needs.
  hollmere_test::LoopbackListener display;
  auto form = std::make_unique<TForm1>(hollmere::MakeWorkbookPoller(), "");
  form->show();
  BoardPreview* preview = form->BoardPreview1;
  EXPECT_EQ(preview->Heading()->text(), "no sheet sent");
  // HOLLMERE_SCREENSHOTS=<folder> keeps pictures of the window as it starts
  // and of the open preview.
  // The folder is taken from where the test starts (it later runs in the
  // examples folder).
  const char* screenshot_env = std::getenv("HOLLMERE_SCREENSHOTS");
  const QString screenshots =
      screenshot_env ? QString::fromStdString(std::filesystem::absolute(screenshot_env).string()) : QString();
  if (!screenshots.isEmpty()) {
    EXPECT_TRUE(form->grab().save(screenshots + "/window.png"));
  }

  QTest::mouseClick(preview->Toggle(), Qt::LeftButton);
  EXPECT_TRUE(preview->IsOpen());
  EXPECT_TRUE(preview->isVisible());
  const int open_height = form->height();
  EXPECT_EQ(open_height, 213 + preview->height() + 8);
  EXPECT_GE(preview->geometry().top(), form->Button1->geometry().bottom());
  // The display's face: light characters on a dark panel.
  EXPECT_LT(hollmere_gui::BoardPanel::Background().lightness(), 60);
  EXPECT_GT(hollmere_gui::BoardPanel::Foreground().lightness(), 150);

  // The workbooks are typed by their names from the examples folder, so
  // that the pictures show no checkout's path.
  const ExamplesFolderAsCurrent examples;
  form->JvFilenameEdit1->Edit()->setText(QStringLiteral("scoreboard.xls"));
  form->Edit1->setText(QString::fromStdString(display.Address()));
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  ASSERT_EQ(Panel(*form, 1), "Poll Complete.");
  ASSERT_TRUE(WaitFor([&] { return Panel(*form, 1) == "Sending Data Complete."; }, kDeadlineMs))
      << Panel(*form, 1).toStdString();
  // Sheet 1 stays on for 5 seconds; the heading counts them down.
  EXPECT_EQ(preview->Heading()->text(), "sheet 1 of 3, 5 seconds left");
  EXPECT_EQ(preview->Panel()->Text(),
            "01 |SCORES| HOME | AWAY | MIN  |\n"
            "02 | Lions|     3|     1|    67|\n"
            "03 |Tigers|     2|     2|    45|\n"
            "04 |TOTAL |     5|     3|    67|");
  EXPECT_TRUE(
      WaitFor([&] { return preview->Heading()->text() == "sheet 1 of 3, 4 seconds left"; }, kDeadlineMs))
      << preview->Heading()->text().toStdString();
  EXPECT_EQ(Panel(*form, 2), "4");

  if (!screenshots.isEmpty()) {
    EXPECT_TRUE(form->grab().save(screenshots + "/board-preview.png"));
  }

  // "As formatted" on the timing board: the next poll and send show the
  // cells as their formats do.
  form->CheckBox1->setChecked(true);
  form->JvFilenameEdit1->Edit()->setText(QStringLiteral("timing-board.xls"));
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  ASSERT_EQ(Panel(*form, 1), "Poll Complete.");
  ASSERT_TRUE(
      WaitFor([&] { return preview->Heading()->text() == "sheet 1 of 1, 5 seconds left"; }, kDeadlineMs))
      << preview->Heading()->text().toStdString();
  EXPECT_EQ(preview->Panel()->Text(),
            "01 |RACE  | START|  TIME| SHARE|\n"
            "02 |Heat 1| 09:00|0:41.3|   55%|\n"
            "03 |Heat 2| 09:35|0:59.9|   25%|\n"
            "04 |Heat 3| 10:05|2:05.0|   13%|\n"
            "05 |Final | 14:30|0:39.9|  100%|");
  if (!screenshots.isEmpty()) {
    EXPECT_TRUE(form->grab().save(screenshots + "/board-formatted.png"));
  }

  QTest::mouseClick(preview->Toggle(), Qt::LeftButton);
  EXPECT_FALSE(preview->IsOpen());
  EXPECT_FALSE(preview->isVisible());
  EXPECT_EQ(form->size(), QSize(489, 213));
}

TEST(Form1, SettingsAreRestoredAfterShowAndStoredOnClose) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("hollmere-form-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "brisklet-hollmere.oxp").string();
  hollmere::OxpFile file;
  file.PutText("Edit1_Text", "Form1\\oxPersist1", "127.0.0.1:2323");
  file.PutText("SpinEdit1_Value", "Form1\\oxPersist1", "99999");
  file.PutText("JvFilenameEdit1_FileName", "Form1\\oxPersist1", "/srv/board.xls");
  file.PutText("CodePage", "Form1\\oxPersist1", "1251");
  file.PutText("AfterPoll", "Form1\\oxPersist1", "1");
  file.PutText("Other", "Form9\\x", "kept");
  file.PutText("CheckBox1_Checked", "Form1\\oxPersist1", "1");
  ASSERT_TRUE(hollmere::ReplaceFile(path, file.Serialize()));

  {
    auto form = MakeForm(nullptr, path);
    EXPECT_EQ(form->Edit1->text(), "192.168.1.201");  // not before the window is up
    form->show();
    ASSERT_TRUE(WaitFor([&] { return form->Edit1->text() == "127.0.0.1:2323"; }, kDeadlineMs));
    EXPECT_EQ(form->SpinEdit1->value(), 32767);
    EXPECT_EQ(form->JvFilenameEdit1->Edit()->text(), "/srv/board.xls");
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_EQ(Panel(*form, 0), "Next Poll - 0 minutes");  // before the first tick

    form->Edit1->setText("10.0.0.9");
    EXPECT_EQ(form->CodePageBox->currentData().toInt(), 1251);
    EXPECT_EQ(form->AfterPollBox->currentIndex(), 1);
    EXPECT_FALSE(form->BlankLinesCheck->isChecked());  // absent: the default
    form->BlankLinesCheck->setChecked(true);
    form->CheckBox1->setChecked(false);
    form->close();
  }
  const auto stored = hollmere::OxpFile::Parse(hollmere::ReadWholeFile(path).value_or(""));
  EXPECT_EQ(stored.FindText("Edit1_Text", "Form1\\oxPersist1"), "10.0.0.9");
  EXPECT_EQ(stored.FindText("CodePage", "Form1\\oxPersist1"), "1251");
  EXPECT_EQ(stored.FindText("AfterPoll", "Form1\\oxPersist1"), "1");
  EXPECT_EQ(stored.FindText("BlankUnusedLines", "Form1\\oxPersist1"), "1");
  EXPECT_EQ(stored.FindText("SpinEdit1_Value", "Form1\\oxPersist1"), "32767");
  EXPECT_EQ(stored.FindText("Other", "Form9\\x"), "kept");
  EXPECT_EQ(stored.FindText("CheckBox1_Checked", "Form1\\oxPersist1"), "0");
  fs::remove_all(dir);
}

TEST(Form1, SettingsAreSavedShortlyAfterAChangeWithTheWorkbookPathAbsolute) {
  const testing_paths::TempFolder temp("form-save");
  const std::string path = temp.File("brisklet-hollmere.oxp");
  hollmere::OxpFile file;
  file.PutText("Edit1_Text", "Form1\\oxPersist1", "127.0.0.1:2323");
  ASSERT_TRUE(hollmere::ReplaceFile(path, file.Serialize()));
  const auto stored = [&](const char* name) {
    return hollmere::OxpFile::Parse(hollmere::ReadWholeFile(path).value_or(""))
        .FindText(name, "Form1\\oxPersist1");
  };

  auto form = MakeForm(nullptr, path);
  form->Edit1->setText("127.0.0.1:9");  // before the stored settings are in: not saved over them
  form->show();
  ASSERT_TRUE(WaitFor([&] { return form->Edit1->text() == "127.0.0.1:2323"; }, kDeadlineMs));
  QTest::qWait(hollmere_gui::TForm1::kSaveDelayMs + 300);
  EXPECT_EQ(stored("Edit1_Text"), "127.0.0.1:2323");
  EXPECT_EQ(stored("SpinEdit1_Value"), std::nullopt);  // restoring is no change

  // A relative path typed in is taken from the folder the program runs in now.
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(temp.Path());
  form->JvFilenameEdit1->Edit()->setFocus();
  QTest::keyClicks(form->JvFilenameEdit1->Edit(), "boards/main.xls");
  QTest::keyClick(form->JvFilenameEdit1->Edit(), Qt::Key_Return);
  std::filesystem::current_path(cwd);
  const std::string absolute = (temp.Path() / "boards/main.xls").string();
  EXPECT_EQ(form->JvFilenameEdit1->Edit()->text().toStdString(), absolute);
  form->SpinEdit1->setValue(45);
  EXPECT_EQ(stored("SpinEdit1_Value"), std::nullopt);  // not at once: after the last edit
  EXPECT_TRUE(WaitFor([&] { return stored("SpinEdit1_Value") == "45"; }, kDeadlineMs));
  EXPECT_EQ(stored("JvFilenameEdit1_FileName"), absolute);
  EXPECT_EQ(stored("Edit1_Text"), "127.0.0.1:2323");
}

// While a send waits for a display that never answers the handshake, the
// window goes on handling its events: a click on "Pause" is handled then
// and there and still holds when the send is over, the timer stays off
// during the send, and closing the window ends the wait at once.
TEST(Form1, TheWindowAnswersWhileASendWaitsForTheDisplay) {
  hollmere_test::LoopbackListener display(0);
  const std::vector<int> fillers = hollmere_test::FillAcceptQueue(display);
  OneLinePoller* poller = nullptr;
  auto form = MakeForm(&poller);
  form->show();
  form->Edit1->setText(QString::fromStdString(display.Address()));
  poller->armed = true;

  // The test's own code cannot run while the tick waits inside the send:
  // a timer of the window's event loop acts for it.
  QString status_at_click;
  bool timer_on_during_send = false;
  QElapsedTimer since_close;
  QString status_at_close;
  QTimer helper;
  helper.setInterval(50);
  QElapsedTimer sending;  // since the helper first saw the send's text
  QObject::connect(&helper, &QTimer::timeout, [&] {
    if (Panel(*form, 1) != "Sending Data...") {
      sending.invalidate();
      return;
    }
    // Well past the one pass over pending events that the send makes
    // right after its first text.
    if (!sending.isValid()) sending.start();
    if (sending.elapsed() < 500) return;
    if (status_at_click.isEmpty()) {
      QTest::mouseClick(form->Button2, Qt::LeftButton);
      status_at_click = Panel(*form, 1);
      timer_on_during_send = form->Timer1->isActive();
    } else if (!since_close.isValid() && form->Button2->text() == "Pause") {
      status_at_close = Panel(*form, 1);
      since_close.start();
      form->close();
    }
  });
  helper.start();

  QTest::mouseClick(form->Button1, Qt::LeftButton);  // "Poll Now": the next tick sends
  ASSERT_TRUE(
      WaitFor([&] { return Panel(*form, 1).startsWith("Error sending data. Check IP."); }, kDeadlineMs))
      << Panel(*form, 1).toStdString();
  EXPECT_EQ(status_at_click, "Sending Data...");  // the click came while the send waited
  EXPECT_EQ(form->Button2->text(), "Go");
  EXPECT_FALSE(timer_on_during_send);
  EXPECT_FALSE(form->Timer1->isActive());  // the pause holds after the send
  EXPECT_EQ(Panel(*form, 1), "Error sending data. Check IP.");

  // Again, and close the window while the send waits.
  QTest::mouseClick(form->Button2, Qt::LeftButton);  // "Pause" again
  QTest::mouseClick(form->Button1, Qt::LeftButton);
  // This test's loop runs again only once the tick that sent has returned.
  ASSERT_TRUE(WaitFor([&] { return since_close.isValid() && !form->isVisible(); }, kDeadlineMs));
  EXPECT_LT(since_close.elapsed(), 1000);  // not the rest of the 3 s
  EXPECT_EQ(Panel(*form, 1), "Error sending data. Check IP.");
  EXPECT_EQ(status_at_close, "Sending Data...");
  helper.stop();
  for (int fd : fillers) ::close(fd);
}

}  // namespace
