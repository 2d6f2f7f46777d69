// Hits made from what the text cache kept of a document instead of from the file: a
// row chosen after a search shows its hits at once, without reading the document again.
//
// The kept units are the ones the document's matcher searched; each kind's places (a
// page, a sheet and cell, a unit's number) name what its hit finder names, and the
// comparisons are the finders' own, so the hits are those the file gives. Where the
// units cannot tell a place (the stories beyond the main text of Word, RTF and
// OpenDocument text), or the reading logged a failure, nothing is answered here and
// the file is read.
//
// Threading: any thread.
#pragma once

#include <optional>
#include <string>

#include "cache/text_cache.h"
#include "hits/hit.h"
#include "hits/hit_finder.h"
#include "matchers/document_kind.h"

namespace lorvane::hits {

// The hits of the file at path from the cache's entry for it, when the entry is valid
// for the file as it is now and for the request's reading options; nullopt otherwise.
std::optional<HitResult> findKeptHits(cache::TextCache& cache, const std::string& path,
                                      const HitRequest& request);

// The hits from document as kind's reader kept it; nullopt when its units cannot give
// them.
std::optional<HitResult> hitsFromUnits(const cache::Document& document, DocumentKind kind,
                                       const HitRequest& request);

}  // namespace lorvane::hits
