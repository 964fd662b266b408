// MainWindow: exporting every page as JPG or PNG files, one PDF or one TIFF, in the background.
#include "app/main_window.h"

#include "app/ui_utils.h"
#include "core/export/output_file.h"
#include "core/export/page_exporter.h"
#include "core/export/source_guard.h"
#include "core/project/project.h"
#include "core/render/geometry.h"
#include "core/render/grid_generator.h"
#include "core/strings/placeholders.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>


namespace tabulon {

namespace {

const QString kLastExportFolderKey = QStringLiteral("last_export_folder");

}  // namespace

QString MainWindow::_export_folder() const {
  const QString last = settings_.value(kLastExportFolderKey).toString();
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
  return QDir::homePath();
}

void MainWindow::export_files() {
  const std::shared_ptr<const Project> project = model_->snapshot();
  if (project->image_paths.empty()) {
    status_->setText(tr("No images to export."));
    return;
  }

  const ExportFormat format = project->export_format;
  const QString key = QString::fromUtf8(term(format).stored);
  const QString title = fill_placeholders(tr("Save {}"), {key});
  QString filter;
  if (format == ExportFormat::Jpg)
    filter = tr("JPG Files (*.jpg)");
  else if (format == ExportFormat::Png)
    filter = tr("PNG Files (*.png)");
  else
    filter = fill_placeholders(tr("{} Files (*.{})"), {key.toUpper(), key.toLower()});

  const QString chosen = modal_ui().get_save_file_name(this, title, _export_folder(), filter);
  if (chosen.isEmpty()) return;
  // Exports have a folder of their own: the next photos are still looked for where photos were.
  settings_.setValue(kLastExportFolderKey, QFileInfo(chosen).absolutePath());
  exported_file_.clear();
  export_open_button_->setVisible(false);
  export_folder_button_->setVisible(false);

  // Pages are written as they are rendered, on the runner, so a long project never holds all its
  // pages and the window keeps painting; the summary comes back when the job has ended.
  const int total_pages = page_count(project->image_paths.size(), images_per_page(*project));
  auto summary = std::make_shared<ExportSummary>();
  auto refused = std::make_shared<std::optional<std::string>>();
  const std::string target = chosen.toStdString();
  PdfSettings pdf;
  if (format == ExportFormat::Pdf) {
    pdf.text = pdf_text_check_->isChecked();
    // The document is titled after the project, or after itself while the project has no file.
    const QString named = model_->file() ? *model_->file() : chosen;
    pdf.title = QFileInfo(named).completeBaseName().toStdString();
  }
  const JobOutcome outcome = preview_->run_pages_job(
      tr("Exporting"), total_pages,
      [summary, refused, format, target, project, pdf](LRUCache& cache, const std::atomic<bool>& stop,
                                                  const std::function<void(int)>& page_done) {
        GridOptions options = render_options(*project);
        options.cancel = &stop;
        try {
          *summary = export_grid_pages(project->image_paths, cache, options, format, target, page_done, pdf);
        } catch (const ExportWouldReplaceImage& error) {
          *refused = error.output();
        }
      });

  if (outcome.result == JobOutcome::Result::cancelled) {
    status_->setText(tr("Export cancelled."));
  } else if (outcome.result == JobOutcome::Result::failed) {
    status_->setText(fill_placeholders(tr("Failed to export to {} due to an error: {}"),
                                       {key, QString::fromStdString(outcome.error)}));
  } else if (*refused) {
    status_->setText(fill_placeholders(tr("Export refused: {} is one of the images being exported."),
                                       {QString::fromStdString(**refused)}));
  } else if (summary->pages == 0) {
    status_->setText(tr("No pages generated to export."));
  } else if (!summary->unplaced.empty()) {
    // Not a plain success: some cells are empty, and the user is told which.
    status_->setText(fill_placeholders(
        tr("Exported to {}, but {} of {} photos could not be placed (missing or unreadable): {}"),
        {QString::fromStdString(summary->path), QString::number(summary->unplaced.size()),
         QString::number(project->image_paths.size()), QString::fromStdString(unplaced_names(summary->unplaced))}));
  } else if (writes_one_file_per_page(format) && summary->pages > 1) {
    const QString stem = QString::fromStdString(split_extension(summary->path).stem);
    const QString text = format == ExportFormat::Jpg ? tr("Exported {} JPG files to {}_N.jpg successfully!")
                                                     : tr("Exported {} PNG files to {}_N.png successfully!");
    status_->setText(fill_placeholders(text, {QString::number(summary->pages), stem}));
  } else {
    status_->setText(fill_placeholders(tr("Exported to {} successfully!"), {QString::fromStdString(summary->path)}));
  }
  if (outcome.result == JobOutcome::Result::finished && !*refused && summary->pages > 0 && !summary->files.empty()) {
    exported_file_ = QString::fromStdString(summary->files.front());
    export_open_button_->setVisible(true);
    export_folder_button_->setVisible(true);
  }
}

}  // namespace tabulon
