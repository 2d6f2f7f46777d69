// Every text the windows show: captions, hints, column headers and messages, side by
// side so they can be read and checked together. UTF-8; "\r\n" is a line break.
#pragma once

namespace lorvane::ui_text {

// Search window.
// As the desktop entry names the program.
inline constexpr const char* kWindowCaption = "文档内容搜索";
inline constexpr const char* kSelectDirHint = "选择文件夹";
inline constexpr const char* kPathCaption = "搜索路径";
inline constexpr const char* kPathButton = "∨";
inline constexpr const char* kPathButtonHint = "搜索路径历史";
inline constexpr const char* kTypeCaption = "选择文件类型";
inline constexpr const char* kCustomType = "自定义";
// Lists the further kinds a custom extension may name (each read by its reader).
inline constexpr const char* kCustomTypeHint =
    "自定义文件扩展名。以下类型按各自的格式读取：\r\n"
    "演示文稿 pptx、ppsx、potx、ppt、pps、dps；\r\n"
    "OpenDocument odt、ods、odp、ott、ots、otp、fodt、fods、fodp；\r\n"
    "WPS表格 et、ett；RTF rtf；OFD ofd。\r\n"
    "其他扩展名按文本文件搜索。\r\n不用带星（*）号和点（.)，以逗号分隔";
inline constexpr const char* kFileNameCaption = "文件名（使用通配符）";
inline constexpr const char* kWildcardHint =
    "使用通配符（英文半角）\r\n*：代表0个或多个字符\r\n?：代表1个字符\r\n\r\n"
    "如：*决定（能搜索”表彰决定“，“调动的决定”）\r\n"
    "        ?的??（能搜索“我的电脑”，你的衣服“，但不能搜索”是我的电脑“”你的衣服真好看）";
inline constexpr const char* kFindCaption = "要查找的文本，用逗号分隔";
// The history hint, then how texts are separated and how a "," stays inside one.
inline constexpr const char* kFindHint =
    "双击可以删除记录\r\n"
    "多个文本用英文逗号“,”分隔；中文逗号“，”和顿号“、”不分隔文本。\r\n"
    "用英文双引号括起的文本可以含逗号，如 \"12,500.00\"";
// The notes under the tool bar.
inline constexpr const char* kChineseCommaNote = "文本中有中文逗号“，”或顿号“、”，它们不分隔文本";
inline constexpr const char* kSplitAtChineseCommas = "按中文逗号分开";
inline constexpr const char* kBlankEndsNote = "有文本首尾带空格，空格也会被查找";
inline constexpr const char* kTrimEnds = "去掉首尾空格";
inline constexpr const char* kPathBlankEndsNote = "搜索路径首尾有空格：";
inline constexpr const char* kFilterCaption = "过滤选项";
inline constexpr const char* kSizeCheck = "文件大小（单位 KB）";
inline constexpr const char* kCreateDateCheck = "创建时间";
inline constexpr const char* kLastWriteCheck = "最后修改时间";
inline constexpr const char* kOnlyList = "仅搜索列表";
inline constexpr const char* kMatchCase = "区分大小写";
// Text in scans (PDF pages of pictures, and pictures named under 自定义), and what
// the status bar says while pages are recognised.
inline constexpr const char* kOcrCheck = "识别扫描件中的文字（较慢）";
inline constexpr const char* kOcrCheckHint =
    "没有文字层的 PDF 页面，以及在“自定义”中给出的图片（jpg jpeg png tif tiff bmp），"
    "先识别出文字再搜索";
inline constexpr const char* kOcrProgress = "已识别扫描页 %1 页";
// Also the text outside a document's main story (and PDF annotations).
inline constexpr const char* kAllText = "包括页眉、页脚、脚注、批注和文本框";
inline constexpr const char* kAllTextShort = "包括页眉等";
inline constexpr const char* kFailureButton = "失败";
inline constexpr const char* kFailureButtonHint = "查看未能搜索的文件及原因";
inline constexpr const char* kLoadList = "调入列表";
inline constexpr const char* kSaveList = "保存列表";
inline constexpr const char* kRunHintFirst = "执行";
inline constexpr const char* kRunHintRunning = "停止";
inline constexpr const char* kRunHintIdle = "开始";
inline constexpr const char* kCandidatesCaption = "共找到符合类型的文件数";
inline constexpr const char* kSearchedCaption = "已搜索文件数";
inline constexpr const char* kMatchesCaption = "包含查找文本的文件数";
// The state line of the status bar.
inline constexpr const char* kStateWalking = "正在查找文件… %1";
inline constexpr const char* kStateSearching = "正在搜索 %1 个文件…";
inline constexpr const char* kStateDone = "完成，用时 %1 秒";
inline constexpr const char* kStateStopped = "已停止：已搜索 %1 / %2 个文件，用时 %3 秒";
inline constexpr const char* kStateStoppedWalking =
    "已停止：查找文件时停止，已数到 %1 个候选文件，没有搜索文件";
inline constexpr const char* kStateFailed = "出错中止，用时 %1 秒";
inline constexpr const char* kStateListLoaded = "已调入列表：%1 个文件";
inline constexpr const char* kDarkLook = "暗";
inline constexpr const char* kLightLook = "亮";
inline constexpr const char* kCompareItems[] = {">", "<", "><"};
// What each comparison means, as the item's and the box's tooltip.
inline constexpr const char* kCompareHints[] = {"大于", "小于", "介于"};
inline constexpr const char* kFolderDialogTitle = "选择文件夹";

// The history popups.
inline constexpr const char* kSelectButton = "选择";
inline constexpr const char* kDeleteButton = "删除";
inline constexpr const char* kFindPopupCaption = "双击删除查找记录";
inline constexpr const char* kClearFindHistory = "清空";

// Result list files.
inline constexpr const char* kNothingToSave = "没有可保存的列表";

// Result grid headers, by column.
inline constexpr const char* kResultHeaders[] = {"序号", "包含文本的文件（双击可以打开文件）",
                                                 "文件大小", "修改时间", "创建时间"};

// The text cache (status bar).
// Short, the status bar has little room: the box and the size read "文本缓存 12.3 MB".
inline constexpr const char* kTextCacheCheck = "文本缓存";
inline constexpr const char* kTextCacheName = "使用文本缓存（再次搜索更快）";
inline constexpr const char* kTextCacheCheckHint =
    "使用文本缓存（再次搜索更快）：读过的文档的文本保存在缓存文件夹中，"
    "文档未改动时再次搜索不必重新读取。缓存中有文档的文本，清空缓存即可删除";
inline constexpr const char* kTextCacheSize = "%1 MB";
inline constexpr const char* kTextCacheSizeSmall = "%1 KB";  // below 1 MB
inline constexpr const char* kTextCacheSizeHint = "文本缓存现在占用的磁盘空间";
inline constexpr const char* kTextCacheClear = "清空缓存";
inline constexpr const char* kTextCacheClearAsk =
    "清空文本缓存（%1）？\n清空后，每个文档在下次搜索时都要重新读取。";
inline constexpr const char* kTextCacheOff = "文本缓存已关闭：";

// The result grid's menu.
inline constexpr const char* kOpenFile = "打开";
inline constexpr const char* kOpenFolder = "打开所在文件夹";
inline constexpr const char* kCopyPath = "复制路径";
inline constexpr const char* kCopyAllPaths = "复制全部路径";
inline constexpr const char* kRemoveFromList = "从列表中移除";
inline constexpr const char* kSortByFileName = "按文件名排序";
inline constexpr const char* kSortByFileNameDesc = "按文件名倒序排序";
inline constexpr const char* kSortByPath = "按完整路径排序";

// The run button's input messages are the core's (core/run_inputs.h), shared with
// the command line.

// Failure window.
inline constexpr const char* kFailureCaption = "错误记录";
inline constexpr const char* kFailureHeaders[] = {"序号", "类型", "消息", "失败原因", "失败的文件"};
inline constexpr const char* kAllKinds = "全部类型";
inline constexpr const char* kKindFilterHint = "只显示所选类型的记录";
inline constexpr const char* kCloseButton = "关闭";
inline constexpr const char* kNoFailures = "恭喜你，上次操作全部成功，没有失败记录";
inline constexpr const char* kCopyRows = "复制";
inline constexpr const char* kCopyAllRows = "复制全部";
inline constexpr const char* kCopyRowsHint = "复制选中的行（未选中时复制全部），格式与结果列表相同";
inline constexpr const char* kSaveRowsHint = "按显示的顺序把全部记录保存为列表文件";
inline constexpr const char* kFailureListFile = "错误记录.TXT";

}  // namespace lorvane::ui_text
