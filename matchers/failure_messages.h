// The failure-log message texts of every matcher, side by side. Each ends in "|"
// except the Word start-up message, which is one field with its reason and path.
#pragma once

namespace lorvane::failure_messages {

inline constexpr const char* kText = "处理文本失败。|";
inline constexpr const char* kWordCreate =
    "创建Word对象失败，可能是你的系统中没有正确的安装Word程序。";
inline constexpr const char* kWordOpen = "用Word打开文件失败。|";
inline constexpr const char* kWordFind = "在Word文件中查找文本失败。|";
inline constexpr const char* kExcel = "处理excel文件失败。|";
inline constexpr const char* kPdf = "处理pdf文件失败。|";
inline constexpr const char* kWpsCreate =
    "创建WPS对象失败，可能是你的系统中没有正确的安装WPS程序。|";
inline constexpr const char* kWpsOpen = "用Wps打开文件失败。|";
inline constexpr const char* kWpsFind = "处理Wps文件失败。|";
inline constexpr const char* kSlides = "处理演示文稿失败。|";
inline constexpr const char* kOpenDocument = "处理OpenDocument文档失败。|";
inline constexpr const char* kOfd = "处理OFD文件失败。|";
inline constexpr const char* kRtf = "处理RTF文件失败。|";
inline constexpr const char* kImage = "识别图片中的文字失败。|";
// Reason of a PDF entry when a scanned page could not be recognised: + the cause.
inline constexpr const char* kPdfPageNotRecognised = "page %d could not be recognised: ";
// Reason of a PDF entry when more pages than recognised would be are scans.
inline constexpr const char* kPdfTooManyScannedPages =
    "only the first %d scanned pages were recognised";

// Reason of a text-file entry when the memory to search the file runs out.
inline constexpr const char* kTextOutOfMemory = "There is not enough memory to search the file.";
// Reason of a workbook entry when the file loads without any worksheet.
inline constexpr const char* kNoWorksheet =
    "The file holds no worksheet (it may be another kind of document under a workbook's name).";
// Reason of a workbook entry when the memory to load the workbook runs out.
inline constexpr const char* kWorkbookOutOfMemory =
    "There is not enough memory to open the workbook.";

// A file whose reader helper failed: the message, then one of the reasons below.
inline constexpr const char* kReader = "读取器出错，文件没有被搜索。|";
inline constexpr const char* kReaderCrashed = "reader crashed (signal %d)";
inline constexpr const char* kReaderExited = "reader exited with status %d";
inline constexpr const char* kReaderTimedOut = "timed out after %d s";
inline constexpr const char* kReaderOutOfMemory = "out of memory";
inline constexpr const char* kReaderBadReply = "the reader sent a malformed reply";
inline constexpr const char* kReaderNotStarted = "cannot start the reader: ";  // + reason: program
inline constexpr const char* kReaderRequestTooLarge = "the texts are too long for the reader";
// The last entry of a file whose reader wrote more entries than a reply carries.
inline constexpr const char* kReaderReplyCut = "%zu more entries of this file were left out";

}  // namespace lorvane::failure_messages
