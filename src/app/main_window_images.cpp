// MainWindow: the project state operations (add, remove, fit, rotate, sort, reorder, captions).
#include "app/image_table.h"
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "core/project/image_ops.h"
#include "core/text/placeholders.h"

#include <QAction>
#include <QComboBox>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QSignalBlocker>

#include <algorithm>
#include <iostream>
#include <memory>

namespace tabulon {

namespace {

bool contains_path(const PathList& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

}  // namespace

void MainWindow::open_file_dialog(bool replace) {
  const QStringList chosen =
      modal_ui().get_open_file_names(this, tr("Select Images"), QString(), tr("Images (*.png *.jpg *.jpeg *.heic *.heif *.webp)"));
  if (chosen.isEmpty()) return;
  repaint_after_dialog(this);

  PathList chosen_paths;
  chosen_paths.reserve(static_cast<std::size_t>(chosen.size()));
  for (const QString& path : chosen) chosen_paths.push_back(path.toStdString());
  PathList added;
  for (const std::string& path : chosen_paths)
    if (!contains_path(image_paths, path)) added.push_back(path);
  image_paths = merge_image_paths(image_paths, chosen_paths, replace);
  _sync_image_rotations();
  // Phone photos lie on their side as stored; they come in upright, as if turned by hand.
  rotate_added_photos_upright(image_rotations, added);
  _sync_image_fit_overrides();

  const QString count = QString::number(image_paths.size());
  label->setText(fill_placeholders(tr("Loading {} images..."), {count}));
  label->repaint();
  populate_image_table();
  _update_image_controls();
  update_preview();
  label->setText(fill_placeholders(tr("{} images selected."), {count}));
}

void MainWindow::remove_image_by_path(const std::string& path) {
  const auto it = std::find(image_paths.begin(), image_paths.end(), path);
  if (it == image_paths.end()) return;
  remove_image(static_cast<int>(it - image_paths.begin()));
}

void MainWindow::remove_image(int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < image_paths.size()) {
    const std::string path = image_paths[static_cast<std::size_t>(index)];
    image_paths.erase(image_paths.begin() + index);
    image_rotations.erase(path);
    image_fit_overrides.erase(path);
    _forget_thumbnail(path);
    populate_image_table();
    update_preview();
  }
  if (image_paths.empty()) label->setText(tr("No images selected."));
  _update_image_controls();
}

void MainWindow::confirm_remove_all_images() {
  if (_ask_yes_no(tr("Remove All Images"), tr("Are you sure you want to remove all images?")) == QMessageBox::Yes)
    remove_all_images();
}

void MainWindow::remove_all_images() {
  image_paths.clear();
  image_rotations.clear();
  image_fit_overrides.clear();
  _reset_thumbnail_cache();
  populate_image_table();
  update_preview();
  label->setText(tr("No images selected."));
  _update_image_controls();
}

void MainWindow::_sync_image_rotations() { image_rotations = synced_rotations(image_rotations, image_paths); }

void MainWindow::_sync_image_fit_overrides() {
  image_fit_overrides = synced_fit_overrides(image_fit_overrides, image_paths, image_fit_mode);
}

void MainWindow::on_image_fit_changed() {
  const int index = image_fit_combo->currentIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= image_fit_items_keys.size()) return;
  const std::string new_mode = image_fit_items_keys[static_cast<std::size_t>(index)];
  if (new_mode == image_fit_mode) return;

  if (!image_fit_overrides.empty()) {
    if (_ask_yes_no(tr("Change Image Fit"),
                    tr("This will clear per-image image fit overrides. Do you wish to continue?")) !=
        QMessageBox::Yes) {
      const auto current = std::find(image_fit_items_keys.begin(), image_fit_items_keys.end(), image_fit_mode);
      const QSignalBlocker blocker(image_fit_combo);
      if (current != image_fit_items_keys.end())
        image_fit_combo->setCurrentIndex(static_cast<int>(current - image_fit_items_keys.begin()));
      return;
    }
    image_fit_overrides.clear();
    populate_image_table();
  }
  image_fit_mode = new_mode;
  update_preview();
}

void MainWindow::toggle_image_fit_override(const std::string& path) {
  if (!contains_path(image_paths, path)) return;
  step_fit_override(image_fit_overrides, path, image_fit_mode);
  populate_image_table();
  update_preview();
}

void MainWindow::rotate_image_cw(const std::string& path) {
  if (!contains_path(image_paths, path)) return;
  rotate_image(image_rotations, path, 90);
  update_preview();
}

void MainWindow::rotate_image_ccw(const std::string& path) {
  if (!contains_path(image_paths, path)) return;
  rotate_image(image_rotations, path, -90);
  update_preview();
}

void MainWindow::on_paper_or_layout_changed() {
  // Thumbnails are made at the cell size, which the paper and the layout decide.
  _reset_thumbnail_cache();
  _update_layout_options();
  update_preview();
}

void MainWindow::on_sort_option_changed() {
  const QString manual = tr("Manual");
  QString mode = sort_combo->currentText();
  if (_current_sort_mode == manual && mode != manual) {
    if (_ask_yes_no(tr("Change Sorting Mode"), tr("This will overwrite your manual order. Do you wish to continue?")) !=
        QMessageBox::Yes) {
      const QSignalBlocker blocker(sort_combo);
      sort_combo->setCurrentIndex(sort_combo->findText(manual));
      mode = manual;
    }
  }

  // Whatever was chosen now supersedes a date sort still reading its times.
  ++_date_sort_generation;
  if (mode == manual) {
    image_table->setDragDropMode(QAbstractItemView::DragDrop);
    sort_order_combo->setEnabled(false);
  } else {
    sort_order_combo->setEnabled(true);
    image_table->setDragDropMode(QAbstractItemView::NoDragDrop);
    if (mode == tr("Date") && image_paths.size() > background_sort_threshold) {
      _start_background_date_sort(mode);
      return;
    }
    if (!sort_images()) return;
  }
  update_preview();
  _current_sort_mode = mode;
}

void MainWindow::_start_background_date_sort(const QString& mode) {
  // Reading thousands of modification times can take seconds on a slow disk, so it runs beside
  // the event loop. The order is applied once, and only to the list it was read for.
  const bool descending = sort_order_combo->currentText() == tr("Descending");
  const int generation = _date_sort_generation;
  auto snapshot = std::make_shared<const PathList>(image_paths);
  auto* watcher = new QFutureWatcher<std::optional<PathList>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, snapshot, generation, mode] {
    watcher->deleteLater();
    std::optional<PathList> sorted = watcher->result();
    // A later sort choice, a changed list or a time that could not be read leaves all as it is.
    if (generation != _date_sort_generation || image_paths != *snapshot || !sorted) return;
    image_paths = std::move(*sorted);
    populate_image_table();
    update_preview();
    _current_sort_mode = mode;
  });
  watcher->setFuture(QtConcurrent::run([snapshot, descending]() -> std::optional<PathList> {
    PathList sorted = *snapshot;
    if (!sort_paths_by_date(sorted, descending)) return std::nullopt;
    return sorted;
  }));
}

bool MainWindow::sort_images() {
  const QString mode = sort_combo->currentText();
  const bool descending = sort_order_combo->currentText() == tr("Descending");
  if (mode == tr("Filename")) {
    sort_paths_by_filename(image_paths, descending);
  } else if (mode == tr("Date")) {
    // A time that cannot be read (the file was moved or deleted) abandons the whole sort.
    if (!sort_paths_by_date(image_paths, descending)) return false;
  } else if (mode == tr(KEY_SORT_DATE_TAKEN)) {
    sort_paths_by_date_taken(image_paths, descending);
  }
  populate_image_table();
  return true;
}

void MainWindow::update_image_paths_from_table() {
  image_paths = image_table->list_model()->paths();
}

void MainWindow::on_metadata_changed() {
  // The menu builds these actions; until it has, the switches keep their values.
  if (filename_action) include_filename = filename_action->isChecked();
  if (datetime_action) include_datetime = datetime_action->isChecked();
  if (page_number_action) include_page_number = page_number_action->isChecked();
  // The thumbnails are kept: each remembers the cell size it was made for and the renderer remakes
  // those that no longer fit, so a switch that keeps the cells (page numbers) costs no decode.
  update_preview();
}

void MainWindow::on_table_rows_reordered() {
  std::cout << "Calling on_table_rows_reordered" << std::endl;
  update_image_paths_from_table();
  update_preview();
}

void MainWindow::populate_image_table() {
  image_table->set_paths(image_paths);
}

}  // namespace tabulon
