// The ZIP reader on archives built in the test: what it lists and streams,
// and how it fails on truncated, damaged and inflating-without-end input.
#include "xls/read/zip_archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/paths.h"
#include "support/zip_builder.h"

namespace {

using xls::TXLSZipArchive;
using zip_test::BuildZip;

std::unique_ptr<TXLSZipArchive> Open(const std::vector<uint8_t>& bytes, std::string& error,
                                     xls::TXLSZipLimits limits = {}) {
  return TXLSZipArchive::OpenBytes(bytes.data(), bytes.size(), error, limits);
}

TEST(ZipArchive, ListsAndStreamsEntriesInChunks) {
  std::string big(300 * 1024, 'x');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  const auto bytes = BuildZip({{"mimetype", "text/plain", true}, {"Dir/Big.xml", big}});
  std::string error;
  auto archive = Open(bytes, error);
  ASSERT_TRUE(archive) << error;
  ASSERT_EQ(archive->Entries().size(), 2u);
  EXPECT_EQ(archive->Entries()[1].size, big.size());
  // Part names of a package are case-insensitive; a leading '/' is the root.
  const xls::TXLSZipEntry* entry = archive->Find("/dir/big.XML");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(archive->Find("nothing.xml"), nullptr);
  std::string read;
  size_t chunks = 0;
  ASSERT_TRUE(archive->Read(
      *entry,
      [&](const char* data, size_t size) {
        ++chunks;
        EXPECT_LE(size, 64u * 1024);
        read.append(data, size);
        return true;
      },
      error))
      << error;
  EXPECT_EQ(read, big);
  EXPECT_GT(chunks, 1u);
}

// Cut anywhere, an archive fails to open or fails to read its entry: never
// gives other bytes, never hangs.
TEST(ZipArchive, TruncatedArchiveFailsWithAReason) {
  const std::string text(5000, 'q');
  const auto bytes = BuildZip({{"a.xml", text}, {"b.xml", "<b/>"}});
  for (size_t cut :
       {size_t{0}, size_t{3}, size_t{30}, bytes.size() / 2, bytes.size() - 22, bytes.size() - 1}) {
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    std::string error;
    auto archive = Open(part, error);
    if (!archive) {
      EXPECT_NE(error.find("ZIP archive"), std::string::npos) << cut << ": " << error;
      continue;
    }
    // The directory survived (a cut inside its comment): the data must not.
    std::string out;
    const xls::TXLSZipEntry* a = archive->Find("a.xml");
    if (a != nullptr && archive->ReadAll(*a, out, error)) {
      EXPECT_EQ(out, text) << cut;
    }
  }
  std::string error;
  EXPECT_FALSE(Open({}, error));
  EXPECT_EQ(error, "a truncated or damaged ZIP archive: its directory at the end is missing");
}

TEST(ZipArchive, DamagedDataFailsItsEntry) {
  const std::string text(20000, 'z');
  auto bytes = BuildZip({{"a.xml", text, true}});
  bytes[100] ^= 0x55;  // inside the stored data: the checksum no longer matches
  std::string error;
  auto archive = Open(bytes, error);
  ASSERT_TRUE(archive) << error;
  std::string out;
  EXPECT_FALSE(archive->ReadAll(archive->Entries()[0], out, error));
  EXPECT_NE(error.find("'a.xml'"), std::string::npos) << error;
  EXPECT_NE(error.find("checksum"), std::string::npos) << error;
}

// A part that inflates a thousandfold stops at the ratio; one past the size
// limit stops at the size, whatever the directory says about it.
TEST(ZipArchive, InflationIsBounded) {
  const std::string zeros(24u << 20, '\0');  // deflates about 1,030 : 1
  const auto bytes = BuildZip({{"bomb.xml", zeros}, {"small.xml", std::string(4096, '\0')}});
  struct Case {
    const char* name;
    xls::TXLSZipLimits limits;
    const char* part;
    const char* expected;  // in the error; null: reads
  } cases[] = {
      {"default limits, bomb", {}, "bomb.xml", "times its compressed size"},
      {"default limits, small part below the floor", {}, "small.xml", nullptr},
      {"size limit", {1u << 20, 100000, 1u << 20}, "bomb.xml", "larger than 1 MB"},
      {"generous ratio", {1u << 30, 100000, 1u << 20}, "bomb.xml", nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    auto archive = Open(bytes, error, c.limits);
    ASSERT_TRUE(archive) << error;
    size_t total = 0;
    const bool ok = archive->Read(
        *archive->Find(c.part),
        [&](const char*, size_t size) {
          total += size;
          return true;
        },
        error);
    if (c.expected == nullptr) {
      EXPECT_TRUE(ok) << c.name << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
      EXPECT_LE(total, zeros.size()) << c.name;
    }
  }
}

// Parts read many times (a workbook naming one part for every sheet) stop
// at the archive's total, over every handle reopened from it.
TEST(ZipArchive, TheTotalInflatedIsBoundedOverAllHandles) {
  const auto bytes = BuildZip({{"a.xml", std::string(400000, 'a')}});
  xls::TXLSZipLimits limits;
  limits.max_total_size = 1u << 20;
  std::string error;
  auto archive = TXLSZipArchive::OpenBytes(bytes.data(), bytes.size(), error, limits);
  ASSERT_TRUE(archive) << error;
  auto second = archive->Reopen(error);
  ASSERT_TRUE(second) << error;
  std::string out;
  EXPECT_TRUE(archive->ReadAll(archive->Entries()[0], out, error)) << error;
  EXPECT_TRUE(second->ReadAll(second->Entries()[0], out, error)) << error;
  EXPECT_FALSE(archive->ReadAll(archive->Entries()[0], out, error));
  EXPECT_NE(error.find("past 1 MB in all"), std::string::npos) << error;
}

// A directory that understates the size changes nothing: the bytes
// inflated are counted.
TEST(ZipArchive, UnderstatedSizeIsBoundedToo) {
  auto bytes = BuildZip({{"bomb.xml", std::string(24u << 20, '\0')}});
  for (size_t i = 0; i + 28 < bytes.size(); ++i) {
    if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2) {
      bytes[i + 24] = 100, bytes[i + 25] = 0, bytes[i + 26] = 0, bytes[i + 27] = 0;  // central size
    } else if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 3 && bytes[i + 3] == 4) {
      bytes[i + 22] = 100, bytes[i + 23] = 0, bytes[i + 24] = 0, bytes[i + 25] = 0;  // local size
    }
  }
  std::string error;
  auto archive = TXLSZipArchive::OpenBytes(bytes.data(), bytes.size(), error);
  ASSERT_TRUE(archive) << error;
  EXPECT_EQ(archive->Entries()[0].size, 100u);
  size_t total = 0;
  EXPECT_FALSE(archive->Read(
      archive->Entries()[0],
      [&](const char*, size_t size) {
        total += size;
        return true;
      },
      error));
  EXPECT_LT(total, size_t{24} << 20);
  EXPECT_FALSE(error.empty());
}

// A second handle reads the same archive, also when the path has been
// given to another file since (a workbook saved again between the two).
TEST(ZipArchive, ReopenReadsTheSameArchive) {
  const auto first = BuildZip({{"a.xml", "first"}});
  const auto second = BuildZip({{"a.xml", "second, saved later"}});
  testing_paths::TempFolder folder("zip-reopen");
  const std::string path = folder.Write("book.xlsx", first);
  std::string error;
  auto archive = TXLSZipArchive::OpenFile(path, error);
  ASSERT_TRUE(archive) << error;
  const std::string replacement = folder.Write("new.xlsx", second);
  ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
  const auto from_bytes = TXLSZipArchive::OpenBytes(first.data(), first.size(), error);
  ASSERT_TRUE(from_bytes) << error;
  std::vector<std::unique_ptr<TXLSZipArchive>> handles;
  handles.push_back(archive->Reopen(error));
  handles.push_back(from_bytes->Reopen(error));
  for (const auto& handle : handles) {
    ASSERT_TRUE(handle) << error;
    std::string out;
    ASSERT_TRUE(handle->ReadAll(*handle->Find("a.xml"), out, error)) << error;
    EXPECT_EQ(out, "first");
  }
}

TEST(ZipArchive, NotAZip) {
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  EXPECT_FALSE(xls::LooksLikeZip(text.data(), text.size()));
  std::string error;
  EXPECT_FALSE(Open(text, error));
  EXPECT_FALSE(error.empty());
  const auto zip = BuildZip({{"a", "b"}});
  EXPECT_TRUE(xls::LooksLikeZip(zip.data(), zip.size()));
}

}  // namespace
