// Page-by-page writing of an export in any of the four formats.
#include "core/export/page_exporter.h"

#include "core/export/output_file.h"
#include "core/export/page_encoders.h"
#include "core/export/pdf_document.h"
#include "core/export/source_guard.h"
#include "core/export/tiff_document.h"
#include "core/paths.h"
#include "core/batch/shard.h"
#include "core/render/geometry.h"

#include <memory>
#include <utility>
#include <algorithm>

namespace tabulon {

// Renders a grid of photos and passes each page on to its output as it arrives. The two export
// functions work out the output paths, check them against the photos and only then build an
// exporter, which run_export feeds from the renderer's page callback. JPG and PNG pages become a
// file each, while PDF and TIFF pages go into one document opened at the first page. Finishing
// must follow the last page: it writes a held single page or commits the document, and without it
// neither appears.
PageExporter::PageExporter(ExportFormat format, std::string_view chosen_path, int dpi, int expected_pages)
    : dpi_(dpi), expected_pages_(expected_pages) {
  summary_.format = format;
  summary_.path = with_export_extension(chosen_path, format);
}

PageExporter::~PageExporter() = default;

void PageExporter::write_single_file(const RgbImage& page, const std::string& path) {
  OutputFile file(path);
  if (summary_.format == ExportFormat::Jpg)
    write_jpeg(page, dpi_, file);
  else
    write_png(page, dpi_, file);
  file.commit();
  // Listed only after the commit, so a page whose write threw is never reported as a file.
  summary_.files.push_back(path);
}

void PageExporter::write_numbered(const RgbImage& page, int number) {
  // Shifts the exporter's own count to the job's numbering: with a first number of 5, page 1 is
  // named 5 and page 3 is named 7.
  write_single_file(page, numbered_page_path(summary_.path, first_number_ - 1 + number));
}

// Call this before the first page is added, because that page's name depends on it. The count is
// the whole job's, so a part holding one page of a larger job still gets a number.
void PageExporter::set_job_part(int first_page, int job_pages) {
  first_number_ = first_page;
  numbered_ = job_pages > 1;
}

void PageExporter::add_document_page(const RgbImage& page, int number, PageText&& text) {
  // The document is opened here because begin needs the first page's size. The PDF settings are
  // read only at this point, so later changes to them have no effect.
  if (number == 1) {
    auto file = std::make_unique<OutputFile>(summary_.path);
    if (summary_.format == ExportFormat::Pdf) {
      auto pdf = std::make_unique<PdfDocument>(std::move(file), dpi_);
      pdf->set_jpeg_quality(pdf_settings_.jpeg_quality);
      pdf->set_title(pdf_settings_.title);
      // A second, non-owning pointer to the document, kept for the PDF-only calls; document_ owns
      // the object.
      pdf_ = pdf.get();
      document_ = std::move(pdf);
    } else
      document_ = std::make_unique<TiffDocument>(std::move(file), dpi_);
    document_->begin(page.width, page.height, expected_pages_);
  }
  if (pdf_ && !text.empty()) pdf_->set_next_page_text(std::move(text));
  document_->add_page(page);
}

void PageExporter::add_page(RgbImage&& page, PageText&& text) {
  const int number = summary_.pages + 1;
  switch (summary_.format) {
    case ExportFormat::Jpg:
    case ExportFormat::Png:
      if (number == 1 && (expected_pages_ > 1 || numbered_)) {
        // Known to be numbered: written at once, so a cancelled export keeps it like the others.
        write_numbered(page, 1);
      } else if (number == 1) {
        // Whether this page needs a number is not known yet. If no other follows, finish writes it
        // as "a.jpg"; if a second arrives, the two become "a_1.jpg" and "a_2.jpg".
        held_first_page_ = std::move(page);
      } else {
        if (held_first_page_) {
          // Page 1 is written before page 2, which keeps the list of files in page order.
          write_numbered(*held_first_page_, 1);
          held_first_page_.reset();
        }
        write_numbered(page, number);
      }
      break;
    case ExportFormat::Pdf:
    case ExportFormat::Tiff:
      add_document_page(page, number, std::move(text));
      break;
  }
  // Counted only once the page was taken without an exception.
  summary_.pages = number;
}

ExportSummary PageExporter::finish() {
  // Still set only when exactly one page came and it was not to be numbered; numbered pages are on
  // disk already.
  if (held_first_page_) {
    write_single_file(*held_first_page_, summary_.path);
    held_first_page_.reset();
  }
  if (document_) {
    document_->commit();
    summary_.files.push_back(summary_.path);
  }
  return summary_;
}

std::string unplaced_names(const std::vector<std::string>& paths) {
  std::string names;
  for (const std::string& path : paths) {
    if (!names.empty()) names += ", ";
    names += file_name_of(path);
  }
  return names;
}

namespace {

// Renders into the exporter page by page and completes it.
ExportSummary run_export(PageExporter& exporter, const PathList& image_paths, LRUCache& image_cache,
                         const GridOptions& options, ExportFormat format,
                         const std::function<void(int pages_done)>& on_page_done, const PdfSettings& pdf) {
  exporter.set_pdf_settings(pdf);
  GridOptions render_options = options;
  PageText text;
  // The sink parks the page's text in a local until the page callback collects it, so it has to
  // run before that callback for the same page.
  if (format == ExportFormat::Pdf && pdf.text) render_options.text_sink = [&](PageText&& page_text) { text = std::move(page_text); };
  std::vector<std::string> unplaced;
  render_options.on_unplaced = [&](const std::string& path) { unplaced.push_back(path); };
  int written = 0;
  const int placed = generate_grid_pages(image_paths, image_cache, render_options, [&](RgbImage&& page, int) {
    // The exchange leaves the text empty, so a page without text cannot inherit the one before it.
    exporter.add_page(std::move(page), std::exchange(text, {}));
    if (on_page_done) on_page_done(++written);
  });
  // A cancel during the last page must not let the file appear.
  if (options.cancelled()) throw RenderCancelled();
  ExportSummary summary = exporter.finish();
  summary.images_placed = placed;
  summary.unplaced = std::move(unplaced);
  return summary;
}

}  // namespace

ExportSummary export_grid_pages(const PathList& image_paths, LRUCache& image_cache, const GridOptions& options,
                                ExportFormat format, std::string_view chosen_path,
                                const std::function<void(int pages_done)>& on_page_done, const PdfSettings& pdf) {
  const int pages = page_count(image_paths.size(), options.page.rows * options.page.columns);
  // Checked before the exporter exists, so a refused export has created no file.
  check_outputs_spare_images(image_paths, export_output_paths(format, chosen_path, pages));
  PageExporter exporter(format, chosen_path, options.page.dpi, pages);
  return run_export(exporter, image_paths, image_cache, options, format, on_page_done, pdf);
}

std::vector<std::string> job_part_output_paths(ExportFormat format, std::string_view chosen_path, const JobPart& part,
                                               int pages) {
  const std::string path = with_export_extension(chosen_path, format);
  // A document part is one file named after its range: first page 5 with 3 pages gives 5 to 7.
  if (!writes_one_file_per_page(format)) return {page_range_path(path, {part.first_page, part.first_page + pages - 1})};
  if (part.job_pages <= 1) return {path};
  std::vector<std::string> paths;
  // These names must match those write_numbered produces, since the check against the photos
  // relies on them.
  for (int number = part.first_page; number < part.first_page + pages; ++number)
    paths.push_back(numbered_page_path(path, number));
  return paths;
}

ExportSummary export_job_part(const PathList& image_paths, LRUCache& image_cache, const GridOptions& options,
                              ExportFormat format, std::string_view chosen_path, const JobPart& part,
                              const std::function<void(int pages_done)>& on_page_done, const PdfSettings& pdf) {
  const int pages = page_count(image_paths.size(), options.page.rows * options.page.columns);
  const std::vector<std::string> outputs = job_part_output_paths(format, chosen_path, part, pages);
  // The sizing paths are the whole job: no page of it may be written over one of its photos.
  check_outputs_spare_images(options.sizing_paths ? *options.sizing_paths : image_paths, outputs);
  // Image formats get the plain chosen path because the exporter adds the numbers itself; a path
  // already numbered would end up as "a_5_5.jpg".
  PageExporter exporter(format, writes_one_file_per_page(format) ? std::string(chosen_path) : outputs.front(),
                        options.page.dpi, pages);
  exporter.set_job_part(part.first_page, part.job_pages);
  return run_export(exporter, image_paths, image_cache, options, format, on_page_done, pdf);
}

std::size_t export_memory_need(int width, int height) {
  // Widened to double before multiplying, since 70000 x 70000 would overflow an int. Negative
  // sizes count as zero, leaving just the fixed 200 MiB; 10000 x 10000 pixels give about 670
  // million bytes.
  const double pixels = static_cast<double>(std::max(width, 0)) * static_cast<double>(std::max(height, 0));
  return static_cast<std::size_t>(200.0 * (1 << 20) + 4.6 * pixels);
}

}  // namespace tabulon
