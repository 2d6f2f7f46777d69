// The search window: the criteria of a run, the run button that starts and stops
// the worker, the three counts of the status bar and the result grid.
//
// Threading: everything here runs on the UI thread. The worker reaches the window
// only through post(): its callbacks are queued and carried out here in batches, and
// no matching thread ever waits for the window.
#pragma once

#include <QMainWindow>
#include <QModelIndex>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/run_inputs.h"
#include "core/search_events.h"
#include "ui/looks.h"
#include "ui/window_settings.h"

class QCheckBox;
class QFileDialog;
class QListWidgetItem;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QShortcut;
class QTableView;
class QSplitter;
class QElapsedTimer;
class QTimer;
class QToolButton;
class QWidget;

namespace lorvane {

namespace cache {
class TextCache;
}

class BusySpinner;
class FindPopup;
class HitPreview;
class PathPopup;
class ResultModel;
class ResultView;
class Terrorform;

// The text cache's size as the window shows it: "12.3 MB", below 1 MB "70 KB".
QString textCacheSizeText(std::uint64_t bytes);

class TsearchForm : public QMainWindow, public SearchEvents {
  Q_OBJECT
 public:
  // settings may be null: nothing is read at start-up and nothing written at close.
  explicit TsearchForm(SettingsStore* settings = nullptr, QWidget* parent = nullptr);
  ~TsearchForm() override;

  // SearchEvents, for the worker.
  Delivery delivery() const override { return Delivery::kPosted; }
  void post(std::function<void()> flush) override;
  void showcollecting(std::int32_t candidates) override;
  void showfilecounts(std::int32_t filecounts) override;
  void showfinishes(std::int32_t finishes) override;
  void addlist(const Tfileinfo& fileinfo) override;
  void runEnded(const std::string& error) override;

  // The run button: starts a run, or stops the one going.
  void GobtnClick();
  // The failure button: shows the failure window, or a message when the log is empty.
  void seeErrorClick();
  // True while a run is going (the run button shows its stop image).
  bool isRunning() const { return goImageIndex_ != kIdleImage; }
  // The extension patterns of the ticked types, ","-separated.
  std::u16string buildExtensionList() const;

  // The histories.
  void addfindhistory(const QString& text);
  void addpathhistory(const QString& text);
  // Appends an unchecked path history entry (image: PathImage).
  void addpathitem(const QString& text, int imageIndex, bool isRoot = false);
  // The texts of the whole path history, the root entries first.
  QStringList pathHistory() const;
  PathPopup* pathPopup() const { return pathPopup_; }
  FindPopup* findPopup() const { return findPopup_; }
  // The "∨" button: opens the path history below the path line.
  void pathbtnClick();
  // A double-click in the text box: opens the text history for deleting.
  void findtxtEditDblClick();

  // The result list buttons.
  void savelistClick();
  void loadlistClick();

  // The working state kept in the settings file beyond the histories and ticks, as
  // key and text pairs (ui/window_state.cpp); restoring skips what does not read back.
  std::vector<std::pair<QString, QString>> windowState() const;
  void restoreWindowState(const std::vector<std::pair<QString, QString>>& state);

  ResultModel* resultModel() const { return resultModel_; }
  // The text cache handed to the runs (nullptr: the cache is turned off).
  const std::shared_ptr<cache::TextCache>& textCache() const { return textCache_; }
  // The cache check box: opens the cache and hands it to the runs, or hands none.
  void useTextCache(bool on);
  // "清空缓存": empties the cache once the user agrees.
  void clearTextCacheClick();
  Terrorform* failureWindow() const { return errorform_; }
  Look look() const { return look_; }
  // The radio buttons "暗" and "亮": the look changes at once.
  void rb1Click();
  void rb2Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static constexpr int kIdleImage = 1;
  static constexpr int kRunningImage = 2;

  void buildRow1(QWidget* row);
  void buildRow2(QWidget* row);
  void buildStatusBar();
  void buildGrid();
  // The lines under the tool bar: the texts a run will search, and notes on the
  // texts, the folders and the name mask, each with its one-click mend.
  void buildNotes(QWidget* strip);
  void updateNotes();
  // Enter in the text or folder box and F5 run, Esc stops.
  void bindKeys();
  void runFromKeyboard();
  void FormCreate();
  void FormClose();

  void showrunning();
  void showidle();
  // The state line of the status bar at the end of a run: finished, stopped (with what
  // was searched) or ended by an error.
  void showRunEnd(bool stopped, const std::string& error);
  // The counts after the grid changed outside a run (a list loaded, rows removed).
  void countsFromGrid();
  void setRunImage(int index);
  void scheduleCounts();
  void drawCounts();
  void drawOcrProgress();
  // The cache's size beside its check box, and once a note when it turned itself off.
  void showTextCacheState();
  bool startListMode(const std::u16string& findtxt);
  void startNormalMode(const std::u16string& findtxt);
  // showrunning, then the worker; false (and idle again) when it could not start.
  bool startWorker(bool uselist, const std::string& apath, const std::u16string& extnames,
                   const std::u16string& findtxt);
  void writeCriteria();
  void sg1CellDblClick(const QModelIndex& index);
  // Shows the hits of the row's file in the preview pane.
  void previewRow(const QModelIndex& index);
  // Waits for a running worker to end while still carrying out its callbacks.
  void endRunBeforeExit();
  // A modal message with an OK button; the caller goes on at once.
  void showMessage(const QString& text);
  // An input message (core/run_inputs.h), a missing folder on the line after it.
  void showProblem(const InputProblem& problem);

  void listdrives();
  void buildPopups();
  void setLook(Look look);
  void pathboxItemClick(QListWidgetItem* item);
  void deleteBtnClick();
  void pathPopupClosePopup();
  void findPopupPopup();
  void findboxDblClick();
  // Restores what is typed in the text box after its item list changed.
  void keepTypedText(const QString& typed);

  SettingsStore* settings_;
  int goImageIndex_ = kIdleImage;
  int fileTimeout_ = 0;  // [LORVANE] file_timeout as read, written back at close; 0: unset
  int fileMemory_ = 0;   // [LORVANE] file_memory (MB) likewise
  int cacheLimit_ = 0;   // [LORVANE] cache_limit_mb likewise; 0: the default
  std::shared_ptr<cache::TextCache> textCache_;
  bool cacheOffShown_ = false;  // the status bar said that textCache_ turned itself off
  bool closing_ = false;
  bool entryJustChosen_ = false;  // Enter chose an entry of the history list
  Look look_ = Look::kDark;
  QString lastChosenFolder_;
  // The counts the worker reported last; drawn by countsTimer_ (-1: nothing yet).
  std::int32_t shownFinishes_ = -1;
  std::int32_t shownMatches_ = -1;
  std::int32_t candidates_ = -1;  // the final candidate count of the run (-1: still walking)
  QElapsedTimer* runClock_ = nullptr;
  QTimer* countsTimer_ = nullptr;
  QShortcut* stopKey_ = nullptr;
  // Files matched at a time, from the settings (0: one per online processor); not
  // shown, written back at close.
  int workers_ = 0;

  // Row 1.
  QWidget* row1_ = nullptr;
  QToolButton* selectdir_ = nullptr;
  QLineEdit* pathedit_ = nullptr;
  QToolButton* pathbtn_ = nullptr;
  std::array<QCheckBox*, kTypeBoxCount> typeBoxes_{};
  QLineEdit* ext_Edit_ = nullptr;  // the extensions of "自定义"
  QLineEdit* filenameEdit_ = nullptr;
  QComboBox* findtxtEdit_ = nullptr;
  // The notes under the tool bar.
  QWidget* notes_ = nullptr;
  QWidget* findLine_ = nullptr;
  QLabel* findPreview_ = nullptr;  // "将查找 2 个文本：「…」「…」"
  QLabel* findNote_ = nullptr;     // what looks unintended in the texts
  QToolButton* splitCommas_ = nullptr;
  QToolButton* trimTexts_ = nullptr;
  QWidget* otherLine_ = nullptr;
  QLabel* pathNote_ = nullptr;
  QToolButton* trimPath_ = nullptr;
  QLabel* maskNote_ = nullptr;
  // Row 2.
  QWidget* filterArea_ = nullptr;
  QCheckBox* sizeCheck_ = nullptr;
  QComboBox* sizeBox_ = nullptr;
  QDoubleSpinBox* sizeedit1_ = nullptr;
  QDoubleSpinBox* sizeedit2_ = nullptr;
  QCheckBox* createdatecheck_ = nullptr;
  QComboBox* createdateBox_ = nullptr;
  QDateEdit* createDateEdit1_ = nullptr;
  QDateEdit* createDateEdit2_ = nullptr;
  QCheckBox* DateCheck_ = nullptr;
  QComboBox* DateBox_ = nullptr;
  QDateEdit* DateEdit1_ = nullptr;
  QDateEdit* DateEdit2_ = nullptr;
  QCheckBox* onlylist_ = nullptr;
  QCheckBox* up_lower_ = nullptr;  // "letters must match in case"
  QCheckBox* allText_ = nullptr;   // headers, footers, notes, comments, text boxes too
  QToolButton* seeError_ = nullptr;
  QToolButton* loadlist_ = nullptr;
  QToolButton* savelist_ = nullptr;
  QToolButton* Gobtn_ = nullptr;  // the run button: starts a run, or stops it
  // Status bar.
  QLabel* Label7_ = nullptr;    // the count of candidate files
  QLabel* Label9_ = nullptr;    // the count of files searched
  QLabel* Label5_ = nullptr;    // the count of files found
  QLabel* runState_ = nullptr;  // "正在查找文件… 12,345", "完成，用时 4.2 秒", ...
  QCheckBox* ocr_ = nullptr;    // "识别扫描件中的文字（较慢）"
  QCheckBox* cacheCheck_ = nullptr;    // the text cache in use
  QLabel* cacheSize_ = nullptr;        // "文本缓存：12.3 MB"
  QToolButton* cacheClear_ = nullptr;  // "清空缓存"
  QLabel* cacheNote_ = nullptr;        // "文本缓存已关闭：…", once the cache turned off
  QLabel* ocrState_ = nullptr;         // "已识别扫描页 12 页", while a run recognises pages
  QTimer* ocrTimer_ = nullptr;         // redraws ocrState_ while a run goes on
  QRadioButton* rb1_ = nullptr;        // "暗": the dark look
  QRadioButton* rb2_ = nullptr;        // "亮": the light look
  BusySpinner* Finding_ = nullptr;     // turns while a run goes on
  // Results.
  ResultModel* resultModel_ = nullptr;
  ResultView* sg1_ = nullptr;  // the result grid
  QSplitter* gridSplitter_ = nullptr;
  HitPreview* hitPreview_ = nullptr;
  std::u16string previewTexts_;  // the texts of the run that filled the grid
  bool previewMatchCase_ = false;
  Terrorform* errorform_ = nullptr;
  // Popups.
  PathPopup* pathPopup_ = nullptr;
  FindPopup* findPopup_ = nullptr;
  QWidget* pathLine_ = nullptr;
};

}  // namespace lorvane
