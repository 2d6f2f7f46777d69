// The search window's working state in the settings file's section WINDOW: the size
// and place of the window, the column widths of both grids, the size of the failure
// window, the look, the filters with their use flags, the file-name mask, the custom
// extensions and the match-case option. Values are plain text; one that does not
// read back leaves the window's own default for that control.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHash>
#include <QLineEdit>
#include <QTableView>

#include "ui/failure_window.h"
#include "ui/result_model.h"
#include "ui/result_view.h"
#include "ui/search_window.h"

namespace lorvane {
namespace {

using KeyValues = std::vector<std::pair<QString, QString>>;

// Both windowState() and restoreWindowState() go through this form. If it changes, dates already
// stored no longer parse and those edits keep their defaults.
constexpr const char* kDateForm = "yyyy-MM-dd";

QString flag(bool on) {
  return on ? QStringLiteral("1") : QStringLiteral("0");
}

// widthsOf() reads this text back, so the comma must stay the same in both.
QString widthList(const QList<int>& widths) {
  QStringList parts;
  for (int w : widths) parts.append(QString::number(w));
  return parts.join(',');
}

// "40,550,100" -> the widths, or nothing when a part is not a positive number.
QList<int> widthsOf(const QString& text, int count) {
  // The result is all or nothing. For count 3, "40,550,100" gives three widths, while "40,0,100"
  // or "40,550" gives an empty list. An empty text splits into one empty part, which is no number
  // either.
  const QStringList parts = text.split(',');
  QList<int> widths;
  if (parts.size() != count) return widths;
  for (const QString& p : parts) {
    bool ok = false;
    const int w = p.trimmed().toInt(&ok);
    if (!ok || w <= 0 || w > 10000) return {};
    widths.append(w);
  }
  return widths;
}

// Looks stored texts up by key and puts them into controls. Each setter touches its control only
// when the key is there and the value passes its check, so the default set beforehand survives
// anything else.
class Reader {
 public:
  explicit Reader(const KeyValues& state) {
    // When a key occurs twice, the first pair wins.
    for (const auto& [key, value] : state)
      if (!values_.contains(key)) values_.insert(key, value);
  }
  // Null means the key is missing, which differs from a key stored with an empty text. The pointer
  // leads into values_, so it must not outlive the Reader.
  const QString* text(const char* key) const {
    auto it = values_.constFind(QString::fromLatin1(key));
    return it == values_.constEnd() ? nullptr : &it.value();
  }
  void check(const char* key, QAbstractButton* box) const {
    if (const QString* v = text(key); v && (*v == "0" || *v == "1")) box->setChecked(*v == "1");
  }
  // The item's position is stored, not its caption, so reordering a box's items changes what older
  // settings select. The box must be filled before this runs: with three items, "2" is taken and
  // "3" is refused.
  void choice(const char* key, QComboBox* box) const {
    bool ok = false;
    const int i = text(key) ? text(key)->toInt(&ok) : -1;
    if (ok && i >= 0 && i < box->count()) box->setCurrentIndex(i);
  }
  // The range is checked here because setValue() would clamp a value outside it instead of leaving
  // the default.
  void number(const char* key, QDoubleSpinBox* box) const {
    bool ok = false;
    const double v = text(key) ? text(key)->toDouble(&ok) : 0;
    if (ok && v >= box->minimum() && v <= box->maximum()) box->setValue(v);
  }
  // A text that is no calendar date, such as "2024-02-30", gives an invalid QDate and is ignored.
  void date(const char* key, QDateEdit* edit) const {
    const QDate d = text(key) ? QDate::fromString(*text(key), kDateForm) : QDate();
    if (d.isValid()) edit->setDate(d);
  }
  // A stored empty text clears the edit; only a missing key leaves the default.
  void line(const char* key, QLineEdit* edit) const {
    if (const QString* v = text(key)) edit->setText(*v);
  }

 private:
  QHash<QString, QString> values_;
};

}  // namespace

// The keys must match those in restoreWindowState(). Their order is free, since Reader finds them
// by name.
std::vector<std::pair<QString, QString>> TsearchForm::windowState() const {
  KeyValues s;
  auto put = [&s](const char* key, const QString& value) {
    s.emplace_back(QString::fromLatin1(key), value);
  };
  // saveGeometry() returns binary data; Base64 turns it into plain text.
  put("geometry", QString::fromLatin1(saveGeometry().toBase64()));
  QList<int> widths;
  for (int c = 0; c < kResultColumnCount; ++c) widths.append(sg1_->columnWidth(c));
  put("result_columns", widthList(widths));
  put("failure_columns", widthList(errorform_->columnWidths()));
  put("failure_size", QString("%1x%2").arg(errorform_->width()).arg(errorform_->height()));
  put("look", look_ == Look::kLight ? QStringLiteral("light") : QStringLiteral("dark"));
  put("name_mask", filenameEdit_->text());
  put("custom_types", ext_Edit_->text());
  put("match_case", flag(up_lower_->isChecked()));
  put("ocr", flag(ocr_->isChecked()));
  put("all_text", flag(allText_->isChecked()));
  put("size_use", flag(sizeCheck_->isChecked()));
  put("size_compare", QString::number(sizeBox_->currentIndex()));
  // Fixed notation with two decimals keeps large values whole: 1234567.5 becomes "1234567.50",
  // where the default format would round it to "1.23457e+06".
  put("size_value1", QString::number(sizeedit1_->value(), 'f', 2));
  put("size_value2", QString::number(sizeedit2_->value(), 'f', 2));
  put("created_use", flag(createdatecheck_->isChecked()));
  put("created_compare", QString::number(createdateBox_->currentIndex()));
  put("created_date1", createDateEdit1_->date().toString(kDateForm));
  put("created_date2", createDateEdit2_->date().toString(kDateForm));
  put("modified_use", flag(DateCheck_->isChecked()));
  put("modified_compare", QString::number(DateBox_->currentIndex()));
  put("modified_date1", DateEdit1_->date().toString(kDateForm));
  put("modified_date2", DateEdit2_->date().toString(kDateForm));
  return s;
}

// Each key is handled by itself, so a damaged or missing one does not stop the rest from being
// restored.
void TsearchForm::restoreWindowState(const std::vector<std::pair<QString, QString>>& state) {
  const Reader r(state);
  if (const QString* g = r.text("geometry"))
    restoreGeometry(QByteArray::fromBase64(g->toLatin1()));  // refused when damaged
  if (const QString* w = r.text("result_columns")) {
    // A refused text gives an empty list, and the loop then changes no column.
    const QList<int> widths = widthsOf(*w, kResultColumnCount);
    for (int c = 0; c < widths.size(); ++c) sg1_->setColumnWidth(c, widths[c]);
  }
  // Unlike the result columns, a refused text is still passed on here, as an empty list.
  if (const QString* w = r.text("failure_columns"))
    errorform_->setColumnWidths(widthsOf(*w, kFailureColumnCount));
  if (const QString* f = r.text("failure_size")) {
    // Turning "800x600" into "800,600" lets widthsOf() check both sides. The copy is needed
    // because replace() edits in place and the stored text is const.
    const QList<int> size = widthsOf(QString(*f).replace('x', ','), 2);
    if (size.size() == 2) errorform_->resize(size[0], size[1]);
  }
  if (const QString* l = r.text("look"); l && (*l == "light" || *l == "dark"))
    setLook(*l == "light" ? Look::kLight : Look::kDark);
  r.line("name_mask", filenameEdit_);
  r.line("custom_types", ext_Edit_);
  r.check("match_case", up_lower_);
  r.check("ocr", ocr_);
  r.check("all_text", allText_);
  // The use flag is restored apart from the comparison and bounds, so an unticked filter still
  // gets its last values back.
  r.check("size_use", sizeCheck_);
  r.choice("size_compare", sizeBox_);
  r.number("size_value1", sizeedit1_);
  r.number("size_value2", sizeedit2_);
  r.check("created_use", createdatecheck_);
  r.choice("created_compare", createdateBox_);
  r.date("created_date1", createDateEdit1_);
  r.date("created_date2", createDateEdit2_);
  r.check("modified_use", DateCheck_);
  r.choice("modified_compare", DateBox_);
  r.date("modified_date1", DateEdit1_);
  r.date("modified_date2", DateEdit2_);
}

}  // namespace lorvane
