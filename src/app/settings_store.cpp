/*
 * Keeps the window's settings in a binary file of named entries, and decides which file that is.
 * Loading parses the whole file and passes the values found to the window. Saving checks that the
 * path holds a settings file or nothing, parses the file again, replaces its own entries and
 * writes everything back through a temporary file and a rename, so entries it does not know
 * survive. Names and keys go through the same cutting on parsing, storing and lookup, which is
 * what lets them match. Failures come back as a reason in text or as an empty optional.
 */
#include "app/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/display_codepage.h"
#include "app/scheduler.h"
#include "xls/base/blob.h"
#include "xls/base/text.h"

namespace hollmere {

namespace {

constexpr size_t kHeaderSize = 16;
constexpr std::string_view kStartMarker = "||++";
constexpr std::string_view kDataMarker = "||->";
// One byte less than the field, so that a stored name always keeps a terminating zero.
constexpr size_t kMaxName = kOxpNameSize - 1;
constexpr size_t kMaxKey = kOxpKeySize - 1;

std::string Header() {
  std::string h(kHeaderSize, '\0');
  h[0] = '0';
  h[1] = '3';
  return h;
}

std::string CutName(std::string_view name) { return std::string(name.substr(0, kMaxName)); }

// Normalised before cutting, so backslashes that are dropped anyway do not use up the length.
std::string CutKey(std::string_view key) { return NormaliseKey(key).substr(0, kMaxKey); }

// A zero-terminated field: the characters before the first zero.
std::string FieldText(const uint8_t* bytes, size_t size) {
  // If the field has no zero, find returns its end and the whole field is the text.
  const auto* end = std::find(bytes, bytes + size, uint8_t{0});
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(end - bytes));
}

bool ReadMarker(xls::ByteReader& r, std::string_view marker) {
  const uint8_t* bytes = nullptr;
  return r.Bytes(marker.size(), bytes) &&
         std::string_view(reinterpret_cast<const char*>(bytes), marker.size()) == marker;
}

void PutField(std::string& out, std::string_view text, size_t size) {
  // The field starts as zeros and takes at most size - 1 characters, so it has its fixed width and
  // a terminator however long the text is.
  std::string field(size, '\0');
  std::copy_n(text.begin(), std::min(text.size(), size - 1), field.begin());
  out += field;
}

void PutU32(std::string& out, uint32_t v) {
  // Lowest byte first whatever the machine's own order: 0x0102 is written as 02 01 00 00.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool SameText(std::string_view a, std::string_view b) { return xls::AsciiLower(a) == xls::AsciiLower(b); }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir makes one level only, so the parents are made first; the recursion ends at "/", "." or a
// folder that exists. EEXIST counts as success because another process may create the folder
// between the stat and the mkdir.
bool MakeDirectories(const std::string& dir) {
  if (dir.empty() || dir == "/" || dir == ".") return true;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!MakeDirectories(DirectoryOf(dir))) return false;
  return ::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

std::string NormaliseKey(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  if (!out.empty() && out.front() == '\\') out.erase(0, 1);
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// A wrong start gives a file with no entries. A record that does not read whole ends the parsing,
// and the entries before it are kept.
OxpFile OxpFile::Parse(std::string_view bytes) {
  OxpFile file;
  xls::ByteReader r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const uint8_t* header = nullptr;
  if (!r.Bytes(kHeaderSize, header) || header[0] != '0' || header[1] != '3') return file;

  while (r.Remaining() > 0) {
    const uint8_t* name = nullptr;
    const uint8_t* key = nullptr;
    const uint8_t* data = nullptr;
    OxpEntry entry;
    uint32_t size = 0;
    if (!ReadMarker(r, kStartMarker) || !r.Bytes(kOxpNameSize, name) || !r.Bytes(kOxpKeySize, key) ||
        !r.U8(entry.type) || !r.U32(size) || !ReadMarker(r, kDataMarker) || !r.Bytes(size, data))
      break;
    // A field filled to its last byte is one character longer than any name a lookup can ask for;
    // cutting it here lets Find match it.
    entry.name = CutName(FieldText(name, kOxpNameSize));
    entry.key = CutKey(FieldText(key, kOxpKeySize));
    entry.data.assign(reinterpret_cast<const char*>(data), size);
    file.entries_.push_back(std::move(entry));
  }
  return file;
}

std::string OxpFile::Serialize() const {
  std::string out = Header();
  for (const OxpEntry& e : entries_) {
    out += kStartMarker;
    PutField(out, e.name, kOxpNameSize);
    PutField(out, e.key, kOxpKeySize);
    out += static_cast<char>(e.type);
    PutU32(out, static_cast<uint32_t>(e.data.size()));
    out += kDataMarker;
    out += e.data;
  }
  // The header is repeated as the end mark. It does not begin with the start marker, so Parse
  // stops there without adding an entry.
  out += Header();
  return out;
}

// The first match wins, ignoring ASCII case. The pointer goes into entries_ and must not be used
// after PutText or Add.
const OxpEntry* OxpFile::Find(std::string_view name, std::string_view key) const {
  const std::string n = CutName(name), k = CutKey(key);
  for (const OxpEntry& e : entries_)
    if (SameText(e.name, n) && SameText(e.key, k)) return &e;
  return nullptr;
}

// An entry of another type counts as absent. The text ends at its first zero, which drops the
// terminator PutText adds.
std::optional<std::string> OxpFile::FindText(std::string_view name, std::string_view key) const {
  const OxpEntry* e = Find(name, key);
  if (!e || e->type != kOxpText) return std::nullopt;
  return FieldText(reinterpret_cast<const uint8_t*>(e->data.data()), e->data.size());
}

void OxpFile::PutText(std::string_view name, std::string_view key, std::string_view text) {
  const std::string n = CutName(name), k = CutKey(key);
  // Removes all matches, duplicates and other types included, so exactly one entry is left; it
  // moves to the end of the file.
  std::erase_if(entries_, [&](const OxpEntry& e) { return SameText(e.name, n) && SameText(e.key, k); });
  OxpEntry entry{n, k, kOxpText, std::string(text)};
  entry.data += '\0';
  entries_.push_back(std::move(entry));
}

// Unlike PutText this removes nothing: after adding a duplicate, Find still returns the earlier
// entry.
void OxpFile::Add(OxpEntry entry) {
  entry.name = CutName(entry.name);
  entry.key = CutKey(entry.key);
  entries_.push_back(std::move(entry));
}

std::optional<int32_t> StoredPollRate(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  std::string_view digits = text;
  // from_chars refuses a plus sign, so "+30" loses it here. "+-3" keeps it and fails below instead
  // of being read as -3.
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value < INT32_MIN ||
      value > INT32_MAX)
    value = 0;
  // Unreadable text has become 0 and ends at the minimum, 5, as "3" does. "40000" is held at
  // 32767, but "3000000000" does not fit 32 bits, counts as unreadable and also gives 5.
  return static_cast<int32_t>(std::clamp<int64_t>(value, kMinPollRate, kMaxPollRate));
}

std::string CurrentExecutablePath() {
  char buf[4096];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

SettingsFiles ChooseSettingsFiles(const std::string& executable_path) {
  const std::string dir = DirectoryOf(executable_path);
  // With no slash, rfind returns npos and npos + 1 wraps to 0, so the whole path is the name.
  std::string base = executable_path.substr(executable_path.rfind('/') + 1);
  const size_t dot = base.rfind('.');
  // A dot in first place starts a hidden file's name and is no extension, so it stays.
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  if (base.empty()) base = "brisklet-hollmere";
  base += ".oxp";
  const std::string beside = executable_path.empty() ? std::string() : dir + "/" + base;

  std::string config;
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0]) {
    config = std::string(home) + "/.config";
  } else {
    config = ".";
  }
  const std::string user = config + "/brisklet-hollmere/" + base;

  const auto exists = [](const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
  };
  // An installed program (its documentation folder beside its bin folder,
  // as the install and the package lay it out) never writes beside itself,
  // even where it could (run by root): /usr/bin is no place for one user's
  // settings. A file found there is still read.
  const bool installed = !beside.empty() && exists(dir + "/../share/doc/brisklet-hollmere");
  // Saving writes a new file in the folder and renames it over the old one.
  const bool beside_writable = !beside.empty() && !installed && ::access(dir.c_str(), W_OK) == 0 &&
                               (!exists(beside) || ::access(beside.c_str(), W_OK) == 0);
  // The first path is read, the second written. The user's file comes first because a file beside
  // the program that cannot be written is read from there but saved to the user's folder; from the
  // next start on, that saved copy must win.
  if (exists(user)) return {user, user};
  if (exists(beside)) return {beside, beside_writable ? beside : user};
  const std::string target = beside_writable ? beside : user;
  return {target, target};
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  // An empty file sets the fail bit on ss, not on in, so it comes back as an empty string and not
  // as a read failure.
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* why) {
  // The first failure's reason, as the system words it.
  const auto fail = [why](const char* step) {
    if (why) *why = std::string(step) + ": " + std::strerror(errno);
    return false;
  };
  const std::string dir = DirectoryOf(path);
  if (!MakeDirectories(dir)) return fail("cannot make its folder");
  // The temporary file is in the same folder because rename replaces a file in one step only
  // within one file system. Until then the old file stays whole.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail("cannot create a file beside it");
  const char* step = nullptr;
  for (std::string_view rest = bytes; !step && !rest.empty();) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so one is supplied for the message.
      if (n == 0) errno = ENOSPC;
      step = "cannot write";
    } else {
      rest.remove_prefix(static_cast<size_t>(n));
    }
  }
  // mkstemp creates the file readable by its owner only, hence the fchmod. The fsync comes before
  // the rename so that a crash does not leave the final name on data that never reached the disk.
  if (!step && (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)) step = "cannot write";
  // close may overwrite errno, and the reason reported must be that of the first failure. The
  // unlink below is guarded in the same way.
  const int write_errno = errno;
  const bool closed = ::close(fd) == 0;
  if (step) {
    errno = write_errno;
  } else if (!closed) {
    step = "cannot write";
  }
  if (!step && ::rename(temp.c_str(), path.c_str()) != 0) step = "cannot replace it";
  if (!step) return true;
  const int err = errno;
  ::unlink(temp.c_str());
  errno = err;
  return fail(step);
}

// A relative name is completed with the current folder, since the next start may happen in another
// one. An empty name stays empty, and if the folder cannot be found the name stays relative.
std::string AbsoluteFileName(std::string_view text) {
  std::string name = UnquoteFileName(text);
  if (name.empty() || name.front() == '/') return name;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return name;
  const std::string dir = cwd;
  return dir == "/" ? "/" + name : dir + "/" + name;
}

void LoadSettings(const std::string& path, WindowPort& window) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return;
  const OxpFile file = OxpFile::Parse(*bytes);
  // An empty stored text leaves the control as the form defines it.
  if (auto v = file.FindText(kFileNameValue, kSettingsKey); v && !v->empty()) window.SetFileNameText(*v);
  if (auto v = file.FindText(kPollRateValue, kSettingsKey)) {
    if (auto rate = StoredPollRate(*v)) window.SetPollRateValue(*rate);
  }
  if (auto v = file.FindText(kHostValue, kSettingsKey); v && !v->empty()) window.SetHostText(*v);
  const std::optional<std::string> formatted = file.FindText(kAsFormattedValue, kSettingsKey);
  // Set in every case: a missing entry, or any value but "1", turns it off. The flags below keep
  // their present value instead.
  window.SetAsFormatted(formatted && *formatted == "1");
  // A value this version does not know keeps the default.
  const auto load_flag = [&file](const char* name, bool& flag) {
    if (auto v = file.FindText(name, kSettingsKey); v && (*v == "0" || *v == "1")) flag = *v == "1";
  };
  // The options are fetched, changed and set as a whole, so those without a usable entry keep what
  // the window had.
  FeedOptions options = window.Options();
  load_flag(kAfterPollValue, options.next_sheet_after_poll);
  if (auto v = file.FindText(kCodePageValue, kSettingsKey)) {
    if (const std::optional<int32_t> page = ParseCodePage(*v)) options.code_page = *page;
  }
  load_flag(kBlankLinesValue, options.blank_unused_lines);
  window.SetOptions(options);
}

std::optional<int32_t> ParseCodePage(std::string_view text) {
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // A number alone is not enough: the page must also open, so LoadSettings never sets one that
  // cannot be used.
  if (!DisplayCodePage::Open(value)) return std::nullopt;
  return value;
}

std::string SettingsFileProblem(const std::string& path) {
  const std::string quoted = "'" + path + "'";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "";  // made by the first save, or that says why not
    return quoted + " cannot be used as the settings file: " + std::strerror(errno);
  }
  // The kind of file is checked before opening, because opening a named pipe for reading would
  // wait for a writer.
  if (S_ISDIR(st.st_mode)) return quoted + " is a folder, not a settings file";
  if (!S_ISREG(st.st_mode)) return quoted + " is not a regular file, so not a settings file";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return quoted + " cannot be read, so it may not be a settings file: " + std::strerror(errno);
  char head[kHeaderSize];
  ssize_t n = 0;
  do {
    n = ::read(fd, head, sizeof head);
  } while (n < 0 && errno == EINTR);
  const int err = errno;
  ::close(fd);
  if (n < 0) return quoted + " cannot be read, so it may not be a settings file: " + std::strerror(err);
  // A file cut inside its header is still ours: it holds nothing to keep.
  const std::string header = Header();
  // Only the n bytes read are compared, so an empty file passes with n = 0 and a 5-byte file must
  // match the first five.
  if (std::string_view(head, static_cast<size_t>(n)) == std::string_view(header).substr(0, n)) return "";
  return quoted + " is not a settings file (is it the workbook? that is --workbook); it was not touched";
}

bool SaveSettings(const std::string& path, const WindowPort& window, std::string* why) {
  if (std::string problem = SettingsFileProblem(path); !problem.empty()) {
    // Another file may have taken the settings file's place since the start.
    if (why) *why = std::move(problem);
    return false;
  }
  OxpFile file;
  // Read again at each save, so entries other programs wrote since the start are carried over.
  // With no file at the path, the save starts from an empty one.
  if (const std::optional<std::string> bytes = ReadWholeFile(path)) {
    file = OxpFile::Parse(*bytes);
  } else if (struct stat st{}; ::stat(path.c_str(), &st) == 0) {
    // A file that is there but cannot be read may hold other programs'
    // entries: writing ours alone over it would lose them.
    if (why) *why = "'" + path + "' cannot be read, and may hold settings of other programs";
    return false;
  }
  file.PutText(kFileNameValue, kSettingsKey, AbsoluteFileName(window.FileNameText()));
  // Stored as typed, even below the minimum: "3" is written as 3, and StoredPollRate raises it to
  // 5 on loading.
  file.PutText(kPollRateValue, kSettingsKey, std::to_string(PollRateFromText(window.PollRateText())));
  file.PutText(kHostValue, kSettingsKey, window.HostText());
  // A later setting at its default (plain text, for one) needs no entry
  // unless the file has one, so a file that never had them keeps its
  // entries as they were.
  const auto put_later = [&file](const char* name, bool at_default, const std::string& text) {
    // An entry that exists is rewritten even at the default; otherwise its old value would return
    // at the next load.
    if (!at_default || file.Find(name, kSettingsKey)) file.PutText(name, kSettingsKey, text);
  };
  put_later(kAsFormattedValue, !window.AsFormatted(), window.AsFormatted() ? "1" : "0");
  const FeedOptions options = window.Options(), defaults;
  put_later(kAfterPollValue, options.next_sheet_after_poll == defaults.next_sheet_after_poll,
            options.next_sheet_after_poll ? "1" : "0");
  put_later(kCodePageValue, options.code_page == defaults.code_page, std::to_string(options.code_page));
  put_later(kBlankLinesValue, options.blank_unused_lines == defaults.blank_unused_lines,
            options.blank_unused_lines ? "1" : "0");
  std::string reason;
  if (ReplaceFile(path, file.Serialize(), &reason)) return true;
  if (why) *why = "'" + path + "': " + reason;
  return false;
}

}  // namespace hollmere
