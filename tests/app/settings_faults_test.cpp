// The settings file under faults: saves that cannot be written keep the old
// file whole and report false without throwing (the window still closes),
// and a file cut at any length loads every value stored before the cut.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/settings_store.h"
#include "support/fake_window.h"
#include "support/paths.h"

namespace {

namespace fs = std::filesystem;
using hollmere::LoadSettings;
using hollmere::ReadWholeFile;
using hollmere::SaveSettings;
using hollmere_test::FakeWindow;

FakeWindow Saved() {
  FakeWindow w;
  w.file_name = "/srv/board.xls";
  w.poll_rate = "45";
  w.host = "127.0.0.1:2323";
  return w;
}

FakeWindow Changed() {
  FakeWindow w;
  w.file_name = "/srv/other.xls";
  w.poll_rate = "300";
  w.host = "10.9.9.9";
  return w;
}

class SettingsFaults : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = temp_.Path(); }
  // A good settings file at `path`; its bytes.
  static std::string SaveGood(const std::string& path) {
    EXPECT_TRUE(SaveSettings(path, Saved()));
    return ReadWholeFile(path).value_or("");
  }
  size_t FilesInDir() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  testing_paths::TempFolder temp_{"settings-faults"};
  fs::path dir_;
};

// Saves that fail even for root, who ignores permissions: the temporary
// file beside the target cannot be made, or the "folder" is a file.
TEST_F(SettingsFaults, AFailedSaveKeepsTheOldFileAndReturnsFalse) {
  const std::string long_name(250, 'n');  // fits; with the temporary suffix it does not
  const std::string long_path = (dir_ / long_name).string();
  const std::string good = SaveGood((dir_ / "good.oxp").string());
  ASSERT_FALSE(good.empty());
  fs::rename(dir_ / "good.oxp", long_path);  // a file only another way could write
  bool saved = true;
  EXPECT_NO_THROW(saved = SaveSettings(long_path, Changed()));
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadWholeFile(long_path), good);
  EXPECT_EQ(FilesInDir(), 1u);  // no temporary file left

  const std::string plain_file = (dir_ / "plain").string();
  std::ofstream(plain_file) << "not a folder";
  EXPECT_NO_THROW(saved = SaveSettings(plain_file + "/brisklet-hollmere.oxp", Changed()));
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadWholeFile(plain_file), "not a folder");
  EXPECT_NO_THROW(saved = SaveSettings(plain_file + "/conf/brisklet-hollmere.oxp", Changed()));
  EXPECT_FALSE(saved);

  FakeWindow loaded;
  LoadSettings(long_path, loaded);
  EXPECT_EQ(loaded.host, "127.0.0.1:2323");
}

TEST_F(SettingsFaults, ASaveIntoAReadOnlyFolderKeepsTheOldFile) {
  const std::string path = (dir_ / "brisklet-hollmere.oxp").string();
  const std::string good = SaveGood(path);
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  bool saved = true;
  EXPECT_NO_THROW(saved = SaveSettings(path, Changed()));
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadWholeFile(path), good);
  EXPECT_EQ(FilesInDir(), 1u);
}

// An old file that cannot be read may hold other programs' entries, so it
// is not replaced by one that holds only ours.
TEST_F(SettingsFaults, AnUnreadableOldFileIsNotOverwritten) {
  const std::string path = (dir_ / "brisklet-hollmere.oxp").string();
  const std::string good = SaveGood(path);
  ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
  bool saved = true;
  EXPECT_NO_THROW(saved = SaveSettings(path, Changed()));
  EXPECT_FALSE(saved);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(ReadWholeFile(path), good);
  EXPECT_EQ(FilesInDir(), 1u);
}

// A full disk: the file size limit stops the write of the new file part way
// (EFBIG, with SIGXFSZ ignored), in a child so the limit stays there.
TEST_F(SettingsFaults, ASaveOntoAFullDiskKeepsTheOldFile) {
  const std::string path = (dir_ / "brisklet-hollmere.oxp").string();
  const std::string good = SaveGood(path);
  ASSERT_GT(good.size(), 200u);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    bool saved = true;
    try {
      saved = SaveSettings(path, Changed());
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(saved ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported saved, 2: threw, 3: no limit";
  EXPECT_EQ(ReadWholeFile(path), good);
  EXPECT_EQ(FilesInDir(), 1u);
}

// Every prefix of a good file: each value whose entry lies wholly before
// the cut is loaded, the others keep the window's defaults.
TEST_F(SettingsFaults, AFileCutAtAnyLengthLoadsWhatPrecedesTheCut) {
  const std::string path = (dir_ / "brisklet-hollmere.oxp").string();
  const std::string good = SaveGood(path);
  const FakeWindow saved = Saved(), defaults;
  // Entries in the order they are saved: file name, poll rate, host; each
  // is 101 bytes and its data (the text and a zero).
  const size_t file_end = 16 + 101 + saved.file_name.size() + 1;
  const size_t rate_end = file_end + 101 + saved.poll_rate.size() + 1;
  const size_t host_end = rate_end + 101 + saved.host.size() + 1;
  ASSERT_EQ(good.size(), host_end + 16);  // the later settings at their defaults need no entry

  for (size_t n = 0; n <= good.size(); ++n) {
    ASSERT_TRUE(hollmere::ReplaceFile(path, good.substr(0, n)));
    FakeWindow w;
    EXPECT_NO_THROW(LoadSettings(path, w));
    EXPECT_EQ(w.file_name, n >= file_end ? saved.file_name : defaults.file_name) << n;
    EXPECT_EQ(w.poll_rate, n >= rate_end ? saved.poll_rate : defaults.poll_rate) << n;
    EXPECT_EQ(w.host, n >= host_end ? saved.host : defaults.host) << n;
  }

  // One byte damaged anywhere: each value is what was stored or the
  // default, never anything read from outside its own entry.
  for (size_t at = 0; at < good.size(); ++at) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(bytes[at] ^ 0xA5);
    ASSERT_TRUE(hollmere::ReplaceFile(path, bytes));
    FakeWindow w;
    EXPECT_NO_THROW(LoadSettings(path, w));
    const bool in_file = at >= 16 && at < file_end, in_rate = at >= file_end && at < rate_end,
               in_host = at >= rate_end && at < host_end;
    if (!in_file) {
      EXPECT_TRUE(w.file_name == saved.file_name || w.file_name == defaults.file_name) << at;
    }
    if (!in_rate) {
      EXPECT_TRUE(w.poll_rate == saved.poll_rate || w.poll_rate == defaults.poll_rate) << at;
    }
    if (!in_host) {
      EXPECT_TRUE(w.host == saved.host || w.host == defaults.host) << at;
    }
  }
}

}  // namespace

namespace {

// Only a file that reads as a settings file (or an empty or absent one) is
// ever written over; anything else is refused with a reason naming it, and
// stays as it was.
TEST_F(SettingsFaults, OnlyASettingsFileIsWrittenOver) {
  const std::string good = SaveGood((dir_ / "good.oxp").string());
  const std::string workbook = testing_paths::TestDataDir() + "/snapshot-good.xls";
  struct Case {
    const char* name;
    std::string bytes;  // the file's contents before the save
    bool refused;
  };
  const Case cases[] = {
      {"absent.oxp", "", false},  // not written beforehand
      {"empty.oxp", "", false},
      {"ours.oxp", good, false},
      {"cut-in-header.oxp", good.substr(0, 5), false},
      {"board.xls", ReadWholeFile(workbook).value_or(""), true},
      {"notes.txt", "03 is how this text begins, not a header\n", true},
      {"one-byte", "x", true},
  };
  for (const Case& c : cases) {
    const std::string path = (dir_ / c.name).string();
    if (std::string(c.name) != "absent.oxp") {
      ASSERT_TRUE(hollmere::ReplaceFile(path, c.bytes));
    }
    const std::string problem = hollmere::SettingsFileProblem(path);
    std::string why;
    const bool saved = SaveSettings(path, Changed(), &why);
    EXPECT_EQ(saved, !c.refused) << c.name << ": " << why;
    if (c.refused) {
      EXPECT_NE(problem.find("'" + path + "' is not a settings file"), std::string::npos) << problem;
      EXPECT_EQ(problem.find('\n'), std::string::npos);
      EXPECT_EQ(why, problem);
      EXPECT_EQ(ReadWholeFile(path), c.bytes) << c.name;
    } else {
      EXPECT_EQ(problem, "") << c.name;
      FakeWindow loaded;
      LoadSettings(path, loaded);
      EXPECT_EQ(loaded.host, "10.9.9.9") << c.name;
    }
  }
  const std::string folder = (dir_ / "sub").string();
  fs::create_directory(folder);
  EXPECT_EQ(hollmere::SettingsFileProblem(folder), "'" + folder + "' is a folder, not a settings file");
  EXPECT_FALSE(SaveSettings(folder, Changed()));
}

// A save that fails is logged every time, with the file and the reason, and
// the status panel's tooltip carries it until a save works again.
TEST_F(SettingsFaults, AFailedSaveIsLoggedEveryTimeAndShownInTheTooltip) {
  std::ostringstream out;
  hollmere::StatusLog log(out, [] { return std::chrono::system_clock::time_point{}; });
  FakeWindow window = Changed();
  window.SetStatusLog(&log);
  const std::string path = (dir_ / "no-folder-here" / "x.oxp").string();
  const std::string blocker = (dir_ / "no-folder-here").string();
  ASSERT_TRUE(hollmere::ReplaceFile(blocker, "a file where the folder should be"));
  window.ShowPollStatus("Poll Complete.");
  for (int i = 0; i < 2; ++i) {
    std::string why;
    ASSERT_FALSE(SaveSettings(path, window, &why));
    window.ShowSettingsSaveResult(why);
  }
  const std::string text = out.str();
  const std::string line = "Error: the settings were not saved: '" + path + "': cannot make its folder";
  size_t count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 2u) << text;
  EXPECT_TRUE(window.status_tip.starts_with("Poll Complete.\n" + line)) << window.status_tip;
  window.ShowPollStatus("Polling workbook...");
  EXPECT_TRUE(window.status_tip.starts_with("Polling workbook...\n" + line)) << window.status_tip;

  fs::remove(blocker);
  std::string why;
  ASSERT_TRUE(SaveSettings(path, window, &why)) << why;
  window.ShowSettingsSaveResult("");
  EXPECT_EQ(window.status_tip, "Polling workbook...");
}

}  // namespace
