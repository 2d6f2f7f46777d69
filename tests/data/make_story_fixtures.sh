#!/usr/bin/env bash
# Makes the documents the tests of text outside the main story, field texts and PDF
# characters beyond U+FFFF use, with LibreOffice (Debian's libreoffice-writer-nogui)
# and the fonts of fonts-dejavu and fonts-noto-cjk: one flat OpenDocument source
# written here, converted into .doc, .docx, .rtf and .odt, and one into PDF. Run once;
# the results are committed, so the tests never need LibreOffice.
#   bash tests/data/make_story_fixtures.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tests="$(dirname "$here")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
profile="file://$work/profile"
mkdir -p "$work/profile/user"
cat >"$work/profile/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Save/Document"><prop oor:name="GenerateThumbnail" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
XCU

ns='xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"'

# Every story of a word-processor document once, each with a text of its own, and a
# phonetic guide (ruby), which the binary and RTF forms store as an EQ field.
cat >"$work/stories.fodt" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<office:document $ns office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:master-styles>
<style:master-page style:name="Standard" style:page-layout-name="pm1">
<style:header><text:p>Header words 页眉文字</text:p></style:header>
<style:footer><text:p>Footer words 页脚文字</text:p></style:footer>
</style:master-page>
</office:master-styles>
<office:body><office:text>
<text:p>Main story words 正文文字</text:p>
<text:p>Ruby line <text:ruby><text:ruby-base>東京</text:ruby-base><text:ruby-text>とうきょう</text:ruby-text></text:ruby> here</text:p>
<text:p>Noted<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Footnote words 脚注文字</text:p></text:note-body></text:note> and ended<text:note text:id="n2" text:note-class="endnote"><text:note-citation>i</text:note-citation><text:note-body><text:p>Endnote words 尾注文字</text:p></text:note-body></text:note> here</text:p>
<text:p>Before <office:annotation><dc:creator>Reviewer</dc:creator><text:p>Comment words 批注文字</text:p></office:annotation>after</text:p>
<text:p><draw:frame text:anchor-type="paragraph" svg:width="6cm" svg:height="2cm" svg:x="1cm" svg:y="0cm"><draw:text-box><text:p>Text box words 文本框文字</text:p></draw:text-box></draw:frame>Anchor paragraph</text:p>
<text:p>Last paragraph</text:p>
</office:text></office:body></office:document>
XML

# Characters beyond U+FFFF in a PDF: mathematical italic letters (DejaVu Math TeX Gyre)
# and CJK Extension B ideographs (Noto Serif CJK), and a comment, which the PDF export
# writes as a text annotation.
cat >"$work/wide.fodt" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<office:document $ns office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<style:style style:name="M" style:family="text"><style:text-properties style:font-name="DejaVu Math TeX Gyre" fo:font-family="'DejaVu Math TeX Gyre'"/></style:style>
<style:style style:name="C" style:family="text"><style:text-properties style:font-name-asian="Noto Serif CJK SC" style:font-family-asian="'Noto Serif CJK SC'"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:p>Momentum <text:span text:style-name="M">𝑃 = 𝑚𝑣</text:span> holds.</text:p>
<text:p>Rare <text:span text:style-name="C">𠀋</text:span> character</text:p>
<text:p>Noted <office:annotation><dc:creator>Reviewer</dc:creator><text:p>Annotation words</text:p></office:annotation>here</text:p>
</office:text></office:body></office:document>
XML

convert() { # source format outdir
  mkdir -p "$3"
  soffice -env:UserInstallation="$profile" --headless --convert-to "$2" --outdir "$3" "$1" >/dev/null
}
out="$tests/office/data"
convert "$work/stories.fodt" 'doc:MS Word 97' "$out"
convert "$work/stories.fodt" docx "$out"
convert "$work/stories.fodt" rtf "$out"
convert "$work/stories.fodt" odt "$out"
convert "$work/wide.fodt" 'pdf:writer_pdf_Export:{"ExportNotes":{"type":"boolean","value":"true"}}' "$tests/pdf/data"
ls -l "$out" "$tests/pdf/data"
