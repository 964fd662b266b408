// MainWindow: construction of the window, the model and the preview controller, the view of the
// project, the shared question box, closing.
#include "app/main_window.h"

#include "app/crop_drag_filter.h"
#include "app/list_thumbnails.h"
#include "app/preview_cells.h"
#include "app/icons.h"
#include "app/image_table.h"
#include "app/ui_utils.h"
#include "core/app_paths.h"
#include "core/fonts/font_map.h"
#include "core/language.h"
#include "core/strings/placeholders.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>

#include <system_error>
#include <unordered_set>

namespace tabulon {

QString _constants_tr(const QString& text) {
  return QCoreApplication::translate(tr_ctx, text.toUtf8().constData());
}

QString _constants_tr(const std::string& text) { return QCoreApplication::translate(tr_ctx, text.c_str()); }

MainWindow::MainWindow(ModalUi* modal_ui, QWidget* parent)
    : QMainWindow(parent), settings_(QStringLiteral("Tabulon"), QStringLiteral("Tabulon")) {
  if (modal_ui == nullptr) {
    owned_modal_ui_ = std::make_unique<QtModalUi>();
    modal_ui = owned_modal_ui_.get();
  }
  modal_ui_ = modal_ui;
  language_ = stored_language(settings_);

  // A new project: no photos, the default options, the shipped caption font.
  font_map_ = build_font_map();
  const auto describe = [fonts = font_map_] { return group_font_families(describe_font_files(fonts)); };
  try {
    font_families_ = std::async(std::launch::async, describe).share();
  } catch (const std::system_error&) {
    font_families_ = std::async(std::launch::deferred, describe).share();  // described when first asked for
  }
  model_ = new ProjectModel(this);
  Project fresh;
  fresh.font_path = default_caption_font(font_map_);
  _apply_start_sort(fresh);
  model_->reset(fresh);
  model_->mark_saved();

  // Control panel on the left, preview on the right.
  auto* layout = new QHBoxLayout;
  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter_ = splitter;
  // The control panel keeps its width: a narrower one would cut its controls.
  splitter->setChildrenCollapsible(false);
  splitter->setObjectName(QStringLiteral("main_splitter"));
  splitter->addWidget(create_control_panel());
  splitter->addWidget(create_preview_panel());
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 3);
  layout->addWidget(splitter);
  auto* central = new QWidget;
  central->setLayout(layout);
  setCentralWidget(central);
  preview_ = new PreviewController(*model_, *modal_ui_, this, preview_widgets_, this);
  preview_widgets_.label->installEventFilter(
      new CropDragFilter(*model_, preview_widgets_.label, [this] { return preview_ ? preview_->page() : 1; }));
  // Installed after the crop drag, so it sees the moves that make a press a drag.
  auto* cells = new PreviewCells(
      *model_, preview_widgets_.label, [this] { return preview_ ? preview_->page() : 1; },
      [this] {
        std::vector<int> rows;
        for (const QModelIndex& row : image_table_->selectionModel()->selectedRows()) rows.push_back(row.row());
        return rows;
      },
      [this](int row) {
        image_table_->selectionModel()->setCurrentIndex(image_table_->list_model()->index(row, 0),
                                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        image_table_->scrollTo(image_table_->list_model()->index(row, 0));
      });
  connect(image_table_->selectionModel(), &QItemSelectionModel::selectionChanged, cells, &PreviewCells::refresh);
  connect(model_, &ProjectModel::changed, cells, &PreviewCells::refresh);
  preview_->report_progress_in(status_);
  // The list's pictures that need a decode wait while a page is being made: the page comes first.
  if (auto* pictures = image_table_->findChild<ListThumbnails*>())
    connect(preview_, &PreviewController::rendering_changed, pictures, &ListThumbnails::set_held);
  _create_menu_bar();
  // Photos, folders and projects dropped from a file manager anywhere on the window.
  setAcceptDrops(true);

  connect(model_, &ProjectModel::changed, this, &MainWindow::on_project_changed);
  _show_page_options();
  _show_sort();
  _show_title();
  preview_->reload();

  // Work carried over a language switch.
  _load_temp_project();
}

// The runner goes first: it stops within one image, before the state it was copied from.
MainWindow::~MainWindow() {
  delete preview_;
  preview_ = nullptr;
}

bool MainWindow::background_idle() const { return preview_->idle(); }

void MainWindow::on_project_changed(ProjectModel::Changes what) {
  const Project& project = model_->project();
  if (what & ProjectModel::images) {
    // Thumbnails of photos no longer listed go; an emptied list starts a fresh cache.
    if (project.image_paths.empty()) {
      preview_->reset_thumbnails();
    } else {
      const std::unordered_set<std::string> listed(project.image_paths.begin(), project.image_paths.end());
      for (const std::string& path : image_table_->list_model()->paths())
        if (listed.count(path) == 0) preview_->forget_thumbnail(path);
    }
  }
  // Thumbnails are made at the cell size, which the paper, the layout and the font decide; the
  // renderer remakes them from the decodes it keeps, so these keep the cache. The page starts
  // before the list is refilled, which for thousands of photos takes milliseconds.
  constexpr ProjectModel::Changes kRedraw = ProjectModel::images | ProjectModel::per_image | ProjectModel::page |
                                            ProjectModel::fit | ProjectModel::captions | ProjectModel::font;
  if (what & kRedraw) preview_->reload();
  if (what & ProjectModel::images) {
    const std::shared_ptr<const Project> shown = model_->snapshot();
    std::shared_ptr<const PathList> rows(shown, &shown->image_paths);
    if (image_table_->list_model()->paths() == project.image_paths)
      image_table_->list_model()->adopt_paths(std::move(rows));
    else
      image_table_->set_paths(std::move(rows));
  }
  // The rows paint their photo's own settings.
  if (what & (ProjectModel::per_image | ProjectModel::fit)) image_table_->viewport()->update();
  if (what & ProjectModel::images) {
    _update_image_controls();
    _show_image_count();
  }
  _show_page_options();
  if (what & ProjectModel::ordering) _show_sort();
  _show_title();
}

void MainWindow::_show_title() {
  const std::optional<QString>& file = model_->file();
  const QString name = file ? QFileInfo(*file).completeBaseName() : tr("Untitled");
  // Qt puts its unsaved mark where "[*]" stands.
  setWindowTitle(QStringLiteral("%1[*] \u2014 %2").arg(name, tr("Tabulon")));
  setWindowModified(model_->modified());
}

void MainWindow::_set_status(const QString& text) {
  status_->setText(text);
  status_->repaint();
}

void MainWindow::_show_image_count() {
  // How many photos the project holds, which says nothing of the rows selected in the list.
  const std::size_t count = model_->project().image_paths.size();
  if (count == 0)
    status_->setText(tr("No images selected."));
  else if (count == 1)
    status_->setText(tr("1 image in the project."));
  else
    status_->setText(fill_placeholders(tr("{} images in the project."), {QString::number(count)}));
}

QMessageBox::StandardButton MainWindow::_ask_yes_no(const QString& title, const QString& text,
                                                    QMessageBox::StandardButton default_button,
                                                    const QString& yes_text, const QString& no_text) {
  QMessageBox box(this);
  box.setIcon(QMessageBox::Question);
  box.setWindowTitle(title);
  box.setText(text);
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(default_button);
  box.button(QMessageBox::Yes)->setText(yes_text.isEmpty() ? tr("Yes") : yes_text);
  box.button(QMessageBox::No)->setText(no_text.isEmpty() ? tr("No") : no_text);
  QAbstractButton* clicked = modal_ui_->run_message_box(box);
  const QMessageBox::StandardButton result = box.standardButton(clicked);
  return result == QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::No;
}

}  // namespace tabulon
