// The program itself as a child process: its command line, and the
// headless service feeding a loopback display, stopped by signals. The
// service runs without DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, so any
// use of the window toolkit would end it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/poll.h"
#include "app/send.h"
#include "app/settings_store.h"
#include "app/version.h"
#include "support/biff_builder.h"
#include "support/child_process.h"
#include "support/loopback.h"
#include "support/paths.h"
#include "xls/base/text.h"

namespace {

using hollmere_test::ChildProcess;
using hollmere_test::LoopbackListener;
using Clock = std::chrono::steady_clock;

// How long a test waits for the program to get somewhere before it gives
// up: long, because every wait ends as soon as its condition holds, and a
// sanitizer build on a loaded machine may take seconds to start or stop.
constexpr int kDeadlineMs = 60000;

const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

std::string Program() { return testing_paths::BinDir() + "/brisklet-hollmere"; }

std::string ReadText(const std::string& path) { return hollmere::ReadWholeFile(path).value_or(""); }

// Waits until `done` holds or `ms` have passed.
template <typename F>
bool WaitUntil(F done, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return done();
}

// What the display receives for sheet 1 of a workbook, worked out by the
// same core in this process.
std::string SheetOneBytes(const std::string& workbook,
                          hollmere::CellTextMode mode = hollmere::CellTextMode::kPlain) {
  hollmere::DisplaySnapshot snapshot;
  const std::unique_ptr<hollmere::Poller> poller = hollmere::MakeWorkbookPoller();
  poller->cell_text = mode;
  poller->Fill(workbook, snapshot);
  std::string bytes;
  for (const std::string& frame : hollmere::BuildSheetFrames(snapshot, 1, 6)) bytes += frame;
  return bytes;
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(::Program())) GTEST_SKIP() << "the window program is not built";
    xls::InitLocaleFromEnvironment();
  }
  testing_paths::TempFolder temp_{"program"};
  std::string out_ = temp_.File("stdout"), err_ = temp_.File("stderr");
};

TEST_F(Program, CommandLineAnswersAndExitCodes) {
  const std::string kVersionLine = std::string("brisklet-hollmere ") + hollmere::kVersion + "\n";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* stdout_has;  // "" when stdout stays empty
    bool one_error_line;
  };
  const Case cases[] = {
      {{"--help"}, 0, "--headless", false},
      {{"--headless", "--help"}, 0, "Exit status:", false},
      {{"--version"}, 0, kVersionLine.c_str(), false},
      {{"--bogus"}, 2, "", true},
      {{"--rate", "4", "--headless"}, 2, "", true},
      {{"--workbook", "x.xls"}, 2, "", true},  // overrides are for the service only
      {{"--settings"}, 2, "", true},
      {{}, 1, "", true},  // the window, without a display server
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {::Program()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess child(argv, out_, err_, kNoDisplay);
    const std::string what = c.args.empty() ? "(no options)" : c.args[0];
    ASSERT_EQ(child.Wait(kDeadlineMs), c.exit_code) << what;
    const std::string out = ReadText(out_), err = ReadText(err_);
    if (*c.stdout_has) {
      EXPECT_NE(out.find(c.stdout_has), std::string::npos) << what << ":\n" << out;
    } else {
      EXPECT_EQ(out, "") << what;
    }
    if (c.one_error_line) {
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << what << ": " << err;
      EXPECT_TRUE(err.starts_with("brisklet-hollmere: ")) << what << ": " << err;
    } else {
      EXPECT_EQ(err, "") << what;
    }
  }
  // The help names every option and where the settings live.
  ChildProcess help({::Program(), "--help"}, out_, err_, kNoDisplay);
  ASSERT_EQ(help.Wait(kDeadlineMs), 0);
  const std::string usage = ReadText(out_);
  for (const char* word : {"--headless", "--settings FILE", "--workbook PATH", "--rate SECONDS",
                           "--display HOST[:PORT]", "--help", "--version", "XDG_CONFIG_HOME", ".oxp"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
}

// A slip of --settings for --workbook: the workbook is named in one line,
// the program stops at once with exit 2, and the file keeps every byte.
TEST_F(Program, ASettingsFileThatIsNoSettingsFileStopsTheStart) {
  const std::string board =
      temp_.Write("board.xls", ReadText(testing_paths::TestDataDir() + "/snapshot-good.xls"));
  const std::string before = ReadText(board);
  const std::vector<std::vector<std::string>> runs = {
      {"--headless", "--settings", board},
      {"--settings", board},  // the window, with a display server it would use
  };
  for (const std::vector<std::string>& args : runs) {
    std::vector<std::string> argv = {::Program()};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child(argv, out_, err_, {"DISPLAY", "WAYLAND_DISPLAY"}, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(child.Wait(kDeadlineMs), 2) << args[0];
    EXPECT_EQ(ReadText(err_), "brisklet-hollmere: '" + board +
                                  "' is not a settings file (is it the workbook? that is --workbook); it was "
                                  "not touched\n");
    EXPECT_EQ(ReadText(board), before);
  }
}

// A display that accepts every connection and keeps what each one carried.
class RecordingDisplay {
 public:
  RecordingDisplay() {
    thread_ = std::thread([this] {
      while (!stop_) {
        const int fd = listener_.Accept(100);
        if (fd < 0) continue;
        const std::string bytes = LoopbackListener::ReadAll(fd);
        ::close(fd);
        const std::lock_guard lock(mutex_);
        received_.push_back(bytes);
      }
    });
  }
  ~RecordingDisplay() {
    stop_ = true;
    thread_.join();
  }
  std::string Address() const { return listener_.Address(); }
  bool Received(const std::string& bytes) {
    const std::lock_guard lock(mutex_);
    return std::find(received_.begin(), received_.end(), bytes) != received_.end();
  }

 private:
  LoopbackListener listener_;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::vector<std::string> received_;
  std::thread thread_;
};

// A board of three sheets, each with one line ("<tag> <sheet>"); with
// `blank_d2`, that sheet's line count is blank and the poll fails there,
// after the sheets before it were read.
std::string ThreeSheetBook(const testing_paths::TempFolder& folder, const std::string& file,
                           const std::string& tag, int blank_d2 = 0) {
  biff_test::Stream s;
  s.Bof(biff_test::kBiff8, biff_test::kGlobals).RawBytes(biff_test::FormatTables().bytes());
  std::vector<std::u16string> texts;
  for (const char16_t* name : {u"One", u"Two", u"Three"}) s.BoundSheet(name);
  for (int i = 1; i <= 3; ++i) texts.push_back(xls::Utf8ToWide(tag + " " + std::to_string(i)));
  s.Sst(texts).Eof();
  for (int i = 1; i <= 3; ++i) {
    s.Bof(biff_test::kBiff8, biff_test::kWorksheet).Number(0, 3, 15, i);
    if (i == blank_d2) {
      s.Blank(1, 3, 15);
    } else {
      s.Number(1, 3, 15, 1);
    }
    s.Number(2, 3, 15, 1).LabelSst(3, 0, 17, static_cast<uint32_t>(i - 1)).Eof();
  }
  return folder.Write(file, biff_test::Compound(s.bytes()));
}

// The whole road of an unattended feeder: a good workbook is sent; it is
// replaced by one that fails on its second sheet, which is never sent in
// part and whose error the log shows with its place; then by another good
// one, which shows; SIGTERM ends it with exit 0.
TEST_F(Program, HeadlessFeedsTheDisplayThroughReplacedWorkbooks) {
  const std::string first = testing_paths::TestDataDir() + "/snapshot-good.xls";
  const std::string last = testing_paths::SourceDir() + "/examples/scoreboard.xls";
  const std::string failing = ThreeSheetBook(temp_, "mixed.xls", "mix", 2);
  const std::string expected_first = SheetOneBytes(first), expected_last = SheetOneBytes(last);
  // What sheet 1 of the failing workbook would send if a poll let it through.
  const std::string expected_mixed = SheetOneBytes(ThreeSheetBook(temp_, "mixed-whole.xls", "mix"));
  ASSERT_FALSE(expected_first.empty());
  ASSERT_NE(expected_mixed.find("mix 1"), std::string::npos);

  const std::string board = temp_.Write("board.xls", ReadText(first));
  // Replaced the way an editor saves: a new file renamed over the old one.
  const auto replace_board = [&](const std::string& with) {
    std::filesystem::rename(temp_.Write("board.xls.new", ReadText(with)), board);
  };
  RecordingDisplay display;
  ChildProcess child({::Program(), "--headless", "--settings", temp_.File("s.oxp"), "--rate", "5",
                      "--display", display.Address(), "--workbook", board},
                     out_, err_, kNoDisplay);
  ASSERT_TRUE(WaitUntil([&] { return display.Received(expected_first); }, kDeadlineMs)) << ReadText(err_);

  replace_board(failing);
  ASSERT_TRUE(
      WaitUntil([&] { return ReadText(err_).find("sheet 'Two', D2") != std::string::npos; }, kDeadlineMs))
      << ReadText(err_);
  replace_board(last);
  EXPECT_TRUE(WaitUntil([&] { return display.Received(expected_last); }, kDeadlineMs)) << ReadText(err_);
  EXPECT_FALSE(display.Received(expected_mixed));

  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(kDeadlineMs), 0);
  // The log: one line per status text, the local time to the second first.
  const std::string log = ReadText(err_);
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d .+)");
  std::istringstream lines(log);
  int count = 0;
  for (std::string l; std::getline(lines, l); ++count) EXPECT_TRUE(std::regex_match(l, line)) << l;
  EXPECT_GE(count, 10);  // three polls and two sends at least, each with two texts
  EXPECT_NE(log.find(" Poll Complete. ("), std::string::npos) << log;
  EXPECT_NE(
      log.find(" Error: Could not convert variant of type (Null) into type (Integer) - sheet 'Two', D2"),
      std::string::npos)
      << log;
  EXPECT_NE(log.find(" Sending Data Complete. (last poll failed) (sheet "), std::string::npos) << log;
}

TEST_F(Program, SighupReadsTheSettingsFileAgain) {
  LoopbackListener refused(0, /*listen=*/false);
  RecordingDisplay display;
  const std::string workbook = testing_paths::SourceDir() + "/examples/scoreboard.xls";
  const std::string settings = temp_.File("hall.oxp");
  const auto write_settings = [&](const std::string& host) {
    hollmere::OxpFile file;
    file.PutText("JvFilenameEdit1_FileName", "Form1\\oxPersist1", workbook);
    file.PutText("SpinEdit1_Value", "Form1\\oxPersist1", "5");
    file.PutText("Edit1_Text", "Form1\\oxPersist1", host);
    ASSERT_TRUE(hollmere::ReplaceFile(settings, file.Serialize()));
  };
  write_settings(refused.Address());
  ChildProcess child({::Program(), "--headless", "--settings", settings}, out_, err_, kNoDisplay);
  ASSERT_TRUE(
      WaitUntil([&] { return ReadText(err_).find("Error sending data.") != std::string::npos; }, kDeadlineMs))
      << ReadText(err_);

  write_settings(display.Address());
  child.Signal(SIGHUP);
  EXPECT_TRUE(WaitUntil([&] { return display.Received(SheetOneBytes(workbook)); }, kDeadlineMs))
      << ReadText(err_);
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(kDeadlineMs), 0);
}

TEST_F(Program, AsFormattedForOneRunOfTheService) {
  // The timing board, whose formatted lines differ from its plain ones in
  // every number; --as-formatted holds for the run and is not saved.
  const std::string workbook = testing_paths::SourceDir() + "/examples/timing-board.xls";
  const std::string formatted = SheetOneBytes(workbook, hollmere::CellTextMode::kFormatted);
  ASSERT_NE(formatted.find("Heat 1 09:000:41.3   55%"), std::string::npos);
  ASSERT_NE(formatted, SheetOneBytes(workbook));
  RecordingDisplay display;
  const std::string settings = temp_.File("s.oxp");
  ChildProcess child({::Program(), "--headless", "--settings", settings, "--display", display.Address(),
                      "--workbook", workbook, "--as-formatted"},
                     out_, err_, kNoDisplay);
  EXPECT_TRUE(WaitUntil([&] { return display.Received(formatted); }, kDeadlineMs)) << ReadText(err_);
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(kDeadlineMs), 0);
  const auto stored = hollmere::OxpFile::Parse(hollmere::ReadWholeFile(settings).value_or(""));
  EXPECT_EQ(stored.Find(hollmere::kAsFormattedValue, hollmere::kSettingsKey), nullptr);
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(Program, SigtermDuringAHangingSendEndsAtOnceAndWritesTheSettings) {
  // A display whose accept queue is full: the handshake is never answered.
  LoopbackListener display(0);
  const std::vector<int> fillers = hollmere_test::FillAcceptQueue(display);
  const std::string settings = temp_.File("hall.oxp");
  hollmere::OxpFile file;
  file.PutText("Edit1_Text", "Form1\\oxPersist1", "127.0.0.1:9");
  file.PutText("SpinEdit1_Value", "Form1\\oxPersist1", "7");
  file.PutText("Other", "Form9\\x", "kept");
  ASSERT_TRUE(hollmere::ReplaceFile(settings, file.Serialize()));
  const ino_t before = Inode(settings);

  ChildProcess child(
      {::Program(), "--headless", "--settings", settings, "--rate", "5", "--display", display.Address(),
       "--workbook", testing_paths::SourceDir() + "/examples/scoreboard.xls"},
      out_, err_, kNoDisplay);
  ASSERT_TRUE(
      WaitUntil([&] { return ReadText(err_).find("Sending Data...") != std::string::npos; }, kDeadlineMs))
      << ReadText(err_);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the connect wait
  child.Signal(SIGHUP);  // reading the settings again does not cut the send short
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(ReadText(err_).find("Error sending data."), std::string::npos) << ReadText(err_);
  const auto start = Clock::now();
  child.Signal(SIGTERM);
  const std::optional<int> code = child.Wait(kDeadlineMs);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (int fd : fillers) ::close(fd);
  EXPECT_EQ(code, 0);
  // The send stops; it does not sit out its 3 s and fail by itself.
  EXPECT_EQ(ReadText(err_).find("timed out"), std::string::npos) << ReadText(err_);
  EXPECT_LT(seconds, 3.0);

  // Written anew on the way out, with the stored values: the run's
  // overrides are not saved, and another program's entry stays.
  EXPECT_NE(Inode(settings), before);
  const auto stored = hollmere::OxpFile::Parse(ReadText(settings));
  EXPECT_EQ(stored.FindText("Edit1_Text", "Form1\\oxPersist1"), "127.0.0.1:9");
  EXPECT_EQ(stored.FindText("SpinEdit1_Value", "Form1\\oxPersist1"), "7");
  EXPECT_EQ(stored.FindText("JvFilenameEdit1_FileName", "Form1\\oxPersist1"), "");
  EXPECT_EQ(stored.FindText("Other", "Form9\\x"), "kept");
}

TEST_F(Program, SigintWithoutASettingsFileWritesTheDefaults) {
  LoopbackListener refused(0, /*listen=*/false);
  const std::string settings = temp_.File("sub/hall.oxp");
  ChildProcess child(
      {::Program(), "--headless", "--settings", settings, "--display", refused.Address(), "--rate", "9"},
      out_, err_, kNoDisplay);
  ASSERT_TRUE(
      WaitUntil([&] { return ReadText(err_).find("no file name given") != std::string::npos; }, kDeadlineMs))
      << ReadText(err_);
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(kDeadlineMs), 0);
  const auto stored = hollmere::OxpFile::Parse(ReadText(settings));
  EXPECT_EQ(stored.FindText("Edit1_Text", "Form1\\oxPersist1"), "192.168.1.201");
  EXPECT_EQ(stored.FindText("SpinEdit1_Value", "Form1\\oxPersist1"), "20");
  EXPECT_EQ(stored.FindText("JvFilenameEdit1_FileName", "Form1\\oxPersist1"), "");
  EXPECT_EQ(stored.Find("CodePage", "Form1\\oxPersist1"), nullptr);  // at its default: no entry
  // No workbook: the first poll, at once, says so; nothing is sent.
  const std::string log = ReadText(err_);
  EXPECT_NE(log.find(" Error: Could not open file or invalid # of sheets. - no file name given\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Sending"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with(" Stopped (SIGINT).\n")) << log;
}

// The service says what it runs with, polls at once instead of after a
// period, and on SIGHUP says what changed and polls at once again; its last
// line says it stopped.
TEST_F(Program, HeadlessTalksAtStartReloadAndStopAndPollsAtOnce) {
  RecordingDisplay first, second;
  const std::string workbook = testing_paths::SourceDir() + "/examples/scoreboard.xls";
  const std::string settings = temp_.File("hall.oxp");
  const auto write_settings = [&](const std::string& host, const std::string& rate) {
    hollmere::OxpFile file;
    file.PutText("JvFilenameEdit1_FileName", "Form1\\oxPersist1", workbook);
    file.PutText("SpinEdit1_Value", "Form1\\oxPersist1", rate);
    file.PutText("Edit1_Text", "Form1\\oxPersist1", host);
    ASSERT_TRUE(hollmere::ReplaceFile(settings, file.Serialize()));
  };
  write_settings(first.Address(), "600");  // no automatic poll during the test
  const std::string sheet_one = SheetOneBytes(workbook);
  const auto start = Clock::now();
  ChildProcess child({::Program(), "--headless", "--settings", settings}, out_, err_, kNoDisplay);
  ASSERT_TRUE(WaitUntil([&] { return first.Received(sheet_one); }, kDeadlineMs)) << ReadText(err_);
  // Well inside the 600 s period, however slowly the program started.
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 30.0);
  const std::string started = ReadText(err_);
  EXPECT_NE(
      started.find(" Started: workbook '" + workbook + "', poll rate 600 s, display " + first.Address() +
                   ", after a poll sheet 1 again, code page 1252, blank unused lines off, texts plain, "
                   "settings file '" +
                   settings + "'\n"),
      std::string::npos)
      << started;

  write_settings(second.Address(), "600");
  child.Signal(SIGHUP);
  ASSERT_TRUE(WaitUntil([&] { return second.Received(sheet_one); }, kDeadlineMs)) << ReadText(err_);
  const std::string reloaded = ReadText(err_);
  EXPECT_NE(reloaded.find(" Settings read again from '" + settings + "': display " + first.Address() +
                          " -> " + second.Address() + "\n"),
            std::string::npos)
      << reloaded;
  size_t polls = 0;
  for (size_t at = reloaded.find("Polling workbook..."); at != std::string::npos;
       at = reloaded.find("Polling workbook...", at + 1))
    ++polls;
  EXPECT_EQ(polls, 2u) << reloaded;  // at start and at the SIGHUP, none of a period

  child.Signal(SIGHUP);  // the file as it was
  ASSERT_TRUE(WaitUntil([&] { return ReadText(err_).find("': nothing changed\n") != std::string::npos; },
                        kDeadlineMs))
      << ReadText(err_);
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(kDeadlineMs), 0);
  EXPECT_TRUE(ReadText(err_).ends_with(" Stopped (SIGTERM).\n")) << ReadText(err_);
}

// A setting of the command line that cannot work stops the start with the
// reason a send or a poll would give, before anything runs.
TEST_F(Program, BadSettingsOnTheCommandLineStopTheStart) {
  const std::string missing = temp_.File("nothing-here.xls");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"--display", "127.0.0.1:99999"},
       "brisklet-hollmere: --display '127.0.0.1:99999': port '99999' is not a number from 1 to 65535\n"},
      {{"--display", "10.1"}, "brisklet-hollmere: --display '10.1': '10.1' is not an IPv4 address\n"},
      {{"--workbook", missing}, "brisklet-hollmere: --workbook '" + missing + "': no such file\n"},
      {{"--workbook", temp_.Path().string()},
       "brisklet-hollmere: --workbook '" + temp_.Path().string() + "': a folder\n"},
      {{"--rate", "4"},
       "brisklet-hollmere: --rate '4' is not a whole number of seconds from 5 to 32767 (see --help)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {::Program(), "--headless", "--settings", temp_.File("x.oxp")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess child(argv, out_, err_, kNoDisplay);
    EXPECT_EQ(child.Wait(kDeadlineMs), 2) << c.args[1];
    EXPECT_EQ(ReadText(err_), c.line);
    EXPECT_FALSE(std::filesystem::exists(temp_.File("x.oxp")));  // nothing ran, nothing saved
  }
}

// The per-display setup from a shell without a display server: the
// settings written by command, then a service run from them alone. The
// display's code page 1250 goes out as its bytes and the emulator, told the
// same page, shows the text.
TEST_F(Program, WriteSettingsThenAHeadlessRunUsesThem) {
  const std::string emulator_out = temp_.File("emulator.out");
  ChildProcess emulator({testing_paths::BinDir() + "/hollmere-display", "--code-page", "1250", "127.0.0.1:0"},
                        emulator_out, temp_.File("emulator.err"), kNoDisplay);
  std::string address;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string text = ReadText(emulator_out);
        const std::string prefix = "hollmere-display listening on ";
        if (!text.starts_with(prefix) || text.find('\n') == std::string::npos) return false;
        address = text.substr(prefix.size(), text.find('\n') - prefix.size());
        return true;
      },
      kDeadlineMs));

  biff_test::Stream s;
  s.Bof(biff_test::kBiff8, biff_test::kGlobals).RawBytes(biff_test::FormatTables().bytes());
  biff_test::Body sst;
  sst.U32(2).U32(2).Str16(u"\u0141\u00F3d\u017A", /*wide=*/true).Str16(u"\u017B\u00D3\u0141W", true);
  s.BoundSheet(u"Tablica").Record(0x00FC, sst).Eof();  // the texts stored as UTF-16
  s.Bof(biff_test::kBiff8, biff_test::kWorksheet).Number(0, 3, 15, 1).Number(1, 3, 15, 1).Number(2, 3, 15, 1);
  s.LabelSst(3, 0, 15, 0).LabelSst(3, 1, 15, 1).Eof();
  const std::string workbook = temp_.Write("tablica.xls", biff_test::Compound(s.bytes()));
  const std::string settings = temp_.File("units/hall.oxp");
  {
    hollmere::OxpFile other;
    other.PutText("Other", "Form9\\x", "kept");
    ASSERT_TRUE(hollmere::ReplaceFile(settings, other.Serialize()));
  }
  ChildProcess write({::Program(), "--write-settings", "--settings", settings, "--workbook", workbook,
                      "--rate", "600", "--display", address, "--code-page", "1250", "--blank-lines"},
                     out_, err_, kNoDisplay);
  ASSERT_EQ(write.Wait(kDeadlineMs), 0) << ReadText(err_);
  EXPECT_EQ(ReadText(err_), "");
  EXPECT_TRUE(
      ReadText(out_).starts_with("brisklet-hollmere: wrote '" + settings + "': workbook '" + workbook + "'"))
      << ReadText(out_);
  const auto stored = hollmere::OxpFile::Parse(ReadText(settings));
  EXPECT_EQ(stored.FindText("JvFilenameEdit1_FileName", "Form1\\oxPersist1"), workbook);
  EXPECT_EQ(stored.FindText("SpinEdit1_Value", "Form1\\oxPersist1"), "600");
  EXPECT_EQ(stored.FindText("Edit1_Text", "Form1\\oxPersist1"), address);
  EXPECT_EQ(stored.FindText("CodePage", "Form1\\oxPersist1"), "1250");
  EXPECT_EQ(stored.FindText("BlankUnusedLines", "Form1\\oxPersist1"), "1");
  EXPECT_EQ(stored.Find("AfterPoll", "Form1\\oxPersist1"), nullptr);  // at its default
  EXPECT_EQ(stored.FindText("Other", "Form9\\x"), "kept");

  ChildProcess run({::Program(), "--headless", "--settings", settings}, out_, err_, kNoDisplay);
  // Right-aligned texts of four characters, in the display's bytes and
  // shown by the emulator as the same characters.
  EXPECT_TRUE(WaitUntil(
      [&] {
        return ReadText(emulator_out).find("01 |  \u0141\u00F3d\u017A|  \u017B\u00D3\u0141W|") !=
               std::string::npos;
      },
      kDeadlineMs))
      << ReadText(emulator_out) << ReadText(err_);
  EXPECT_NE(ReadText(err_).find("code page 1250, blank unused lines on"), std::string::npos)
      << ReadText(err_);
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(kDeadlineMs), 0);
  emulator.Signal(SIGTERM);
  EXPECT_EQ(emulator.Wait(kDeadlineMs), 0);
}

TEST_F(Program, TheWindowSavesItsSettingsAndEndsOnSigtermSigintAndSighup) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    const std::string settings = temp_.File("window-" + std::to_string(signal) + ".oxp");
    hollmere::OxpFile file;
    file.PutText("Edit1_Text", "Form1\\oxPersist1", "127.0.0.1:9");
    file.PutText("Other", "Form9\\x", "kept");
    ASSERT_TRUE(hollmere::ReplaceFile(settings, file.Serialize()));
    const ino_t before = Inode(settings);
    ChildProcess child({::Program(), "--settings", settings}, out_, err_, {"DISPLAY", "WAYLAND_DISPLAY"},
                       {"QT_QPA_PLATFORM=offscreen"});
    // Sent as soon as the program catches it, which may be before the
    // window is up: the signal waits for the event loop and still closes
    // the window the usual way.
    ASSERT_TRUE(child.CatchesSignals({SIGTERM, SIGINT, SIGHUP}, kDeadlineMs))
        << signal << ": " << ReadText(err_);
    child.Signal(signal);
    EXPECT_EQ(child.Wait(kDeadlineMs), 0) << signal << ": " << ReadText(err_);
    EXPECT_NE(Inode(settings), before) << signal;
    const auto stored = hollmere::OxpFile::Parse(ReadText(settings));
    EXPECT_EQ(stored.FindText("Edit1_Text", "Form1\\oxPersist1"), "127.0.0.1:9") << signal;
    EXPECT_EQ(stored.FindText("SpinEdit1_Value", "Form1\\oxPersist1"), "20") << signal;
    EXPECT_EQ(stored.FindText("Other", "Form9\\x"), "kept") << signal;
  }
}

}  // namespace
