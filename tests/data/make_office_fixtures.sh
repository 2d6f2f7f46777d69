#!/usr/bin/env bash
# Makes the small office documents the reader tests use, with LibreOffice (Debian's
# libreoffice-writer-nogui, -calc-nogui, -impress-nogui): flat OpenDocument sources
# written here are converted into the formats users have. Run once; the results are
# committed, so the tests never need LibreOffice.
#   bash tests/data/make_office_fixtures.sh
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tests="$(dirname "$here")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
profile="file://$work/profile"
# No preview picture in the files: it would make a binary presentation hundreds of
# kilobytes large.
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
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"'

cat >"$work/text.fodt" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<office:document $ns office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text>
<text:h text:outline-level="1">Quarterly Report 季度报告</text:h>
<text:p>Alpha beta<text:s text:c="2"/>gamma<text:tab/>delta</text:p>
<text:p>Split <text:span>across</text:span> runs here</text:p>
<text:p>Main text<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Footnote body text</text:p></text:note-body></text:note> continues here</text:p>
<text:p>Before <office:annotation><dc:creator>Reviewer</dc:creator><text:p>Comment words</text:p></office:annotation>after</text:p>
<table:table table:name="T1"><table:table-column table:number-columns-repeated="2"/>
<table:table-row><table:table-cell office:value-type="string"><text:p>Cell one</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Cell two</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>单元格三</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Cell four</text:p></table:table-cell></table:table-row>
</table:table>
<text:p>Mixed Case Ünïcode ÄÖÜ</text:p>
<text:p>Last paragraph</text:p>
</office:text></office:body></office:document>
XML

cat >"$work/cells.fods" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<office:document $ns office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet>
<table:table table:name="Alpha">
<table:table-row><table:table-cell office:value-type="string"><text:p>Name</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Value</text:p></table:table-cell><table:table-cell table:number-columns-repeated="3" office:value-type="string"><text:p>Rep</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>苹果</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="12.5"><text:p>12.5</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>Line one</text:p><text:p>Line two</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>Neighbour</text:p></table:table-cell></table:table-row>
</table:table>
<table:table table:name="Beta">
<table:table-row><table:table-cell office:value-type="string"><text:p>Second sheet text</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell table:formula="of:=&quot;con&quot;&amp;&quot;cat&quot;" office:value-type="string" office:string-value="concat"><text:p>concat</text:p></table:table-cell></table:table-row>
</table:table>
</office:spreadsheet></office:body></office:document>
XML

frame() { # x y text...
  echo "<draw:frame presentation:class=\"$1\" svg:x=\"2cm\" svg:y=\"$2\" svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box>$3</draw:text-box></draw:frame>"
}
cat >"$work/slides.fodp" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<office:document $ns office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:body><office:presentation>
<draw:page draw:name="p1">
$(frame title 1cm "<text:p>First slide title</text:p>")
$(frame outline 5cm "<text:list><text:list-item><text:p>Bullet one</text:p></text:list-item><text:list-item><text:p>Bullet two</text:p></text:list-item></text:list>")
</draw:page>
<draw:page draw:name="p2">
$(frame title 1cm "<text:p>Second slide title</text:p>")
<draw:frame svg:x="2cm" svg:y="5cm" svg:width="16cm" svg:height="4cm"><table:table><table:table-column/><table:table-column/>
<table:table-row><table:table-cell><text:p>Table cell A1</text:p></table:table-cell><table:table-cell><text:p>Table cell B1</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell><text:p>表格单元</text:p></table:table-cell><table:table-cell><text:p>Table cell B2</text:p></table:table-cell></table:table-row>
</table:table></draw:frame>
<presentation:notes><draw:frame presentation:class="notes" svg:x="2cm" svg:y="14cm" svg:width="17cm" svg:height="10cm"><draw:text-box><text:p>Speaker notes 讲稿</text:p></draw:text-box></draw:frame></presentation:notes>
</draw:page>
<draw:page draw:name="p3">
<draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Third slide text</text:p><text:p>Mixed Case Ünïcode ÄÖÜ</text:p></draw:text-box></draw:frame>
</draw:page>
</office:presentation></office:body></office:document>
XML

convert() { # source format outdir
  mkdir -p "$3"
  soffice -env:UserInstallation="$profile" --headless --convert-to "$2" --outdir "$3" "$1" >/dev/null
}
convert "$work/text.fodt" odt "$tests/opendocument/data"
convert "$work/text.fodt" rtf "$tests/matchers/data"
convert "$work/cells.fods" ods "$tests/opendocument/data"
convert "$work/slides.fodp" odp "$tests/opendocument/data"
convert "$work/slides.fodp" pptx "$tests/presentation/data"
convert "$work/slides.fodp" 'ppt:MS PowerPoint 97' "$tests/presentation/data"
# LibreOffice puts an uncompressed preview into the binary presentation's summary
# whatever the settings say; kept gzipped (12 KB instead of 460 KB).
gzip -9 -n -f "$tests/presentation/data/slides.ppt"
cp "$work/text.fodt" "$work/cells.fods" "$tests/opendocument/data/"
ls -l "$tests/opendocument/data" "$tests/presentation/data" "$tests/matchers/data"
