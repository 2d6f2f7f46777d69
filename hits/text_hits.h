// The hit finders of each kind of file; findHits chooses one. Internal.
#pragma once

#include <string>

#include "hits/hit_collector.h"
#include "matchers/document_kind.h"

namespace lorvane::hits {

// Each throws std::exception with the reason when the file cannot be read.
void findTextHits(const std::string& path, const HitRequest& request, HitCollector& out);
void findWordHits(const std::string& path, const HitRequest& request, HitCollector& out);
void findSheetHits(const std::string& path, const HitRequest& request, bool openDocument,
                   HitCollector& out);
void findPdfHits(const std::string& path, const HitRequest& request, HitCollector& out);
void findRtfHits(const std::string& path, const HitRequest& request, HitCollector& out);
// Slides, OpenDocument text and OFD: readers that hand over text units.
void findUnitHits(const std::string& path, const HitRequest& request, DocumentKind kind,
                  HitCollector& out);

}  // namespace lorvane::hits
