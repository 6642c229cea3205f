#include "app/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/fake_window.h"
#include "support/paths.h"

namespace {

namespace fs = std::filesystem;
using hollmere::LoadSettings;
using hollmere::OxpFile;
using hollmere::SaveSettings;
using hollmere_test::FakeWindow;

// Writes the file layout by hand, the way another program would, so the
// reader is checked against the layout and not against our own writer.
class OxpWriter {
 public:
  OxpWriter() { out_ = Header(); }
  OxpWriter& Entry(const std::string& name, const std::string& key, uint8_t type, const std::string& data,
                   char filler = '\0') {
    out_ += "||++";
    out_ += Field(name, 24, filler);
    out_ += Field(key, 64, filler);
    out_ += static_cast<char>(type);
    for (int i = 0; i < 4; ++i) out_ += static_cast<char>((data.size() >> (8 * i)) & 0xFF);
    out_ += "||->";
    out_ += data;
    return *this;
  }
  OxpWriter& Text(const std::string& name, const std::string& key, const std::string& text) {
    return Entry(name, key, 1, text + '\0');
  }
  std::string Bytes() const { return out_ + Header(); }

 private:
  static std::string Header() { return std::string("03") + std::string(14, '\0'); }
  // The bytes after the terminating zero carry no meaning: fill them with
  // something else to show that.
  static std::string Field(const std::string& text, size_t size, char filler) {
    std::string f = text.substr(0, size - 1) + '\0';
    f.resize(size, filler);
    return f;
  }
  std::string out_;
};

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.Path();
    path_ = (dir_ / "brisklet-hollmere.oxp").string();
  }
  void Write(const std::string& bytes) { ASSERT_TRUE(hollmere::ReplaceFile(path_, bytes)); }
  std::string Read() { return hollmere::ReadWholeFile(path_).value_or("<none>"); }

  testing_paths::TempFolder temp_{"settings"};
  fs::path dir_;
  std::string path_;
};

TEST_F(SettingsFile, RoundTripOfTheThreeValues) {
  FakeWindow saved;
  saved.file_name = "/home/op/board \xC3\xA9.xls";
  saved.poll_rate = "45";
  saved.host = "127.0.0.1:2323";
  saved.SetOptions({.next_sheet_after_poll = true, .code_page = 1250, .blank_unused_lines = true});
  ASSERT_TRUE(SaveSettings(path_, saved));

  FakeWindow loaded;
  LoadSettings(path_, loaded);
  EXPECT_EQ(loaded.file_name, saved.file_name);
  EXPECT_EQ(loaded.poll_rate, "45");
  EXPECT_EQ(loaded.host, "127.0.0.1:2323");
  EXPECT_EQ(loaded.Options(), saved.Options());

  // Stored under the fixed key and names, the long name cut to 23; the
  // later settings after the first three.
  const OxpFile file = OxpFile::Parse(Read());
  ASSERT_EQ(file.Entries().size(), 6u);
  EXPECT_EQ(file.Entries()[0].name, "JvFilenameEdit1_FileNam");
  EXPECT_EQ(file.Entries()[1].name, "SpinEdit1_Value");
  EXPECT_EQ(file.Entries()[2].name, "Edit1_Text");
  EXPECT_EQ(file.FindText("AfterPoll", "Form1\\oxPersist1"), "1");
  EXPECT_EQ(file.FindText("CodePage", "Form1\\oxPersist1"), "1250");
  EXPECT_EQ(file.FindText("BlankUnusedLines", "Form1\\oxPersist1"), "1");
  for (const auto& e : file.Entries()) EXPECT_EQ(e.key, "Form1\\oxPersist1");
  EXPECT_EQ(file.Entries()[1].data, std::string("45\0", 3));

  // A rewrite with nothing changed gives the same bytes, and no temporary
  // file is left beside it.
  const std::string before = Read();
  ASSERT_TRUE(SaveSettings(path_, loaded));
  EXPECT_EQ(Read(), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SettingsFile, AsFormattedHasAnEntryOfItsOwnAndPlainNeedsNone) {
  // A file from before the choice existed loads as plain and keeps its
  // three entries when saved again with plain.
  Write(OxpWriter().Text("Edit1_Text", "Form1\\oxPersist1", "10.0.0.7").Bytes());
  FakeWindow w;
  w.as_formatted = true;  // whatever the window showed before
  LoadSettings(path_, w);
  EXPECT_FALSE(w.as_formatted);
  ASSERT_TRUE(SaveSettings(path_, w));
  EXPECT_EQ(OxpFile::Parse(Read()).Find(hollmere::kAsFormattedValue, hollmere::kSettingsKey), nullptr);

  // On, it is stored as "1" and read back; switched off again, "0".
  w.as_formatted = true;
  ASSERT_TRUE(SaveSettings(path_, w));
  EXPECT_EQ(OxpFile::Parse(Read()).FindText("CheckBox1_Checked", "Form1\\oxPersist1"), "1");
  FakeWindow on;
  LoadSettings(path_, on);
  EXPECT_TRUE(on.as_formatted);
  EXPECT_EQ(on.host, "10.0.0.7");
  on.as_formatted = false;
  ASSERT_TRUE(SaveSettings(path_, on));
  EXPECT_EQ(OxpFile::Parse(Read()).FindText("CheckBox1_Checked", "Form1\\oxPersist1"), "0");
  FakeWindow off;
  off.as_formatted = true;
  LoadSettings(path_, off);
  EXPECT_FALSE(off.as_formatted);

  // Anything but "1" is plain.
  Write(OxpWriter().Text("CheckBox1_Checked", "Form1\\oxPersist1", "yes").Bytes());
  FakeWindow other;
  other.as_formatted = true;
  LoadSettings(path_, other);
  EXPECT_FALSE(other.as_formatted);
}

// A file of an earlier version has none of the later settings: each keeps
// its default. A value this version cannot use does too.
TEST_F(SettingsFile, LaterSettingsAbsentOrUnknownKeepTheirDefaults) {
  const hollmere::FeedOptions defaults;
  struct Case {
    const char* after_poll;  // nullptr: no entry
    const char* code_page;
    const char* blank;
    hollmere::FeedOptions expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, defaults},
      {"1", "866", "1", {.next_sheet_after_poll = true, .code_page = 866, .blank_unused_lines = true}},
      {"2", "932", "yes", defaults},  // 932 is no 8-bit page
      {"", "12x", "", defaults},
  };
  for (const Case& c : cases) {
    OxpWriter writer;
    writer.Text("Edit1_Text", "Form1\\oxPersist1", "10.0.0.7");
    if (c.after_poll) writer.Text("AfterPoll", "Form1\\oxPersist1", c.after_poll);
    if (c.code_page) writer.Text("CodePage", "Form1\\oxPersist1", c.code_page);
    if (c.blank) writer.Text("BlankUnusedLines", "Form1\\oxPersist1", c.blank);
    Write(writer.Bytes());
    FakeWindow w;
    LoadSettings(path_, w);
    EXPECT_EQ(w.host, "10.0.0.7");
    EXPECT_EQ(w.Options(), c.expected) << (c.code_page ? c.code_page : "none");
  }
}

TEST_F(SettingsFile, NoFileKeepsTheDefaults) {
  FakeWindow w;
  LoadSettings(path_, w);
  EXPECT_EQ(w.file_name, "");
  EXPECT_EQ(w.poll_rate, "20");
  EXPECT_EQ(w.host, "192.168.1.201");
}

TEST_F(SettingsFile, AnotherProgramsFileIsReadAndItsOtherEntriesKept) {
  const std::string raw("\x00\x01\xFF||++", 7);
  Write(OxpWriter()
            .Text("Edit1_Text", "Form2\\oxPersist1", "other form")
            .Entry("Blob", "Form1\\oxPersist1", 2, raw)
            // Case, doubled and outer backslashes do not matter in keys, nor
            // case in names; the long name is matched by its first 23.
            .Entry("EDIT1_TEXT", "\\form1\\\\OXPERSIST1\\", 1, std::string("10.0.0.7\0", 9), 'Z')
            .Text("JvFilenameEdit1_FileNameXYZ", "Form1\\oxPersist1", "/srv/a.xls")
            .Text("SpinEdit1_Value", "Form1\\oxPersist1", "30")
            .Bytes());

  FakeWindow w;
  LoadSettings(path_, w);
  EXPECT_EQ(w.host, "10.0.0.7");
  EXPECT_EQ(w.file_name, "/srv/a.xls");
  EXPECT_EQ(w.poll_rate, "30");

  w.host = "127.0.0.1";
  ASSERT_TRUE(SaveSettings(path_, w));
  const OxpFile file = OxpFile::Parse(Read());
  ASSERT_EQ(file.Entries().size(), 5u);
  // Other entries first, in their order, unchanged; ours replaced at the end.
  EXPECT_EQ(file.Entries()[0].key, "Form2\\oxPersist1");
  EXPECT_EQ(file.Entries()[0].data, std::string("other form\0", 11));
  EXPECT_EQ(file.Entries()[1].type, hollmere::kOxpBytes);
  EXPECT_EQ(file.Entries()[1].data, raw);
  EXPECT_EQ(file.Entries()[2].name, "JvFilenameEdit1_FileNam");
  EXPECT_EQ(file.Entries()[4].name, "Edit1_Text");
  EXPECT_EQ(file.FindText("Edit1_Text", "Form1\\oxPersist1"), "127.0.0.1");
  EXPECT_EQ(file.FindText("Edit1_Text", "Form2\\oxPersist1"), "other form");
}

TEST_F(SettingsFile, DamagedFileGivesTheValuesReadBeforeTheDamage) {
  const std::string good = OxpWriter()
                               .Text("Edit1_Text", "Form1\\oxPersist1", "10.1.1.1")
                               .Text("SpinEdit1_Value", "Form1\\oxPersist1", "77")
                               .Text("JvFilenameEdit1_FileNam", "Form1\\oxPersist1", "/x.xls")
                               .Bytes();
  const size_t entry = 4 + 24 + 64 + 1 + 4 + 4;  // before the data
  const size_t first_end = 16 + entry + 9;

  struct Case {
    const char* what;
    std::string bytes;
    const char* host;
    const char* rate;
  };
  std::string bad_marker = good;
  bad_marker[first_end + 1] = '-';  // second start marker
  std::string bad_data_marker = good;
  bad_data_marker[first_end + entry - 2] = '+';
  std::string huge_size = good;
  huge_size[first_end + 4 + 24 + 64 + 1 + 3] = '\x7F';  // size past the end
  std::string bad_header = good;
  bad_header[1] = '4';
  const Case cases[] = {
      {"second start marker", bad_marker, "10.1.1.1", "20"},
      {"second data marker", bad_data_marker, "10.1.1.1", "20"},
      {"second size", huge_size, "10.1.1.1", "20"},
      {"header", bad_header, "192.168.1.201", "20"},
      {"cut inside the second entry", good.substr(0, first_end + 50), "10.1.1.1", "20"},
      {"cut inside the header", good.substr(0, 5), "192.168.1.201", "20"},
      {"empty", "", "192.168.1.201", "20"},
  };
  for (const Case& c : cases) {
    Write(c.bytes);
    FakeWindow w;
    LoadSettings(path_, w);
    EXPECT_EQ(w.host, c.host) << c.what;
    EXPECT_EQ(w.poll_rate, c.rate) << c.what;
  }

  // Every truncation of the file reads without harm, and yields a prefix of
  // its entries.
  for (size_t n = 0; n <= good.size(); ++n) {
    const OxpFile file = OxpFile::Parse(std::string_view(good).substr(0, n));
    EXPECT_LE(file.Entries().size(), 3u);
  }
}

TEST_F(SettingsFile, StoredRateIsBroughtIntoRange) {
  const std::pair<const char*, const char*> cases[] = {
      {"99999", "32767"}, {"abc", "5"}, {"3", "5"},   {"-7", "5"},
      {"32767", "32767"}, {"5", "5"},   {"12", "12"}, {"99999999999999", "5"},
      {"", "20"}};
  for (const auto& [stored, applied] : cases) {
    Write(OxpWriter().Text("SpinEdit1_Value", "Form1\\oxPersist1", stored).Bytes());
    FakeWindow w;
    LoadSettings(path_, w);
    EXPECT_EQ(w.poll_rate, applied) << '"' << stored << '"';
  }
}

TEST(OxpFile, NamesLongerThanTwentyThreeCharactersAreCut) {
  OxpFile file;
  file.PutText("ABCDEFGHIJKLMNOPQRSTUVWxyz-long", "K", "v1");
  ASSERT_EQ(file.Entries().size(), 1u);
  EXPECT_EQ(file.Entries()[0].name, "ABCDEFGHIJKLMNOPQRSTUVW");
  EXPECT_EQ(file.FindText("abcdefghijklmnopqrstuvwSOMETHINGELSE", "k"), "v1");
  file.PutText("ABCDEFGHIJKLMNOPQRSTUVW", "K", "v2");  // the same value: replaced
  ASSERT_EQ(file.Entries().size(), 1u);
  EXPECT_EQ(file.FindText("ABCDEFGHIJKLMNOPQRSTUVW", "K"), "v2");

  const std::string bytes = file.Serialize();
  EXPECT_EQ(bytes.size(), 16 + 4 + 24 + 64 + 1 + 4 + 4 + 3 + 16u);
  EXPECT_EQ(bytes[20 + 23], '\0');  // the name field stays zero-terminated
}

TEST(OxpFile, KeysAreNormalised) {
  EXPECT_EQ(hollmere::NormaliseKey("\\Form1\\\\oxPersist1\\"), "Form1\\oxPersist1");
  EXPECT_EQ(hollmere::NormaliseKey("Form1\\oxPersist1"), "Form1\\oxPersist1");
  EXPECT_EQ(hollmere::NormaliseKey("\\"), "");
}

TEST(SettingsPath, TheUsersFileWinsElseTheOneBesideTheProgram) {
  const testing_paths::TempFolder temp("exe");
  const fs::path bin = temp.Path() / "bin", conf = temp.Path() / "conf";
  fs::create_directories(bin);
  ::setenv("XDG_CONFIG_HOME", conf.c_str(), 1);
  const std::string exe = (bin / "brisklet-hollmere").string();
  const std::string beside = (bin / "brisklet-hollmere.oxp").string();
  const std::string user = (conf / "brisklet-hollmere" / "brisklet-hollmere.oxp").string();
  using Files = std::pair<std::string, std::string>;
  const auto choose = [](const std::string& e) {
    const auto f = hollmere::ChooseSettingsFiles(e);
    return Files{f.load, f.save};
  };

  EXPECT_EQ(choose(exe), (Files{beside, beside}));  // neither file yet: beside a writable program
  EXPECT_EQ(hollmere::ChooseSettingsFiles((bin / "tool.bin").string()).load, (bin / "tool.oxp").string());
  ASSERT_TRUE(hollmere::ReplaceFile(beside, "x"));
  EXPECT_EQ(choose(exe), (Files{beside, beside}));
  ASSERT_TRUE(hollmere::ReplaceFile(user, "x"));
  EXPECT_EQ(choose(exe), (Files{user, user}));  // the user's file wins when it exists
  fs::remove(user);

  // A program whose folder it may not write (installed): its file is read,
  // the changes go to the user's file.
  if (::geteuid() != 0) {
    ::chmod(bin.c_str(), 0555);
    EXPECT_EQ(choose(exe), (Files{beside, user}));
    ::chmod(bin.c_str(), 0755);
  }
  // An installed program writes only the user's file, even where it could
  // write its own folder (run by root); a file beside it is still read.
  fs::create_directories(temp.Path() / "share" / "doc" / "brisklet-hollmere");
  EXPECT_EQ(choose(exe), (Files{beside, user}));
  fs::remove(beside);
  EXPECT_EQ(choose(exe), (Files{user, user}));
  fs::remove_all(temp.Path() / "share");

  EXPECT_EQ(choose("/nonexistent-folder/brisklet-hollmere"),
            (Files{(conf / "brisklet-hollmere" / "brisklet-hollmere.oxp").string(),
                   (conf / "brisklet-hollmere" / "brisklet-hollmere.oxp").string()}));

  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  ::setenv("HOME", "/home/op", 1);
  EXPECT_EQ(hollmere::ChooseSettingsFiles("/nonexistent-folder/brisklet-hollmere").save,
            "/home/op/.config/brisklet-hollmere/brisklet-hollmere.oxp");
}

TEST_F(SettingsFile, TheWorkbookPathIsStoredAbsolute) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  FakeWindow w;
  w.file_name = "boards/main.xls";
  ASSERT_TRUE(SaveSettings(path_, w));
  fs::current_path(cwd);
  FakeWindow loaded;
  LoadSettings(path_, loaded);
  EXPECT_EQ(loaded.file_name, (dir_ / "boards/main.xls").string());

  EXPECT_EQ(hollmere::AbsoluteFileName("\"/abs/x.xls\""), "/abs/x.xls");
  EXPECT_EQ(hollmere::AbsoluteFileName(""), "");
  EXPECT_EQ(hollmere::AbsoluteFileName("x.xls"), (cwd / "x.xls").string());
}

TEST_F(SettingsFile, SaveCreatesTheConfigurationFolder) {
  const std::string nested = (dir_ / "conf" / "brisklet-hollmere" / "brisklet-hollmere.oxp").string();
  FakeWindow w;
  ASSERT_TRUE(SaveSettings(nested, w));
  FakeWindow loaded;
  loaded.host = "changed";
  LoadSettings(nested, loaded);
  EXPECT_EQ(loaded.host, "192.168.1.201");
}

}  // namespace
