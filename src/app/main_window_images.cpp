// MainWindow: the image operations (add, remove, fit, rotate, sort, reorder, captions), each a
// step of the model; reading photo headers (orientation, capture time) runs on the job runner.
#include "app/image_table.h"
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "core/batch/render_job.h"
#include "core/project/image_ops.h"
#include "core/strings/placeholders.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QItemSelectionModel>

#include <algorithm>
#include <memory>
#include <unordered_set>

namespace tabulon {

namespace {

bool contains_path(const PathList& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

}  // namespace

void MainWindow::open_file_dialog(bool replace) {
  const QStringList chosen = modal_ui().get_open_file_names(this, tr("Select Images"), _last_folder(),
                                                             tr("Images (*.png *.jpg *.jpeg *.heic *.heif *.webp)"));
  if (chosen.isEmpty()) return;
  _remember_folder(QFileInfo(chosen.first()).absolutePath());
  repaint_after_dialog(this);
  _add_image_paths(chosen, replace);
}

void MainWindow::open_folder_dialog() {
  const QString folder = modal_ui().get_existing_directory(this, tr("Select Folder"), _last_folder());
  if (folder.isEmpty()) return;
  _remember_folder(folder);
  repaint_after_dialog(this);
  add_inputs({folder});
}

void MainWindow::add_inputs(const QStringList& inputs, bool replace) {
  // Folders give what tabulon-render finds in them; named files count when they are photos by name,
  // as the file dialog's filter has them.
  QStringList photos;
  for (const QString& input : inputs) {
    const QFileInfo info(input);
    if (info.isDir()) {
      std::vector<std::string> warnings;
      for (const std::string& found : collect_photos({input.toStdString()}, PhotoOrder::natural, false, warnings))
        photos << QString::fromStdString(found);
    } else if (info.isFile() && has_photo_extension(input.toStdString())) {
      photos << info.absoluteFilePath();
    }
  }
  if (photos.isEmpty()) {
    status_->setText(tr("No photos found there."));
    return;
  }
  _add_image_paths(photos, replace);
}

void MainWindow::_add_image_paths(const QStringList& chosen, bool replace) {
  auto chosen_paths = std::make_shared<PathList>();
  chosen_paths->reserve(static_cast<std::size_t>(chosen.size()));
  for (const QString& path : chosen) chosen_paths->push_back(path.toStdString());
  const std::shared_ptr<const Project> before = model_->snapshot();
  const PathList& present = before->image_paths;
  const std::unordered_set<std::string> listed(present.begin(), present.end());
  auto added = std::make_shared<PathList>();
  std::unordered_set<std::string> counted;
  for (const std::string& path : *chosen_paths)
    if (listed.count(path) == 0 && counted.insert(path).second) added->push_back(path);
  std::size_t expected = present.size() + added->size();
  if (replace) expected = std::unordered_set<std::string>(chosen_paths->begin(), chosen_paths->end()).size();
  _set_status(fill_placeholders(tr("Loading {} images..."), {QString::number(expected)}));
  // Phone photos lie on their side as stored; they come in upright, as if turned by hand. Their
  // headers are read on the runner, and the new list sorted there; the photos join the project
  // once that is done.
  auto upright = std::make_shared<RotationMap>();
  auto merged = std::make_shared<ProjectModel::MergedPaths>();
  merged->from = before;
  const int generation = ++add_generation_;
  preview_->run_task(
      [added, upright, merged, chosen_paths, replace](const std::atomic<bool>&) {
        rotate_added_photos_upright(*upright, *added);
        merged->paths = merge_image_paths(merged->from->image_paths, *chosen_paths, replace);
      },
      [this, chosen_paths, replace, upright, merged, generation] {
        model_->add_images(*chosen_paths, replace, *upright, *merged);
        if (generation == add_generation_) _show_image_count();
      });
}

void MainWindow::remove_selected_images() {
  const PathList paths = image_table_->selected_paths();
  if (paths.empty()) return;
  int first_row = image_table_->rowCount();
  for (const QModelIndex& row : image_table_->selectionModel()->selectedRows()) first_row = std::min(first_row, row.row());
  model_->remove_images(paths);
  // The row that moved up into the first removed one's place is selected, so Delete can go on.
  const int rows = image_table_->rowCount();
  if (rows == 0) return;
  const QModelIndex next = image_table_->list_model()->index(std::min(first_row, rows - 1), 0);
  image_table_->selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  image_table_->scrollTo(next);
}

void MainWindow::rotate_selected_images(int degrees) {
  const PathList paths = image_table_->selected_paths();
  if (!paths.empty()) model_->rotate_images(paths, degrees);
}

void MainWindow::remove_image_by_path(const std::string& path) {
  if (!contains_path(model_->project().image_paths, path)) return;
  model_->remove_images({path});
}

void MainWindow::confirm_remove_all_images() {
  if (_ask_yes_no(tr("Remove All Images"), tr("Are you sure you want to remove all images?")) == QMessageBox::Yes)
    remove_all_images();
}

void MainWindow::remove_all_images() { model_->remove_all_images(); }

void MainWindow::toggle_image_fit_override(const std::string& path) { model_->step_fit_override(path); }

void MainWindow::rotate_image_cw(const std::string& path) { model_->rotate_images({path}, 90); }

void MainWindow::rotate_image_ccw(const std::string& path) { model_->rotate_images({path}, -90); }

void MainWindow::on_sort_option_changed() {
  if (showing_) return;
  const Project& project = model_->project();
  const SortMode mode = static_cast<SortMode>(sort_combo_->currentData().toInt());
  const bool descending = sort_order_combo_->currentIndex() == 1;
  // Whatever was chosen now supersedes a sort still reading its photos.
  ++sort_generation_;
  const bool reordered = !manual_since_ || manual_since_->image_paths != project.image_paths;
  if (project.sort_mode == SortMode::manual && mode != SortMode::manual && reordered &&
      _ask_yes_no(tr("Change Sorting Mode"), tr("This will overwrite your manual order. Do you wish to continue?")) !=
          QMessageBox::Yes) {
    _show_sort();
    return;
  }
  if (mode == SortMode::manual) {
    if (project.sort_mode != SortMode::manual) {
      model_->sort(mode, project.sort_descending, project.image_paths);
      manual_since_ = model_->snapshot();
    }
    return;
  }
  if (mode == SortMode::filename) {
    PathList sorted = project.image_paths;
    sort_paths_by_filename(sorted, descending);
    model_->sort(mode, descending, std::move(sorted));
    return;
  }
  // Dates are read from every file: a short list at once, a long one on the runner.
  if (mode == SortMode::date && project.image_paths.size() <= background_sort_threshold_) {
    PathList sorted = project.image_paths;
    // A time that cannot be read (the file was moved or deleted) abandons the whole sort.
    if (!sort_paths_by_date(sorted, descending)) {
      _show_sort();
      return;
    }
    model_->sort(mode, descending, std::move(sorted));
    return;
  }
  _start_background_sort(mode, descending);
}

void MainWindow::_start_background_sort(SortMode mode, bool descending) {
  // Reading thousands of files can take seconds on a slow disk, so it runs beside the event loop.
  // The order is applied once, and only to the list it was read for.
  const int generation = sort_generation_;
  const std::shared_ptr<const Project> snapshot = model_->snapshot();
  auto sorted = std::make_shared<std::optional<PathList>>();
  preview_->run_task(
      [snapshot, sorted, mode, descending](const std::atomic<bool>&) {
        PathList paths = snapshot->image_paths;
        if (mode == SortMode::date_taken) {
          sort_paths_by_date_taken(paths, descending);
        } else if (!sort_paths_by_date(paths, descending)) {
          return;
        }
        *sorted = std::move(paths);
      },
      [this, snapshot, sorted, generation, mode, descending] {
        // A later sort choice, a changed list or a time that could not be read leaves all as it is.
        if (generation != sort_generation_ || model_->project().image_paths != snapshot->image_paths || !*sorted) {
          if (generation == sort_generation_) _show_sort();
          return;
        }
        model_->sort(mode, descending, std::move(**sorted));
      });
}

void MainWindow::on_metadata_changed() {
  // The menu builds these actions; until it has, the switches keep their values.
  const Project& project = model_->project();
  model_->set_captions(filename_action_ ? filename_action_->isChecked() : project.include_filename,
                       datetime_action_ ? datetime_action_->isChecked() : project.include_datetime,
                       page_number_action_ ? page_number_action_->isChecked() : project.include_page_number);
}

void MainWindow::sort_images() { on_sort_option_changed(); }

void MainWindow::on_table_rows_reordered() { model_->reorder(image_table_->list_model()->paths()); }

}  // namespace tabulon
