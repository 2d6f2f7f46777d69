// What the window tells the user about the texts and the folders as they are typed,
// before a run: the texts a run will search (split by the same rule as the search),
// what looks unintended in them, and the one-click mends. No Qt widgets here: plain
// functions of the typed text, so that the window and its tests share them.
#pragma once

#include <QString>
#include <QStringList>

namespace lorvane {

// The texts a run searches for the typed text: the ","-separated items (a double
// quote keeps a "," inside an item), empty ones left out as the search leaves them.
QStringList textsToFind(const QString& typed);

// A text with the blanks at its ends made visible ("␣"), for showing.
QString visibleEnds(const QString& text);

// Whether a text has a blank (space, tab, ideographic space) at either end.
bool hasBlankEnds(const QString& text);
// Whether a text holds a Chinese comma "，" or enumeration comma "、", which do not
// separate texts.
bool hasChineseComma(const QString& text);

// The items joined back into one typed text: an item that holds "," or begins with a
// double quote is quoted (a quote inside doubled), so that the search splits it back
// into the same items.
QString joinTexts(const QStringList& texts);

// The mends: the typed text with "，" and "、" taken as separators, or with the
// blanks at every text's ends removed.
QString splitAtChineseCommas(const QString& typed);
QString trimTextEnds(const QString& typed);

// The line under the texts box: "将查找 2 个文本：「合同编号」「INVOICE-77231」".
QString textsPreviewLine(const QStringList& texts);

// The folder text as a run takes it: "file://" URLs (a folder dragged from a file
// manager) become local paths and a leading "~" the home folder, entry by entry of
// the ";"-separated list; everything else stays as typed.
QString normalizedFolders(const QString& typed, const QString& home);

// The name mask compared with the ticked types: a mask holding "." followed by one
// of the ticked extensions (say "*.pdf") matches only names whose part before the
// extension ends that way, which is seldom meant. Returns the note to show, or "".
QString maskNote(const QString& mask, const QStringList& tickedExtensions);

}  // namespace lorvane
