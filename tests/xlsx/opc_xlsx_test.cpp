/*
 * Packs small workbook packages part by part with ZipWriter, opens them with TOPC_XLSX and checks
 * the tree of items built from the relationship parts. Opening starts at the root relationships,
 * finds the workbook and follows each part's own relationships into FChilds; lookups and part
 * reads then work on that tree, so open has to come first and is accepted once per object. The
 * remaining tests pin the exact error texts, tell cycles from shared parts, and limit how many
 * bytes opening may read.
 */
#include "spreadsheet/xlsx/opc_xlsx.h"

#include <gtest/gtest.h>

#include "tests/hostile/hostile_files.h"
#include "tests/package/opc_test_support.h"

namespace lorvane {
namespace {

using namespace test;

TEST(OpcContainer, ResolvesRelativeAbsoluteAndParentTargets) {
  // Both spellings name one part: the relative one is resolved against the workbook's folder xl/,
  // the one with a leading slash against the package root.
  for (const char* sheetTarget : {"worksheets/sheet1.xml", "/xl/worksheets/sheet1.xml"}) {
    ZipWriter w;
    w.add("[Content_Types].xml", kContentTypes);
    w.add("_rels/.rels", rels({{"rId1", rel("officeDocument"), "xl/workbook.xml"}}));
    w.add("xl/workbook.xml", "<workbook/>");
    w.add("xl/_rels/workbook.xml.rels",
          rels({{"rId1", rel("worksheet"), sheetTarget},
                {"rId9", rel("hyperlink"), "http://example.com/a/b.html"}}));
    w.add("xl/worksheets/sheet1.xml", "<worksheet/>");
    // Targets resolve against the folder of the part owning the relationships, not that of the
    // .rels file: from xl/worksheets/, "../drawings/drawing1.xml" climbs to xl/ and gives
    // xl/drawings/drawing1.xml.
    w.add("xl/worksheets/_rels/sheet1.xml.rels",
          rels({{"rId1", rel("drawing"), "../drawings/drawing1.xml"}}));
    w.add("xl/drawings/drawing1.xml", "<drawing/>");
    TOPC_XLSX pkg;
    open(pkg, w);
    TOPCItem* book = pkg.workbook();
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->AbsoluteTarget(), "xl/workbook.xml");
    // The Id is written rId1 in the package, so this also requires that Ids match without regard
    // to case.
    TOPCItem* sheet = pkg.findById(*book, "RID1", rel("worksheet"));
    ASSERT_NE(sheet, nullptr) << sheetTarget;
    EXPECT_EQ(sheet->AbsoluteTarget(), "xl/worksheets/sheet1.xml") << sheetTarget;
    ASSERT_EQ(sheet->FChilds.size(), 1u) << sheetTarget;
    EXPECT_EQ(sheet->FChilds[0]->AbsoluteTarget(), "xl/drawings/drawing1.xml") << sheetTarget;
    EXPECT_EQ(readAll(*pkg.openPart(*sheet->FChilds[0])), "<drawing/>");
    EXPECT_EQ(readAll(*pkg.OpenAndReadSheet("rId1")), "<worksheet/>");
    // Reading a sheet also makes it the current one, as the very item findById returned and not a
    // copy.
    EXPECT_EQ(pkg.currentSheet(), sheet);
    TOPCItem* link = pkg.findById(*book, "rId9");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isExternal());
    // An external target keeps its text as written; it is not resolved against xl/.
    EXPECT_EQ(link->FName, "http://example.com/a/b.html");
    EXPECT_EQ(pkg.contentTypes().Find("xl/workbook.xml"), "wb");
    // The leading slash must not matter to the lookup.
    EXPECT_EQ(pkg.contentTypes().Find("/xl/styles.xml"), "st");
    EXPECT_EQ(pkg.contentTypes().Find("xl/other.xml"), "application/xml");
  }
}

TEST(OpcContainer, WorkbookAtThePackageRootHasItsRelationshipsBesideIt) {
  ZipWriter w;
  w.add("[Content_Types].xml", kContentTypes);
  w.add("_rels/.rels", rels({{"rId1", rel("officeDocument"), "workbook.xml"}}));
  w.add("workbook.xml", "<workbook/>");
  // A part's relationships sit in a _rels folder next to it, so for a workbook at the root that
  // folder is the one that also holds .rels.
  w.add("_rels/workbook.xml.rels", rels({{"rId3", rel("styles"), "styles.xml"}}));
  w.add("styles.xml", "<styleSheet/>");
  TOPC_XLSX pkg;
  open(pkg, w);
  auto styles = pkg.ReadStyles();
  ASSERT_TRUE(styles);
  EXPECT_EQ(readAll(*styles), "<styleSheet/>");
  // With no relationship of the wanted type the result is empty, not an error.
  EXPECT_FALSE(pkg.ReadSST());
}

TEST(OpcContainer, PrefixedRelationshipPartsRead) {
  ZipWriter w;
  w.add("[Content_Types].xml",
        "<ct:Types xmlns:ct=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<ct:Override PartName=\"/xl/workbook.xml\" ContentType=\"wb\"/></ct:Types>");
  w.add("_rels/.rels", rels({{"rId1", rel("officeDocument"), "xl/workbook.xml"}}, "pr"));
  w.add("xl/workbook.xml", "<workbook/>");
  TOPC_XLSX pkg;
  open(pkg, w);
  EXPECT_NE(pkg.workbook(), nullptr);
  EXPECT_EQ(pkg.contentTypes().Find("xl/workbook.xml"), "wb");
}

TEST(OpcContainer, Failures) {
  // Leaves out the root relationships, because these are what most cases vary.
  auto base = [](ZipWriter& w) {
    w.add("[Content_Types].xml", kContentTypes);
    w.add("xl/workbook.xml", "<workbook/>");
  };
  struct Case {
    const char* label;
    std::function<void(ZipWriter&)> build;
    // Runs after a successful open; null where opening itself has to fail.
    std::function<void(TOPC_XLSX&)> then;
    std::string message;
  } cases[] = {
      {"no content types", [](ZipWriter& w) { w.add("_rels/.rels", rels({})); }, nullptr,
       "Can not find file [Content_Types].xml in ZIP"},
      {"no workbook",
       [&](ZipWriter& w) {
         base(w);
         // The part exists under the usual name, but the relationship's type decides what counts
         // as the workbook.
         w.add("_rels/.rels", rels({{"rId1", rel("styles"), "xl/workbook.xml"}}));
       },
       nullptr, "Can not find workbook in OPC"},
      {"two workbooks",
       [&](ZipWriter& w) {
         base(w);
         // Both relationships lead to the same part, so it is relationships that are counted, not
         // distinct parts.
         w.add("_rels/.rels", rels({{"rId1", rel("officeDocument"), "xl/workbook.xml"},
                                    {"rId2", rel("officeDocument"), "xl/workbook.xml"}}));
       },
       nullptr, "More than one workbook in OPC"},
      {"relationship cycle",
       [&](ZipWriter& w) {
         base(w);
         w.add("_rels/.rels", rels({{"rId1", rel("officeDocument"), "xl/workbook.xml"}}));
         w.add("xl/_rels/workbook.xml.rels", rels({{"rId1", rel("worksheet"), "s.xml"}}));
         // The loop is workbook to s.xml and back. The different case shows that part names are
         // compared without regard to it, while the message keeps the spelling of the target.
         w.add("xl/_rels/s.xml.rels", rels({{"rId1", rel("worksheet"), "/xl/WORKBOOK.xml"}}));
       },
       nullptr, "OPC relationship cycle at part xl/WORKBOOK.xml"},
      {"two parts of a type looked up by type",
       [&](ZipWriter& w) {
         base(w);
         w.add("_rels/.rels", rels({{"rId1", rel("officeDocument"), "xl/workbook.xml"}}));
         w.add("xl/_rels/workbook.xml.rels",
               rels({{"rId1", rel("styles"), "a.xml"}, {"rId2", rel("styles"), "b.xml"}}));
       },
       [](TOPC_XLSX& p) { p.ReadStyles(); },
       "OPC: only one item of type " + rel("styles") + " excpected"},
      {"sheet Id of another type",
       [&](ZipWriter& w) {
         base(w);
         w.add("_rels/.rels", rels({{"rId1", rel("officeDocument"), "xl/workbook.xml"}}));
         // The Id is found, but its item is a dialogsheet, which is a different error from an
         // unknown Id.
         w.add("xl/_rels/workbook.xml.rels", rels({{"rId1", rel("dialogsheet"), "d.xml"}}));
       },
       [](TOPC_XLSX& p) { p.OpenAndReadSheet("rId1"); },
       "OPC Item is not of excpected type \"" + rel("worksheet") + "\""},
      {"unknown sheet Id",
       [&](ZipWriter& w) {
         base(w);
         w.add("_rels/.rels", rels({{"rId1", rel("officeDocument"), "xl/workbook.xml"}}));
       },
       [](TOPC_XLSX& p) { p.OpenAndReadSheet("rId7"); }, "Can not find worksheet in OPC"},
      {"sheet part missing",
       [&](ZipWriter& w) {
         base(w);
         w.add("_rels/.rels", rels({{"rId1", rel("officeDocument"), "xl/workbook.xml"}}));
         w.add("xl/_rels/workbook.xml.rels", rels({{"rId1", rel("worksheet"), "gone.xml"}}));
       },
       [](TOPC_XLSX& p) { p.OpenAndReadSheet("rId1"); }, "Can not find file xl/gone.xml in ZIP"},
  };
  for (const Case& c : cases) {
    ZipWriter w;
    c.build(w);
    TOPC_XLSX pkg;
    // Opening and the follow-up call share one errorOf, so the message may come from either.
    EXPECT_EQ(errorOf([&] {
                open(pkg, w);
                if (c.then) c.then(pkg);
              }),
              c.message)
        << c.label;
  }
  TOPC_XLSX twice;
  ZipWriter w;
  base(w);
  w.add("_rels/.rels", rels({{"rId1", rel("officeDocument"), "xl/workbook.xml"}}));
  open(twice, w);
  EXPECT_EQ(errorOf([&] { open(twice, w); }), "OPC is allready open");
}

TEST(OpcContainer, SharedPartsReachedTwiceAreNoCycle) {
  // Sheet and workbook both lead to one pivot cache definition, which has its own
  // relationships: a diamond, read twice, is fine.
  ZipWriter w;
  w.add("[Content_Types].xml", kContentTypes);
  w.add("_rels/.rels", rels({{"rId1", rel("officeDocument"), "xl/workbook.xml"}}));
  w.add("xl/workbook.xml", "<workbook/>");
  w.add("xl/_rels/workbook.xml.rels",
        rels({{"rId1", rel("worksheet"), "worksheets/sheet1.xml"},
              {"rId2", rel("pivotCacheDefinition"), "pivotCache/def1.xml"}}));
  // The sheet, cache and records parts are never added to the ZIP: opening needs only their
  // relationship parts, and a missing part matters once it is read.
  w.add("xl/worksheets/_rels/sheet1.xml.rels",
        rels({{"rId1", rel("pivotCacheDefinition"), "../pivotCache/def1.xml"}}));
  w.add("xl/pivotCache/_rels/def1.xml.rels",
        rels({{"rId1", rel("pivotCacheRecords"), "rec1.xml"}}));
  TOPC_XLSX pkg;
  open(pkg, w);
  TOPCItem* sheet = pkg.findById(*pkg.workbook(), "rId1");
  ASSERT_EQ(sheet->FChilds.size(), 1u);
  ASSERT_EQ(sheet->FChilds[0]->FChilds.size(), 1u);
  EXPECT_EQ(sheet->FChilds[0]->FChilds[0]->AbsoluteTarget(), "xl/pivotCache/rec1.xml");
}

// A source that counts the bytes read from it.
class CountingSource : public MemorySource {
 public:
  explicit CountingSource(std::string bytes) : MemorySource(std::move(bytes)) {}
  std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) const override {
    std::size_t got = MemorySource::readAt(offset, buffer, n);
    // Counts the bytes delivered, not those asked for, so a short read at the end adds no more
    // than it returned.
    read += got;
    return got;
  }
  // Mutable because readAt is const.
  mutable std::uint64_t read = 0;
};

// A relationship part reached along thousands of paths (each level of parts leads to
// both parts of the next) is read once; every path still gets its items.
TEST(OpcContainer, RelationshipPartsReachedAlongManyPathsAreReadOnce) {
  // Two branches at each of 12 levels make 2^12 = 4096 paths to the bottom.
  const std::string bytes = test::hostile::relationshipDiamond(12, 4096, "needle");
  // The test keeps its own share of the source to read the counter after opening.
  auto source = std::make_shared<CountingSource>(bytes);
  TOPC_XLSX pkg;
  pkg.OpenRead(source);
  // The limit grows with the package's size, not with the number of paths.
  EXPECT_LT(source->read, 3 * bytes.size());
  const TOPCItem* item = pkg.workbook();
  std::size_t depth = 0;
  while (!item->FChilds.empty()) {
    // Taking the last child each time follows one path down, which must be complete although its
    // relationship parts were also reached by other paths.
    item = item->FChilds.back().get();
    ++depth;
  }
  EXPECT_EQ(depth, 12u);
  EXPECT_EQ(item->AbsoluteTarget(), "xl/parts/p12b.xml");
}

}  // namespace
}  // namespace lorvane
