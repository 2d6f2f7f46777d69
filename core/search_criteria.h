// The search criteria that a front end writes before it starts a worker, and the
// file list the worker searches. Written by the front end's thread only while no
// worker runs; read by the worker during a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/date_time.h"

namespace lorvane {

// Comparison codes of the size and date filters; bounds are inclusive.
enum : std::uint8_t { kCompareAtLeast = 0, kCompareAtMost = 1, kCompareBetween = 2 };

struct TFilter_filename {
  bool use = false;          // true when filterstr is not empty
  std::u16string filterstr;  // the mask, blanks and control characters trimmed
};

struct TFilter_size {
  bool use = false;
  std::uint8_t compare = kCompareAtLeast;  // 0 ">", 1 "<", 2 "><"
  std::int64_t value1 = 0;                 // bytes
  std::int64_t value2 = 0;
};

struct TFilter_date {
  bool use = false;
  std::uint8_t compare = kCompareAtLeast;
  DateTime value1 = 0;  // local date-times
  DateTime value2 = 0;
};

struct SearchCriteria {
  TFilter_filename filename;
  TFilter_size size;
  TFilter_date lastWriteDate;  // modification-date filter
  TFilter_date createDate;     // creation-date filter
};

// One candidate file.
struct Tfileinfo {
  std::string name;         // full path: the folder walked, "/" and the file name
  std::int64_t size = 0;    // bytes
  DateTime createdate = 0;  // local
  DateTime lastwritedate = 0;
};

using FileList = std::vector<Tfileinfo>;

// The process-wide criteria and file list.
SearchCriteria& searchCriteria();
FileList& fileList();

}  // namespace lorvane
