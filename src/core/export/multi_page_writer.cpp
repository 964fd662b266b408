// The order of a multi-page document's steps, checked once for every writer.
#include "core/export/multi_page_writer.h"

#include "core/export/output_file.h"

namespace tabulon {

void MultiPageWriter::begin(int first_page_width, int first_page_height, int expected_pages) {
  if (stage_ != Stage::Ready) throw ExportError(kind_ + " already started");
  start(first_page_width, first_page_height, expected_pages);
  stage_ = Stage::Writing;
}

void MultiPageWriter::add_page(const RgbImage& page) {
  if (stage_ == Stage::Done) throw ExportError(kind_ + " already finished");
  if (stage_ == Stage::Ready) throw ExportError(kind_ + " not started");
  if (page.empty()) throw ExportError("page has no pixels");
  write_page(page);
  ++pages_;
}

void MultiPageWriter::commit() {
  if (stage_ == Stage::Done) throw ExportError(kind_ + " already finished");
  if (pages_ == 0) throw ExportError("a " + kind_ + " needs at least one page");
  try {
    complete();
  } catch (...) {
    // A document that failed to complete is of no further use; its traces go at once.
    discard();
    stage_ = Stage::Done;
    throw;
  }
  stage_ = Stage::Done;
}

void MultiPageWriter::abandon() noexcept {
  if (stage_ == Stage::Done) return;
  discard();
  stage_ = Stage::Done;
}

}  // namespace tabulon
