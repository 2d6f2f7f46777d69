#include "core/search_criteria.h"

namespace lorvane {

// Never destroyed: a worker still running at exit may read them.
SearchCriteria& searchCriteria() {
  static SearchCriteria* criteria = new SearchCriteria;
  return *criteria;
}

FileList& fileList() {
  static FileList* list = new FileList;
  return *list;
}

}  // namespace lorvane
