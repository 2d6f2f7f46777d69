#include "presentation/ppt_reader.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "package/package_messages.h"
#include "presentation/ppt_records.h"
#include "presentation/presentation_error.h"
#include "presentation/presentation_messages.h"

namespace lorvane::presentation {
namespace {

namespace msg = presentation_messages;

// Bounds on what a file can make the reader follow or hold.
constexpr int kMaxEdits = 4096;                      // saved edits in the chain
constexpr std::size_t kMaxPersistEntries = 1 << 20;  // objects of the persist directory
constexpr std::uint64_t kMaxEntriesWalked = std::uint64_t{kMaxPersistEntries} * 32;
constexpr int kMaxDrawingDepth = 32;  // nesting of drawing records
constexpr std::uint64_t kMaxRecordVisits = 20'000'000;

[[noreturn]] void damaged(std::string_view why, FailureKind kind = FailureKind::kDamaged) {
  throw PresentationError(std::string(msg::kDamaged) + std::string(why), kind);
}

// The texts of one slide (or notes page) in the slide list: each text header starts a
// text, whose characters follow in a TextChars or TextBytes atom.
struct ListedSlide {
  std::uint32_t persistIdRef = 0;  // SlidePersistAtom.persistIdRef
  std::uint32_t slideId = 0;       // SlidePersistAtom.slideId (a notes id in the notes list)
  std::vector<std::u16string> texts;
  std::vector<bool> used;  // referred to by the drawing
};

std::u16string atomText(const RecordHeader& h, std::span<const std::uint8_t> body) {
  std::u16string text;
  if (h.type == kRtTextCharsAtom) {
    text.resize(body.size() / 2);
    for (std::size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(body[2 * i] | (body[2 * i + 1] << 8));
  } else {
    // TextBytesAtom: each byte is the low byte of a UTF-16 unit whose high byte is 0.
    text.assign(body.begin(), body.end());
  }
  return text;
}

class PptReader {
 public:
  PptReader(std::span<const std::uint8_t> stream, const TextUnitSink& sink)
      : stream_(stream), unit_(sink) {}

  bool run(std::uint32_t currentEdit) {
    std::uint32_t documentRef = readPersistDirectory(currentEdit);
    ByteCursor document = persistObject(documentRef, kRtDocument, "Document");
    std::vector<ListedSlide> slides, notes;
    while (!document.atEnd()) {
      RecordHeader h = readRecordHeader(document);
      ByteCursor body = document.sub(h.length);
      if (h.type != kRtSlideListWithText) continue;
      if (h.instance == kSlideList) readSlideList(body, slides);
      if (h.instance == kNotesList) readSlideList(body, notes);
    }
    // The notes pages by notes id; the first of an id counts.
    std::unordered_map<std::uint32_t, ListedSlide*> notesById;
    for (ListedSlide& page : notes) notesById.try_emplace(page.slideId, &page);
    for (ListedSlide& slide : slides) {
      std::uint32_t notesId = 0;
      if (readSheet(slide, kRtSlide, "Slide", &notesId)) return true;
      if (notesId == 0) continue;
      auto page = notesById.find(notesId);
      if (page != notesById.end() && readSheet(*page->second, kRtNotes, "Notes", nullptr))
        return true;
    }
    return false;
  }

 private:
  // Follows the chain of saved edits from the current one back to the first; a later
  // edit's entry for an object wins. Answers the document's persist id.
  std::uint32_t readPersistDirectory(std::uint32_t offset) {
    std::uint32_t documentRef = 0;
    std::unordered_set<std::uint32_t> seen, directories;
    std::uint64_t entriesWalked = 0;
    for (int edit = 0;; ++edit) {
      if (edit >= kMaxEdits || !seen.insert(offset).second) damaged(msg::kEditChainLoops);
      ByteCursor atom = recordAt(offset, kRtUserEditAtom, "UserEdit");
      atom.skip(8);  // lastSlideIdRef, version, minorVersion, majorVersion
      std::uint32_t offsetLastEdit = atom.u32();
      std::uint32_t offsetPersistDirectory = atom.u32();
      std::uint32_t docPersistIdRef = atom.u32();
      atom.skip(8);  // persistIdSeed, lastView, unused
      // encryptSessionPersistIdRef is there only when the document is encrypted.
      if (edit == 0 && atom.remaining() >= 4 && atom.u32() != 0)
        throw PresentationError(msg::kPasswordProtected, FailureKind::kEncrypted);
      if (edit == 0) documentRef = docPersistIdRef;
      // Edits that name a directory already read add nothing to it: an earlier
      // (later-saved) edit's entries win anyway.
      if (directories.insert(offsetPersistDirectory).second) {
        ByteCursor dir =
            recordAt(offsetPersistDirectory, kRtPersistDirectoryAtom, "PersistDirectory");
        while (!dir.atEnd()) {
          std::uint32_t entry = dir.u32();
          std::uint32_t first = entry & 0xFFFFF;  // persistId
          std::uint32_t count = entry >> 20;      // cPersist
          for (std::uint32_t k = 0; k < count; ++k) {
            std::uint32_t objectOffset = dir.u32();
            // Directories may overlap in the stream; all of them together are walked
            // at most a few times the entries they may hold.
            if (persist_.size() >= kMaxPersistEntries || ++entriesWalked > kMaxEntriesWalked)
              damaged(msg::kEditChainLoops);
            persist_.try_emplace(first + k, objectOffset);
          }
        }
      }
      if (offsetLastEdit == 0) break;
      offset = offsetLastEdit;
    }
    return documentRef;
  }

  // The body of the record at a stream offset, which must be of the given type.
  ByteCursor recordAt(std::uint64_t offset, std::uint16_t type, const char* what) const {
    ByteCursor in(stream_);
    if (offset > stream_.size()) damaged(formatMessage(msg::kNotARecord, what));
    in.seek(static_cast<std::size_t>(offset));
    RecordHeader h = readRecordHeader(in);
    if (h.type != type) damaged(formatMessage(msg::kNotARecord, what));
    return in.sub(h.length);
  }

  ByteCursor persistObject(std::uint32_t persistId, std::uint16_t type, const char* what) const {
    auto it = persist_.find(persistId);
    if (it == persist_.end()) damaged(msg::kNoPersistObject);
    return recordAt(it->second, type, what);
  }

  static void readSlideList(ByteCursor list, std::vector<ListedSlide>& out) {
    while (!list.atEnd()) {
      RecordHeader h = readRecordHeader(list);
      ByteCursor body = list.sub(h.length);
      if (h.type == kRtSlidePersistAtom) {
        if (out.size() >= static_cast<std::size_t>(kMaxSlides))
          damaged(formatMessage(msg::kTooManySlides, kMaxSlides), FailureKind::kTooLarge);
        ListedSlide s;
        s.persistIdRef = body.u32();
        body.skip(8);  // flags, cTexts
        s.slideId = body.u32();
        out.push_back(std::move(s));
      } else if (out.empty()) {
        continue;  // text before the first slide belongs to none
      } else if (h.type == kRtTextHeaderAtom) {
        out.back().texts.emplace_back();
      } else if (h.type == kRtTextCharsAtom || h.type == kRtTextBytesAtom) {
        std::u16string text = atomText(h, body.bytes(body.remaining()));
        if (out.back().texts.empty()) out.back().texts.emplace_back();
        out.back().texts.back() += text;
      }
    }
    for (ListedSlide& s : out) s.used.assign(s.texts.size(), false);
  }

  // One slide or notes page: its drawing, then the listed texts the drawing does not
  // show. A container already read (two entries naming one object) is not read again.
  bool readSheet(ListedSlide& listed, std::uint16_t type, const char* what,
                 std::uint32_t* notesId) {
    auto it = persist_.find(listed.persistIdRef);
    if (it == persist_.end()) damaged(msg::kNoPersistObject);
    if (!readSheets_.insert(it->second).second) return false;
    ByteCursor sheet = persistObject(listed.persistIdRef, type, what);
    while (!sheet.atEnd()) {
      RecordHeader h = readRecordHeader(sheet);
      ByteCursor body = sheet.sub(h.length);
      if (h.type == kRtSlideAtom && notesId && body.size() >= 20) {
        *notesId = body.u32At(16);  // after geom, rgPlaceholderTypes and masterIdRef
      } else if (h.type == kRtDrawing) {
        if (walkDrawing(body, listed, 0)) return true;
      }
    }
    for (std::size_t i = 0; i < listed.texts.size(); ++i)
      if (!listed.used[i] && emit(listed.texts[i])) return true;
    return false;
  }

  // Every text atom of the drawing's records in order; an outline reference stands for
  // a text of the slide list.
  bool walkDrawing(ByteCursor records, ListedSlide& listed, int depth) {
    if (depth > kMaxDrawingDepth) damaged(msg::kTooManyRecords);
    while (records.remaining() >= 8) {
      if (++visits_ > kMaxRecordVisits) damaged(msg::kTooManyRecords);
      RecordHeader h = readRecordHeader(records);
      ByteCursor body = records.sub(h.length);
      if (h.isContainer()) {
        if (walkDrawing(body, listed, depth + 1)) return true;
      } else if (h.type == kRtTextCharsAtom || h.type == kRtTextBytesAtom) {
        if (emit(atomText(h, body.bytes(body.remaining())))) return true;
      } else if (h.type == kRtOutlineTextRefAtom && body.size() >= 4) {
        std::int32_t index = static_cast<std::int32_t>(body.u32());
        if (index >= 0 && static_cast<std::size_t>(index) < listed.texts.size() &&
            !listed.used[static_cast<std::size_t>(index)]) {
          listed.used[static_cast<std::size_t>(index)] = true;
          if (emit(listed.texts[static_cast<std::size_t>(index)])) return true;
        }
      }
    }
    return false;
  }

  // A text's paragraphs end at CR; a vertical tab is a line break inside one.
  bool emit(std::u16string_view text) {
    for (char16_t c : text) {
      if (c == u'\r') {
        if (unit_.finish()) return true;
      } else {
        unit_.append(c == u'\v' ? u'\n' : c);
      }
    }
    return unit_.finish();
  }

  std::span<const std::uint8_t> stream_;
  TextUnitBuffer unit_;
  std::unordered_map<std::uint32_t, std::uint32_t> persist_;  // persist id -> stream offset
  std::unordered_set<std::uint32_t> readSheets_;
  std::uint64_t visits_ = 0;
};

// Streams an encrypted presentation carries besides its encrypted records.
constexpr std::string_view kEncryptionStreams[] = {"EncryptedSummary", "EncryptedPackage",
                                                   "EncryptionInfo"};

}  // namespace

bool readPptUnits(const CompoundFile& file, const TextUnitSink& sink) {
  for (std::string_view name : kEncryptionStreams)
    if (file.find(name)) throw PresentationError(msg::kPasswordProtected, FailureKind::kEncrypted);
  auto documentEntry = file.find(std::string_view("PowerPoint Document"));
  if (!documentEntry) throw PresentationError(msg::kUnknownFormat);
  auto userEntry = file.find(std::string_view("Current User"));
  if (!userEntry || userEntry->kind != CompoundFileEntry::Kind::kStream)
    damaged(msg::kNoCurrentUser);
  std::vector<std::uint8_t> user = file.readStream(*userEntry, 1 << 16);
  ByteCursor in(user);
  RecordHeader h = readRecordHeader(in);
  if (h.type != kRtCurrentUserAtom) damaged(msg::kNoCurrentUser);
  in.skip(4);  // size
  std::uint32_t headerToken = in.u32();
  std::uint32_t currentEdit = in.u32();
  if (headerToken == kEncryptedDocumentToken)
    throw PresentationError(msg::kPasswordProtected, FailureKind::kEncrypted);

  std::vector<std::uint8_t> stream = file.readStream(*documentEntry);
  return PptReader(stream, sink).run(currentEdit);
}

}  // namespace lorvane::presentation
