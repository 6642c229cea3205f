// The parts of an Open XML workbook in the order they depend on each other:
// the workbook part and its relationships (which sheets, in which order,
// where their parts are), the shared strings, the styles, then each
// worksheet.
#include "xls/read/ooxml/ooxml_reader.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "xls/read/ooxml/ooxml_parts.h"
#include "xls/read/ooxml/ooxml_text.h"
#include "xls/read/xf_key.h"
#include "xls/read/xlsread_target.h"
#include "xls/read/xml_stream.h"
#include "xls/read/zip_archive.h"

namespace xls {

const std::vector<std::pair<std::string, int>>& OoxmlNamespaces() {
  static const std::vector<std::pair<std::string, int>> kNamespaces = {
      {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", onMain},
      {"http://purl.oclc.org/ooxml/spreadsheetml/main", onMain},
      {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", onRelationships},
      {"http://purl.oclc.org/ooxml/officeDocument/relationships", onRelationships},
      {"http://schemas.openxmlformats.org/package/2006/relationships", onPackageRels},
      {"http://schemas.openxmlformats.org/markup-compatibility/2006", onCompatibility},
  };
  return kNamespaces;
}

namespace {

// The sheets of a workbook are worksheets; chart sheets, dialog sheets and
// macro sheets are no screens of the display (a .xls reads them the same).
constexpr int kMaxSheets = 4096;

// The folder of a part ("xl/" of "xl/workbook.xml").
std::string FolderOf(const std::string& part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship's target resolved against the folder of its source part:
// "worksheets/sheet1.xml" of "xl/workbook.xml" is "xl/worksheets/sheet1.xml",
// "/xl/x.xml" is from the root, ".." climbs.
std::string ResolveTarget(const std::string& source_part, std::string_view target) {
  std::string path = target.empty() || target.front() != '/' ? FolderOf(source_part) : std::string();
  if (!target.empty() && target.front() == '/') target.remove_prefix(1);
  while (!target.empty()) {
    const size_t slash = target.find('/');
    const std::string_view piece = target.substr(0, slash);
    if (piece == "..") {
      if (!path.empty()) path.pop_back();
      const size_t up = path.rfind('/');
      path.erase(up == std::string::npos ? 0 : up + 1);
    } else if (piece != "." && !piece.empty()) {
      path.append(piece);
      if (slash != std::string_view::npos) path.push_back('/');
    }
    if (slash == std::string_view::npos) break;
    target.remove_prefix(slash + 1);
  }
  return path;
}

std::string RelsPartOf(const std::string& part) {
  const std::string folder = FolderOf(part);
  return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

struct TRelationship {
  std::string type;  // the last piece of the type URI: "worksheet", "styles"...
  std::string target;
};

class TRelsReader final : public TXmlHandler {
 public:
  std::map<std::string, TRelationship> by_id;
  bool StartElement(const TXmlName& name, const TXmlAttributes& a) override {
    if (!name.Is(onPackageRels, "Relationship") || a.Get(kXmlNoNamespace, "TargetMode") == "External")
      return true;
    const std::string_view type = a.Get(kXmlNoNamespace, "Type");
    const size_t slash = type.rfind('/');
    by_id[std::string(a.Get(kXmlNoNamespace, "Id"))] = {
        std::string(slash == std::string_view::npos ? type : type.substr(slash + 1)),
        std::string(a.Get(kXmlNoNamespace, "Target"))};
    return true;
  }
  bool EndElement(const TXmlName&) override { return true; }
};

// What the workbook-level parts give the sheets.
struct TOoxmlBook {
  explicit TOoxmlBook(IXLSReadTarget& t) : target(t) {}
  IXLSReadTarget& target;
  uint32_t shared_count = 0;
  // The texts of the shared strings, kept only where the target does not
  // keep them itself.
  std::vector<std::u16string> shared_texts;
  uint32_t xf_count = 0;
};

struct TSheetEntry {
  std::u16string name;
  std::string rel_id;
};

struct TNameEntry {
  std::u16string name;
  int local_sheet = -1;  // 0-based among the workbook's <sheet>s; -1 the whole workbook
  std::string text;
};

class TWorkbookReader final : public TXmlHandler {
 public:
  bool date1904 = false;
  std::vector<TSheetEntry> sheets;
  std::vector<TNameEntry> names;

  bool Text(std::string_view t) override {
    if (in_name_) names.back().text.append(t);
    return true;
  }

  bool StartElement(const TXmlName& name, const TXmlAttributes& a) override {
    if (name.ns != onMain) return true;
    if (name.local == "workbookPr") {
      const std::string_view v = a.Get(kXmlNoNamespace, "date1904");
      date1904 = v == "1" || v == "true";
    } else if (name.local == "sheet") {
      // Hidden and very hidden sheets are sheets all the same, as in a .xls.
      sheets.push_back(
          {OoxmlText(a.Get(kXmlNoNamespace, "name")), std::string(a.Get(onRelationships, "id"))});
    } else if (name.local == "definedName") {
      TNameEntry& n = names.emplace_back();
      n.name = OoxmlText(a.Get(kXmlNoNamespace, "name"));
      const std::string_view local = a.Get(kXmlNoNamespace, "localSheetId");
      int id = -1;
      if (!local.empty() && std::from_chars(local.data(), local.data() + local.size(), id).ec != std::errc())
        id = -1;
      n.local_sheet = id;
      in_name_ = true;
    }
    return true;
  }
  bool EndElement(const TXmlName& name) override {
    if (name.Is(onMain, "definedName")) in_name_ = false;
    return true;
  }

 private:
  bool in_name_ = false;
};

// The shared strings: each <si> one text, its rich-text runs joined and
// its phonetic runs (<rPh>) left out.
class TStringsReader final : public TXmlHandler {
 public:
  explicit TStringsReader(TOoxmlBook& book) : book_(book) {}
  bool StartElement(const TXmlName& name, const TXmlAttributes&) override {
    if (name.ns != onMain) return true;
    if (name.local == "si") {
      in_item_ = true;
      text_.clear();
    } else if (name.local == "rPh") {
      ++phonetic_;
    } else if (name.local == "t" && in_item_ && phonetic_ == 0) {
      collect_ = true;
    }
    return true;
  }
  bool EndElement(const TXmlName& name) override {
    if (name.ns != onMain) return true;
    if (name.local == "t") {
      collect_ = false;
    } else if (name.local == "rPh") {
      if (phonetic_ > 0) --phonetic_;
    } else if (name.local == "si") {
      in_item_ = false;
      const std::u16string text = OoxmlText(text_);
      const uint32_t number = book_.shared_count++;
      if (!book_.target.AddSharedString(number, text)) {
        book_.shared_texts.resize(number);
        book_.shared_texts.push_back(text);
      }
    }
    return true;
  }
  bool Text(std::string_view t) override {
    if (collect_) text_.append(t);
    return true;
  }

 private:
  TOoxmlBook& book_;
  bool in_item_ = false;
  bool collect_ = false;
  int phonetic_ = 0;
  std::string text_;
};

// The styles the display needs: number formats and, of each cell format,
// its number format and alignment.
class TStylesReader final : public TXmlHandler {
 public:
  explicit TStylesReader(TOoxmlBook& book) : book_(book) {}
  bool StartElement(const TXmlName& name, const TXmlAttributes& a) override {
    if (name.ns != onMain) return true;
    const std::string_view l = name.local;
    if (l == "numFmt") {
      uint32_t id = 0;
      if (Number(a.Get(kXmlNoNamespace, "numFmtId"), id) && id <= 0xFFFF)
        book_.target.SetNumberFormat(static_cast<uint16_t>(id),
                                     OoxmlText(a.Get(kXmlNoNamespace, "formatCode")));
    } else if (l == "cellXfs") {
      in_cell_xfs_ = true;
    } else if (l == "xf" && in_cell_xfs_) {
      in_xf_ = true;
      uint32_t id = 0;
      format_ =
          Number(a.Get(kXmlNoNamespace, "numFmtId"), id) && id <= 0xFFFF ? static_cast<uint16_t>(id) : 0;
      horizontal_ = hcGeneral;
      wrap_ = false;
    } else if (l == "alignment" && in_xf_) {
      horizontal_ = Horizontal(a.Get(kXmlNoNamespace, "horizontal"));
      const std::string_view w = a.Get(kXmlNoNamespace, "wrapText");
      wrap_ = w == "1" || w == "true";
    }
    return true;
  }
  bool EndElement(const TXmlName& name) override {
    if (name.ns != onMain) return true;
    if (name.local == "cellXfs") {
      in_cell_xfs_ = false;
    } else if (name.local == "xf" && in_xf_) {
      in_xf_ = false;
      // Positions stop where the model's XF indexes do.
      if (kFirstReaderXF + book_.xf_count > 0xFFFF) return true;
      const std::u16string key = BuildCellXFKey(format_, horizontal_, wrap_);
      // The first cell format is every unformatted cell's: XF 15 too.
      if (book_.xf_count == 0) book_.target.SetXF(15, key);
      book_.target.SetXF(static_cast<int>(kFirstReaderXF + book_.xf_count), key);
      ++book_.xf_count;
    }
    return true;
  }

 private:
  static bool Number(std::string_view s, uint32_t& v) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty();
  }
  static TXLSHorizontalCode Horizontal(std::string_view h) {
    static constexpr struct {
      std::string_view name;
      TXLSHorizontalCode code;
    } kCodes[] = {
        {"left", hcLeft},
        {"center", hcCenter},
        {"right", hcRight},
        {"fill", hcFill},
        {"justify", hcJustify},
        {"centerContinuous", hcCenterAcross},
        {"distributed", hcDistributed},
    };
    for (const auto& c : kCodes)
      if (c.name == h) return c.code;
    return hcGeneral;
  }

  TOoxmlBook& book_;
  bool in_cell_xfs_ = false;
  bool in_xf_ = false;
  uint16_t format_ = 0;
  TXLSHorizontalCode horizontal_ = hcGeneral;
  bool wrap_ = false;
};

bool ParsePart(const TXLSZipArchive& archive, const std::string& part, TXmlHandler& handler, bool required,
               std::string& error) {
  const TXLSZipEntry* entry = archive.Find(part);
  if (entry == nullptr) {
    if (required) error = "the part '" + part + "' is missing";
    return !required;
  }
  TXmlParser parser(handler, OoxmlNamespaces());
  if (parser.ParseEntry(archive, *entry)) return true;
  error = parser.Error();
  return false;
}

// A parsed sheet waiting for its turn.
struct TSheetJob {
  std::string part;
  TOoxmlSheetLog log;
  std::string error;
  bool ok = false;
  bool done = false;
};

// Sheets are parsed at once on a few threads (inflating and parsing is
// nearly all of the time an .xlsx takes), each with its own handle on the
// archive, while this thread reads the shared strings and then hands the
// sheets to the target in order as they are done.
class TSheetPool {
 public:
  TSheetPool(const TXLSZipArchive& archive, const TOoxmlSheetContext& context, std::vector<TSheetJob>& jobs)
      : archive_(archive), context_(context), jobs_(jobs) {
    context_.cancel = &cancel_;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t wanted = std::min<size_t>({jobs.size(), kMaxThreads, cores});
    // Each thread reads through a handle of its own. Where no second handle
    // or no thread can be had (no /proc, a limit on threads), the sheets
    // are parsed here as they are waited for.
    for (size_t i = 0; i < wanted; ++i) {
      std::string ignored;
      std::unique_ptr<TXLSZipArchive> handle = archive_.Reopen(ignored);
      if (!handle) break;
      TXLSZipArchive* h = handle.get();
      try {
        threads_.emplace_back([this, h] { work(*h); });
      } catch (const std::system_error&) {
        break;
      }
      handles_.push_back(std::move(handle));
    }
  }
  // Every thread is finished with the jobs before they go.
  ~TSheetPool() {
    cancel_ = true;
    for (std::thread& t : threads_) t.join();
  }
  TSheetPool(const TSheetPool&) = delete;
  TSheetPool& operator=(const TSheetPool&) = delete;

  // Job i, parsed.
  TSheetJob& Wait(size_t i) {
    if (threads_.empty()) {
      parse(archive_, jobs_[i]);
      return jobs_[i];
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return jobs_[i].done; });
    return jobs_[i];
  }

 private:
  static constexpr size_t kMaxThreads = 4;

  void parse(const TXLSZipArchive& archive, TSheetJob& job) {
    TOoxmlSheetLog log;
    std::string error;
    bool ok = false;
    try {
      ok = ParseOoxmlSheet(archive, job.part, context_, log, error);
    } catch (const std::exception& e) {
      error = std::string("'") + job.part + "': " + e.what();
    }
    {
      std::lock_guard lock(mutex_);
      job.log = std::move(log);
      job.error = std::move(error);
      job.ok = ok;
      job.done = true;
    }
    done_.notify_all();
  }

  void work(const TXLSZipArchive& handle) {
    for (;;) {
      const size_t i = next_.fetch_add(1);
      if (i >= jobs_.size()) return;
      parse(handle, jobs_[i]);
    }
  }

  const TXLSZipArchive& archive_;
  TOoxmlSheetContext context_;
  std::vector<TSheetJob>& jobs_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::unique_ptr<TXLSZipArchive>> handles_;
  std::vector<std::thread> threads_;  // last: joined before the rest goes
};

}  // namespace

int ReadOoxmlWorkbook(const TXLSZipArchive& archive, const std::string& workbook_part, IXLSReadTarget& target,
                      std::string& error) {
  TOoxmlBook book(target);
  TWorkbookReader workbook;
  if (!ParsePart(archive, workbook_part, workbook, true, error)) return rrDamagedPart;
  TRelsReader rels;
  if (!ParsePart(archive, RelsPartOf(workbook_part), rels, true, error)) return rrDamagedPart;

  target.SetDateMode1904(workbook.date1904);
  // The sheets first, so that formulas can name any of them.
  std::vector<TSheetJob> jobs;
  std::vector<int> worksheet_of;  // per <sheet>: its 1-based worksheet, 0 for none
  for (const TSheetEntry& s : workbook.sheets) {
    worksheet_of.push_back(0);
    const auto it = rels.by_id.find(s.rel_id);
    if (it == rels.by_id.end()) {
      error = "the sheet '" + std::string(s.rel_id) + "' of '" + workbook_part + "' has no relationship";
      return rrDamagedPart;
    }
    if (it->second.type != "worksheet") continue;
    if (static_cast<int>(jobs.size()) >= kMaxSheets) break;
    target.AddWorksheet(s.name);
    jobs.emplace_back().part = ResolveTarget(workbook_part, it->second.target);
    worksheet_of.back() = static_cast<int>(jobs.size());
  }
  // The names once the sheets they name exist, and before the formulas
  // that use them. A built-in name ("_xlnm.Print_Area") goes by its usual
  // name; a name of a chart sheet has no sheet here and is left out.
  for (const TNameEntry& n : workbook.names) {
    int sheet = 0;
    if (n.local_sheet >= 0) {
      if (static_cast<size_t>(n.local_sheet) >= worksheet_of.size() || worksheet_of[n.local_sheet] == 0)
        continue;
      sheet = worksheet_of[n.local_sheet];
    }
    constexpr std::u16string_view kBuiltIn = u"_xlnm.";
    const bool builtin = n.name.compare(0, kBuiltIn.size(), kBuiltIn) == 0;
    target.AddDefinedNameText(builtin ? n.name.substr(kBuiltIn.size()) : n.name, sheet, builtin,
                              OoxmlFormulaToEngine(n.text));
  }
  // The styles before the sheets, which need to know which formats exist.
  for (const auto& [id, rel] : rels.by_id) {
    if (rel.type == "styles") {
      TStylesReader styles(book);
      if (!ParsePart(archive, ResolveTarget(workbook_part, rel.target), styles, true, error))
        return rrDamagedPart;
    }
  }
  TOoxmlSheetContext context;
  context.date1904 = workbook.date1904;
  context.xf_count = book.xf_count;
  TSheetPool pool(archive, context, jobs);
  for (const auto& [id, rel] : rels.by_id) {
    if (rel.type == "sharedStrings") {
      TStringsReader strings(book);
      if (!ParsePart(archive, ResolveTarget(workbook_part, rel.target), strings, true, error))
        return rrDamagedPart;
    }
  }
  uint64_t beyond = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    TSheetJob& job = pool.Wait(i);
    if (!job.ok) {
      error = job.error;
      return rrDamagedPart;
    }
    if (!ReplayOoxmlSheet(job.log, static_cast<int>(i + 1), target, book.shared_count, book.shared_texts,
                          error))
      return rrDamagedPart;
    beyond += job.log.cells_beyond;
    job.log = TOoxmlSheetLog();  // its memory goes now
  }
  if (beyond > 0) target.SetCellsBeyondExtent(beyond);
  return rrOk;
}

}  // namespace xls
