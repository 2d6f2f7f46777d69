/*
 * Checks how package parts are named and found, and how the container copes with very large
 * tables. The naming test links TOPCItem objects by hand and needs no ZIP. The others write a
 * package in memory, pass it to open() and look at the content types it yields or at the error it
 * raises.
 */
#include "package/opc_container.h"

#include <gtest/gtest.h>

#include "tests/hostile/hostile_files.h"
#include "tests/package/opc_test_support.h"

namespace lorvane {
namespace {

using namespace test;

TEST(OpcContainer, PartNameRules) {
  TOPCItem root;
  // Each item is held by a unique_ptr, so the returned reference stays valid while the parent's
  // list grows. The parent is a plain pointer, so root must outlive the whole tree.
  auto make = [](TOPCItem& parent, std::string path, std::string name) -> TOPCItem& {
    auto item = std::make_unique<TOPCItem>();
    item->FParent = &parent;
    item->FPath = std::move(path);
    item->FName = std::move(name);
    parent.FChilds.push_back(std::move(item));
    return *parent.FChilds.back();
  };
  TOPCItem& atRoot = make(root, "", "workbook.xml");
  EXPECT_EQ(atRoot.AbsoluteTarget(), "workbook.xml");
  EXPECT_EQ(atRoot.relationshipPartName(), "_rels/workbook.xml.rels");
  // The root has neither path nor name, which leaves just the folder and the extension.
  EXPECT_EQ(root.relationshipPartName(), "_rels/.rels");
  TOPCItem& slashRoot = make(root, "/", "book.xml");
  EXPECT_EQ(slashRoot.AbsoluteTarget(), "book.xml");
  TOPCItem& book = make(root, "xl", "workbook.xml");
  // Resolved against the parent's folder, xl, not its file name: the two ".." steps cancel b and
  // a, leaving c below xl.
  TOPCItem& deep = make(book, "a/b/../../c", "d.xml");
  EXPECT_EQ(deep.AbsoluteTarget(), "xl/c/d.xml");
  EXPECT_EQ(deep.AbsolutePath(), "xl/c");
  EXPECT_EQ(deep.relationshipPartName(), "xl/c/_rels/d.xml.rels");
  TOPCItem& up = make(atRoot, "../x", "y.xml");
  EXPECT_EQ(up.AbsoluteTarget(), "../x/y.xml");  // nothing above the root to remove
}

// Content types by the quarter million are told apart by hash; the first of equal
// names (without regard to ASCII case) counts.
TEST(OpcContainer, ManyContentTypeOverrides) {
  std::string overrides;
  for (int i = 0; i < 249000; ++i)
    overrides += "<Override PartName=\"/xl/p" + std::to_string(i) + ".xml\" ContentType=\"t" +
                 std::to_string(i) + "\"/>";
  // Both entries repeat a name already present, differing only in case, so neither may replace the
  // earlier one or add to the count.
  overrides +=
      "<Override PartName=\"/XL/P7.XML\" ContentType=\"late\"/>"
      "<Default Extension=\"XML\" ContentType=\"late\"/>";
  ZipWriter w;
  w.add("[Content_Types].xml", test::hostile::contentTypesXml(overrides));
  w.add("_rels/.rels", rels({{"rId1", rel("officeDocument"), "xl/workbook.xml"}}));
  TOPCContainer pkg;
  open(pkg, w);
  EXPECT_EQ(pkg.contentTypes().overrides.size(), 249000u);
  // Found without the leading slash and in another case than it was written.
  EXPECT_EQ(pkg.contentTypes().Find("xl/p7.xml"), "t7");
  EXPECT_EQ(pkg.contentTypes().Find("/Xl/P248999.xml"), "t248999");
  // No override matches, so the extension's default decides, and the "late" one must not win.
  EXPECT_EQ(pkg.contentTypes().Find("xl/q.xml"), "application/xml");
  EXPECT_EQ(pkg.contentTypes().Find("xl/q.bin"),
            "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings");
}

TEST(OpcContainer, RelationshipCountIsBounded) {
  // One entry past the limit. All share one Id and are external, so the package needs no target
  // parts.
  std::string many = "<Relationships>";
  for (int i = 0; i < opc::kMaxRelationships + 1; ++i)
    many += "<Relationship Id=\"r\" Type=\"t\" Target=\"http://x\" TargetMode=\"External\"/>";
  many += "</Relationships>";
  ZipWriter w;
  w.add("[Content_Types].xml", kContentTypes);
  w.add("_rels/.rels", many);
  TOPCContainer pkg;
  EXPECT_EQ(errorOf([&] { open(pkg, w); }), "OPC package holds more than 250000 relationships");
}

}  // namespace
}  // namespace lorvane
