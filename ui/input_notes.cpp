/*
 * Splits what the user typed into items, checks or mends them, and joins them back into text that
 * can be typed again. The functions for texts go through textsToFind(), so preview and mends work
 * on the same items, and the mends end in joinTexts(), which restores the quoting that splitting
 * removed. Nothing here keeps state, so the calls need no order.
 */
#include "ui/input_notes.h"

#include <QUrl>

#include "platform/delimited_list.h"

namespace lorvane {
namespace {

bool isBlank(QChar c) {
  return c == u' ' || c == u'\t' || c == QChar(0x3000);
}

bool isChineseComma(QChar c) {
  return c == QChar(0xFF0C) || c == QChar(0x3001);
}

QStringList items(const QString& typed) {
  QStringList out;
  for (const std::u16string& item : splitDelimited(typed.toStdU16String(), u','))
    out.append(QString::fromStdU16String(item));
  return out;
}

QString trimmedBlanks(const QString& text) {
  qsizetype b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return text.mid(b, e - b);
}

}  // namespace

QStringList textsToFind(const QString& typed) {
  QStringList out;
  for (const QString& item : items(typed))
    if (!item.isEmpty()) out.append(item);
  return out;
}

// A text of blanks alone shows each blank once: for two spaces b reaches 2, e stays at 2, and the
// second repeat gets a count of 0.
QString visibleEnds(const QString& text) {
  static const QString kShown = QString::fromUtf8("␣");
  qsizetype b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return kShown.repeated(b) + text.mid(b, e - b) + kShown.repeated(text.size() - e);
}

bool hasBlankEnds(const QString& text) {
  return !text.isEmpty() && (isBlank(text.front()) || isBlank(text.back()));
}

bool hasChineseComma(const QString& text) {
  for (QChar c : text)
    if (isChineseComma(c)) return true;
  return false;
}

QString joinTexts(const QStringList& texts) {
  QStringList out;
  for (const QString& t : texts) {
    // A quote inside an item without a comma needs no quoting, as only a leading one would open a
    // quoted item. The item a,"b becomes "a,""b".
    if (t.contains(u',') || t.startsWith(u'"')) {
      QString quoted = t;
      quoted.replace(u'"', QStringLiteral("\"\""));
      out.append(u'"' + quoted + u'"');
    } else {
      out.append(t);
    }
  }
  return out.join(u',');
}

// Splitting works on the parsed items, so an ordinary comma inside quotes survives: "a,b，c" gives
// the pieces a,b and c, joined as "a,b",c. Empty pieces, as between two Chinese commas in a row,
// are dropped.
QString splitAtChineseCommas(const QString& typed) {
  QStringList out;
  for (const QString& item : textsToFind(typed)) {
    QString piece;
    for (QChar c : item) {
      if (isChineseComma(c)) {
        if (!piece.isEmpty()) out.append(piece);
        piece.clear();
      } else {
        piece.append(c);
      }
    }
    if (!piece.isEmpty()) out.append(piece);
  }
  return joinTexts(out);
}

QString trimTextEnds(const QString& typed) {
  QStringList out;
  for (const QString& item : textsToFind(typed)) {
    const QString t = trimmedBlanks(item);
    if (!t.isEmpty()) out.append(t);
  }
  return joinTexts(out);
}

QString textsPreviewLine(const QStringList& texts) {
  // The count is filled in before the texts are appended, so a "%1" inside a text stays as it is.
  QString line = QString::fromUtf8("将查找 %1 个文本：").arg(texts.size());
  for (const QString& t : texts)
    line += QString::fromUtf8("「") + visibleEnds(t) + QString::fromUtf8("」");
  return line;
}

QString normalizedFolders(const QString& typed, const QString& home) {
  QStringList out;
  for (const std::u16string& item : splitDelimited(typed.toStdU16String(), u';')) {
    QString entry = QString::fromStdU16String(item);
    // Trimmed only to recognise a URL; an entry that is not one keeps its blanks.
    const QString bare = entry.trimmed();
    if (bare.startsWith(QStringLiteral("file://"), Qt::CaseInsensitive)) {
      const QUrl url(bare);
      if (url.isLocalFile()) entry = url.toLocalFile();
    }
    // With home "/home/u", "~/docs" becomes "/home/u/docs" and "~" alone "/home/u"; "~bob" is left
    // as typed. An empty home turns this off, since "~/docs" would otherwise become "/docs".
    if (!home.isEmpty() && (entry == u'~' || entry.startsWith(QStringLiteral("~/"))))
      entry = home + entry.mid(1);
    out.append(entry);
  }
  return out.join(u';');
}

QString maskNote(const QString& mask, const QStringList& tickedExtensions) {
  const QString m = mask.trimmed();
  const qsizetype dot = m.lastIndexOf(u'.');
  if (dot < 0) return {};
  const QString tail = m.mid(dot + 1);
  for (const QString& ext : tickedExtensions) {
    if (tail.compare(ext, Qt::CaseInsensitive) != 0) continue;
    // The two-argument arg() fills both places in one pass, so a "%2" typed in the mask is not
    // replaced in turn.
    return QString::fromUtf8(
               "文件名通配符只比较扩展名之前的部分：“%1”只找名字以“.%2”结尾的文件，"
               "如“报告.%2.%2”，找不到“报告.%2”。按类型查找只需勾选类型，通配符写“*”或留空。")
        .arg(m, tail);
  }
  return {};
}

}  // namespace lorvane
