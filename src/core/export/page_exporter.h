// One export: rendered pages in, the files of the chosen format out, page by page.
#pragma once

#include "core/export/export_naming.h"
#include "core/export/page_encoders.h"
#include "core/image/rgb_image.h"
#include "core/project_types.h"
#include "core/render/grid_generator.h"
#include "core/render/lru_cache.h"
#include "core/render/page_text.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

class MultiPageWriter;
class PdfDocument;

// How a PDF export writes its pages. By default each page is one picture, as it always was; with
// `text`, captions and page numbers are real text over the photos' picture.
struct PdfSettings {
  bool text = false;
  int jpeg_quality = EXPORT_JPEG_QUALITY;  // the pictures' JPEG quality, that of exported JPG pages
  std::string title;      // the document's Title; empty leaves it unset
};

struct ExportSummary {
  ExportFormat format = ExportFormat::Pdf;
  std::string path;                // the chosen name after the extension rule
  int pages = 0;                   // pages written; 0 means nothing was written
  std::vector<std::string> files;  // every file written, in page order
  int images_placed = 0;           // photos drawn on the pages; the rest failed and left cells empty
  std::vector<std::string> unplaced;  // the photos that failed, in page order
};

// The file names of the photos a render could not place, joined by ", ", for its message.
std::string unplaced_names(const std::vector<std::string>& paths);

// Takes pages one at a time and writes them, so an export holds at most two pages: a JPG or PNG
// export keeps its first page until a second one shows whether the files need numbers, unless the
// expected page count already says so. PDF and
// TIFF files appear at their name only when finished; numbered files appear one by one, and those
// written before a failure stay. Every failure throws ExportError.
class PageExporter {
 public:
  // `chosen_path` gets the format's extension (with_export_extension). `expected_pages` is a
  // hint that lets a very long TIFF export choose BigTIFF up front; 0 means unknown.
  PageExporter(ExportFormat format, std::string_view chosen_path, int dpi, int expected_pages = 0);
  ~PageExporter();
  PageExporter(const PageExporter&) = delete;
  PageExporter& operator=(const PageExporter&) = delete;

  const std::string& path() const { return summary_.path; }

  // The pages are part of a job of `job_pages` pages, the first of them page `first_page` of it:
  // JPG and PNG files take their numbers in the job, and are numbered whenever the job has more
  // than one page. Call before the first page.
  void set_job_part(int first_page, int job_pages);

  void set_pdf_settings(PdfSettings settings) { pdf_settings_ = std::move(settings); }

  // `text` is drawn as text over the page; only a PDF takes it (see PdfSettings).
  void add_page(RgbImage&& page, PageText&& text = {});
  // Writes what is still held and completes the file. With no page added, writes nothing.
  ExportSummary finish();

 private:
  void write_numbered(const RgbImage& page, int number);
  void write_single_file(const RgbImage& page, const std::string& path);
  void add_document_page(const RgbImage& page, int number, PageText&& text);

  ExportSummary summary_;
  int dpi_;
  int expected_pages_;
  int first_number_ = 1;
  bool numbered_ = false;
  std::optional<RgbImage> held_first_page_;
  std::unique_ptr<MultiPageWriter> document_;  // a PDF or TIFF, started at the first page
  PdfDocument* pdf_ = nullptr;                 // document_ when it is a PDF
  PdfSettings pdf_settings_;
};

// Renders every page of `image_paths` with `options` and writes each one as soon as it is made.
// `on_page_done` hears the number of pages taken so far. Throws on any failure; a render
// failure and a write failure both end the export. A raised `options.cancel` throws
// RenderCancelled before the next image, and a PDF or TIFF then leaves no file behind. Before
// anything is rendered, an export that would replace one of its own photos throws
// ExportWouldReplaceImage (source_guard.h).
ExportSummary export_grid_pages(const PathList& image_paths, LRUCache& image_cache, const GridOptions& options,
                                ExportFormat format, std::string_view chosen_path,
                                const std::function<void(int pages_done)>& on_page_done = {},
                                const PdfSettings& pdf = {});

// Pages `first_page` on of a job of `job_pages` pages: one machine's share of a job split by page.
struct JobPart {
  int first_page = 1;
  int job_pages = 0;
};

// The names a part of a job writes, given its page count: a PDF or TIFF holds its range in one
// file named for it (prints.pages-5-8.pdf); JPG and PNG pages keep their names in the job.
std::vector<std::string> job_part_output_paths(ExportFormat format, std::string_view chosen_path, const JobPart& part,
                                               int pages);

// As export_grid_pages, for the pages of `image_paths` that make up `part` of a job: the options
// carry the job's first page number and the paths that size its captions.
ExportSummary export_job_part(const PathList& image_paths, LRUCache& image_cache, const GridOptions& options,
                              ExportFormat format, std::string_view chosen_path, const JobPart& part,
                              const std::function<void(int pages_done)>& on_page_done = {},
                              const PdfSettings& pdf = {});

// About the most memory an export of pages of `width` × `height` pixels takes, in bytes: the
// program with its decodes and thumbnails, and about 4.6 bytes per page pixel (the page and the
// copies of parts of it that drawing and encoding make), as measured from A4 to 1200 × 1200 mm.
std::size_t export_memory_need(int width, int height);

// The memory the scale-out guide gives a task; pages up to A0 at 300 dpi export within it.
inline constexpr std::size_t kTaskMemoryBytes = std::size_t{1} << 30;

}  // namespace tabulon
