// MainWindow: the image list's keyboard and context menu (rotate, fit, remove, show in folder), each
// acting on every selected row, and the list following the preview's pages.
#include "app/image_table.h"
#include "app/list_thumbnails.h"
#include "app/main_window.h"
#include "core/catalogue.h"
#include "core/project/image_ops.h"
#include "core/project/project.h"
#include "core/strings/placeholders.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QUrl>

#include <unordered_set>
#include <utility>
#include <vector>

namespace tabulon {

namespace {

// Gives the image list its own actions and keeps the preview on the page of the current row.
// _create_list_actions hangs the actions on the table widget once, and _show_list_menu finds them
// there by object name and refreshes the fit actions each time it opens, so it relies on that call
// having been made. The handlers read the selection or the current row when they run and hand
// changes to model_. A photo counts as missing when its path is no regular file or cannot be read,
// which decides whether Locate is offered and which rows it may repair.
bool is_readable_file(const std::string& path) {
  const QFileInfo file(QString::fromStdString(path));
  return file.isFile() && file.isReadable();
}

// The list is the action's parent, so findChild on the table finds it by this name; renaming one
// here means renaming it in _show_list_menu too. An empty key sequence gives an action without a
// shortcut.
QAction* add_list_action(QWidget* list, const QString& text, const char* name, const QKeySequence& keys) {
  auto* action = new QAction(text, list);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcut(keys);
  // Only while the list has the focus: Delete in a combo or a dialog stays theirs.
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // A shortcut context is measured from the widgets an action was added to, so being a child of
  // the list would not be enough for the keys to work.
  list->addAction(action);
  return action;
}

}  // namespace

void MainWindow::_create_list_actions() {
  QWidget* list = image_table_;
  connect(add_list_action(list, tr("Rotate Counterclockwise"), "rotate_ccw_action", QKeySequence(Qt::CTRL | Qt::Key_L)),
          &QAction::triggered, this, [this] { rotate_selected_images(-90); });
  connect(add_list_action(list, tr("Rotate Clockwise"), "rotate_cw_action", QKeySequence(Qt::CTRL | Qt::Key_R)),
          &QAction::triggered, this, [this] { rotate_selected_images(90); });
  // These actions are not added to the table and have no text yet: _show_list_menu labels and
  // checks them through list_fit_actions_, reading the mode back from data().
  for (const FitTerm& fit : fit_terms()) {
    QAction* action = new QAction(image_table_);
    action->setObjectName(QStringLiteral("fit_action_%1").arg(static_cast<int>(fit.id)));
    action->setData(static_cast<int>(fit.id));
    action->setCheckable(true);
    // The mode is copied into the lambda, while the selection is read at the click, so the same
    // action serves whatever rows are selected by then.
    connect(action, &QAction::triggered, this, [this, mode = fit.id] {
      const PathList paths = image_table_->selected_paths();
      if (!paths.empty()) model_->set_fit_overrides(paths, mode);
    });
    list_fit_actions_.push_back(action);
  }
  connect(add_list_action(list, tr("Remove from List"), "remove_selected_action", QKeySequence::Delete),
          &QAction::triggered, this, &MainWindow::remove_selected_images);
  connect(add_list_action(list, tr("Locate…"), "locate_action", QKeySequence()), &QAction::triggered, this,
          &MainWindow::locate_missing_image);
  // The callback asks the model at each call, so it answers from the project as it then is: the
  // photo's own override if it has one, else the mode of the whole project.
  image_table_->list_model()->set_fit_mode_of([this](const std::string& path) {
    const Project& project = model_->project();
    const FitMode* own = project.image_fit_overrides.find(path);
    return own ? *own : project.image_fit_mode;
  });
  image_table_->setIconSize(QSize(36, 36));
  // A path with no entry in image_rotations is upright, so the callback answers 0 for it.
  image_table_->list_model()->set_thumbnails(new ListThumbnails(1000, image_table_), [this](const std::string& path) {
    const int* degrees = model_->project().image_rotations.find(path);
    return degrees ? *degrees : 0;
  });
  connect(add_list_action(list, tr("Show in Folder"), "show_in_folder_action", QKeySequence()), &QAction::triggered,
          this, &MainWindow::show_selected_in_folder);

  // Qt emits this signal only while the table's context menu policy is Qt::CustomContextMenu.
  connect(image_table_, &QWidget::customContextMenuRequested, this, &MainWindow::_show_list_menu);
  // Enter or a double click shows the photo's whole page.
  connect(image_table_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    _show_page_of_row(index.row());
    fit_page();
  });
  // This follows the mouse, the arrow keys and also setCurrentIndex from code, as after a removal.
  // It is tied to the present selection model, so a later setModel on the table would need a new
  // connection. The index is invalid when no row is current.
  connect(image_table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) _show_page_of_row(current.row());
          });
}

// Returns null when nothing is selected. Otherwise the menu is shown without waiting and deletes
// itself on closing, so the pointer is good only while it is open; the actions belong to the table
// and outlive it.
QMenu* MainWindow::_show_list_menu(const QPoint& position) {
  if (image_table_->selected_paths().empty()) return nullptr;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("image_list_menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(image_table_->findChild<QAction*>(QStringLiteral("rotate_ccw_action")));
  menu->addAction(image_table_->findChild<QAction*>(QStringLiteral("rotate_cw_action")));
  QMenu* fit_menu = menu->addMenu(tr("Image Fit"));
  fit_menu->setObjectName(QStringLiteral("image_list_fit_menu"));
  // The mode of the row the menu is for is checked.
  const std::optional<std::string> current = image_table_->path_at_row(image_table_->currentIndex().row());
  const Project& project = model_->project();
  const FitMode* override_mode = current ? project.image_fit_overrides.find(*current) : nullptr;
  const FitMode shown = override_mode ? *override_mode : project.image_fit_mode;
  for (QAction* action : list_fit_actions_) {
    const auto mode = static_cast<FitMode>(action->data().toInt());
    const auto& fit = term(mode);
    action->setText(fit.label_context ? QCoreApplication::translate(fit.label_context, fit.stored)
                                      : QString::fromUtf8(fit.stored));
    // Triggering a checkable action toggles it, so each check mark is set afresh here. Without a
    // current row none is checked.
    action->setChecked(current && mode == shown);
    fit_menu->addAction(action);
  }
  menu->addSeparator();
  menu->addAction(image_table_->findChild<QAction*>(QStringLiteral("remove_selected_action")));
  menu->addAction(image_table_->findChild<QAction*>(QStringLiteral("show_in_folder_action")));
  // Only a photo that has gone from its place can be looked for.
  if (current && !is_readable_file(*current))
    menu->addAction(image_table_->findChild<QAction*>(QStringLiteral("locate_action")));
  // The menu key opens the menu at the current row rather than wherever the pointer is.
  QPoint at = position;
  if (!image_table_->viewport()->rect().contains(at))
    at = image_table_->visualRect(image_table_->currentIndex()).center();
  // Both the requested position and visualRect are in viewport coordinates, so the viewport does
  // the mapping; the table's own would be off by the header and frame.
  menu->popup(image_table_->viewport()->mapToGlobal(at));
  return menu;
}

// Works on the current row, not the whole selection, and leaves a photo alone that can be read
// again by now.
void MainWindow::locate_missing_image() {
  const std::optional<std::string> missing = image_table_->path_at_row(image_table_->currentIndex().row());
  if (!missing || is_readable_file(*missing)) return;
  const QFileInfo old_file(QString::fromStdString(*missing));
  const QString start = old_file.dir().exists() ? old_file.absolutePath() : _last_folder();
  const QString chosen = modal_ui().get_open_file_name(this, fill_placeholders(tr("Locate {}"), {old_file.fileName()}), start,
                                                       tr("Images (*.png *.jpg *.jpeg *.heic *.heif *.webp)"));
  if (chosen.isEmpty()) return;
  const QFileInfo found(chosen);
  const std::string found_path = found.absoluteFilePath().toStdString();
  const Project& project = model_->project();
  // Two rows for one file would be one photo twice on the page.
  std::unordered_set<std::string> taken(project.image_paths.begin(), project.image_paths.end());
  if (taken.count(found_path) != 0) {
    _set_status(fill_placeholders(tr("{} is already in the list."), {found.fileName()}));
    return;
  }
  _remember_folder(found.absolutePath());
  // Claimed before the search below, so no other row can take the same file. With /a/x.jpg found
  // as /b/x.jpg, a missing /c/x.jpg also leads to /b/x.jpg and is skipped.
  taken.insert(found_path);
  std::vector<std::pair<std::string, std::string>> moves{{*missing, found_path}};

  // A file picked in the old folder was renamed rather than moved, which says nothing about the
  // others. From a new folder, each other missing photo is looked for there by its file name: if
  // /a/1.jpg is now /b/1.jpg, a missing /a/2.jpg is tried as /b/2.jpg.
  if (found.absolutePath() != old_file.absolutePath()) {
    const QDir there = found.dir();
    std::vector<std::pair<std::string, std::string>> others;
    for (const std::string& path : project.image_paths) {
      if (path == *missing || is_readable_file(path)) continue;
      const std::string candidate = there.absoluteFilePath(QFileInfo(QString::fromStdString(path)).fileName()).toStdString();
      if (taken.count(candidate) != 0 || !is_readable_file(candidate)) continue;
      taken.insert(candidate);
      others.emplace_back(path, candidate);
    }
    // Declining drops only the extra matches; the photo the user picked is still relocated.
    if (!others.empty() &&
        _ask_yes_no(tr("Locate Photos"),
                    fill_placeholders(tr("{} more missing photos were found by name in {}. Use them as well?"),
                                      {QString::number(others.size()), QDir::toNativeSeparators(found.absolutePath())}),
                    QMessageBox::Yes) == QMessageBox::Yes)
      moves.insert(moves.end(), others.begin(), others.end());
  }
  model_->relocate_images(moves);
}

// Opens the folder of the first selected photo only, however many rows are selected.
void MainWindow::show_selected_in_folder() {
  const PathList paths = image_table_->selected_paths();
  if (paths.empty()) return;
  const QFileInfo file(QString::fromStdString(paths.front()));
  modal_ui_->open_url(QUrl::fromLocalFile(file.absolutePath()));
}

// Rows count from 0 and pages from 1: with 6 photos a page, rows 0 to 5 give page 1 and row 6
// gives 6 / 6 + 1 = 2. change_page takes a step, not a page number, so going from page 5 to page 2
// passes -3. A row outside the project's list is ignored.
void MainWindow::_show_page_of_row(int row) {
  const Project& project = model_->project();
  if (row < 0 || static_cast<std::size_t>(row) >= project.image_paths.size()) return;
  const int page = row / images_per_page(project) + 1;
  if (page != preview_->page()) preview_->change_page(page - preview_->page());
}

}  // namespace tabulon
