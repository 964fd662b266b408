// MainWindow: exporting every page as JPG or PNG files, one PDF or one TIFF, in the background.
#include "app/main_window.h"

#include "app/ui_utils.h"
#include "core/export/output_file.h"
#include "core/export/page_exporter.h"
#include "core/export/source_guard.h"
#include "core/render/geometry.h"
#include "core/render/grid_generator.h"
#include "core/text/placeholders.h"

#include <QComboBox>

namespace tabulon {

void MainWindow::export_files() {
  if (image_paths.empty()) {
    label->setText(tr("No images to export."));
    return;
  }

  const QString key = export_type_combo->currentText();
  const QString title = fill_placeholders(tr("Save {}"), {key});
  QString filter;
  if (key == QLatin1String(KEY_EXPORT_JPG))
    filter = tr("JPG Files (*.jpg)");
  else if (key == QLatin1String(KEY_EXPORT_PNG))
    filter = tr("PNG Files (*.png)");
  else
    filter = fill_placeholders(tr("{} Files (*.{})"), {key.toUpper(), key.toLower()});

  const QString chosen = modal_ui().get_save_file_name(this, title, QString(), filter);
  if (chosen.isEmpty()) return;

  const PageSpec page_layout = _get_current_page_spec();
  const std::optional<ExportFormat> format = export_format_from_key(key.toStdString());
  if (!format) {
    label->setText(fill_placeholders(tr("Failed to export to {} due to an error."), {key}));
    return;
  }
  // Pages are written as they are rendered, on the worker, so a long project never holds all its
  // pages and the window keeps painting; the summary comes back when the job has ended.
  const RenderInput input = _render_input(page_layout);
  const int total_pages = page_count(input.paths.size(), page_layout.rows * page_layout.columns);
  auto summary = std::make_shared<ExportSummary>();
  auto refused = std::make_shared<std::optional<std::string>>();
  const std::string target = chosen.toStdString();
  const PagesJobResult result = _run_pages_job(
      tr("Exporting"), total_pages, input,
      [summary, refused, format, target, input_paths = input.paths](
          LRUCache& cache, const GridOptions& options, const std::function<void(int)>& page_done) {
        try {
          *summary = export_grid_pages(input_paths, cache, options, *format, target, page_done);
        } catch (const ExportWouldReplaceImage& error) {
          *refused = error.output();
        }
      });

  if (result == PagesJobResult::cancelled) {
    label->setText(tr("Export cancelled."));
  } else if (result == PagesJobResult::failed) {
    label->setText(fill_placeholders(tr("Failed to export to {} due to an error."), {key}));
  } else if (*refused) {
    label->setText(fill_placeholders(tr("Export refused: {} is one of the images being exported."),
                                     {QString::fromStdString(**refused)}));
  } else if (summary->pages == 0) {
    label->setText(tr("No pages generated to export."));
  } else if (writes_one_file_per_page(*format) && summary->pages > 1) {
    const QString stem = QString::fromStdString(split_extension(summary->path).stem);
    const QString text = *format == ExportFormat::Jpg ? tr("Exported {} JPG files to {}_N.jpg successfully!")
                                                      : tr("Exported {} PNG files to {}_N.png successfully!");
    label->setText(fill_placeholders(text, {QString::number(summary->pages), stem}));
  } else {
    label->setText(fill_placeholders(tr("Exported to {} successfully!"), {QString::fromStdString(summary->path)}));
  }
}

}  // namespace tabulon
