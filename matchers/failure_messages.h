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

// Reason of a text-file entry when the memory to search the file runs out.
inline constexpr const char* kTextOutOfMemory = "There is not enough memory to search the file.";

}  // namespace lorvane::failure_messages
