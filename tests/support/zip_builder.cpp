/*
 * Builds ZIP archives, and .xlsx packages on top of them, entirely in memory. BuildXlsx writes the
 * XML of the package as text, collects it as a list of parts and hands that to BuildZip, which
 * lets libzip write into a growing buffer and copies the result out. The libzip calls that build
 * the archive throw on failure, so a broken fixture stops the test early.
 */
#include "support/zip_builder.h"

#include <zip.h>

#include <cstdio>
#include <stdexcept>

namespace zip_test {

std::vector<uint8_t> BuildZip(const std::vector<Part>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) throw std::runtime_error("zip_source_buffer_create");
  // The archive takes over one reference to the buffer and drops it on closing; this second one
  // keeps the written bytes reachable until zip_source_free below.
  zip_source_keep(buffer);  // read back after the archive is closed
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source");
  for (const Part& p : parts) {
    // The last argument 0 tells libzip not to free the data. It is not copied either: libzip reads
    // it in zip_close, so `parts` must stay unchanged until then.
    zip_source_t* data = zip_source_buffer(archive, p.data.data(), p.data.size(), 0);
    // Without the overwrite flag a second part of the same name is refused, which ends in the
    // exception below.
    const zip_int64_t index = zip_file_add(archive, p.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip_file_add " + p.name);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             p.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
  }
  // Compression and writing happen here, not when the parts are added.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  std::vector<uint8_t> bytes;
  if (zip_source_open(buffer) == 0) {
    // The position at the end is the size: seek there, ask, then go back to the start to read.
    zip_source_seek(buffer, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

// The number n, counted from 1, ties each sheet together: the second one is sheet2.xml, sheetId 2
// and rId2 in the workbook, its relationships and the content types. Names and cell XML are
// inserted as they are, so the caller must escape characters such as & and <.
std::vector<uint8_t> BuildXlsx(const std::vector<std::pair<std::string, std::string>>& sheets,
                               const std::vector<Part>& extra, const std::string& workbook_extra) {
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  // `workbook_extra` lands ahead of the sheets element, the place for elements like workbookPr
  // that the schema wants first.
  std::string workbook =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
      workbook_extra + "<sheets>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  std::vector<Part> parts;
  for (size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    types +=
        "<Override PartName=\"/xl/worksheets/sheet" + n +
        ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    workbook += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" +
            n + ".xml\"/>";
    parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                     "<sheetData>" +
                         sheets[i].second + "</sheetData></worksheet>"});
  }
  types += "</Types>";
  workbook += "</sheets></workbook>";
  for (const Part& p : extra) {
    // Shared strings and styles are found through a relationship, so these two names get one.
    // Their ids end in a letter and cannot collide with rId1, rId2 and so on. Other extra parts
    // are only stored in the archive.
    if (p.name == "xl/sharedStrings.xml")
      rels +=
          "<Relationship Id=\"rIdS\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
          "Target=\"sharedStrings.xml\"/>";
    if (p.name == "xl/styles.xml")
      rels +=
          "<Relationship Id=\"rIdY\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"styles.xml\"/>";
  }
  rels += "</Relationships>";
  std::vector<Part> all = {
      {"[Content_Types].xml", types},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
       "Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", workbook},
      {"xl/_rels/workbook.xml.rels", rels},
  };
  // Sheets follow the fixed parts and extras come last, so an extra part cannot replace one of the
  // generated parts: its name would be a duplicate.
  all.insert(all.end(), parts.begin(), parts.end());
  all.insert(all.end(), extra.begin(), extra.end());
  return BuildZip(all);
}

}  // namespace zip_test
