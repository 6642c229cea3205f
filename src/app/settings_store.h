// The settings file: the three window settings kept between runs, in a file
// of keyed entries that other programs may share (their entries survive).
//
// Layout, all integers little-endian: a 16-byte header ("03" and 14 zero
// bytes); per entry "||++", a 24-byte name and a 64-byte key (each
// zero-terminated), a type byte (1 text, 2 raw bytes), a 32-bit data size,
// "||->" and the data (text: the characters and a zero); the header again
// as trailer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_port.h"

namespace hollmere {

inline constexpr char kSettingsKey[] = "Form1\\oxPersist1";
inline constexpr char kFileNameValue[] = "JvFilenameEdit1_FileName";  // kept as its first 23 characters
inline constexpr char kPollRateValue[] = "SpinEdit1_Value";
inline constexpr char kHostValue[] = "Edit1_Text";
// "As formatted" (CheckBox1): "1" on, anything else or no entry plain, so
// that files written before it existed keep their boards' look.
inline constexpr char kAsFormattedValue[] = "CheckBox1_Checked";
// Later settings, each absent from older files (and then at its default).
inline constexpr char kAfterPollValue[] = "AfterPoll";          // "0" sheet 1 again, "1" the next sheet
inline constexpr char kCodePageValue[] = "CodePage";            // the display's code page, decimal
inline constexpr char kBlankLinesValue[] = "BlankUnusedLines";  // "0" or "1"

inline constexpr uint8_t kOxpText = 1;
inline constexpr uint8_t kOxpBytes = 2;
inline constexpr size_t kOxpNameSize = 24;
inline constexpr size_t kOxpKeySize = 64;

struct OxpEntry {
  std::string name;  // at most 23 characters
  std::string key;   // normalised, at most 63 characters
  uint8_t type = kOxpText;
  std::string data;  // the data bytes as stored (text: with its zero)
};

// Doubled backslashes become one; one leading and one trailing backslash go.
std::string NormaliseKey(std::string_view key);

class OxpFile {
 public:
  // Reads what the bytes hold up to the first thing that does not fit the
  // layout (a wrong header gives nothing; a damaged entry ends the list).
  static OxpFile Parse(std::string_view bytes);
  std::string Serialize() const;

  const std::vector<OxpEntry>& Entries() const { return entries_; }
  // Names and keys compare without regard to ASCII case, names by their
  // first 23 characters.
  const OxpEntry* Find(std::string_view name, std::string_view key) const;
  std::optional<std::string> FindText(std::string_view name, std::string_view key) const;
  // Replaces the value: any entry of that name and key goes, the new one is
  // appended.
  void PutText(std::string_view name, std::string_view key, std::string_view text);
  void Add(OxpEntry entry);

 private:
  std::vector<OxpEntry> entries_;
};

// The value given to SpinEdit1 from a stored text: decimal, 0 for anything
// that is no number, then brought into 5..32767; nothing for an empty text.
std::optional<int32_t> StoredPollRate(std::string_view text);

// Where the settings are read from and written to. For an executable
// <folder>/<name>, the file beside it is <folder>/<name>.oxp (extension of
// the name replaced) and the user's is <$XDG_CONFIG_HOME, else
// ~/.config>/brisklet-hollmere/<name>.oxp. The user's file wins when it
// exists, else the one beside the executable when it exists; a file beside
// a program that may not write there (an installed one) is still read, and
// the changes go to the user's file, which wins from then on. With neither
// file, the settings go beside the executable where its folder is
// writable, else to the user's file.
struct SettingsFiles {
  std::string load;
  std::string save;
};
SettingsFiles ChooseSettingsFiles(const std::string& executable_path);
// The path of the running executable ("" if unknown).
std::string CurrentExecutablePath();

// The workbook path as it is kept: one pair of surrounding quotes removed
// and a relative path taken from the current folder at this moment; "" stays "".
std::string AbsoluteFileName(std::string_view text);

// A code page number that a display may use (DisplayCodePages), else nothing.
std::optional<int32_t> ParseCodePage(std::string_view text);

// Applies what the file at `path` holds to the window; no file, an
// unreadable or a damaged one applies what could be read, never throws.
void LoadSettings(const std::string& path, WindowPort& window);
// Rewrites the file with the window's settings, keeping every other
// entry. Writes a new file beside it and renames it over the old one, so a
// failed save leaves the old settings whole. Never writes over a file that
// SettingsFileProblem refuses. False if it could not, with the reason in
// `why` when given.
bool SaveSettings(const std::string& path, const WindowPort& window, std::string* why = nullptr);

// Why the file at `path` must not be written over by a save, as one line
// naming it; "" when it may: it is absent, empty, or begins as a settings
// file does. A slip on the command line (--settings board.xls) must never
// turn a workbook into a settings file.
std::string SettingsFileProblem(const std::string& path);

// Whole-file helpers (also used by the tests).
std::optional<std::string> ReadWholeFile(const std::string& path);
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* why = nullptr);

}  // namespace hollmere
