/*
 * Builds one search window and steers its runs. The constructor lays out the widgets, then
 * FormCreate fills them from the kept settings. GobtnClick both starts and stops: a start checks
 * the input and goes through startListMode or startNormalMode to startWorker, which creates a
 * TMyThread with this window as its partner. The run's progress is shown by showcollecting,
 * showfilecounts, addlist and showfinishes, and runEnded closes it. goImageIndex_ holds the
 * running or idle state, which showrunning and showidle switch together with the controls.
 * endRunBeforeExit must finish before the window goes, since ending runs still need its event
 * loop.
 */
#include "ui/search_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>
#include <utility>

#include "cache/text_cache.h"
#include "core/drive_roots.h"
#include "core/grid_text.h"
#include "core/history_rules.h"
#include "core/list_file_names.h"
#include "core/my_thread.h"
#include "core/result_list.h"
#include "core/run_inputs.h"
#include "core/search_criteria.h"
#include "isolation/reader_helpers.h"
#include "matchers/failure_log.h"
#include "matchers/shared_flags.h"
#include "platform/delimited_list.h"
#include "platform/file_system.h"
#include "ui/busy_spinner.h"
#include "ui/button_images.h"
#include "ui/desktop_open.h"
#include "ui/failure_window.h"
#include "ui/history_popups.h"
#include "ui/hit_preview.h"
#include "ui/input_notes.h"
#include "ui/list_files.h"
#include "ui/result_model.h"
#include "ui/result_view.h"
#include "ui/termination.h"
#include "ui/ui_texts.h"

namespace lorvane {
namespace {

constexpr int kClientWidth = 1038;
constexpr int kClientHeight = 623;
constexpr int kRowHeight = 55;
constexpr int kStatusHeight = 32;
// Interval of countsTimer_ in milliseconds: progress reports that arrive within one interval are
// merged into a single drawing of the counts.
constexpr int kCountsMs = 50;

QString text8(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// Blanks and control characters (everything up to U+0020) cut from both ends.
QString trimControl(const QString& s) {
  // b and e close in on the text from both ends and stop where they meet, so a text of blanks
  // alone gives an empty string. " \ta b\r\n" becomes "a b": the blank inside stays.
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 0x20) ++b;
  while (e > b && s[e - 1].unicode() <= 0x20) --e;
  return s.mid(b, e - b);
}

// Compares code units by range and not by locale, so accented letters, full-width digits and
// Chinese characters are refused. buildExtensionList relies on that.
bool isAsciiLetterOrDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Fills in the date alone; the time fields keep the defaults of DateTimeFields. A date that
// encodeDateTime cannot encode gives 0 instead of an error.
DateTime dateValue(const QDate& d) {
  DateTimeFields f;
  f.year = d.year();
  f.month = d.month();
  f.day = d.day();
  return encodeDateTime(f).value_or(0);
}

// The name becomes the object name, not a caption. The height is fixed to the tool row's height,
// so a caption added later by smallCaption has to share that space with the icon.
QToolButton* imageButton(QWidget* parent, const char* name, ButtonImage image, int width,
                         int iconSize) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(QIcon(buttonImage(image)));
  b->setIconSize(QSize(iconSize, iconSize));
  b->setFixedSize(width, kRowHeight);
  // A face in every look: the dark look draws its own, the light look the platform's
  // standard button face.
  b->setAutoRaise(false);
  return b;
}

// Captions under the small image buttons: four Chinese characters must fit in 48 px.
void smallCaption(QToolButton* b) {
  QFont f = b->font();
  f.setPixelSize(11);
  b->setFont(f);
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

QLabel* label(QWidget* parent, const char* text) {
  auto* l = new QLabel(text8(text), parent);
  return l;
}

QVBoxLayout* tightColumn(QWidget* w) {
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(2, 1, 2, 1);
  v->setSpacing(1);
  return v;
}

// The item index is what writeCriteria stores as the comparison, and bindSecondValue tests it
// against kCompareBetween, so the order of the three items is part of the meaning and must match
// those constants.
QComboBox* compareBox(QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  for (int i = 0; i < 3; ++i) {
    box->addItem(text8(ui_text::kCompareItems[i]));
    box->setItemData(i, text8(ui_text::kCompareHints[i]), Qt::ToolTipRole);
  }
  // The tip of the closed box follows the chosen item; index -1, no choice, clears it. The lambda
  // has the box as its context object, so the connection ends with the box.
  QObject::connect(box, &QComboBox::currentIndexChanged, box, [box](int index) {
    box->setToolTip(index >= 0 && index < 3 ? text8(ui_text::kCompareHints[index]) : QString());
  });
  box->setCurrentIndex(0);
  // The first addItem already selected index 0 before the connection was made, so
  // setCurrentIndex(0) changes nothing and emits no signal. The first tip is therefore set by
  // hand.
  box->setToolTip(text8(ui_text::kCompareHints[0]));
  box->setFixedWidth(57);
  return box;
}

QDateEdit* datePicker(QWidget* parent, const char* name) {
  auto* d = new QDateEdit(parent);
  d->setObjectName(name);
  d->setDisplayFormat("yyyy/M/d");
  d->setCalendarPopup(true);
  d->setFixedWidth(96);
  return d;
}

// Shows the second value box exactly when "><" is selected.
void bindSecondValue(QComboBox* box, QWidget* second) {
  QObject::connect(box, &QComboBox::currentIndexChanged, second,
                   [second](int index) { second->setVisible(index == kCompareBetween); });
}

}  // namespace

// The order matters. The grid exists before the splitter and the model's connections use it, the
// popups exist before setLook and FormCreate touch them, and the input fields and the notes strip
// exist before updateNotes runs for the first time.
TsearchForm::TsearchForm(SettingsStore* settings, QWidget* parent)
    : QMainWindow(parent), settings_(settings) {
  setObjectName("searchForm");
  setWindowTitle(text8(ui_text::kWindowCaption));

  auto* central = new QWidget(this);
  markOwnArea(central);
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  row1_ = new QWidget(central);
  row1_->setObjectName("第一行Panel");
  row1_->setProperty("lookRole", "toolbar1");
  row1_->setFixedHeight(kRowHeight);
  buildRow1(row1_);
  auto* row2 = new QWidget(central);
  row2->setObjectName("第二行Panel");
  row2->setProperty("lookRole", "toolbar2");
  row2->setFixedHeight(kRowHeight);
  buildRow2(row2);
  notes_ = new QWidget(central);
  notes_->setObjectName("inputNotes");
  notes_->setProperty("lookRole", "notes");
  notes_->setAttribute(Qt::WA_StyledBackground);
  buildNotes(notes_);
  v->addWidget(row1_);
  v->addWidget(row2);
  v->addWidget(notes_);
  v->addSpacing(5);
  buildGrid();
  // The hits of the chosen file below the grid, hidden until a row is chosen.
  gridSplitter_ = new QSplitter(Qt::Vertical, central);
  gridSplitter_->setObjectName("gridSplitter");
  gridSplitter_->setChildrenCollapsible(false);
  gridSplitter_->addWidget(sg1_);
  hitPreview_ = new HitPreview(gridSplitter_);
  gridSplitter_->addWidget(hitPreview_);
  gridSplitter_->setStretchFactor(0, 3);
  gridSplitter_->setStretchFactor(1, 1);
  hitPreview_->hide();
  // Rows removed from many places at once reset the grid and leave no row chosen.
  connect(resultModel_, &QAbstractItemModel::modelReset, this,
          [this] { previewRow(sg1_->currentIndex()); });
  // Outside a run the counts follow the grid: a loaded list, removed rows.
  connect(resultModel_, &QAbstractItemModel::modelReset, this, &TsearchForm::countsFromGrid);
  // Queued: the model tidies its rows after it has told the view.
  connect(resultModel_, &QAbstractItemModel::rowsRemoved, this, &TsearchForm::countsFromGrid,
          Qt::QueuedConnection);
  // While a run adds rows, countsFromGrid returns at once, so this connection matters for rows
  // that come back outside a run.
  connect(resultModel_, &QAbstractItemModel::rowsInserted, this, &TsearchForm::countsFromGrid);
  v->addWidget(gridSplitter_, 1);
  setCentralWidget(central);
  buildStatusBar();

  // A QElapsedTimer is no QObject and cannot have a parent, so the destructor deletes it.
  runClock_ = new QElapsedTimer;
  countsTimer_ = new QTimer(this);
  countsTimer_->setSingleShot(true);
  countsTimer_->setInterval(kCountsMs);
  connect(countsTimer_, &QTimer::timeout, this, &TsearchForm::drawCounts);
  errorform_ = new Terrorform(this);
  buildPopups();
  bindKeys();
  connect(findtxtEdit_, &QComboBox::editTextChanged, this, &TsearchForm::updateNotes);
  connect(pathedit_, &QLineEdit::textChanged, this, &TsearchForm::updateNotes);
  connect(filenameEdit_, &QLineEdit::textChanged, this, &TsearchForm::updateNotes);
  connect(ext_Edit_, &QLineEdit::textChanged, this, &TsearchForm::updateNotes);
  for (QCheckBox* cb : typeBoxes_)
    connect(cb, &QCheckBox::toggled, this, &TsearchForm::updateNotes);
  // The connections above react to changes alone; this call brings the strip into its first state,
  // hidden where there is nothing to say.
  updateNotes();
  resize(kClientWidth, kClientHeight);
  // Moves the window's centre onto the centre of the free screen area. With 1920 x 1040 free at
  // the origin, the centres are (959, 519) and (518, 311), so the window goes to (441, 208).
  // Without a primary screen the position is left to the platform.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  installLookStyle();
  setLook(Look::kDark);  // every start is dark
  // Runs after buildPopups, because listdrives and the kept folders are added to the list inside
  // pathPopup_.
  FormCreate();
  // On unless the settings turned it off (FormCreate unticked the box then).
  useTextCache(cacheCheck_->isChecked());
}

// Covers a window destroyed without a close event. After closeEvent the runs have ended already,
// so this second call finds nothing to wait for in its loop.
TsearchForm::~TsearchForm() {
  endRunBeforeExit();
  delete runClock_;
}

void TsearchForm::buildRow1(QWidget* row) {
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);

  selectdir_ = imageButton(row, "selectdir", kImageOpenFolder, 48, 40);
  selectdir_->setToolTip(text8(ui_text::kSelectDirHint));
  connect(selectdir_, &QToolButton::clicked, this, [this] {
    // The folder picker of the path history: the chosen folder replaces the text. It
    // opens at the typed folder (the first one that exists), else the last chosen.
    QString start = lastChosenFolder_;
    for (const std::string& f :
         splitDelimited(normalizedFolders(pathedit_->text(), QDir::homePath()).toStdString(), ';'))
      if (directoryExists(f)) {
        start = QString::fromStdString(f);
        break;
      }
    QString dir = QFileDialog::getExistingDirectory(
        this, text8(ui_text::kFolderDialogTitle), start,
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // A cancelled dialog returns an empty string; the typed folders, the last chosen folder and
    // the history then stay as they are.
    if (dir.isEmpty()) return;
    pathedit_->setText(dir);
    lastChosenFolder_ = dir;
    addpathhistory(dir);
  });
  h->addWidget(selectdir_);

  auto* pathPanel = new QWidget(row);
  pathPanel->setObjectName("搜索路径panel");
  pathPanel->setProperty("lookRole", "panel");
  pathPanel->setAttribute(Qt::WA_StyledBackground);
  pathPanel->setMinimumWidth(279);
  auto* pv = tightColumn(pathPanel);
  auto* pathCaption = label(pathPanel, ui_text::kPathCaption);
  pathCaption->setFixedHeight(25);
  pv->addWidget(pathCaption);
  auto* pathLine = new QHBoxLayout;
  pathLine->setSpacing(0);
  pathedit_ = new QLineEdit(pathPanel);
  pathedit_->setObjectName("pathedit");
  // Folders dragged from a file manager become the folder text.
  pathedit_->installEventFilter(this);
  QFont bold = pathedit_->font();
  bold.setBold(true);
  pathedit_->setFont(bold);
  pathbtn_ = new QToolButton(pathPanel);
  pathbtn_->setObjectName("pathbtn");
  pathbtn_->setText(text8(ui_text::kPathButton));
  pathbtn_->setFixedWidth(25);
  pathbtn_->setToolTip(text8(ui_text::kPathButtonHint));
  pathbtn_->setProperty(kOpensPopupProperty, true);
  connect(pathbtn_, &QToolButton::clicked, this, &TsearchForm::pathbtnClick);
  pathLine->addWidget(pathedit_);
  pathLine->addWidget(pathbtn_);
  pv->addLayout(pathLine);
  // The boxes share the room the window has: the texts most, then the folders.
  h->addWidget(pathPanel, 3);

  auto* typePanel = new QWidget(row);
  typePanel->setObjectName("文件类型Panel");
  typePanel->setProperty("lookRole", "panel");
  typePanel->setAttribute(Qt::WA_StyledBackground);
  typePanel->setFixedWidth(395);
  auto* th = new QHBoxLayout(typePanel);
  th->setContentsMargins(2, 2, 2, 2);
  th->setSpacing(2);
  auto* typeCaption = label(typePanel, ui_text::kTypeCaption);
  typeCaption->setFixedWidth(41);
  typeCaption->setWordWrap(true);
  th->addWidget(typeCaption);
  auto* gridHost = new QWidget(typePanel);
  gridHost->setObjectName("GL1");
  auto* grid = new QGridLayout(gridHost);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  // The arrays run in parallel with typeBoxes_. The custom type has to stay last, at index 7:
  // other methods take the first kTypeBoxCount - 1 boxes as standard types and read box 7 together
  // with ext_Edit_.
  static constexpr const char* kTypeNames[kTypeBoxCount] = {"cb1", "cb2", "cb3",  "cb4",
                                                            "cb5", "cb6", "cb51", "cb52"};
  // The captions are also data: buildExtensionList copies the first seven into the search's
  // extension list, and updateNotes cuts off their first two characters. Changing one changes what
  // is searched.
  static constexpr const char* kTypeCaptions[kTypeBoxCount] = {
      "*.doc", "*.docx", "*.wps", "*.xls", "*.xlsx", "*.pdf", "*.txt", ui_text::kCustomType};
  // Five boxes to a row: index 4 (*.xlsx) goes to row 0, column 4, and index 7 (the custom type)
  // to row 1, column 2. That leaves row 1, column 3 for ext_Edit_, right beside its box.
  for (int i = 0; i < kTypeBoxCount; ++i) {
    auto* cb = new QCheckBox(text8(kTypeCaptions[i]), gridHost);
    cb->setObjectName(kTypeNames[i]);
    cb->setFixedSize(70, 24);
    grid->addWidget(cb, i / 5, i % 5);
    typeBoxes_[static_cast<std::size_t>(i)] = cb;
  }
  typeBoxes_[7]->setToolTip(text8(ui_text::kCustomTypeHint));
  ext_Edit_ = new QLineEdit(gridHost);
  ext_Edit_->setObjectName("ext_Edit");
  ext_Edit_->setFixedSize(70, 24);
  ext_Edit_->setToolTip(text8(ui_text::kCustomTypeHint));
  grid->addWidget(ext_Edit_, 1, 3);
  th->addWidget(gridHost);
  th->addStretch(1);
  h->addWidget(typePanel);

  auto* namePanel = new QWidget(row);
  namePanel->setObjectName("文件名Layout");
  namePanel->setMinimumWidth(142);
  auto* nv = tightColumn(namePanel);
  auto* nameCaption = label(namePanel, ui_text::kFileNameCaption);
  nameCaption->setToolTip(text8(ui_text::kWildcardHint));
  filenameEdit_ = new QLineEdit(namePanel);
  filenameEdit_->setObjectName("filenameEdit");
  filenameEdit_->setToolTip(text8(ui_text::kWildcardHint));
  nv->addWidget(nameCaption);
  nv->addWidget(filenameEdit_);
  h->addWidget(namePanel, 1);

  auto* findPanel = new QWidget(row);
  findPanel->setObjectName("查找文本Panel");
  findPanel->setProperty("lookRole", "panel");
  findPanel->setAttribute(Qt::WA_StyledBackground);
  findPanel->setMinimumWidth(166);
  auto* fv = tightColumn(findPanel);
  fv->addWidget(label(findPanel, ui_text::kFindCaption));
  findtxtEdit_ = new QComboBox(findPanel);
  findtxtEdit_->setObjectName("findtxtEdit");
  findtxtEdit_->setEditable(true);
  // The history changes only through addfindhistory, never by pressing Enter.
  findtxtEdit_->setInsertPolicy(QComboBox::NoInsert);
  findtxtEdit_->setToolTip(text8(ui_text::kFindHint));
  findtxtEdit_->lineEdit()->installEventFilter(this);
  // The history is offered in a list to choose from; the typed text is never
  // completed in place (a longer entry, selected, would be searched on Enter).
  // Case-sensitive, so that the box never swaps the typed text for an entry that
  // differs from it only in letter case.
  findtxtEdit_->completer()->setCompletionMode(QCompleter::PopupCompletion);
  findtxtEdit_->completer()->setCaseSensitivity(Qt::CaseSensitive);
  fv->addWidget(findtxtEdit_);
  h->addWidget(findPanel, 4);
}

void TsearchForm::buildRow2(QWidget* row) {
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);

  filterArea_ = new QWidget(row);
  filterArea_->setObjectName("过滤Layout");
  auto* fh = new QHBoxLayout(filterArea_);
  fh->setContentsMargins(0, 0, 0, 0);
  fh->setSpacing(0);

  auto* optionsCaption = label(filterArea_, ui_text::kFilterCaption);
  optionsCaption->setObjectName("过滤选项Layout");
  optionsCaption->setFixedWidth(30);
  optionsCaption->setWordWrap(true);
  optionsCaption->setAlignment(Qt::AlignCenter);
  fh->addWidget(optionsCaption);

  auto* sizePanel = new QWidget(filterArea_);
  sizePanel->setObjectName("文件大小Layout");
  sizePanel->setFixedWidth(194);
  auto* sv = tightColumn(sizePanel);
  sizeCheck_ = new QCheckBox(text8(ui_text::kSizeCheck), sizePanel);
  sizeCheck_->setObjectName("sizeCheck");
  sv->addWidget(sizeCheck_);
  auto* sizeLine = new QHBoxLayout;
  sizeLine->setSpacing(2);
  sizeBox_ = compareBox(sizePanel, "sizeBox");
  sizeedit1_ = new QDoubleSpinBox(sizePanel);
  sizeedit1_->setObjectName("sizeedit1");
  sizeedit1_->setRange(0, 300000);
  sizeedit1_->setDecimals(2);
  sizeedit1_->setValue(10);
  sizeedit2_ = new QDoubleSpinBox(sizePanel);
  sizeedit2_->setObjectName("sizeedit2");
  sizeedit2_->setRange(0, 3000000);
  sizeedit2_->setDecimals(2);
  sizeedit2_->setValue(1000);
  // bindSecondValue reacts to a change of the comparison, and the box starts at its first item
  // without one, so the second value has to be hidden here once.
  sizeedit2_->setVisible(false);
  sizeLine->addWidget(sizeBox_);
  sizeLine->addWidget(sizeedit1_);
  sizeLine->addWidget(sizeedit2_);
  sizeLine->addStretch(1);
  sv->addLayout(sizeLine);
  bindSecondValue(sizeBox_, sizeedit2_);
  fh->addWidget(sizePanel);

  // Builds one date filter and hands its four widgets back through the reference parameters, which
  // are members of the form. The two calls below differ in names, caption and target members, so
  // both filters behave alike.
  auto datePanel = [&](const char* panelName, const char* caption, const char* checkName,
                       const char* boxName, const char* edit1Name, const char* edit2Name,
                       QCheckBox*& check, QComboBox*& box, QDateEdit*& edit1, QDateEdit*& edit2) {
    auto* panel = new QWidget(filterArea_);
    panel->setObjectName(panelName);
    panel->setFixedWidth(256);  // room for two whole dates beside the comparison box
    auto* dv = tightColumn(panel);
    check = new QCheckBox(text8(caption), panel);
    check->setObjectName(checkName);
    dv->addWidget(check);
    auto* line = new QHBoxLayout;
    line->setSpacing(2);
    box = compareBox(panel, boxName);
    edit1 = datePicker(panel, edit1Name);
    edit2 = datePicker(panel, edit2Name);
    edit2->setVisible(false);
    line->addWidget(box);
    line->addWidget(edit1);
    line->addWidget(edit2);
    line->addStretch(1);
    dv->addLayout(line);
    bindSecondValue(box, edit2);
    fh->addWidget(panel);
  };
  datePanel("创建时间Layout", ui_text::kCreateDateCheck, "createdatecheck", "createdateBox",
            "createDateEdit1", "createDateEdit2", createdatecheck_, createdateBox_,
            createDateEdit1_, createDateEdit2_);
  datePanel("最后修改时间Layout", ui_text::kLastWriteCheck, "DateCheck", "DateBox", "DateEdit1",
            "DateEdit2", DateCheck_, DateBox_, DateEdit1_, DateEdit2_);

  fh->addStretch(1);

  auto* optionPanel = new QWidget(filterArea_);
  optionPanel->setObjectName("搜索选项Panel");
  optionPanel->setProperty("lookRole", "panel");
  optionPanel->setAttribute(Qt::WA_StyledBackground);
  optionPanel->setFixedWidth(97);
  auto* ov = tightColumn(optionPanel);
  onlylist_ = new QCheckBox(text8(ui_text::kOnlyList), optionPanel);
  onlylist_->setObjectName("onlylist");
  up_lower_ = new QCheckBox(text8(ui_text::kMatchCase), optionPanel);
  up_lower_->setObjectName("up_lower");
  up_lower_->setChecked(true);
  ov->addWidget(onlylist_);
  // The text outside the main story: the option's short name in the panel, its full
  // text as the tip and the accessible name.
  allText_ = new QCheckBox(text8(ui_text::kAllTextShort), optionPanel);
  allText_->setObjectName("all_text");
  allText_->setToolTip(text8(ui_text::kAllText));
  allText_->setAccessibleName(text8(ui_text::kAllText));
  ov->addWidget(up_lower_);
  ov->addWidget(allText_);
  fh->addWidget(optionPanel);

  seeError_ = imageButton(filterArea_, "seeError", kImageError, 54, 24);
  seeError_->setText(text8(ui_text::kFailureButton));
  seeError_->setToolTip(text8(ui_text::kFailureButtonHint));
  smallCaption(seeError_);
  connect(seeError_, &QToolButton::clicked, this, &TsearchForm::seeErrorClick);
  fh->addWidget(seeError_);

  loadlist_ = imageButton(filterArea_, "loadlist", kImageOpenList, 48, 28);
  loadlist_->setText(text8(ui_text::kLoadList));
  loadlist_->setToolTip(text8(ui_text::kLoadList));
  smallCaption(loadlist_);
  connect(loadlist_, &QToolButton::clicked, this, &TsearchForm::loadlistClick);
  fh->addWidget(loadlist_);

  savelist_ = imageButton(filterArea_, "savelist", kImageSaveList, 48, 28);
  savelist_->setText(text8(ui_text::kSaveList));
  savelist_->setToolTip(text8(ui_text::kSaveList));
  smallCaption(savelist_);
  connect(savelist_, &QToolButton::clicked, this, &TsearchForm::savelistClick);
  fh->addWidget(savelist_);

  h->addWidget(filterArea_, 1);

  // The parent is the row and not filterArea_: showrunning disables the children of filterArea_,
  // while this button has to stay usable to stop the run.
  Gobtn_ = imageButton(row, "Gobtn", kImagePlay, 48, 46);
  Gobtn_->setToolTip(text8(ui_text::kRunHintFirst));
  connect(Gobtn_, &QToolButton::clicked, this, &TsearchForm::GobtnClick);
  h->addWidget(Gobtn_);
}

// Builds two lines of notes, one for the texts to find and one for the folders and the name mask.
// The widgets are made here once; updateNotes fills them and decides which are visible.
void TsearchForm::buildNotes(QWidget* strip) {
  auto* v = new QVBoxLayout(strip);
  v->setContentsMargins(4, 1, 4, 1);
  v->setSpacing(0);
  auto line = [&](const char* name) {
    auto* w = new QWidget(strip);
    w->setObjectName(name);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    v->addWidget(w);
    // Returns the line's widget, so that the line can be hidden as a whole, together with the
    // layout that takes its parts.
    return std::pair{w, h};
  };
  auto mend = [&](QWidget* parent, const char* name, const char* caption) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text8(caption));
    b->setAutoRaise(false);
    return b;
  };
  auto noteLabel = [&](QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    // The labels repeat what the user typed. As plain text, input such as "<b>" is shown literally
    // and not taken for markup.
    l->setTextFormat(Qt::PlainText);
    return l;
  };
  auto [findLine, fh] = line("findLine");
  findLine_ = findLine;
  findPreview_ = noteLabel(findLine, "findPreview");
  findNote_ = noteLabel(findLine, "findNote");
  splitCommas_ = mend(findLine, "splitCommas", ui_text::kSplitAtChineseCommas);
  trimTexts_ = mend(findLine, "trimTexts", ui_text::kTrimEnds);
  fh->addWidget(findPreview_, 1);
  fh->addWidget(findNote_);
  fh->addWidget(splitCommas_);
  fh->addWidget(trimTexts_);
  // Changing the text emits editTextChanged, which calls updateNotes, so the note and its button
  // are brought up to date without further code here. The other mending buttons work the same way.
  connect(splitCommas_, &QToolButton::clicked, this,
          [this] { findtxtEdit_->setEditText(splitAtChineseCommas(findtxtEdit_->currentText())); });
  connect(trimTexts_, &QToolButton::clicked, this,
          [this] { findtxtEdit_->setEditText(trimTextEnds(findtxtEdit_->currentText())); });

  auto [otherLine, oh] = line("otherLine");
  otherLine_ = otherLine;
  pathNote_ = noteLabel(otherLine, "pathNote");
  trimPath_ = mend(otherLine, "trimPath", ui_text::kTrimEnds);
  maskNote_ = noteLabel(otherLine, "maskNote");
  maskNote_->setWordWrap(true);
  oh->addWidget(pathNote_);
  oh->addWidget(trimPath_);
  oh->addWidget(maskNote_, 1);
  connect(trimPath_, &QToolButton::clicked, this, [this] {
    // Trims each folder by itself and joins them again: " /a ; /b" becomes "/a;/b". Blanks inside
    // a folder name stay.
    QStringList folders;
    for (const std::string& f : splitDelimited(pathedit_->text().toStdString(), ';'))
      folders.append(QString::fromStdString(f).trimmed());
    pathedit_->setText(folders.join(u';'));
  });
}

// Recomputes the whole strip from the current input and keeps no state between calls, so it can be
// connected to each input that matters. It changes labels and visibility but not the input, so it
// cannot trigger itself.
void TsearchForm::updateNotes() {
  const QString typed = findtxtEdit_->currentText();
  const QStringList texts = textsToFind(typed);
  // One text with a Chinese comma or with blanks at its ends is enough to show that note and its
  // mending button, whichever of the texts it is.
  bool comma = false, blanks = false;
  for (const QString& t : texts) {
    comma = comma || hasChineseComma(t);
    blanks = blanks || hasBlankEnds(t);
  }
  findPreview_->setText(texts.isEmpty() ? QString() : textsPreviewLine(texts));
  QStringList notes;
  if (comma) notes.append(text8(ui_text::kChineseCommaNote));
  if (blanks) notes.append(text8(ui_text::kBlankEndsNote));
  findNote_->setText(notes.join(QStringLiteral("；")));
  findNote_->setVisible(!notes.isEmpty());
  splitCommas_->setVisible(comma);
  trimTexts_->setVisible(blanks);
  findLine_->setVisible(!texts.isEmpty());

  bool pathBlanks = false;
  QStringList shown;
  // Every folder is listed once one of them has blanks at its ends, each in brackets with its ends
  // made visible, so that the user can see which one is meant.
  for (const std::string& f : splitDelimited(pathedit_->text().toStdString(), ';')) {
    const QString folder = QString::fromStdString(f);
    pathBlanks = pathBlanks || hasBlankEnds(folder);
    shown.append(QString::fromUtf8("「") + visibleEnds(folder) + QString::fromUtf8("」"));
  }
  pathNote_->setText(pathBlanks ? text8(ui_text::kPathBlankEndsNote) + shown.join(u';')
                                : QString());
  pathNote_->setVisible(pathBlanks);
  trimPath_->setVisible(pathBlanks);
  // Collects the chosen extensions bare, without star and dot, for comparison with the name mask.
  // A custom entry " *.htm" is trimmed and stripped to "htm".
  QStringList ticked;
  for (int i = 0; i < kTypeBoxCount - 1; ++i) {
    const QCheckBox* cb = typeBoxes_[static_cast<std::size_t>(i)];
    if (cb->isChecked()) ticked.append(cb->text().mid(2));  // "*.pdf" -> "pdf"
  }
  if (typeBoxes_[7]->isChecked())
    for (const std::u16string& e : splitDelimited(ext_Edit_->text().toStdU16String(), u','))
      ticked.append(QString::fromStdU16String(e).trimmed().remove(u'*').remove(u'.'));
  const QString mask = maskNote(filenameEdit_->text(), ticked);
  maskNote_->setText(mask);
  maskNote_->setVisible(!mask.isEmpty());
  otherLine_->setVisible(pathBlanks || !mask.isEmpty());
  // isVisibleTo asks whether a line would show if the strip did. isVisible would be false for both
  // lines while the strip is hidden, and the strip could then never come back.
  notes_->setVisible(findLine_->isVisibleTo(notes_) || otherLine_->isVisibleTo(notes_));
}

void TsearchForm::buildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("StatusBar1");
  markOwnArea(bar);
  bar->setSizeGripEnabled(true);
  bar->setFixedHeight(kStatusHeight);

  auto* host = new QWidget(bar);
  auto* h = new QHBoxLayout(host);
  h->setContentsMargins(4, 0, 0, 0);
  h->setSpacing(6);
  // Adds a caption and its value label to the bar and returns the value label. The label starts
  // empty, which countsFromGrid takes as the sign that no run or list has filled the grid yet.
  auto count = [&](const char* caption, const char* name) {
    h->addWidget(label(host, caption));
    auto* value = new QLabel(host);
    value->setObjectName(name);
    value->setMinimumWidth(48);
    value->setProperty("lookRole", "count");
    h->addWidget(value);
    return value;
  };
  Label7_ = count(ui_text::kCandidatesCaption, "Label7");
  Label9_ = count(ui_text::kSearchedCaption, "Label9");
  Label5_ = count(ui_text::kMatchesCaption, "Label5");
  runState_ = new QLabel(host);
  runState_->setObjectName("runState");
  h->addSpacing(6);
  h->addWidget(runState_);

  rb1_ = new QRadioButton(text8(ui_text::kDarkLook), host);
  rb1_->setObjectName("rb1");
  rb2_ = new QRadioButton(text8(ui_text::kLightLook), host);
  rb2_->setObjectName("rb2");
  auto* looks = new QButtonGroup(host);
  looks->addButton(rb1_);
  looks->addButton(rb2_);
  rb1_->setChecked(true);
  // Connected to clicked and not toggled: setLook ticks the matching button itself, and a toggled
  // signal would call setLook again from within.
  connect(rb1_, &QRadioButton::clicked, this, &TsearchForm::rb1Click);
  connect(rb2_, &QRadioButton::clicked, this, &TsearchForm::rb2Click);
  h->addSpacing(12);
  h->addWidget(rb1_);
  h->addWidget(rb2_);
  ocr_ = new QCheckBox(text8(ui_text::kOcrCheck), host);
  ocr_->setObjectName("ocr");
  ocr_->setToolTip(text8(ui_text::kOcrCheckHint));
  ocrState_ = new QLabel(host);
  ocrState_->setObjectName("ocrState");
  ocrState_->hide();
  h->addSpacing(12);
  h->addWidget(ocr_);
  h->addWidget(ocrState_);
  cacheCheck_ = new QCheckBox(text8(ui_text::kTextCacheCheck), host);
  cacheCheck_->setObjectName("textCache");
  cacheCheck_->setToolTip(text8(ui_text::kTextCacheCheckHint));
  cacheCheck_->setAccessibleName(text8(ui_text::kTextCacheName));
  cacheCheck_->setChecked(true);
  cacheSize_ = new QLabel(host);
  cacheSize_->setObjectName("textCacheSize");
  cacheSize_->setToolTip(text8(ui_text::kTextCacheSizeHint));
  cacheClear_ = new QToolButton(host);
  cacheClear_->setObjectName("textCacheClear");
  cacheClear_->setText(text8(ui_text::kTextCacheClear));
  cacheNote_ = new QLabel(host);
  cacheNote_->setObjectName("textCacheNote");
  // The note includes the reason text reported by the cache, which is to be shown as it stands and
  // not read as markup.
  cacheNote_->setTextFormat(Qt::PlainText);
  cacheNote_->hide();
  h->addSpacing(12);
  h->addWidget(cacheCheck_);
  h->addWidget(cacheSize_);
  h->addWidget(cacheClear_);
  h->addWidget(cacheNote_);
  // Connected after setChecked(true), so building the bar opens no cache; the constructor does
  // that once the settings are known.
  connect(cacheCheck_, &QCheckBox::toggled, this, &TsearchForm::useTextCache);
  connect(cacheClear_, &QToolButton::clicked, this, &TsearchForm::clearTextCacheClick);
  // Repeats every half second while it runs. GobtnClick starts it when recognition is ticked, and
  // showidle stops it.
  ocrTimer_ = new QTimer(this);
  ocrTimer_->setInterval(500);
  connect(ocrTimer_, &QTimer::timeout, this, &TsearchForm::drawOcrProgress);
  h->addStretch(1);

  Finding_ = new BusySpinner(host);
  Finding_->setObjectName("Finding");
  Finding_->hide();
  h->addWidget(Finding_);
  h->addSpacing(30);
  bar->addWidget(host, 1);
}

void TsearchForm::buildGrid() {
  resultModel_ = new ResultModel(this);
  sg1_ = new ResultView(resultModel_, this);
  sg1_->setObjectName("sg1");
  sg1_->setAlternatingRowColors(true);
  sg1_->setShowGrid(true);
  sg1_->setWordWrap(false);
  // A double-click opens the file, so editing starts by typing, F2 or a click on
  // the selected cell.
  sg1_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                        QAbstractItemView::SelectedClicked);
  sg1_->verticalHeader()->hide();
  // Uniform row heights keep scrolling through 100,000 rows cheap.
  sg1_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The height comes from the view's font plus 6 pixels of air, so a larger system font does not
  // cut off the text.
  sg1_->verticalHeader()->setDefaultSectionSize(sg1_->fontMetrics().height() + 6);
  sg1_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  sg1_->horizontalHeader()->setHighlightSections(false);
  sg1_->setColumnWidth(kColumnId, 40);
  sg1_->setColumnWidth(kColumnFileName, 550);
  sg1_->setColumnWidth(kColumnLastWrite, 160);
  sg1_->setColumnWidth(kColumnCreate, 160);
  connect(sg1_, &QTableView::doubleClicked, this, &TsearchForm::sg1CellDblClick);
  // This is tied to the selection model the view has now. A later setModel on the view would bring
  // a new selection model, and the preview would no longer follow the current row.
  connect(sg1_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { previewRow(current); });
}

void TsearchForm::bindKeys() {
  connect(pathedit_, &QLineEdit::returnPressed, this, &TsearchForm::runFromKeyboard);
  // Enter reaches the text box past its event filter when the list of history entries
  // is open (the list hands the key on): it runs, unless it chose an entry of the
  // list, which is all that Enter does then.
  connect(findtxtEdit_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    // Reads the flag and clears it in one step, so that one chosen entry swallows one Enter and
    // the next Enter runs the search.
    if (std::exchange(entryJustChosen_, false)) return;
    runFromKeyboard();
  });
  connect(findtxtEdit_->completer(), qOverload<const QString&>(&QCompleter::activated), this,
          [this] {
            // An entry chosen with the mouse is followed by no Enter. The zero timer clears the
            // flag as soon as the event loop is reached again, so that a later Enter is not
            // swallowed.
            entryJustChosen_ = true;
            QTimer::singleShot(0, this, [this] { entryJustChosen_ = false; });
          });
  auto* again = new QShortcut(QKeySequence(Qt::Key_F5), this);
  connect(again, &QShortcut::activated, this, &TsearchForm::runFromKeyboard);
  // Only while a run is going, so that Esc still closes popups and cancels edits.
  stopKey_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // showrunning switches the shortcut on and showidle switches it off again. The handler tests
  // isRunning() as well, so that Esc cannot start a search.
  stopKey_->setEnabled(false);
  connect(stopKey_, &QShortcut::activated, this, [this] {
    if (isRunning()) GobtnClick();
  });
}

// GobtnClick toggles between start and stop. The guard makes the keys start a search but not stop
// one, so a second Enter or F5 during a run does nothing.
void TsearchForm::runFromKeyboard() {
  if (!isRunning()) GobtnClick();
}

// Sets the start values and then lays the kept settings over them. Without a settings store the
// defaults of WindowSettings apply.
void TsearchForm::FormCreate() {
  const QDate today = QDate::currentDate();
  DateEdit1_->setDate(today);
  DateEdit2_->setDate(DateEdit1_->date());
  createDateEdit1_->setDate(DateEdit1_->date());
  createDateEdit2_->setDate(DateEdit1_->date());

  // addpathitem appends, so the drive roots come first in the folder list and the kept folders
  // after them.
  listdrives();
  WindowSettings kept;
  if (settings_) kept = settings_->read();
  // As kept: no length check, no duplicate check.
  for (const QString& p : kept.pathHistory) addpathitem(p, kPathImageFolder);
  findtxtEdit_->addItems(kept.findHistory);
  // Adding items to an empty combo box makes the first one current and puts its text in the edit
  // field. Both are undone here, so the window starts with an empty text and not with the oldest
  // history entry.
  findtxtEdit_->setCurrentIndex(-1);
  findtxtEdit_->setEditText(QString());
  for (int i = 0; i < kTypeBoxCount; ++i)
    typeBoxes_[static_cast<std::size_t>(i)]->setChecked(
        kept.typeTicks[static_cast<std::size_t>(i)]);
  // A first start ticks the seven standard types, so that the first search finds
  // something instead of asking for a type.
  if (kept.firstStart)
    for (int i = 0; i < kTypeBoxCount - 1; ++i)
      typeBoxes_[static_cast<std::size_t>(i)]->setChecked(true);
  restoreWindowState(kept.windowState);
  // This window has no control for these four values. They are held from here on, and FormClose
  // writes them back, so that saving does not lose them.
  workers_ = kept.workers;
  fileTimeout_ = kept.fileTimeoutSeconds;
  fileMemory_ = kept.fileMemoryMegabytes;
  cacheLimit_ = kept.cacheLimitMegabytes;
  // Unticking before the constructor opens the cache: no cache is opened at all.
  {
    const QSignalBlocker quiet(cacheCheck_);
    cacheCheck_->setChecked(!kept.textCacheOff);
  }
  // Reads the settings in force, changes what the user configured and writes the whole back. A
  // timeout of 0 or less, or a memory value under 64, leaves the present value in place; 64
  // becomes 64 << 20 = 67108864 bytes.
  ReaderHelperSettings helpers = readerHelperSettings();
  if (fileTimeout_ > 0) helpers.timeoutSeconds = fileTimeout_;
  // Below 64 MB no real document could be read: such a value is taken for a slip.
  if (fileMemory_ >= 64) helpers.memoryLimitBytes = static_cast<std::uint64_t>(fileMemory_) << 20;
  setReaderHelperSettings(helpers);
}

// Gathers the state of the widgets into one WindowSettings and writes it in one go. Without a
// store nothing is kept.
void TsearchForm::FormClose() {
  if (!settings_) return;
  WindowSettings kept;
  const QListWidget* box = pathPopup_->pathbox();
  // pathHistory and pathIsRoot run in parallel, one mark for each folder. listdrives adds the
  // roots afresh at each start, so the store needs the mark to tell them from folders the user
  // added.
  for (int i = 0; i < box->count(); ++i) {
    kept.pathHistory.append(box->item(i)->text());
    kept.pathIsRoot.append(box->item(i)->data(kRootEntryRole).toBool());
  }
  for (int i = 0; i < findtxtEdit_->count(); ++i)
    kept.findHistory.append(findtxtEdit_->itemText(i));
  for (int i = 0; i < kTypeBoxCount; ++i)
    kept.typeTicks[static_cast<std::size_t>(i)] =
        typeBoxes_[static_cast<std::size_t>(i)]->isChecked();
  kept.windowState = windowState();
  kept.workers = workers_;
  kept.fileTimeoutSeconds = fileTimeout_;
  kept.fileMemoryMegabytes = fileMemory_;
  kept.cacheLimitMegabytes = cacheLimit_;
  kept.textCacheOff = !cacheCheck_->isChecked();
  try {
    settings_->write(kept);
  } catch (const std::exception& e) {
    // Ended from outside (SIGTERM, a logout): nobody may be there to answer, and a
    // message box would hold the logout up; it is said on standard error.
    if (terminationRequested()) {
      std::fprintf(stderr, "lorvane: %s\n", e.what());
      return;
    }
    // The program is about to end: this one message waits for the user.
    QMessageBox::warning(this, text8(ui_text::kWindowCaption), QString::fromUtf8(e.what()));
  }
}

// The run ends first, so that the settings are written when nothing is at work any more. The close
// is accepted even if writing failed; FormClose has reported that by then.
void TsearchForm::closeEvent(QCloseEvent* event) {
  endRunBeforeExit();
  FormClose();
  event->accept();
}

void TsearchForm::endRunBeforeExit() {
  // Set before events are processed: the flushes below can call runEnded, which must not open a
  // message on a window that is closing.
  closing_ = true;
  if (!TMyThread::allRunsEnded()) {
    // A worker, or one abandoned earlier, ends by itself once its files in progress
    // are done; its end is handled by a flush on this thread: keep carrying out
    // flushes until every run has ended, then reap the threads.
    terminateRequested = true;
    stopFlag = true;
    // The loop below still handles events, so the window is disabled to keep it from taking orders
    // meanwhile.
    setEnabled(false);
    // Sleeps until an event arrives instead of spinning, and tests again after each batch. It
    // depends on the end of a run arriving as an event on this thread, as post delivers it. User
    // input is left out.
    while (!TMyThread::allRunsEnded())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents |
                                      QEventLoop::ExcludeUserInputEvents);
  }
  TMyThread::waitForEnd();
}

// The queued call runs flush later, from the event loop of the window's thread, whichever thread
// called post. Widgets may be touched in flush for that reason. Flushes posted by one thread run
// in the order they were posted.
void TsearchForm::post(std::function<void()> flush) {
  QMetaObject::invokeMethod(this, std::move(flush), Qt::QueuedConnection);
}

// Shows the box and returns at once, without an event loop of its own, so callers carry on and
// flushes keep arriving. The box blocks the application's other windows and deletes itself when
// closed.
void TsearchForm::showMessage(const QString& text) {
  auto* box = new QMessageBox(QMessageBox::NoIcon, text8(ui_text::kWindowCaption), text,
                              QMessageBox::Ok, this);
  box->setObjectName("message");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  box->show();
}

void TsearchForm::showProblem(const InputProblem& problem) {
  InputProblem shown = problem;
  // A missing folder with blanks at its ends would look right: they are shown.
  if (hasBlankEnds(QString::fromStdString(problem.folder)))
    shown.folder = visibleEnds(QString::fromStdString(problem.folder)).toStdString();
  showMessage(QString::fromStdString(shown.text("\r\n")));
}

namespace {
std::vector<std::string> utf8Texts(const QStringList& texts) {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(texts.size()));
  for (const QString& t : texts) out.push_back(t.toStdString());
  return out;
}
}  // namespace

// The new text goes to the end of the list, provided that historyAccepts agrees, judging it
// against the entries already there.
void TsearchForm::addfindhistory(const QString& text) {
  QStringList items;
  for (int i = 0; i < findtxtEdit_->count(); ++i) items.append(findtxtEdit_->itemText(i));
  if (!historyAccepts(utf8Texts(items), text.toStdString())) return;
  // Adding an item must not change what is typed in the box.
  const QString typed = findtxtEdit_->currentText();
  // Adding to an empty box would select the new entry, and restoring the index may replace the
  // edit text. So the index is put back first and the typed text after it.
  const int current = findtxtEdit_->currentIndex();
  findtxtEdit_->addItem(text);
  findtxtEdit_->setCurrentIndex(current);
  findtxtEdit_->setEditText(typed);
}

// The checked way into the folder list. listdrives and FormCreate call addpathitem directly and
// skip the check.
void TsearchForm::addpathhistory(const QString& text) {
  if (!historyAccepts(utf8Texts(pathHistory()), text.toStdString())) return;
  addpathitem(text, kPathImageFolder);
}

// Adds without checking for duplicates or length; that is left to the caller. The list widget owns
// the item from addItem on.
void TsearchForm::addpathitem(const QString& text, int imageIndex, bool isRoot) {
  auto* item = new QListWidgetItem(text);
  item->setIcon(style()->standardIcon(imageIndex == kPathImageDrive ? QStyle::SP_DriveHDIcon
                                                                    : QStyle::SP_DirIcon));
  item->setData(kPathImageRole, imageIndex);
  item->setData(kRootEntryRole, isRoot);
  // The check box is shown; a click anywhere on the entry toggles it.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  // Setting a check state is what makes the list draw a box. The item lacks ItemIsUserCheckable,
  // so the view does not toggle it by itself; otherwise a click on the box would toggle twice,
  // once there and once in pathboxItemClick.
  item->setCheckState(Qt::Unchecked);
  item->setSizeHint(QSize(0, PathPopup::kEntryHeight));
  pathPopup_->pathbox()->addItem(item);
}

QStringList TsearchForm::pathHistory() const {
  QStringList texts;
  const QListWidget* box = pathPopup_->pathbox();
  for (int i = 0; i < box->count(); ++i) texts.append(box->item(i)->text());
  return texts;
}

// Roots carry the root mark and the drive icon; folders added elsewhere in this code carry
// neither.
void TsearchForm::listdrives() {
  for (const std::string& root : listDriveRoots())
    addpathitem(QString::fromStdString(root), kPathImageDrive, true);
}

// The popups are built once and reused; opening them only places and shows them, and the find list
// is refilled at each opening.
void TsearchForm::buildPopups() {
  pathPopup_ = new PathPopup(this);
  markOwnArea(pathPopup_);
  QListWidget* box = pathPopup_->pathbox();
  connect(box, &QListWidget::itemClicked, this, &TsearchForm::pathboxItemClick);
  // The entry under the pointer is the highlighted one.
  connect(box, &QListWidget::itemEntered, box,
          [box](QListWidgetItem* item) { box->setCurrentItem(item); });
  // The button does nothing but close the popup. Taking over the ticked folders hangs on the
  // closed signal, so it happens in one place, pathPopupClosePopup.
  connect(pathPopup_->selectBtn(), &QPushButton::clicked, pathPopup_, &QWidget::close);
  connect(pathPopup_->deleteBtn(), &QPushButton::clicked, this, &TsearchForm::deleteBtnClick);
  connect(pathPopup_, &PathPopup::closed, this, &TsearchForm::pathPopupClosePopup);

  findPopup_ = new FindPopup(this);
  markOwnArea(findPopup_);
  connect(findPopup_, &FindPopup::opened, this, &TsearchForm::findPopupPopup);
  connect(findPopup_->findbox(), &QListWidget::itemDoubleClicked, this,
          &TsearchForm::findboxDblClick);
}

void TsearchForm::pathbtnClick() {
  const QListWidget* box = pathPopup_->pathbox();
  // Ten entries high; an empty list is sized as if it had one.
  const int entryHeight =
      box->count() > 0 ? box->item(0)->sizeHint().height() : PathPopup::kEntryHeight;
  // Both widgets sit in the same panel, so their geometries compare directly. right() is the last
  // pixel inside, hence the + 1: a field from 2 with width 200 and a button of 25 give 226 - 2 + 1
  // = 225.
  const int lineWidth = pathbtn_->geometry().right() - pathedit_->geometry().left() + 1;
  pathPopup_->resize(qMax(lineWidth, 120), 10 * qMax(entryHeight, PathPopup::kEntryHeight));
  pathPopup_->move(pathedit_->mapToGlobal(QPoint(0, pathedit_->height())));
  pathPopup_->show();
}

// Called for a click anywhere on the entry, so the whole row works as its check box.
void TsearchForm::pathboxItemClick(QListWidgetItem* item) {
  if (!item) return;
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TsearchForm::deleteBtnClick() {
  QListWidget* box = pathPopup_->pathbox();
  box->setUpdatesEnabled(false);
  // Goes from the last entry to the first, so that taking one out does not shift those still to be
  // looked at. takeItem hands the ownership over, so the item is deleted here.
  for (int i = box->count() - 1; i >= 0; --i)
    if (box->item(i)->checkState() == Qt::Checked) delete box->takeItem(i);
  box->setUpdatesEnabled(true);
}

// Hands the entries and their ticks to joinCheckedPaths as parallel vectors in list order and puts
// the result in place of whatever the folder field held. The ticks stay set for the next opening.
void TsearchForm::pathPopupClosePopup() {
  std::vector<std::string> texts;
  std::vector<bool> checked;
  const QListWidget* box = pathPopup_->pathbox();
  for (int i = 0; i < box->count(); ++i) {
    texts.push_back(box->item(i)->text().toStdString());
    checked.push_back(box->item(i)->checkState() == Qt::Checked);
  }
  pathedit_->setText(QString::fromStdString(joinCheckedPaths(texts, checked)));
}

// Opens the popup below the text box. Its pointer stands at the middle of the narrower of the two
// widths, so it lies within both the box and the popup.
void TsearchForm::findtxtEditDblClick() {
  const int pointer = qMin(findtxtEdit_->width(), FindPopup::kWidth) / 2;
  findPopup_->setPointerX(pointer);
  findPopup_->move(findtxtEdit_->mapToGlobal(QPoint(0, findtxtEdit_->height())));
  findPopup_->show();
}

// Refills the list from the combo box at every opening, so it cannot fall behind. Row 0 is the
// entry that clears the history, which shifts the texts: row n shows item n - 1.
void TsearchForm::findPopupPopup() {
  QListWidget* box = findPopup_->findbox();
  box->setUpdatesEnabled(false);
  box->clear();
  box->addItem(text8(ui_text::kClearFindHistory));
  for (int i = 0; i < findtxtEdit_->count(); ++i) box->addItem(findtxtEdit_->itemText(i));
  box->setUpdatesEnabled(true);
}

// A double-click removes history and leaves the typed text alone: either the whole history or the
// one entry under the pointer. The popup closes in both cases, and the next opening shows the new
// state.
void TsearchForm::findboxDblClick() {
  const int row = findPopup_->findbox()->currentRow();
  QStringList items;
  for (int i = 0; i < findtxtEdit_->count(); ++i) items.append(findtxtEdit_->itemText(i));
  std::vector<std::string> history = utf8Texts(items);
  const QString typed = findtxtEdit_->currentText();
  // A true result means that the whole history goes. Otherwise a row from 1 up removes item row -
  // 1: row 3 removes item 2. Row -1, no current row, changes nothing.
  if (applyFindListDoubleClick(history, row)) {
    findtxtEdit_->clear();  // no item is selected any more
    keepTypedText(typed);
  } else if (row > 0 && row <= findtxtEdit_->count()) {
    // If the current item itself is removed, the combo box would move on to a neighbour and show
    // its text. The index is set to none instead, and the typed text is restored after that.
    const int current = findtxtEdit_->currentIndex();
    findtxtEdit_->removeItem(row - 1);
    if (current == row - 1) findtxtEdit_->setCurrentIndex(-1);
    keepTypedText(typed);
  }
  findPopup_->close();
}

// Writes only on a difference, so an unchanged text keeps its cursor and sets off no
// editTextChanged.
void TsearchForm::keepTypedText(const QString& typed) {
  if (findtxtEdit_->currentText() != typed) findtxtEdit_->setEditText(typed);
}

// Watches two fields: folders dropped on the folder field, and double-clicks and Enter in the text
// box. Returning true ends the event here; what is not handled goes on to the base class.
bool TsearchForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pathedit_ &&
      (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)) {
    // A drag-enter event is derived from QDropEvent, so one cast serves both types. Accepting the
    // enter is what makes Qt deliver the drop that follows.
    auto* drop = static_cast<QDropEvent*>(event);
    QStringList folders;
    for (const QUrl& url : drop->mimeData()->urls()) {
      if (!url.isLocalFile()) continue;
      const QFileInfo info(url.toLocalFile());
      // A dropped file stands for its folder.
      folders.append(info.isDir() ? url.toLocalFile() : info.absolutePath());
    }
    // Without a local folder or file, as with dragged text, the field's own handling takes over.
    if (folders.isEmpty()) return QMainWindow::eventFilter(watched, event);
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop) {
      // Two files dropped from one folder both stand for that folder, which should be searched
      // once.
      folders.removeDuplicates();
      pathedit_->setText(folders.join(u';'));
    }
    return true;
  }
  // The filter is installed on pathedit_ before findtxtEdit_ is created, so events can arrive here
  // while there is no text box to compare with.
  if (!findtxtEdit_) return QMainWindow::eventFilter(watched, event);  // still being built
  if (watched == findtxtEdit_->lineEdit() && event->type() == QEvent::MouseButtonDblClick) {
    findtxtEditDblClick();
    return true;
  }
  if (watched == findtxtEdit_->lineEdit() && event->type() == QEvent::KeyPress) {
    // Taken before the combo box sees it: it would replace the typed text by a history
    // entry that differs only in letter case.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Because the key ends here, the line edit emits no returnPressed for it, and the handler in
      // bindKeys does not run a second time.
      runFromKeyboard();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// The popups are handed over separately from the form so that they change with it; the failure
// window gets the look kept in look_ when seeErrorClick opens it.
void TsearchForm::setLook(Look look) {
  look_ = look;
  applyLook(this, look);
  applyLook(pathPopup_, look);
  applyLook(findPopup_, look);
  (look == Look::kDark ? rb1_ : rb2_)->setChecked(true);
  for (QLabel* count : {Label7_, Label9_, Label5_})
    count->setStyleSheet(
        QStringLiteral("color: %1; font-weight: bold;").arg(countColour(look).name()));
}

void TsearchForm::rb1Click() {
  setLook(Look::kDark);
}

void TsearchForm::rb2Click() {
  setLook(Look::kLight);
}

void TsearchForm::savelistClick() {
  if (resultModel_->totalRows() == 0) {
    showMessage(text8(ui_text::kNothingToSave));
    return;
  }
  QFileDialog* dialog = makeListDialog(this, QFileDialog::AcceptSave);
  connect(dialog, &QFileDialog::filterSelected, dialog,
          [dialog](const QString& filter) { savetypechange(dialog, filter); });
  QString findText = findtxtEdit_->currentText();
  dialog->selectFile(QString::fromStdString(proposedListFileName(findText.toStdString())));
  const bool chosen = dialog->exec() == QDialog::Accepted;
  // The choice is read before the dialog is deleted. value(0) gives an empty string for an empty
  // list, which the test below treats like a cancel.
  const QString fileName = dialog->selectedFiles().value(0);
  delete dialog;
  if (!chosen || fileName.isEmpty()) return;
  try {
    // A ResultListError ends up as a message to the user; the grid is only read, so saving can be
    // tried again.
    savegrid(*resultModel_, fileName);
  } catch (const ResultListError& e) {
    showMessage(QString::fromUtf8(e.what()));
  }
}

void TsearchForm::loadlistClick() {
  QFileDialog* dialog = makeListDialog(this, QFileDialog::AcceptOpen);
  const bool chosen = dialog->exec() == QDialog::Accepted;
  const QString fileName = dialog->selectedFiles().value(0);
  delete dialog;
  if (!chosen || fileName.isEmpty() || !fileExists(fileName.toStdString())) return;
  try {
    loadgrid(*resultModel_, fileName);
    // The counts of the search before say nothing about the list.
    Label7_->clear();
    Label9_->clear();
    // A negative count tells drawCounts to leave Label9_ alone, so that the number just cleared
    // does not come back with the next drawing.
    shownFinishes_ = -1;
    countsFromGrid();
    runState_->setText(text8(ui_text::kStateListLoaded).arg(resultModel_->totalRows()));
  } catch (const ResultListError& e) {
    showMessage(QString::fromUtf8(e.what()));
  }
}

// Gives one list separated by commas, without a comma at the end. With *.doc and *.pdf ticked and
// "htm, .l-og,," as the custom text, the result is "*.doc,*.pdf,*.htm,*.log". It is empty if
// nothing usable was chosen.
std::u16string TsearchForm::buildExtensionList() const {
  std::u16string list;
  for (int i = 0; i < kTypeBoxCount - 1; ++i) {
    const QCheckBox* cb = typeBoxes_[static_cast<std::size_t>(i)];
    if (cb->isChecked()) list += cb->text().toStdU16String() + u",";
  }
  if (typeBoxes_[7]->isChecked() && !trimControl(ext_Edit_->text()).isEmpty()) {
    // Only ASCII letters and digits make an extension; "," ends one.
    std::u16string token;
    // Ends one custom extension. An empty token adds nothing, so doubled commas or entries made of
    // signs alone leave no "*." behind. It is called once more after the loop, because the last
    // extension has no comma after it.
    auto flushToken = [&] {
      if (!token.empty()) list += u"*." + token + u",";
      token.clear();
    };
    for (char16_t c : ext_Edit_->text().toStdU16String()) {
      if (c == u',')
        flushToken();
      else if (isAsciiLetterOrDigit(c))
        token.push_back(c);
    }
    flushToken();
  }
  if (!list.empty()) list.pop_back();
  return list;
}

// One button for two orders: with the idle image it starts a run, with the running image it stops
// the one in progress. The keys come through here too, after testing isRunning() themselves.
void TsearchForm::GobtnClick() {
  // The flags are shared with code outside the window. For a start they have to be set before
  // startWorker, which copies matchCaseFlag for the preview.
  matchCaseFlag = up_lower_->isChecked();
  allTextFlag = allText_->isChecked();
  if (goImageIndex_ == kIdleImage) {
    // Takes the setting in force and changes the tick alone, so that its other values survive.
    OcrSetting ocr = ocrFlag();
    ocr.enabled = ocr_->isChecked();
    setOcrFlag(ocr);
    // Back to zero with the label hidden: drawOcrProgress shows nothing while the count is 0, so
    // pages of the run before are not reported as progress of this one.
    recognisedPageCount = 0;
    ocrState_->hide();
    if (ocr.enabled) ocrTimer_->start();
  }
  // A stop keeps the failure entries of the run it stops.
  if (goImageIndex_ == kIdleImage) failureLog().clear();
  // Offered to the history before checkFindText judges the text, so a refused search may still
  // leave its text there; historyAccepts decides about that.
  addfindhistory(findtxtEdit_->currentText());
  // Folders as a file manager hands them over ("file:///…") and "~" are taken as the
  // folders they name, and shown so.
  const QString folders = normalizedFolders(pathedit_->text(), QDir::homePath());
  // startNormalMode reads the field again and not this variable, so the normalised folders have to
  // be written back first. An unchanged text is left alone, since setText would move the cursor
  // and drop the undo steps.
  if (folders != pathedit_->text()) pathedit_->setText(folders);
  // Only folders that exist are remembered.
  if (!checkFolders(folders.toStdString())) addpathhistory(folders);
  if (goImageIndex_ != kIdleImage) {
    // Stop: the window is idle at once, showing every row delivered before the stop.
    // The worker may be deep in one large file; it is abandoned and finishes that
    // file in the background, unseen.
    stopFlag = true;
    TMyThread::abandon();
    // showidle brings in the rows and counts still waiting; showRunEnd then writes the closing
    // line from those counts.
    showidle();
    showRunEnd(true, {});
    return;
  }
  const QString findText = findtxtEdit_->currentText();
  if (auto problem = checkFindText(findText.toStdU16String())) {
    showProblem(*problem);
    return;
  }
  // The list is shared between runs. List mode appends the grid's files to it, so what an earlier
  // run left has to go first.
  fileList().clear();
  if (onlylist_->isChecked())
    startListMode(findText.toStdU16String());
  else
    startNormalMode(findText.toStdU16String());
}

// Searches again within the files of the grid. Folders, types and filters are not consulted, so
// their checks are skipped. Returns false for an empty grid, an unreadable row or a thread that
// did not start.
bool TsearchForm::startListMode(const std::u16string& findtxt) {
  resultModel_->flush();
  const int rows = resultModel_->totalRows();
  if (rows == 0) return false;
  FileList& files = fileList();
  // All rows are converted before the grid is cleared. A cell that cannot be read back ends the
  // attempt with a message, and the user still has the list.
  try {
    for (int r = 0; r < rows; ++r) {
      const ResultCells& cells = resultModel_->row(r);
      files.push_back(fileInfoFromRow(gridTextToPath(cells[kColumnFileName].toStdU16String()),
                                      cells[kColumnFileSize].toStdString(),
                                      cells[kColumnLastWrite].toStdString(),
                                      cells[kColumnCreate].toStdString()));
    }
  } catch (const ConversionError& e) {
    showMessage(QString::fromUtf8(e.what()));
    return false;
  }
  resultModel_->clear();
  return startWorker(true, std::string(), std::u16string(), findtxt);
}

// Searches the typed folders. The checks come before the grid is cleared, so refused input leaves
// the previous result standing.
void TsearchForm::startNormalMode(const std::u16string& findtxt) {
  bool typeChosen = false;
  for (const QCheckBox* cb : typeBoxes_) typeChosen = typeChosen || cb->isChecked();
  const std::string apath = pathedit_->text().toStdString();
  // An empty result means no problem. The types are checked only when the folders are in order, so
  // the user gets one message at a time, folders first.
  auto problem = checkFolders(apath);
  if (!problem) problem = checkTypes(typeChosen);
  if (problem) {
    showProblem(*problem);
    return;
  }
  writeCriteria();
  const std::u16string extnames = buildExtensionList();
  resultModel_->clear();
  startWorker(false, apath, extnames, findtxt);
}

// The common last step of both modes. apath and extnames are empty in list mode, where the files
// come from fileList(). Returns whether the worker was started.
bool TsearchForm::startWorker(bool uselist, const std::string& apath,
                              const std::u16string& extnames, const std::u16string& findtxt) {
  // The preview lists the hits of the texts the grid's files were found with.
  previewTexts_ = findtxt;
  previewMatchCase_ = matchCaseFlag.load();
  hitPreview_->clear();
  hitPreview_->hide();
  // The counts are reset and the controls switched before the thread exists, so nothing the run
  // reports can be overwritten by that reset.
  showrunning();
  // A stop leaves the flag set; without clearing it here, before the thread is created, the new
  // run would find the old stop order.
  stopFlag = false;
  try {
    TMyThread::setWorkers(workers_);
    // Each window hands its own cache (or none) to the runs it starts.
    // (The hits pane shows the hits of the row chosen, from the cache.)
    TMyThread::setTextCache(textCache_, true);
    TMyThread::Create(*this, uselist, apath, extnames, findtxt);
  } catch (const std::exception& e) {
    // No thread could be started (out of resources): back to idle, and say why.
    showidle();
    showMessage(QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

// Copies the filter widgets into the shared criteria, which startNormalMode does just before its
// run. Second values are copied even while their boxes are hidden; the comparison index goes with
// them.
void TsearchForm::writeCriteria() {
  SearchCriteria& c = searchCriteria();
  // Blanks around the mask are dropped, and a mask with nothing left switches the name filter off.
  c.filename.filterstr = trimControl(filenameEdit_->text()).toStdU16String();
  c.filename.use = !c.filename.filterstr.empty();
  c.size.use = sizeCheck_->isChecked();
  c.size.compare = static_cast<std::uint8_t>(sizeBox_->currentIndex());
  // The typed number is multiplied by 1024 and cut to a whole number: 10 gives 10240 and 10.01
  // gives 10250, from 10250.24.
  c.size.value1 = static_cast<std::int64_t>(sizeedit1_->value() * 1024);
  c.size.value2 = static_cast<std::int64_t>(sizeedit2_->value() * 1024);
  c.lastWriteDate.use = DateCheck_->isChecked();
  c.lastWriteDate.compare = static_cast<std::uint8_t>(DateBox_->currentIndex());
  c.lastWriteDate.value1 = dateValue(DateEdit1_->date());
  c.lastWriteDate.value2 = dateValue(DateEdit2_->date());
  c.createDate.use = createdatecheck_->isChecked();
  c.createDate.compare = static_cast<std::uint8_t>(createdateBox_->currentIndex());
  c.createDate.value1 = dateValue(createDateEdit1_->date());
  c.createDate.value2 = dateValue(createDateEdit2_->date());
}

// The index is more than a picture: GobtnClick reads it to choose between start and stop. State
// and icon are changed here together so that they cannot disagree.
void TsearchForm::setRunImage(int index) {
  goImageIndex_ = index;
  Gobtn_->setIcon(QIcon(buttonImage(index == kIdleImage ? kImagePlay : kImageStop)));
}

// Switches the window to a run. showidle is its counterpart: what is disabled, started or enabled
// here has to be undone there.
void TsearchForm::showrunning() {
  shownFinishes_ = 0;
  shownMatches_ = 0;
  // -1 means that the files are still being gathered. showfilecounts replaces it by the total, and
  // showcollecting and showRunEnd test its sign.
  candidates_ = -1;
  runClock_->start();
  runState_->setText(text8(ui_text::kStateWalking).arg(0));
  drawCounts();
  Label7_->setText("0");
  row1_->setEnabled(false);
  // The filter area is disabled but for the failure button, which shows the entries
  // so far during the run.
  for (QWidget* w : filterArea_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != seeError_) w->setEnabled(false);
  setRunImage(kRunningImage);
  Gobtn_->setToolTip(text8(ui_text::kRunHintRunning));
  Finding_->show();
  Finding_->start();
  stopKey_->setEnabled(true);
  seeError_->setText(text8(ui_text::kFailureButton));
}

// Takes the window back to idle after an end, a stop or a failed start. It may be called with rows
// and counts still waiting, which it brings in first.
void TsearchForm::showidle() {
  // Done before the state changes to idle, so that countsFromGrid does not replace the number of
  // matches found by the number of rows now in the grid.
  resultModel_->flush();
  drawCounts();
  // The timer may have fired up to half a second ago; the call after it shows the pages recognised
  // since then.
  ocrTimer_->stop();
  drawOcrProgress();
  // Painting is held back until the controls are switched, so that the window changes in one step
  // without flicker.
  setUpdatesEnabled(false);
  Finding_->stop();
  stopKey_->setEnabled(false);
  row1_->setEnabled(true);
  for (QWidget* w : filterArea_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    w->setEnabled(true);
  setRunImage(kIdleImage);
  Gobtn_->setToolTip(text8(ui_text::kRunHintIdle));
  Finding_->hide();
  setUpdatesEnabled(true);
  // Written with its number even when that is 0, whereas drawCounts adds the number during a run
  // only once there are failures.
  seeError_->setText(text8(ui_text::kFailureButton) + " " + QString::number(failureLog().count()));
}

// A count reported while the files are still being gathered. Once showfilecounts has set the
// total, a late report is ignored, so that it cannot overwrite the final number.
void TsearchForm::showcollecting(std::int32_t candidates) {
  if (candidates_ >= 0) return;
  // The label takes the bare number and the sentence the grouped one: 12345 is shown as "12345"
  // here and as "12,345" there, whatever the system's language.
  Label7_->setText(QString::number(candidates));
  runState_->setText(
      text8(ui_text::kStateWalking).arg(QLocale(QLocale::English).toString(candidates)));
}

// Marks the end of gathering: from here on candidates_ is the total, and the state line changes
// from walking to searching.
void TsearchForm::showfilecounts(std::int32_t filecounts) {
  candidates_ = filecounts;
  Label7_->setText(QString::number(filecounts));
  runState_->setText(
      text8(ui_text::kStateSearching).arg(QLocale(QLocale::English).toString(filecounts)));
}

QString textCacheSizeText(std::uint64_t bytes) {
  // An almost empty cache reads in KB, so that it never looks empty while it is not.
  if (bytes < (1u << 20)) return text8(ui_text::kTextCacheSizeSmall).arg((bytes + 1023) / 1024);
  // One decimal, in units of 1048576 bytes: 1572864 bytes give 1.5. Below one such unit the line
  // above rounds up to whole KB, so 1 byte reads as 1 and 1536 bytes read as 2.
  return text8(ui_text::kTextCacheSize).arg(static_cast<double>(bytes) / (1 << 20), 0, 'f', 1);
}

// Opens a cache or does without one. A changed tick calls it, and so does the constructor at the
// start.
void TsearchForm::useTextCache(bool on) {
  // A run going on keeps the cache it started with; the next run takes this one.
  textCache_.reset();
  // A newly opened cache may report its own trouble, so the note is allowed to appear once more.
  cacheOffShown_ = false;
  cacheNote_->hide();
  if (on) {
    // A limit of 0 or less means the built-in one, brought to megabytes here because the
    // constructor call below shifts back to bytes: 500 becomes 500 << 20 = 524288000.
    const std::uint64_t megabytes =
        cacheLimit_ > 0 ? static_cast<std::uint64_t>(cacheLimit_) : cache::kDefaultLimitBytes >> 20;
    textCache_ = std::make_shared<cache::TextCache>(cache::defaultDirectory(), megabytes << 20);
  }
  TMyThread::setTextCache(textCache_, true);
  // The window, the coming runs and the preview have to hold the same cache, or the preview would
  // look for texts in one that the runs do not fill.
  hitPreview_->setTextCache(textCache_);
  showTextCacheState();
}

// Brings the size, the clear button and the note in line with the cache. It is called after
// switching, after clearing and at the end of a run, the moments when the size or the state may
// have changed.
void TsearchForm::showTextCacheState() {
  cacheSize_->setVisible(textCache_ != nullptr);
  cacheClear_->setVisible(textCache_ != nullptr);
  // Without a cache the widgets are hidden already, and there is nothing to ask for its size.
  if (!textCache_) return;
  cacheSize_->setText(textCacheSizeText(textCache_->sizeBytes()));
  // A cache that could not be opened, or failed during a run (a full disk, a damaged
  // file), says so once; the runs go on reading every file.
  if (!textCache_->enabled() && !cacheOffShown_) {
    cacheOffShown_ = true;
    cacheNote_->setText(text8(ui_text::kTextCacheOff) +
                        QString::fromStdString(textCache_->reason()));
    cacheNote_->show();
  }
}

void TsearchForm::clearTextCacheClick() {
  if (!textCache_) return;
  QMessageBox ask(
      QMessageBox::Question, text8(ui_text::kWindowCaption),
      text8(ui_text::kTextCacheClearAsk).arg(textCacheSizeText(textCache_->sizeBytes())),
      QMessageBox::Yes | QMessageBox::No, this);
  ask.setObjectName("textCacheClearAsk");
  // Enter answers No, so that a hasty key does not throw the cached texts away.
  ask.setDefaultButton(QMessageBox::No);
  if (ask.exec() != QMessageBox::Yes) return;
  textCache_->clear();
  showTextCacheState();
}

// Writes the closing line. The cases are tried in order: an error, a normal end, a stop while
// files were still being gathered, which can name only the count so far, and a stop during the
// search, which can name the total.
void TsearchForm::showRunEnd(bool stopped, const std::string& error) {
  // Milliseconds to seconds with one decimal: 12345 ms are shown as 12.3.
  const QString seconds = QString::number(runClock_->elapsed() / 1000.0, 'f', 1);
  if (!error.empty())
    runState_->setText(text8(ui_text::kStateFailed).arg(seconds));
  else if (!stopped)
    runState_->setText(text8(ui_text::kStateDone).arg(seconds));
  else if (candidates_ < 0)
    runState_->setText(text8(ui_text::kStateStoppedWalking).arg(Label7_->text()));
  else
    runState_->setText(
        text8(ui_text::kStateStopped).arg(qMax(shownFinishes_, 0)).arg(candidates_).arg(seconds));
  showTextCacheState();
}

// During a run the matches are counted by addlist, so that removed rows still count as found; the
// grid's own number takes over only outside a run.
void TsearchForm::countsFromGrid() {
  if (isRunning()) return;
  // Only after the grid held rows of a run or a list (the counts are empty before).
  if (Label5_->text().isEmpty() && resultModel_->totalRows() == 0) return;
  // shownMatches_ is kept equal to the label, because the next drawCounts writes it there again.
  shownMatches_ = resultModel_->totalRows();
  Label5_->setText(QString::number(shownMatches_));
}

void TsearchForm::showfinishes(std::int32_t finishes) {
  shownFinishes_ = finishes;
  scheduleCounts();
}

// A timer already running is not restarted. Restarting it at each report would push the drawing
// back for as long as reports come faster than the interval.
void TsearchForm::scheduleCounts() {
  // The worker reports after every file; redrawing the status bar that often would
  // cost more than the search itself, so the counts are drawn a few times a second.
  if (!countsTimer_->isActive()) countsTimer_->start();
}

// Called by the timer, and directly where the counts must be right at once, as in showrunning and
// showidle.
void TsearchForm::drawCounts() {
  // A direct call makes the waiting drawing needless, so it is cancelled.
  countsTimer_->stop();
  // A negative value stands for no number and leaves the label as it is.
  if (shownFinishes_ >= 0) Label9_->setText(QString::number(shownFinishes_));
  if (shownMatches_ >= 0) Label5_->setText(QString::number(shownMatches_));
  if (isRunning() && failureLog().count() > 0)
    seeError_->setText(text8(ui_text::kFailureButton) + " " +
                       QString::number(failureLog().count()));
}

void TsearchForm::drawOcrProgress() {
  const std::uint64_t pages = recognisedPageCount.load();
  // Keeps the label hidden for runs in which no page was recognised, such as those with
  // recognition switched off.
  if (pages == 0) return;
  ocrState_->setText(text8(ui_text::kOcrProgress).arg(pages));
  ocrState_->show();
}

// Turns one found file into a grid row. The ID follows the rows the model holds at this moment.
void TsearchForm::addlist(const Tfileinfo& fileinfo) {
  const ResultRow row = resultRowOf(fileinfo);
  ResultCells cells;
  cells[kColumnId] = QString::number(resultModel_->totalRows() + 1);
  // The name comes from fileinfo and not from row, in the grid's own form of a path. startListMode
  // and previewRow turn it back with gridTextToPath, so both directions must stay in step.
  cells[kColumnFileName] = QString::fromStdU16String(pathToGridText(fileinfo.name));
  cells[kColumnFileSize] = QString::fromStdString(row[1]);
  cells[kColumnLastWrite] = QString::fromStdString(row[2]);
  cells[kColumnCreate] = QString::fromStdString(row[3]);
  resultModel_->appendRow(cells);
  ++shownMatches_;  // rows removed from the grid meanwhile still count as found
  scheduleCounts();
}

// The end of a run that was not stopped by the button; that case is handled in GobtnClick. An
// empty error means a normal end. The window goes idle before the closing line is written and
// before a message can open.
void TsearchForm::runEnded(const std::string& error) {
  showidle();
  showRunEnd(false, error);
  // A run that an error ended early says why instead of ending silently.
  if (!error.empty() && !closing_) showMessage(QString::fromStdString(error));
}

void TsearchForm::seeErrorClick() {
  if (failureLog().count() == 0) {
    showMessage(text8(ui_text::kNoFailures));
    return;
  }
  // The window gets the entries as they are now; failures that a run adds later appear when it is
  // opened again.
  errorform_->fill(failureLog().entriesWithKinds());
  applyLook(errorform_, look_);  // the failure window takes the search window's look
  errorform_->move(geometry().center() - errorform_->rect().center());
  // open() returns at once and blocks only the search window, so a run in progress goes on behind
  // it.
  errorform_->open();
}

// Shows the hits of the current row's file, or hides the pane if there is no such row. It follows
// the current row and also a reset of the model, which may leave none.
void TsearchForm::previewRow(const QModelIndex& index) {
  if (!index.isValid() || index.row() >= resultModel_->totalRows()) {
    hitPreview_->clear();
    hitPreview_->hide();
    return;
  }
  // A grid that was loaded from a list, not searched: the texts typed now.
  std::u16string texts = previewTexts_;
  bool matchCase = previewMatchCase_;
  if (texts.empty()) {
    texts = findtxtEdit_->currentText().toStdU16String();
    matchCase = up_lower_->isChecked();
  }
  // The cell holds the grid's form of the path, which has to be turned back before a file can be
  // read by it.
  const std::string path =
      gridTextToPath(resultModel_->row(index.row())[kColumnFileName].toStdU16String());
  // The same file is not loaded again while its hits are on view. startWorker clears and hides the
  // pane, so a new run with other texts is not held up by this test.
  if (hitPreview_->isVisible() && path == hitPreview_->path()) return;
  hitPreview_->show();
  hitPreview_->showHits(path, texts, matchCase);
}

void TsearchForm::sg1CellDblClick(const QModelIndex& index) {
  if (!index.isValid()) return;
  // The row alone decides: a double-click in the date or size column opens the file too.
  openWithDesktop(resultModel_->row(index.row())[kColumnFileName]);
}

}  // namespace lorvane
