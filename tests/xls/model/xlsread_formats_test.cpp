// The entry point picks the reader by the bytes and names what it cannot
// read: encrypted, binary and other ZIP files each get their own result.
#include <gtest/gtest.h>

#include "support/cfb_builder.h"
#include "support/paths.h"
#include "support/zip_builder.h"
#include "xls/model/workbook.h"
#include "xls/model/xlsread.h"

namespace {

using zip_test::BuildZip;

// Feeds small files built in memory to the reader, first as bytes and then through a file on disk,
// and expects the same result code both ways. No case is a readable workbook, so each one must end
// in its own kind of refusal and leave the workbook without sheets.
TEST(ReadFormats, WhatIsNotReadIsNamed) {
  cfb_test::CfbBuilder encrypted;
  encrypted.AddStream(cfb_test::CfbBuilder::kRoot, u"EncryptionInfo", cfb_test::PatternBytes(200));
  encrypted.AddStream(cfb_test::CfbBuilder::kRoot, u"EncryptedPackage", cfb_test::PatternBytes(5000));
  // An xlsb is a ZIP like xlsx; the content type of its main part tells the two apart.
  const auto xlsb =
      BuildZip({{"[Content_Types].xml",
                 "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
                 "PartName=\"/xl/workbook.bin\" "
                 "ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/>"
                 "</Types>"},
                {"xl/workbook.bin", "\x83\x01\x00"}});
  // The first 40 bytes keep the start of the archive but lose the central directory at its end,
  // hence a damaged part and not a ZIP without a workbook.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
  } cases[] = {
      {"encrypted", encrypted.Build().bytes, xls::rrEncrypted},
      {"xlsb", xlsb, xls::rrBinaryWorkbook},
      {"other zip", BuildZip({{"a.txt", "a"}}), xls::rrNoWorkbookInZip},
      {"truncated zip", std::vector<uint8_t>(xlsb.begin(), xlsb.begin() + 40), xls::rrDamagedPart},
      {"plain text", {'a', 'b', 'c'}, xls::rrNotCompound},
      {"xml that is no spreadsheet", {'<', 'a', '/', '>'}, xls::rrNotCompound},
  };
  testing_paths::TempFolder folder("formats");
  for (const Case& c : cases) {
    // Each road gets a new workbook, so the second result cannot rest on state left by the first.
    xls::XLSRef<xls::TXLSWorkbook> from_bytes(new xls::TXLSWorkbook());
    std::string error;
    EXPECT_EQ(xls::ReadWorkbookBytes(*from_bytes, c.bytes.data(), c.bytes.size(), nullptr, &error), c.result)
        << c.name;
    // The file road gives the same, whatever the file is called.
    xls::XLSRef<xls::TXLSWorkbook> from_file(new xls::TXLSWorkbook());
    EXPECT_EQ(from_file->Open(folder.Write("book.xls", c.bytes)), c.result) << c.name;
    EXPECT_EQ(from_file->Sheets()->Count(), 0) << c.name;
    if (c.result == xls::rrDamagedPart) {
      EXPECT_FALSE(from_file->OpenError.empty()) << c.name;
    }
  }
}

}  // namespace
