// MainWindow: the preview panel (page rendering, preview cache, zoom and paging).
#include "app/icons.h"
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "core/project/image_ops.h"
#include "core/text/placeholders.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace tabulon {

namespace {

QPixmap pixmap_from_page(const RgbImage& page) {
  const QImage view(page.pixels.data(), page.width, page.height, static_cast<qsizetype>(page.stride()),
                    QImage::Format_RGB888);
  return QPixmap::fromImage(view);  // copies, so the page may go
}

QLabel* make_glyph(const char* icon_file) {
  auto* glyph = new QLabel;
  glyph->setPixmap(create_icon_pixmap(icon_path(icon_file)));
  return glyph;
}

}  // namespace

QWidget* MainWindow::create_preview_panel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("preview_panel"));
  auto* layout = new QVBoxLayout(panel);

  preview_label = new QLabel;
  preview_label->setObjectName(QStringLiteral("preview_label"));
  preview_label->setAlignment(Qt::AlignCenter);
  preview_scroll = new CustomScrollArea(this);
  preview_scroll->setObjectName(QStringLiteral("preview_scroll"));
  preview_scroll->setWidgetResizable(true);
  preview_scroll->setWidget(preview_label);
  preview_scroll->setStyleSheet(QStringLiteral("border: 1px solid gray;"));
  layout->addWidget(preview_scroll);

  zoom_scale = 1.0;
  org_pixmap = QPixmap();
  preview_page = 1;
  max_pages = 1;
  preview_cache.clear();

  auto* zoom_row = new QWidget;
  auto* row = new QHBoxLayout(zoom_row);
  row->setContentsMargins(0, 5, 0, 0);
  row->addWidget(new QLabel(tr("Zoom")));
  row->addWidget(make_glyph(ZOOM_OUT_ICON_FILENAME));
  zoom_slider = new QSlider(Qt::Horizontal);
  zoom_slider->setObjectName(QStringLiteral("zoom_slider"));
  zoom_slider->setRange(10, 300);
  zoom_slider->setValue(100);
  zoom_slider->setSingleStep(10);
  zoom_slider->setTickInterval(10);
  zoom_slider->setTickPosition(QSlider::TicksBelow);
  zoom_slider->setMinimumWidth(300);
  row->addWidget(zoom_slider);
  row->addWidget(make_glyph(ZOOM_IN_ICON_FILENAME));
  auto* reset_button = new QPushButton(tr("Reset Zoom"));
  reset_button->setObjectName(QStringLiteral("reset_zoom_button"));
  set_icon_with_aspect_ratio(reset_button, icon_path(REFRESH_ICON_FILENAME));
  row->addWidget(reset_button);
  row->addWidget(new QLabel(tr("Page")));
  auto make_page_button = [](const char* object_name, const char* icon_file) {
    auto* button = new QPushButton;
    button->setObjectName(QString::fromLatin1(object_name));
    set_icon_with_aspect_ratio(button, icon_path(icon_file));
    button->setFixedWidth(30);
    button->setEnabled(false);
    return button;
  };
  prev_page_btn = make_page_button("prev_page_btn", ARROW_BACK_ICON_FILENAME);
  row->addWidget(prev_page_btn);
  page_display = new QLabel(QStringLiteral("1/1"));
  page_display->setObjectName(QStringLiteral("page_display"));
  row->addWidget(page_display);
  next_page_btn = make_page_button("next_page_btn", ARROW_FORWARD_ICON_FILENAME);
  row->addWidget(next_page_btn);
  row->addStretch(1);
  zoom_level_label = new QLabel(fill_placeholders(tr("Scale: {}"), {QStringLiteral("100%")}));
  zoom_level_label->setObjectName(QStringLiteral("zoomLevelLabel"));
  zoom_level_label->setMinimumWidth(50);
  zoom_level_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(zoom_level_label);
  layout->addWidget(zoom_row);

  // Connected after the slider holds its start value, so building fires nothing.
  connect(zoom_slider, &QSlider::valueChanged, this, &MainWindow::on_zoom_slider_changed);
  connect(reset_button, &QPushButton::clicked, this, &MainWindow::reset_zoom);
  connect(prev_page_btn, &QPushButton::clicked, this, &MainWindow::on_prev_page);
  connect(next_page_btn, &QPushButton::clicked, this, &MainWindow::on_next_page);
  return panel;
}

void MainWindow::update_preview(bool reload_images) {
  const QString grey = QStringLiteral("color:#888;");
  if (image_paths.empty()) {
    preview_label->setText(tr("Click the 'Add Images' button to select photos."));
    preview_label->setAlignment(Qt::AlignCenter);
    preview_label->setStyleSheet(grey);
    prev_page_btn->setEnabled(false);
    next_page_btn->setEnabled(false);
    page_display->setText(QStringLiteral("1/1"));
    preview_page = 1;
    max_pages = 1;
    preview_cache.clear();
    org_pixmap = QPixmap();
    return;
  }

  const PageSpec page_layout = _get_current_page_spec();
  const int images_per_page = page_layout.rows * page_layout.columns;
  if (reload_images) preview_cache.clear();
  max_pages = page_count(image_paths.size(), images_per_page);
  if (preview_page > max_pages) preview_page = max_pages;

  page_display->setText(QStringLiteral("%1/%2").arg(preview_page).arg(max_pages));
  prev_page_btn->setEnabled(max_pages > 1 && preview_page > 1);
  next_page_btn->setEnabled(max_pages > 1 && preview_page < max_pages);

  try {
    if (reload_images || !preview_cache.contains(preview_page)) {
      preview_label->setText(tr("Loading Images..."));
      preview_label->setAlignment(Qt::AlignCenter);
      preview_label->setStyleSheet(grey);
      preview_label->repaint();

      const std::size_t first = static_cast<std::size_t>(preview_page - 1) * static_cast<std::size_t>(images_per_page);
      const PathList page_paths(image_paths.begin() + static_cast<std::ptrdiff_t>(first), image_paths.end());
      GridOptions options = _grid_options(page_layout);
      options.max_num_pages = 1;
      options.start_page_number = preview_page;
      // Cells are sized from every caption of the project, as the export sizes them, so a later
      // page previews exactly as it prints.
      options.sizing_paths = &image_paths;
      const std::vector<RgbImage> pages = preview_renderer(page_paths, image_cache, options);
      if (pages.empty()) throw std::runtime_error("the renderer returned no page");
      QPixmap pixmap = pixmap_from_page(pages.front());
      if (pixmap.isNull()) throw std::runtime_error("the page could not be converted");
      preview_cache.insert(preview_page, pixmap);
      Q_EMIT preview_page_rendered(preview_page);
    }
    org_pixmap = preview_cache.value(preview_page);
    if (!org_pixmap.isNull()) {
      // Scaled once here, so painting the label never rescales the full page.
      const int width = static_cast<int>(org_pixmap.width() * zoom_scale);
      const int height = static_cast<int>(org_pixmap.height() * zoom_scale);
      preview_label->setPixmap(org_pixmap.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
  } catch (...) {
    preview_label->setText(tr("Preview failed."));
  }
}

void MainWindow::zoom_in() { zoom_slider->setValue(zoomed_in(zoom_slider->value(), zoom_slider->maximum())); }

void MainWindow::zoom_out() { zoom_slider->setValue(zoomed_out(zoom_slider->value(), zoom_slider->minimum())); }

void MainWindow::reset_zoom() { zoom_slider->setValue(100); }

void MainWindow::on_zoom_slider_changed(int value) {
  zoom_scale = value / 100.0;
  const QString percent = QString::number(std::lround(zoom_scale * 100)) + QStringLiteral("%");
  zoom_level_label->setText(fill_placeholders(tr("Scale: {}"), {percent}));
  update_preview(false);
}

void MainWindow::change_page(int step) {
  const int page = preview_page + step;
  if (page < 1 || page > max_pages) return;
  preview_page = page;
  update_preview(false);
}

void MainWindow::on_prev_page() { change_page(-1); }

void MainWindow::on_next_page() { change_page(+1); }

}  // namespace tabulon
