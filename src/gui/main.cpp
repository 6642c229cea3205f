// Brisklet Hollmere: feeds a networked text display from a workbook, in a
// window or, with --headless, as a service without one.
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <iostream>

#include "app/command_line.h"
#include "app/headless.h"
#include "app/poll.h"
#include "app/settings_store.h"
#include "app/stop_signals.h"
#include "gui/form1.h"
#include "xls/base/text.h"

int main(int argc, char** argv) {
  // The log goes to stderr, which may be a pipe whose reader has gone (a
  // terminal closed, a log collector restarted): a failed write, not death.
  std::signal(SIGPIPE, SIG_IGN);
  const hollmere::CommandLine line = hollmere::ParseCommandLine(std::vector<std::string>(argv, argv + argc));
  if (!line.error.empty()) {
    std::cerr << hollmere::kProgramName << ": " << line.error << " (see --help)" << std::endl;
    return hollmere::kExitUsage;
  }
  if (line.help) {
    std::cout << hollmere::UsageText();
    return hollmere::kExitOk;
  }
  if (line.version) {
    std::cout << hollmere::VersionText() << '\n';
    return hollmere::kExitOk;
  }
  hollmere::SettingsFiles settings;
  if (line.settings) {
    settings.load = settings.save = hollmere::AbsoluteFileName(*line.settings);
  } else {
    settings = hollmere::ChooseSettingsFiles(hollmere::CurrentExecutablePath());
  }
  // Checked before anything runs: a file that is not a settings file is
  // never read as one nor written over.
  for (const std::string& path : {settings.load, settings.save}) {
    if (const std::string problem = hollmere::SettingsFileProblem(path); !problem.empty()) {
      std::cerr << hollmere::kProgramName << ": " << problem << std::endl;
      return hollmere::kExitUsage;
    }
  }

  if (line.headless || line.write_settings) {
    hollmere::HeadlessRun run;
    run.settings = settings;
    run.workbook = line.workbook;
    run.rate = line.rate;
    run.display = line.display;
    run.as_formatted = line.as_formatted;
    run.code_page = line.code_page;
    run.next_sheet_after_poll = line.next_sheet_after_poll;
    run.blank_unused_lines = line.blank_unused_lines;
    if (line.write_settings) return hollmere::WriteSettingsFile(run);
    xls::InitLocaleFromEnvironment();
    return hollmere::RunHeadless(run);
  }

  // Qt aborts the process when it finds no display; say so plainly instead.
  if (!hollmere::HasDisplayServer()) {
    std::cerr << hollmere::kProgramName
              << ": no display server (DISPLAY and WAYLAND_DISPLAY are unset); use --headless to run "
                 "without a window"
              << std::endl;
    return hollmere::kExitFailure;
  }
  // SIGTERM, SIGINT and SIGHUP (a logout) close the window as its close
  // button does, so the settings are saved and the program ends normally.
  // Caught from here on; handled once the event loop runs.
  const int signal_fd = hollmere::InstallSignalPipe({SIGTERM, SIGINT, SIGHUP});
  QApplication app(argc, argv);
  // After the application: it sets the C library's locale from the
  // environment, and this reads the user's conventions and puts "C" back.
  xls::InitLocaleFromEnvironment();
  hollmere_gui::TForm1 form(hollmere::MakeWorkbookPoller(/*wait_while_saved=*/true), settings);
  if (signal_fd >= 0) {
    auto* notifier = new QSocketNotifier(signal_fd, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&form, signal_fd] {
      if (hollmere::TakeSignal(signal_fd) != 0) {
        form.close();
        QCoreApplication::quit();
      }
    });
  }
  form.show();
  return app.exec();
}
