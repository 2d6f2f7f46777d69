/*
 * Finds the text for a failure kind by a linear scan of a constant table and decodes it from UTF-8
 * on each call.
 */
#include "ui/failure_explanations.h"

#include <utility>

namespace lorvane {
namespace {

constexpr std::pair<FailureKind, const char*> kExplanations[] = {
    {FailureKind::kEncrypted,
     "加密: 文件有密码保护或已加密，不知道密码就读不出内容。用原来的程序输入密码打开，"
     "另存为不加密的文件后再搜索。"},
    {FailureKind::kDamaged,
     "损坏: 文件已损坏、不完整，或者内容与扩展名不符（例如改了扩展名的文件）。"
     "可以试着用原来的程序打开并另存一份。"},
    {FailureKind::kUnsupported,
     "不支持: 这是本程序不会读的格式版本或变体。用原来的程序另存为较新的常用格式后再搜索。"},
    {FailureKind::kTooLarge,
     "过大: 文件（或其中的某一部分）超过了读取的大小上限，或读取时需要的内存太多，"
     "为了不拖垮电脑而放弃了。"},
    {FailureKind::kTimedOut,
     "超时: 读取这个文件用的时间超过了上限（设置文件 [LORVANE] 中的 file_timeout），"
     "已放弃。文件可能很大，或者结构异常。"},
    {FailureKind::kReadError,
     "读取出错: 文件或文件夹打不开或读不出来，例如没有权限、文件正被占用、磁盘或网络出错，"
     "或路径太长。"},
    {FailureKind::kNoTextLayer,
     "无文字层: 这个 PDF 的页面只有图片（多半是扫描件），没有可以搜索的文字。"
     "勾选“识别扫描件中的文字（较慢）”（命令行: --ocr）再搜索一次，就会先识别出页面上的文字。"},
    {FailureKind::kOther, "其他: 读取时出了未归类的错误，详见失败原因。"},
};

}  // namespace

QString failureExplanation(FailureKind kind) {
  for (const auto& [k, text] : kExplanations)
    if (k == kind) return QString::fromUtf8(text);
  // A kind without a row falls through to a null QString. FailureModel::data() tests for that with
  // isEmpty() before it appends the explanation to a tooltip, so no blank paragraph is added.
  return {};
}

}  // namespace lorvane
