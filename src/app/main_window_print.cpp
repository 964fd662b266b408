// MainWindow: printing the pages through the system's print dialog, rendered in the background.
#include "app/main_window.h"
#include "app/ui_utils.h"

#include "core/export/page_exporter.h"
#include "core/project/project.h"
#include "core/render/geometry.h"
#include "core/render/grid_generator.h"
#include "core/strings/placeholders.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace tabulon {

namespace {

// The page as large as the paper allows, centred, its proportions kept.
QRectF fitted(const QRectF& area, const QSizeF& page) {
  const double scale = std::min(area.width() / page.width(), area.height() / page.height());
  const QSizeF size = page * scale;
  return {area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
          size.width(), size.height()};
}

}  // namespace

void MainWindow::print_pages() {
  const std::shared_ptr<const Project> project = model_->snapshot();
  if (project->image_paths.empty()) {
    status_->setText(tr("No images to print."));
    return;
  }
  const PageSpec page_layout = page_spec(*project);
  const int per_page = page_layout.rows * page_layout.columns;
  const int pages = page_count(project->image_paths.size(), per_page);

  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(model_->file() ? QFileInfo(*model_->file()).completeBaseName() : QStringLiteral("Tabulon"));
  const bool landscape = page_layout.page_width_mm > page_layout.page_height_mm;
  const QSizeF upright(std::min(page_layout.page_width_mm, page_layout.page_height_mm),
                       std::max(page_layout.page_width_mm, page_layout.page_height_mm));
  printer.setPageSize(QPageSize(upright, QPageSize::Millimeter));
  printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  printer.setFromTo(1, pages);

  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, pages);
  dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile |
                    QAbstractPrintDialog::PrintShowPageSize);
  if (modal_ui().run_dialog(dialog) != QDialog::Accepted) return;

  int first = 1;
  int last = pages;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    first = std::clamp(printer.fromPage(), 1, pages);
    last = std::clamp(printer.toPage() > 0 ? printer.toPage() : pages, first, pages);
  }
  const int count = last - first + 1;

  // The pages are the export's, pixel for pixel, scaled to the paper: rendered at the printer's
  // resolution, a photo smaller than its cell would print at its own pixel size, smaller than
  // previewed, and captions would wrap at other widths.
  GridOptions options = render_options(*project);
  // The cells are sized from every caption of the project, as the export sizes them.
  options.sizing_paths = std::shared_ptr<const PathList>(project, &project->image_paths);
  options.start_page_number = first;
  options.max_num_pages = count;
  const std::size_t skipped = std::min(project->image_paths.size(), static_cast<std::size_t>(first - 1) * per_page);
  const PathList paths(project->image_paths.begin() + static_cast<std::ptrdiff_t>(skipped), project->image_paths.end());

  // The printer is painted on the worker (Qt allows a QPainter on a QPrinter in another thread);
  // this function waits in the progress dialog until the job has ended, so the printer outlives it.
  QPrinter* const target = &printer;
  auto unplaced = std::make_shared<std::vector<std::string>>();  // the photos that failed
  const JobOutcome outcome = preview_->run_pages_job(
      tr("Printing..."), count,
      [target, paths, options, unplaced](LRUCache& cache, const std::atomic<bool>& stop,
                                         const std::function<void(int)>& page_done) {
        GridOptions job_options = options;
        job_options.cancel = &stop;
        job_options.on_unplaced = [unplaced](const std::string& path) { unplaced->push_back(path); };
        QPainter painter;
        try {
          // The page carries its own margins: it goes on the whole sheet, as the exported page would.
          target->setFullPage(true);
          if (!painter.begin(target)) throw std::runtime_error("the printer cannot be started");
          painter.setRenderHint(QPainter::SmoothPixmapTransform);
          const QRectF paper = target->pageLayout().fullRectPixels(target->resolution());
          generate_grid_pages(paths, cache, job_options, [&](RgbImage&& page, int index) {
            if (index > 0 && !target->newPage()) throw std::runtime_error("the printer refused a page");
            const QImage image(page.pixels.data(), page.width, page.height, static_cast<qsizetype>(page.stride()),
                               QImage::Format_RGB888);
            painter.drawImage(fitted(QRectF(0, 0, paper.width(), paper.height()), QSizeF(page.width, page.height)),
                              image);
            page_done(index + 1);
          });
          if (!painter.end()) throw std::runtime_error("the printer failed");
        } catch (...) {
          // Aborted before the painter ends, so a printer drops the job and a file is not written.
          target->abort();
          if (painter.isActive()) painter.end();
          // Printing to a file writes as it goes: a half-written PDF is not left behind.
          if (target->outputFormat() == QPrinter::PdfFormat && !target->outputFileName().isEmpty())
            QFile::remove(target->outputFileName());
          throw;
        }
      });

  if (outcome.result == JobOutcome::Result::finished && !unplaced->empty())
    status_->setText(fill_placeholders(
        tr("Printed {} pages, but {} of {} photos could not be placed (missing or unreadable): {}"),
        {QString::number(count), QString::number(unplaced->size()),
         QString::number(std::min(paths.size(), static_cast<std::size_t>(count) * per_page)),
         QString::fromStdString(unplaced_names(*unplaced))}));
  else if (outcome.result == JobOutcome::Result::finished)
    status_->setText(fill_placeholders(tr("Printed {} pages."), {QString::number(count)}));
  else if (outcome.result == JobOutcome::Result::cancelled)
    status_->setText(tr("Printing cancelled."));
  else
    status_->setText(
        fill_placeholders(tr("Failed to print due to an error: {}"), {QString::fromStdString(outcome.error)}));
}

}  // namespace tabulon
