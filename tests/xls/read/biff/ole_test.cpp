#include "xls/read/biff/ole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>

#include <unistd.h>

#include "support/cfb_builder.h"
#include "support/paths.h"
#include "xls/base/text.h"

namespace xls {
namespace {

using cfb_test::CfbBuilder;
using cfb_test::CfbImage;
using cfb_test::PatternBytes;
using Link = CfbImage::Link;

// Where a compound file's bytes come from: a file opened by path (read as
// needed through its descriptor, as a workbook is), or memory.
enum class Backing { kFile, kMemory };
constexpr Backing kBothBackings[] = {Backing::kFile, Backing::kMemory};

std::string WriteTempFile(const std::vector<uint8_t>& bytes) {
  static testing_paths::TempFolder folder("ole");
  static int serial = 0;
  return folder.Write("book-" + std::to_string(serial++) + ".xls", bytes);
}

std::unique_ptr<TXLSCompoundFile> OpenImage(const CfbImage& img, std::string* error = nullptr,
                                            Backing backing = Backing::kFile) {
  if (backing == Backing::kMemory) return TXLSCompoundFile::OpenBytes(img.bytes, error);
  const std::string path = WriteTempFile(img.bytes);
  auto f = TXLSCompoundFile::Open(path, error);
  std::filesystem::remove(path);  // the open descriptor still reads it
  return f;
}

std::vector<std::u16string> Names(const TXLSCompoundFile& f, uint32_t storage) {
  std::vector<std::u16string> out;
  for (const TXLSElementStat& e : f.Elements(storage)) out.push_back(e.name);
  return out;
}

// Everything a stream's source hands out, and the sizes of its stretches.
struct Drained {
  std::vector<uint8_t> bytes;
  std::vector<size_t> stretches;
};

Drained Drain(IXLSByteSource& source) {
  Drained out;
  TXLSByteRun run;
  while (source.Next(run)) {
    out.bytes.insert(out.bytes.end(), run.data, run.data + run.size);
    out.stretches.push_back(run.size);
    source.Recycle();  // the stretch just taken stays valid
    EXPECT_EQ(std::vector<uint8_t>(run.data, run.data + run.size),
              std::vector<uint8_t>(out.bytes.end() - static_cast<std::ptrdiff_t>(run.size), out.bytes.end()));
  }
  return out;
}

// The stream as its source hands it out, with the open's result.
Drained DrainStream(const TXLSCompoundFile& f, std::u16string_view name,
                    TXLSStreamResult expected = TXLSStreamResult::kOk) {
  std::unique_ptr<IXLSByteSource> source;
  EXPECT_EQ(f.FindStream(name, source), expected);
  if (!source) return {};
  return Drain(*source);
}

// The usual shape of a workbook with macros: the workbook stream in the
// FAT, small streams in the mini stream, and a VBA storage tree.
struct WorkbookFixture {
  CfbBuilder b;
  uint32_t workbook, summary, vba_root, vba, dir, module, project;
  std::vector<uint8_t> workbook_bytes = PatternBytes(6000, 1);

  WorkbookFixture() {
    workbook = b.AddStream(CfbBuilder::kRoot, u"Workbook", workbook_bytes);
    summary = b.AddStream(CfbBuilder::kRoot, u"\x05SummaryInformation", PatternBytes(200, 2));
    vba_root = b.AddStorage(CfbBuilder::kRoot, u"_VBA_PROJECT_CUR");
    project = b.AddStream(vba_root, u"PROJECT", PatternBytes(90, 3));
    vba = b.AddStorage(vba_root, u"VBA");
    module = b.AddStream(vba, u"Module1", PatternBytes(5000, 4));
    dir = b.AddStream(vba, u"dir", PatternBytes(300, 5));
    b.AddStream(vba, u"_VBA_PROJECT", {});
  }
};

// --- finding and reading streams -------------------------------------------------

TEST(CompoundFile, FindsStreamsWithoutRegardToCase) {
  struct Case {
    std::u16string stored, asked;
    bool found;
  } cases[] = {
      {u"Workbook", u"Workbook", true}, {u"WORKBOOK", u"workbook", true},   {u"Book", u"book", true},
      {u"Book", u"Workbook", false},    {u"Workbook", u"Workbook2", false},
  };
  for (const Case& c : cases) {
    CfbBuilder b;
    b.AddStream(CfbBuilder::kRoot, c.stored, PatternBytes(700));
    auto f = OpenImage(b.Build());
    ASSERT_TRUE(f);
    std::vector<uint8_t> out;
    std::string error;
    const TXLSStreamResult r = f->FindStream(c.asked, out, &error);
    EXPECT_EQ(r, c.found ? TXLSStreamResult::kOk : TXLSStreamResult::kNotFound)
        << "stored " << WideToUtf8(c.stored) << ", asked " << WideToUtf8(c.asked);
    if (c.found) {
      EXPECT_EQ(out, PatternBytes(700));
    } else {
      EXPECT_NE(error.find("no stream"), std::string::npos) << error;
    }
  }
}

TEST(CompoundFile, StorageOfTheWantedNameIsNoStream) {
  CfbBuilder b;
  b.AddStorage(CfbBuilder::kRoot, u"Workbook");
  b.AddStream(CfbBuilder::kRoot, u"Book", PatternBytes(10));
  auto f = OpenImage(b.Build());
  ASSERT_TRUE(f);
  std::vector<uint8_t> out;
  EXPECT_EQ(f->FindStream(u"Workbook", out), TXLSStreamResult::kNotFound);
  EXPECT_EQ(f->FindStream(u"Book", out), TXLSStreamResult::kOk);
}

// Sizes on both sides of the mini stream cutoff and of sector boundaries,
// all in one file so that streams share the mini stream and the FAT.
TEST(CompoundFile, ReadsStreamsInTheFatAndInTheMiniStream) {
  const size_t sizes[] = {0, 1, 63, 64, 65, 100, 511, 4095, 4096, 4097, 5000, 70000};
  CfbBuilder b;
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < std::size(sizes); ++i)
    ids.push_back(b.AddStream(CfbBuilder::kRoot, u"s" + IntToWide(static_cast<int64_t>(i)),
                              PatternBytes(sizes[i], static_cast<uint8_t>(i))));
  const CfbImage img = b.Build();
  for (const Backing backing : kBothBackings) {
    std::string error;
    auto f = OpenImage(img, &error, backing);
    ASSERT_TRUE(f) << error;
    for (size_t i = 0; i < std::size(sizes); ++i) {
      std::vector<uint8_t> out;
      EXPECT_EQ(f->ReadStream(ids[i], out), TXLSStreamResult::kOk) << sizes[i];
      EXPECT_EQ(out, PatternBytes(sizes[i], static_cast<uint8_t>(i))) << sizes[i];
      std::unique_ptr<IXLSByteSource> source;
      ASSERT_EQ(f->OpenStream(ids[i], source), TXLSStreamResult::kOk);
      EXPECT_EQ(source->Size(), sizes[i]);
      const Drained drained = Drain(*source);
      EXPECT_EQ(drained.bytes, out) << sizes[i];
      // Each stream is laid out in order: from memory it is one stretch
      // (from a file, one chunk at a time).
      if (backing == Backing::kMemory) {
        EXPECT_LE(drained.stretches.size(), 1u) << sizes[i];
      }
    }
  }
}

// Sectors out of order: from memory the stretches follow the chain, one
// per run of sectors that follow one another; from a file the chunks are
// read along the chain. Either way they give the stream's bytes.
TEST(CompoundFile, StretchesOfAScatteredStreamFollowItsChain) {
  const std::vector<uint8_t> data = PatternBytes(9 * 512 + 100, 7);  // past the mini stream
  CfbBuilder b;
  const uint32_t id = b.AddStream(CfbBuilder::kRoot, u"Workbook", data);
  CfbImage img = b.Build();
  // Chain s, s+1, s+4, s+3, s+2, s+5, ..., s+9 with the contents of s+2
  // and s+4 swapped, so the stream's bytes stay what they were.
  const uint32_t s = img.entry_start[id];
  const uint32_t order[] = {s, s + 1, s + 4, s + 3, s + 2, s + 5, s + 6, s + 7, s + 8, s + 9};
  for (size_t i = 0; i + 1 < std::size(order); ++i) img.SetFatEntry(order[i], order[i + 1]);
  img.SetFatEntry(order[std::size(order) - 1], cfb_test::kEndOfChain);
  std::swap_ranges(img.bytes.begin() + static_cast<std::ptrdiff_t>(img.SectorOffset(s + 2)),
                   img.bytes.begin() + static_cast<std::ptrdiff_t>(img.SectorOffset(s + 3)),
                   img.bytes.begin() + static_cast<std::ptrdiff_t>(img.SectorOffset(s + 4)));
  for (const Backing backing : kBothBackings) {
    std::string error;
    auto f = OpenImage(img, &error, backing);
    ASSERT_TRUE(f) << error;
    const Drained drained = DrainStream(*f, u"workbook");
    EXPECT_EQ(drained.bytes, data);
    if (backing == Backing::kMemory) {  // s..s+1, s+4, s+3, s+2, s+5..s+9
      EXPECT_EQ(drained.stretches, (std::vector<size_t>{1024, 512, 512, 512, 4 * 512 + 100}));
    } else {
      EXPECT_EQ(drained.stretches, std::vector<size_t>{data.size()});  // one chunk
    }
    std::vector<uint8_t> copy;
    EXPECT_EQ(f->ReadStream(id, copy), TXLSStreamResult::kOk);
    EXPECT_EQ(copy, data);
    std::unique_ptr<IXLSByteSource> none;
    EXPECT_EQ(f->FindStream(u"Book", none), TXLSStreamResult::kNotFound);
    EXPECT_FALSE(none);
  }
}

// A stream of many chunks read from a file: chunks of a bounded size,
// together the whole stream; a file cut short after it was opened ends
// the stream where the file ends, and a copy says so.
TEST(CompoundFileOnDisk, ReadsABigStreamInChunksAndStopsWhereTheFileWasCut) {
  const std::vector<uint8_t> data = PatternBytes(300000, 9);
  CfbBuilder b;
  const uint32_t id = b.AddStream(CfbBuilder::kRoot, u"Workbook", data);
  const CfbImage img = b.Build();
  auto f = OpenImage(img);
  ASSERT_TRUE(f);
  const Drained whole = DrainStream(*f, u"Workbook");
  EXPECT_EQ(whole.bytes, data);
  ASSERT_GE(whole.stretches.size(), 3u);
  for (size_t n : whole.stretches) EXPECT_LE(n, size_t{128} << 10);

  const std::string path = WriteTempFile(img.bytes);
  std::string error;
  auto g = TXLSCompoundFile::Open(path, &error);
  ASSERT_TRUE(g) << error;
  const size_t cut = img.SectorOffset(img.entry_start[id]) + 200000;
  std::filesystem::resize_file(path, cut);
  const Drained part = DrainStream(*g, u"Workbook");
  std::vector<uint8_t> copy;
  EXPECT_EQ(g->ReadStream(id, copy, &error), TXLSStreamResult::kTruncated);
  std::filesystem::remove(path);
  EXPECT_NE(error.find("the file ended after 200000"), std::string::npos) << error;
  EXPECT_EQ(part.bytes.size(), 200000u);
  EXPECT_TRUE(std::equal(part.bytes.begin(), part.bytes.end(), data.begin()));
  EXPECT_EQ(copy, part.bytes);
}

// Version 4: 4096-byte sectors, 32 directory entries a sector, and all 64
// bits of a stream's size (version 3 keeps only the low 32).
TEST(CompoundFile, ReadsVersion4Files) {
  const size_t sizes[] = {100, 4095, 4096, 9000, 70000};
  CfbBuilder b;
  b.SetVersion4();
  b.SetMinFatSectors(200);  // past 109: one DIFAT extension sector of 1023 numbers
  std::vector<uint32_t> ids;
  for (size_t i = 0; i < std::size(sizes); ++i)
    ids.push_back(b.AddStream(CfbBuilder::kRoot, u"s" + IntToWide(static_cast<int64_t>(i)),
                              PatternBytes(sizes[i], static_cast<uint8_t>(i))));
  const uint32_t sub = b.AddStorage(CfbBuilder::kRoot, u"sub");
  for (int i = 0; i < 40; ++i) b.AddStream(sub, u"n" + IntToWide(i), {});
  CfbImage img = b.Build();
  ASSERT_EQ(img.difat_sectors.size(), 1u);
  std::string error;
  auto f = OpenImage(img, &error);
  ASSERT_TRUE(f) << error;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::vector<uint8_t> out;
    EXPECT_EQ(f->ReadStream(ids[i], out), TXLSStreamResult::kOk) << sizes[i];
    EXPECT_EQ(out, PatternBytes(sizes[i], static_cast<uint8_t>(i))) << sizes[i];
  }
  EXPECT_EQ(f->Elements(sub).size(), 40u);

  img.SetSize(ids[3], (uint64_t{1} << 40) + 9000);
  f = OpenImage(img, &error);
  ASSERT_TRUE(f) << error;
  std::vector<uint8_t> out;
  EXPECT_EQ(f->ReadStream(ids[3], out, &error), TXLSStreamResult::kTruncated);
  EXPECT_EQ(out.size(), 12288u) << error;  // three whole sectors, not a terabyte

  CfbBuilder v3;
  const uint32_t id = v3.AddStream(CfbBuilder::kRoot, u"Workbook", PatternBytes(9000));
  CfbImage img3 = v3.Build();
  img3.SetSize(id, (uint64_t{0xABCD} << 32) + 9000);  // junk above 32 bits
  f = OpenImage(img3);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->ReadStream(id, out), TXLSStreamResult::kOk);
  EXPECT_EQ(out, PatternBytes(9000));
}

// More than 109 FAT sectors: the rest of their numbers sit in the DIFAT
// extension. The big case puts a stream's own chain into FAT sectors that
// only the extension names.
TEST(CompoundFile, FollowsTheDifatExtension) {
  struct Case {
    size_t stream_size;
    uint32_t min_fat;
    size_t difat_sectors;
  } cases[] = {{5000, 300, 2}, {5000, 500, 4}, {7'400'000, 0, 1}};
  for (const Case& c : cases) {
    CfbBuilder b;
    b.SetMinFatSectors(c.min_fat);
    const uint32_t id = b.AddStream(CfbBuilder::kRoot, u"Workbook", PatternBytes(c.stream_size));
    const CfbImage img = b.Build();
    ASSERT_EQ(img.difat_sectors.size(), c.difat_sectors);
    std::string error;
    auto f = OpenImage(img, &error);
    ASSERT_TRUE(f) << error;
    std::vector<uint8_t> out;
    EXPECT_EQ(f->ReadStream(id, out), TXLSStreamResult::kOk);
    EXPECT_TRUE(out == PatternBytes(c.stream_size)) << c.stream_size;
  }
}

// --- enumeration ------------------------------------------------------------------------

TEST(CompoundFile, EnumeratesInTreeOrderWithTypesAndSizes) {
  CfbBuilder b;
  for (const char16_t* name : {u"Zeta", u"b", u"Alpha", u"ccc", u"a1"})
    b.AddStream(CfbBuilder::kRoot, name, PatternBytes(name[0]));
  const uint32_t sub = b.AddStorage(CfbBuilder::kRoot, u"Sub");
  b.AddStream(sub, u"y", PatternBytes(5000));
  b.AddStream(sub, u"X", {});
  auto f = OpenImage(b.Build());
  ASSERT_TRUE(f);
  // Siblings are kept shortest name first, then by upper-cased name.
  const std::vector<std::u16string> want = {u"b", u"a1", u"ccc", u"Sub", u"Zeta", u"Alpha"};
  EXPECT_EQ(Names(*f, TXLSCompoundFile::kRootId), want);
  EXPECT_EQ(Names(*f, TXLSCompoundFile::kRootId), want);  // the same every time
  EXPECT_EQ(Names(*f, sub), (std::vector<std::u16string>{u"X", u"y"}));

  TXLSElementStat e;
  ASSERT_TRUE(f->FindElement(TXLSCompoundFile::kRootId, u"sub", etStorage, e));
  EXPECT_EQ(e.id, sub);
  EXPECT_EQ(e.size, 0u);
  EXPECT_EQ(f->Depth(sub), 1u);
  ASSERT_TRUE(f->FindElement(sub, u"Y", etStream, e));
  EXPECT_EQ(e.size, 5000u);
  EXPECT_EQ(f->Depth(e.id), 2u);
  EXPECT_FALSE(f->FindElement(sub, u"Y", etStorage, e));
  EXPECT_TRUE(f->Elements(e.id).empty());  // a stream has no children
}

// The order is the walk of the tree as linked, not a sort of the names.
TEST(CompoundFile, EnumerationFollowsTheLinksAsStored) {
  CfbBuilder b;
  const uint32_t a = b.AddStream(CfbBuilder::kRoot, u"a", {});
  const uint32_t m = b.AddStream(CfbBuilder::kRoot, u"b", {});
  const uint32_t c = b.AddStream(CfbBuilder::kRoot, u"c", {});
  CfbImage img = b.Build();
  // Built as b(a, c); relink as a(c, b): in order c, a, b.
  img.SetLink(0, Link::kChild, a);
  img.SetLink(a, Link::kLeft, c);
  img.SetLink(a, Link::kRight, m);
  img.SetLink(m, Link::kLeft, cfb_test::kNoStream);
  img.SetLink(m, Link::kRight, cfb_test::kNoStream);
  auto f = OpenImage(img);
  ASSERT_TRUE(f);
  EXPECT_EQ(Names(*f, TXLSCompoundFile::kRootId), (std::vector<std::u16string>{u"c", u"a", u"b"}));
}

TEST(CompoundFile, LaterDuplicateNameIsLeftOut) {
  CfbBuilder b;
  const uint32_t first = b.AddStream(CfbBuilder::kRoot, u"Workbook", PatternBytes(10, 1));
  b.AddStream(CfbBuilder::kRoot, u"WORKBOOK", PatternBytes(10, 2));
  auto f = OpenImage(b.Build());
  ASSERT_TRUE(f);
  ASSERT_EQ(f->Elements(TXLSCompoundFile::kRootId).size(), 1u);
  EXPECT_EQ(f->Elements(TXLSCompoundFile::kRootId)[0].id, first);
}

// --- the VBA storage copy --------------------------------------------------------------

void ExpectSameTree(const TXLSFileStorage& s, const TXLSCompoundFile& f, uint32_t id) {
  const auto& elements = f.Elements(id);
  ASSERT_EQ(s.Items.size(), elements.size()) << WideToUtf8(s.Name);
  for (size_t i = 0; i < elements.size(); ++i) {
    const TXLSFileItem* item = s.Items[i].get();
    EXPECT_EQ(item->Name, elements[i].name);
    if (elements[i].type == etStorage) {
      auto* sub = dynamic_cast<const TXLSFileStorage*>(item);
      ASSERT_TRUE(sub);
      ExpectSameTree(*sub, f, elements[i].id);
    } else {
      auto* stream = dynamic_cast<const TXLSFileStream*>(item);
      ASSERT_TRUE(stream);
      std::vector<uint8_t> want;
      f.ReadStream(elements[i].id, want);
      EXPECT_EQ(stream->Size, elements[i].size);
      ASSERT_TRUE(stream->Data);
      EXPECT_EQ(std::vector<uint8_t>(stream->Data->Data(), stream->Data->Data() + stream->Data->Length()),
                want);
    }
  }
}

TEST(VbaStorageCopy, CopiesTheTreeInEnumerationOrderAndSavesItBack) {
  WorkbookFixture fx;
  auto f = OpenImage(fx.b.Build());
  ASSERT_TRUE(f);
  TXLSFileStorage copy(u"_VBA_PROJECT_CUR");
  ASSERT_EQ(copy.LoadFrom(*f, TXLSCompoundFile::kRootId), 1);
  ASSERT_EQ(copy.Items.size(), 2u);
  EXPECT_EQ(copy.Items[0]->Name, u"VBA");
  EXPECT_EQ(copy.Items[1]->Name, u"PROJECT");
  ExpectSameTree(copy, *f, fx.vba_root);

  // Written back into a new file, the copy reads the same again.
  CfbBuilder out;
  cfb_test::BuilderSink sink(out, CfbBuilder::kRoot);
  ASSERT_EQ(copy.SaveTo(sink), 1);
  auto g = OpenImage(out.Build());
  ASSERT_TRUE(g);
  TXLSFileStorage again(u"_VBA_PROJECT_CUR");
  ASSERT_EQ(again.LoadFrom(*g, TXLSCompoundFile::kRootId), 1);
  TXLSElementStat e;
  ASSERT_TRUE(g->FindElement(TXLSCompoundFile::kRootId, u"_VBA_PROJECT_CUR", etStorage, e));
  ExpectSameTree(again, *g, e.id);
  ExpectSameTree(copy, *g, e.id);
}

TEST(VbaStorageCopy, MissingStorageFails) {
  WorkbookFixture fx;
  auto f = OpenImage(fx.b.Build());
  ASSERT_TRUE(f);
  TXLSFileStorage biff5(u"_VBA_PROJECT");
  EXPECT_EQ(biff5.LoadFrom(*f, TXLSCompoundFile::kRootId), -1);
  EXPECT_TRUE(biff5.Items.empty());
  TXLSFileStorage stream_not_storage(u"Workbook");
  EXPECT_EQ(stream_not_storage.LoadFrom(*f, TXLSCompoundFile::kRootId), -1);
}

// A stream whose size claims more than its chain holds is copied as far as
// the chain goes; the claim never sizes an allocation.
TEST(VbaStorageCopy, ShortStreamIsCopiedAsFarAsItGoes) {
  WorkbookFixture fx;
  CfbImage img = fx.b.Build();
  img.SetSize(fx.module, 0xFFFFFFF0u);
  auto f = OpenImage(img);
  ASSERT_TRUE(f);
  TXLSFileStorage copy(u"_VBA_PROJECT_CUR");
  ASSERT_EQ(copy.LoadFrom(*f, TXLSCompoundFile::kRootId), 1);
  auto* vba = dynamic_cast<TXLSFileStorage*>(copy.Items[0].get());
  ASSERT_TRUE(vba);
  auto* module = dynamic_cast<TXLSFileStream*>(vba->Items[1].get());
  ASSERT_TRUE(module);
  EXPECT_EQ(module->Name, u"Module1");
  EXPECT_EQ(module->Size, 0xFFFFFFF0u);
  EXPECT_EQ(module->Data->Length(), 5120u);  // ten whole sectors
  EXPECT_LE(module->Data->Capacity(), 5120u);
  EXPECT_TRUE(std::equal(module->Data->Data(), module->Data->Data() + 5000, PatternBytes(5000, 4).begin()));
}

TEST(VbaStorageCopy, NestingPastTheLimitFailsWithThePartialTree) {
  CfbBuilder b;
  uint32_t parent = b.AddStorage(CfbBuilder::kRoot, u"_VBA_PROJECT_CUR");
  for (uint32_t i = 0; i < TXLSFileStorage::kMaxDepth + 5; ++i) parent = b.AddStorage(parent, u"d");
  auto f = OpenImage(b.Build());
  ASSERT_TRUE(f);
  TXLSFileStorage copy(u"_VBA_PROJECT_CUR");
  EXPECT_EQ(copy.LoadFrom(*f, TXLSCompoundFile::kRootId), -1);
  size_t depth = 1;
  for (const TXLSFileStorage* s = &copy; !s->Items.empty(); ++depth)
    s = dynamic_cast<const TXLSFileStorage*>(s->Items[0].get());
  EXPECT_EQ(depth, TXLSFileStorage::kMaxDepth + 1);  // the refused storage stays in its parent
}

// --- hostile files ------------------------------------------------------------------------

// One damage on the fixture and what must come of it: either Open fails,
// or it succeeds and the workbook stream reads as truncated, each with a
// message that names the fault.
struct Damage {
  const char* name;
  std::function<void(CfbImage&, const WorkbookFixture&)> apply;
  bool open_fails;
  const char* message;
  size_t workbook_bytes;  // when the stream is truncated
};

TEST(HostileFiles, EndWithAClearError) {
  constexpr uint32_t wb_start = 0;  // the workbook stream is the first chain built
  const Damage cases[] = {
      {"FAT cycle in a stream",
       [](CfbImage& i, const WorkbookFixture&) { i.SetFatEntry(wb_start + 2, wb_start); }, false,
       "sector 0 comes twice (the chain loops)", 1536},
      {"FAT self-loop in a stream",
       [](CfbImage& i, const WorkbookFixture&) { i.SetFatEntry(wb_start, wb_start); }, false, "comes twice",
       512},
      {"chain runs into a free sector",
       [](CfbImage& i, const WorkbookFixture&) { i.SetFatEntry(wb_start + 4, cfb_test::kFreeSect); }, false,
       "saw 0xFFFFFFFF (free)", 2560},
      {"first sector past the end",
       [](CfbImage& i, const WorkbookFixture& fx) { i.SetStart(fx.workbook, 100000); }, false,
       "sector 100000 is past the end of the file", 0},
      {"chain runs into the directory",
       [](CfbImage& i, const WorkbookFixture&) { i.SetFatEntry(wb_start + 1, i.directory_start); }, false,
       "already belongs to the directory", 1024},
      {"size of 4 GB", [](CfbImage& i, const WorkbookFixture& fx) { i.SetSize(fx.workbook, 0xFFFFFFFFu); },
       false, "size 4294967295 expected, 6144 bytes available", 6144},
      {"directory chain loops",
       [](CfbImage& i, const WorkbookFixture&) { i.SetFatEntry(i.directory_start + 1, i.directory_start); },
       true, "directory: sector", 0},
      {"directory sector past the end",
       [](CfbImage& i, const WorkbookFixture&) { i.SetHeaderU32(48, 70000); }, true,
       "directory: sector 70000 is past the end of the file", 0},
      {"directory cycle back to the root",
       [](CfbImage& i, const WorkbookFixture& fx) { i.SetLink(fx.dir, Link::kRight, 0); }, true,
       "right sibling 0 is reached a second time (the tree loops)", 0},
      {"directory cycle among siblings",
       [](CfbImage& i, const WorkbookFixture&) {
         const uint32_t top = i.GetLink(0, Link::kChild);
         const uint32_t l = i.GetLink(top, Link::kLeft);
         i.SetLink(l, Link::kLeft, top);
       },
       true, "is reached a second time", 0},
      {"directory link past the last entry",
       [](CfbImage& i, const WorkbookFixture& fx) { i.SetLink(fx.summary, Link::kLeft, 5000); }, true,
       "left sibling expected an entry below 12 or none, saw 5000", 0},
      {"directory entry of unknown type",
       [](CfbImage& i, const WorkbookFixture& fx) { i.SetType(fx.project, 7); }, true,
       "type expected 1 (storage) or 2 (stream), saw 7", 0},
      {"name too long", [](CfbImage& i, const WorkbookFixture& fx) { i.SetNameLength(fx.vba, 66); }, true,
       "name length expected an even 2..64, saw 66", 0},
      {"FAT sector past the end", [](CfbImage& i, const WorkbookFixture&) { i.SetHeaderU32(76, 9999); }, true,
       "FAT sector 0 (from the DIFAT): sector 9999 is past the end", 0},
      {"FAT sector count beyond the file",
       [](CfbImage& i, const WorkbookFixture&) { i.SetHeaderU32(44, 0x7FFFFFFF); }, true,
       "FAT sector count expected 1..", 0},
      {"mini FAT cycle",
       [](CfbImage& i, const WorkbookFixture& fx) {
         i.SetMiniFatEntry(i.entry_start[fx.dir] + 3, i.entry_start[fx.dir]);
       },
       false, nullptr, 6000},
      {"mini stream shorter than the root says",
       [](CfbImage& i, const WorkbookFixture&) { i.SetSize(0, 1'000'000); }, true,
       "mini stream size 1000000 needs 1954 sectors", 0},
      {"bad signature", [](CfbImage& i, const WorkbookFixture&) { i.bytes[3] = 0; }, true,
       "signature expected D0 CF 11 E0 A1 B1 1A E1, saw D0 CF 11 00", 0},
      {"sector shift 7", [](CfbImage& i, const WorkbookFixture&) { i.SetHeaderU16(30, 7); }, true,
       "sector shift expected 9 or 12, saw 7", 0},
      {"zero-length file", [](CfbImage& i, const WorkbookFixture&) { i.Truncate(0); }, true,
       "file size expected at least 512 bytes, saw 0", 0},
      {"header only", [](CfbImage& i, const WorkbookFixture&) { i.Truncate(512); }, true,
       "FAT sector count expected 1..0", 0},
      {"cut inside the directory",
       [](CfbImage& i, const WorkbookFixture&) { i.Truncate(i.SectorOffset(i.directory_start) + 200); }, true,
       "past the end of the file", 0},
  };
  for (const Damage& c : cases)
    for (const Backing backing : kBothBackings) {
      SCOPED_TRACE(std::string(c.name) + (backing == Backing::kFile ? " (file)" : " (memory)"));
      WorkbookFixture fx;
      CfbImage img = fx.b.Build();
      c.apply(img, fx);
      std::string error;
      auto f = OpenImage(img, &error, backing);
      if (c.open_fails) {
        EXPECT_FALSE(f);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        continue;
      }
      ASSERT_TRUE(f) << error;
      std::vector<uint8_t> out;
      if (c.message == nullptr) {  // the damage is elsewhere: the workbook stream is whole
        EXPECT_EQ(f->FindStream(u"Workbook", out), TXLSStreamResult::kOk);
        std::vector<uint8_t> dir;
        EXPECT_EQ(f->ReadStream(fx.dir, dir, &error), TXLSStreamResult::kTruncated);
        EXPECT_EQ(dir.size(), 256u) << error;
        EXPECT_NE(error.find("comes twice"), std::string::npos) << error;
        continue;
      }
      EXPECT_EQ(f->FindStream(u"workbook", out, &error), TXLSStreamResult::kTruncated);
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
      EXPECT_EQ(DrainStream(*f, u"workbook", TXLSStreamResult::kTruncated).bytes, out);
      EXPECT_EQ(out.size(), c.workbook_bytes);
      const size_t common = std::min(out.size(), fx.workbook_bytes.size());
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + common, fx.workbook_bytes.begin()));
    }
}

TEST(HostileFiles, DifatCycleFailsTheOpen) {
  for (const bool self_loop : {true, false}) {
    CfbBuilder b;
    b.SetMinFatSectors(400);  // three extension sectors
    b.AddStream(CfbBuilder::kRoot, u"Workbook", PatternBytes(100));
    CfbImage img = b.Build();
    ASSERT_EQ(img.difat_sectors.size(), 3u);
    if (self_loop) {
      img.SetDifatNext(0, img.difat_sectors[0]);
    } else {
      img.SetDifatNext(1, img.difat_sectors[0]);
    }
    std::string error;
    EXPECT_FALSE(OpenImage(img, &error));
    EXPECT_NE(error.find("DIFAT: sector " + std::to_string(img.difat_sectors[0]) +
                         " comes twice (the chain loops)"),
              std::string::npos)
        << error;

    img = b.Build();
    img.SetDifatNext(1, cfb_test::kEndOfChain);
    EXPECT_FALSE(OpenImage(img, &error));
    EXPECT_NE(error.find("DIFAT: chain ends after 363 FAT sector numbers, header FAT sector count says 400"),
              std::string::npos)
        << error;
  }
}

// A last sector that the file cuts short gives its bytes to the stream it
// belongs to, and no more.
TEST(HostileFiles, PartialLastSectorEndsTheStreamThere) {
  CfbBuilder b;
  const uint32_t id = b.AddStream(CfbBuilder::kRoot, u"Workbook", PatternBytes(4600));
  CfbImage img = b.Build();
  // Move the stream's last sector (8) to a new sector at the end of the file.
  const uint32_t moved = static_cast<uint32_t>(img.bytes.size() / 512 - 1);
  img.bytes.insert(img.bytes.end(), img.bytes.begin() + img.SectorOffset(8),
                   img.bytes.begin() + img.SectorOffset(9));
  img.SetFatEntry(7, moved);
  img.SetFatEntry(8, cfb_test::kFreeSect);
  img.SetFatEntry(moved, cfb_test::kEndOfChain);
  {
    auto f = OpenImage(img);
    ASSERT_TRUE(f);
    std::vector<uint8_t> out;
    EXPECT_EQ(f->ReadStream(id, out), TXLSStreamResult::kOk);
    EXPECT_EQ(out, PatternBytes(4600));
  }
  for (const size_t tail : {size_t{100}, size_t{504}}) {  // cut short, then just enough
    CfbImage cut = img;
    cut.Truncate(cut.SectorOffset(moved) + tail);
    std::string error;
    auto f = OpenImage(cut, &error);
    ASSERT_TRUE(f) << error;
    std::vector<uint8_t> out;
    const size_t want = std::min<size_t>(4096 + tail, 4600);
    EXPECT_EQ(f->ReadStream(id, out, &error),
              want < 4600 ? TXLSStreamResult::kTruncated : TXLSStreamResult::kOk)
        << error;
    EXPECT_EQ(out.size(), want);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), PatternBytes(4600).begin()));
    EXPECT_EQ(DrainStream(*f, u"Workbook", want < 4600 ? TXLSStreamResult::kTruncated : TXLSStreamResult::kOk)
                  .bytes,
              out);
  }
}

// A directory entry and a FAT of different saves (a file overwritten in
// place while it is read): the stream's chain goes on past what its size
// needs. Its bytes are those of its size, and the open says the two do not
// belong together.
TEST(HostileFiles, AChainLongerThanItsSizeIsAMismatch) {
  struct Case {
    const char* name;
    size_t stored;  // what the stream holds: its chain
    uint64_t size;  // what its directory entry then says
    TXLSStreamResult result;
  } cases[] = {
      {"FAT stream, size within its last sector", 4600, 4097, TXLSStreamResult::kOk},
      {"FAT stream, a sector shorter", 4600, 4096, TXLSStreamResult::kMismatched},
      {"mini stream, size within its last mini sector", 200, 193, TXLSStreamResult::kOk},
      {"mini stream, a mini sector shorter", 200, 192, TXLSStreamResult::kMismatched},
  };
  for (const Case& c : cases) {
    CfbBuilder b;
    const uint32_t id = b.AddStream(CfbBuilder::kRoot, u"Workbook", PatternBytes(c.stored));
    CfbImage img = b.Build();
    img.SetSize(id, c.size);
    auto f = OpenImage(img);
    ASSERT_TRUE(f) << c.name;
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_EQ(f->ReadStream(id, out, &error), c.result) << c.name;
    EXPECT_EQ(out.size(), c.size) << c.name;
    if (c.result == TXLSStreamResult::kMismatched) {
      EXPECT_NE(error.find("its chain goes on past the"), std::string::npos) << c.name << ": " << error;
    }
    EXPECT_EQ(DrainStream(*f, u"Workbook", c.result).bytes, out) << c.name;
  }
}

// Some writers do not pad the last sector. Moved to the end of the file and
// cut there, a sector of the mini stream or of the directory still serves
// what its real bytes hold.
TEST(HostileFiles, UnpaddedLastSectorOfTheMiniStreamOrDirectory) {
  WorkbookFixture fx;
  const CfbImage whole = fx.b.Build();
  auto move_to_end = [](CfbImage& img, uint32_t before, uint32_t sector) {
    const uint32_t moved = static_cast<uint32_t>(img.bytes.size() / 512 - 1);
    const uint32_t next = sector + 1;  // chains of a built file are consecutive
    img.bytes.insert(img.bytes.end(), img.bytes.begin() + img.SectorOffset(sector),
                     img.bytes.begin() + img.SectorOffset(next));
    img.SetFatEntry(before, moved);
    img.SetFatEntry(sector, cfb_test::kFreeSect);
    img.SetFatEntry(moved, cfb_test::kEndOfChain);
    return moved;
  };
  // The mini stream is two sectors holding 11 mini sectors (704 bytes); the
  // "dir" stream is its last five.
  for (const size_t tail : {size_t{192}, size_t{100}}) {
    CfbImage img = whole;
    const uint32_t moved = move_to_end(img, whole.mini_stream_start, whole.mini_stream_start + 1);
    img.Truncate(img.SectorOffset(moved) + tail);
    std::string error;
    auto f = OpenImage(img, &error);
    ASSERT_TRUE(f) << error;
    std::vector<uint8_t> out;
    EXPECT_EQ(f->ReadStream(fx.summary, out), TXLSStreamResult::kOk);
    EXPECT_EQ(out, PatternBytes(200, 2));
    EXPECT_EQ(f->ReadStream(fx.dir, out, &error),
              tail == 192 ? TXLSStreamResult::kOk : TXLSStreamResult::kTruncated);
    EXPECT_EQ(out.size(), tail == 192 ? 300u : 192u) << error;  // 612 bytes: mini sectors 0..8
  }
  // The third directory sector holds entry 8 only.
  CfbImage img = whole;
  const uint32_t moved = move_to_end(img, whole.directory_start + 1, whole.directory_start + 2);
  img.Truncate(img.SectorOffset(moved) + 128);
  std::string error;
  auto f = OpenImage(img, &error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->Elements(fx.vba).size(), 3u);
}

// Reads everything a file offers, the way the reader would.
void ReadEverything(const TXLSCompoundFile& f, uint32_t storage, size_t file_size) {
  for (const TXLSElementStat& e : f.Elements(storage)) {
    if (e.type == etStorage) {
      ReadEverything(f, e.id, file_size);
      continue;
    }
    std::vector<uint8_t> out;
    f.ReadStream(e.id, out);
    EXPECT_LE(out.size(), file_size);
  }
  TXLSFileStorage copy(u"_VBA_PROJECT_CUR");
  copy.LoadFrom(f, TXLSCompoundFile::kRootId);
}

TEST(HostileFiles, TruncatedAtEveryFewBytes) {
  WorkbookFixture fx;
  const CfbImage whole = fx.b.Build();
  for (size_t size = 0; size < whole.bytes.size(); size += 61) {
    CfbImage cut = whole;
    cut.Truncate(size);
    std::string error;
    auto f = OpenImage(cut, &error);
    if (!f) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    ReadEverything(*f, TXLSCompoundFile::kRootId, size);
  }
}

TEST(HostileFiles, RandomBytesAndRandomDamage) {
  std::mt19937 rng(20261220);
  for (const size_t size : {size_t{1}, size_t{511}, size_t{512}, size_t{5000}}) {
    std::vector<uint8_t> noise(size);
    for (uint8_t& v : noise) v = static_cast<uint8_t>(rng());
    std::string error;
    EXPECT_FALSE(TXLSCompoundFile::OpenBytes(noise, &error));
    EXPECT_FALSE(error.empty());
  }
  // Damage aimed at the structures: header, FAT, directory, mini FAT.
  WorkbookFixture fx;
  const CfbImage whole = fx.b.Build();
  std::vector<size_t> targets;
  for (size_t i = 0; i < 512; ++i) targets.push_back(i);
  for (uint32_t s : {whole.fat_sectors[0], whole.directory_start, whole.directory_start + 1,
                     whole.directory_start + 2, whole.mini_fat_start})
    for (size_t i = 0; i < 512; ++i) targets.push_back(whole.SectorOffset(s) + i);
  int opened = 0;
  for (int round = 0; round < 3000; ++round) {
    CfbImage img = whole;
    const int hits = 1 + static_cast<int>(rng() % 6);
    for (int h = 0; h < hits; ++h) {
      const size_t at = targets[rng() % targets.size()];
      img.bytes[at] = (rng() % 3 == 0) ? 0xFF : static_cast<uint8_t>(rng());
    }
    auto f = OpenImage(img);
    if (!f) continue;
    ++opened;
    ReadEverything(*f, TXLSCompoundFile::kRootId, img.bytes.size());
  }
  EXPECT_GT(opened, 0);  // the damage does not only hit the signature
}

// --- files on disk ----------------------------------------------------------------------------

TEST(CompoundFileOnDisk, OpensFromAPathAndReportsMissingFiles) {
  std::string error;
  EXPECT_FALSE(TXLSCompoundFile::Open("/nonexistent/book.xls", &error));
  EXPECT_NE(error.find("cannot open /nonexistent/book.xls"), std::string::npos) << error;
  EXPECT_FALSE(TXLSCompoundFile::Open(testing_paths::TestDataDir(), &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;

  WorkbookFixture fx;
  const CfbImage img = fx.b.Build();
  const std::string path = WriteTempFile(img.bytes);
  auto f = TXLSCompoundFile::Open(path, &error);
  std::filesystem::remove(path);  // the open descriptor still reads it
  ASSERT_TRUE(f) << error;
  std::vector<uint8_t> out;
  EXPECT_EQ(f->FindStream(u"Workbook", out), TXLSStreamResult::kOk);
  EXPECT_EQ(out, fx.workbook_bytes);
}

// Real workbooks, saved by spreadsheet applications, all open and offer
// their workbook stream whole.
TEST(CompoundFileOnDisk, RealWorkbooksOpenWithTheirWorkbookStream) {
  std::vector<std::filesystem::path> files;
  // Ours in tests/data are named ole_*.xls; the corpus is taken whole.
  for (const std::string& dir : {testing_paths::RealCorpusDir(), testing_paths::TestDataDir()}) {
    if (dir.empty()) continue;
    const bool ours_only = dir == testing_paths::TestDataDir();
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".xls" &&
          (!ours_only || entry.path().filename().string().rfind("ole_", 0) == 0))
        files.push_back(entry.path());
  }
  if (testing_paths::RealCorpusDir().empty()) std::cout << "real corpus absent: only tests/data\n";
  if (files.empty()) GTEST_SKIP() << "no real workbooks here";
  int vba_trees = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    std::string error;
    auto f = TXLSCompoundFile::Open(path.string(), &error);
    ASSERT_TRUE(f) << error;
    std::vector<uint8_t> out;
    TXLSStreamResult r = f->FindStream(u"Workbook", out, &error);
    if (r == TXLSStreamResult::kNotFound) r = f->FindStream(u"Book", out, &error);
    EXPECT_EQ(r, TXLSStreamResult::kOk) << error;
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0] | out[1] << 8, 0x0809);  // a BOF record opens the stream
    // Files with macros: the whole VBA tree copies.
    for (const char16_t* name : {u"_VBA_PROJECT_CUR", u"_VBA_PROJECT"}) {
      TXLSElementStat vba;
      if (!f->FindElement(TXLSCompoundFile::kRootId, name, etStorage, vba)) continue;
      TXLSFileStorage copy(name);
      EXPECT_EQ(copy.LoadFrom(*f, TXLSCompoundFile::kRootId), 1);
      ExpectSameTree(copy, *f, vba.id);
      ++vba_trees;
    }
  }
  if (!testing_paths::RealCorpusDir().empty()) {
    EXPECT_GT(vba_trees, 0);
  }
}

}  // namespace
}  // namespace xls
