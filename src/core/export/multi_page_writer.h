// A document that takes pages one after another and exists only once it is committed: the
// multi-page PDF and TIFF files (and any other sink of whole documents) behind one face.
#pragma once

#include "core/image/rgb_image.h"

#include <string>

namespace tabulon {

// The order of calls is fixed: begin, add_page at least once, then commit; abandon (or destroying
// the writer) at any point before commit leaves nothing behind. The checks of that order live
// here, so a writer implements only the four steps. Every failure throws ExportError.
class MultiPageWriter {
 public:
  virtual ~MultiPageWriter() = default;
  MultiPageWriter(const MultiPageWriter&) = delete;
  MultiPageWriter& operator=(const MultiPageWriter&) = delete;

  // Starts the document. The first page's size and the number of pages to come (0 when unknown)
  // let a writer choose its layout before anything is written.
  void begin(int first_page_width, int first_page_height, int expected_pages);
  // Appends the page after the pages already added.
  void add_page(const RgbImage& page);
  // Completes the document and puts it where it belongs. Needs at least one page.
  void commit();
  // Drops an unfinished document. Does nothing once committed.
  void abandon() noexcept;

  int page_count() const { return pages_; }

 protected:
  // `document_kind` names the document in failure texts: "PDF file", "TIFF file".
  explicit MultiPageWriter(std::string document_kind) : kind_(std::move(document_kind)) {}

  virtual void start(int first_page_width, int first_page_height, int expected_pages) = 0;
  virtual void write_page(const RgbImage& page) = 0;  // the page is never empty
  virtual void complete() = 0;
  virtual void discard() noexcept = 0;

 private:
  enum class Stage { Ready, Writing, Done };

  std::string kind_;
  Stage stage_ = Stage::Ready;
  int pages_ = 0;
};

}  // namespace tabulon
