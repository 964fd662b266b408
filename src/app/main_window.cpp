// MainWindow: construction of the window and its state, the shared question box, closing.
#include "app/main_window.h"

#include "app/icons.h"
#include "core/app_paths.h"
#include "core/fonts/font_map.h"
#include "core/language.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>

namespace tabulon {

QString _constants_tr(const QString& text) {
  return QCoreApplication::translate(tr_ctx, text.toUtf8().constData());
}

QString _constants_tr(const std::string& text) { return QCoreApplication::translate(tr_ctx, text.c_str()); }

MainWindow::MainWindow(ModalUi* modal_ui, QWidget* parent)
    : QMainWindow(parent), settings(QStringLiteral("Tabulon"), QStringLiteral("Tabulon")) {
  if (modal_ui == nullptr) {
    owned_modal_ui_ = std::make_unique<QtModalUi>();
    modal_ui = owned_modal_ui_.get();
  }
  modal_ui_ = modal_ui;
  // Renders, prefetches and page jobs run on this thread; the cache comes home when it idles.
  render_queue_ = std::make_unique<RenderQueue>();
  connect(render_queue_.get(), &RenderQueue::became_idle, this, &MainWindow::_on_render_queue_idle);

  // 1. The language in effect for this run.
  language = stored_language(settings);

  // 2. Project state defaults.
  image_cache = LRUCache();
  image_paths.clear();
  image_rotations.clear();
  image_fit_mode = KEY_IMAGE_FIT_FIT;
  image_fit_overrides.clear();

  // 3.
  setWindowTitle(tr("Tabulon"));

  // 4.
  include_filename = true;
  include_datetime = true;
  include_page_number = true;

  // 5-6. Fonts: the two shipped fonts first, then the system's.
  _build_font_map();
  font_path = default_caption_font(font_map);
  font_size = DEFAULT_FONT_SIZE;

  // 7. Control panel on the left, preview on the right.
  auto* layout = new QHBoxLayout;
  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->setObjectName(QStringLiteral("main_splitter"));
  splitter->addWidget(create_control_panel());
  splitter->addWidget(create_preview_panel());
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 3);
  layout->addWidget(splitter);
  auto* central = new QWidget;
  central->setLayout(layout);
  setCentralWidget(central);

  // 8.
  project_file.reset();

  // 9.
  _create_menu_bar();

  // 10-11. The first (empty) preview, then the initial sort mode.
  update_preview();
  on_sort_option_changed();

  // 12. Work carried over a language switch.
  _load_temp_project();

  // 13. The unsaved-changes baseline.
  last_saved_settings = _current_settings();
}

// The worker goes first: it stops within one image, before the state it was copied from.
MainWindow::~MainWindow() { render_queue_.reset(); }

void MainWindow::_build_font_map() { font_map = build_font_map(); }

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
