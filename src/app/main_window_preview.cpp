// MainWindow: the preview panel (page rendering on the worker, prefetching, the bounded preview
// cache, zoom, fit and paging).
#include "app/icons.h"
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "core/project/image_ops.h"
#include "core/render/geometry.h"
#include "core/text/placeholders.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tabulon {

namespace {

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
  auto* fit_button = new QPushButton(tr("Fit Page"));
  fit_button->setObjectName(QStringLiteral("fit_page_button"));
  set_icon_with_aspect_ratio(fit_button, icon_path(FIT_PAGE_ICON_FILENAME));
  row->addWidget(fit_button);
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
  connect(fit_button, &QPushButton::clicked, this, &MainWindow::fit_page);
  // The smooth scale replaces the fast one once the slider is let go.
  connect(zoom_slider, &QSlider::sliderReleased, this, &MainWindow::_show_current_page);
  auto* actual_size = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this);
  connect(actual_size, &QShortcut::activated, this, &MainWindow::reset_zoom);
  auto* fit_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_9), this);
  connect(fit_shortcut, &QShortcut::activated, this, &MainWindow::fit_page);
  prefetch_timer_ = new QTimer(this);
  prefetch_timer_->setSingleShot(true);
  connect(prefetch_timer_, &QTimer::timeout, this, &MainWindow::_prefetch_neighbours);
  connect(prev_page_btn, &QPushButton::clicked, this, &MainWindow::on_prev_page);
  connect(next_page_btn, &QPushButton::clicked, this, &MainWindow::on_next_page);
  return panel;
}

void MainWindow::update_preview(bool reload_images) {
  const QString grey = QStringLiteral("color:#888;");
  if (image_paths.empty()) {
    ++preview_request_;
    rendering_page_ = 0;
    render_queue_->supersede();
    prefetch_timer_->stop();
    shown_scale_ = {};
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
  if (reload_images) {
    preview_cache.clear();
    ++preview_state_;
  }
  max_pages = page_count(image_paths.size(), images_per_page);
  if (preview_page > max_pages) preview_page = max_pages;

  page_display->setText(QStringLiteral("%1/%2").arg(preview_page).arg(max_pages));
  prev_page_btn->setEnabled(max_pages > 1 && preview_page > 1);
  next_page_btn->setEnabled(max_pages > 1 && preview_page < max_pages);

  if (reload_images || !preview_cache.contains(preview_page)) {
    // A zoom while this very page is being made waits for it rather than starting it again.
    if (!reload_images && rendering_page_ == preview_page) return;
    preview_label->setText(tr("Loading Images..."));
    preview_label->setAlignment(Qt::AlignCenter);
    preview_label->setStyleSheet(grey);
    shown_scale_ = {};
    _start_page_render(page_layout, preview_page);
    return;
  }
  rendering_page_ = 0;
  ++preview_request_;  // a page rendering for another page or state is not shown now
  render_queue_->supersede();
  _show_current_page();
}

namespace {

// Converted on the worker to the layout a pixmap uses, so the GUI thread only wraps it. The
// buffer is too large for the heap, so it is mapped afresh for every page; asked for on huge
// pages it faults in a few dozen times instead of thousands, most of a warm page's cost.
QImage image_from_page(const RgbImage& page) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t line = static_cast<std::size_t>(page.width) * 4;
  const std::size_t size = (line * static_cast<std::size_t>(page.height) + kHugePage - 1) / kHugePage * kHugePage;
  if (size == 0) return {};
  auto* bits = static_cast<uchar*>(std::aligned_alloc(kHugePage, size));
  if (bits == nullptr) return {};
  madvise(bits, size, MADV_HUGEPAGE);  // only advice: without huge pages it is merely slower
  for (int y = 0; y < page.height; ++y) {
    const std::uint8_t* in = page.row(y);
    auto* out = reinterpret_cast<QRgb*>(bits + line * static_cast<std::size_t>(y));
    for (int x = 0; x < page.width; ++x, in += 3) out[x] = qRgb(in[0], in[1], in[2]);
  }
  return QImage(bits, page.width, page.height, static_cast<qsizetype>(line), QImage::Format_RGB32,
                [](void* memory) { std::free(memory); }, bits);
}

}  // namespace

void MainWindow::_start_page_render(const PageSpec& page_layout, int page) {
  const int request = ++preview_request_;
  rendering_page_ = page;
  prefetch_timer_->stop();

  auto input = std::make_shared<RenderInput>(_render_input(page_layout));
  input->start_at_page(page, page_layout.rows * page_layout.columns);
  input->options.max_num_pages = 1;

  struct Outcome {
    QImage image;
    bool failed = false;
  };
  auto outcome = std::make_shared<Outcome>();
  auto renderer = preview_renderer;
  _submit_job(
      RenderQueue::Kind::preview,
      [input, outcome, renderer](LRUCache& cache, const std::atomic<bool>& stop) {
        try {
          const std::vector<RgbImage> pages = renderer(input->paths, cache, input->bound(&stop));
          if (pages.empty()) throw std::runtime_error("the renderer returned no page");
          outcome->image = image_from_page(pages.front());
          if (outcome->image.isNull()) throw std::runtime_error("the page could not be converted");
        } catch (const RenderCancelled&) {
        } catch (...) {
          outcome->failed = true;
        }
      },
      [this, request, page, outcome] {
        if (request != preview_request_) return;  // a newer change took over: never show this one
        rendering_page_ = 0;
        if (outcome->failed) {
          preview_label->setText(tr("Preview failed."));
          return;
        }
        if (outcome->image.isNull()) return;
        const QPixmap pixmap = QPixmap::fromImage(std::move(outcome->image));
        if (pixmap.isNull()) {
          preview_label->setText(tr("Preview failed."));
          return;
        }
        preview_cache.insert(page, pixmap);
        Q_EMIT preview_page_rendered(page);
        _show_current_page();
      });
}

void MainWindow::_trim_preview_cache() {
  for (auto it = preview_cache.begin(); it != preview_cache.end();) {
    if (std::abs(it.key() - preview_page) > kPreviewCacheReach)
      it = preview_cache.erase(it);
    else
      ++it;
  }
}

void MainWindow::_show_current_page() {
  _trim_preview_cache();
  org_pixmap = preview_cache.value(preview_page);
  if (org_pixmap.isNull()) return;
  // Scaled once per zoom level, so painting the label never rescales the full page. While the
  // slider is dragged a fast scale follows it; the smooth one comes when it is let go.
  const int width = static_cast<int>(org_pixmap.width() * zoom_scale);
  const int height = static_cast<int>(org_pixmap.height() * zoom_scale);
  const bool smooth = !zoom_slider->isSliderDown();
  const ShownScale wanted{org_pixmap.cacheKey(), width, height, smooth};
  if (wanted == shown_scale_) return;
  preview_label->clear();  // the old scaled page goes before the new one is made
  if (width == org_pixmap.width() && height == org_pixmap.height()) {
    preview_label->setPixmap(org_pixmap);
  } else {
    preview_label->setPixmap(org_pixmap.scaled(width, height, Qt::KeepAspectRatio,
                                               smooth ? Qt::SmoothTransformation : Qt::FastTransformation));
  }
  shown_scale_ = wanted;
  if (smooth && prefetched_ != std::pair(preview_state_, preview_page)) prefetch_timer_->start(prefetch_delay_ms);
}

void MainWindow::_prefetch_neighbours() {
  if (image_paths.empty() || org_pixmap.isNull() || rendering_page_ != 0) return;
  if (!render_queue_->idle()) {
    prefetch_timer_->start(prefetch_delay_ms);  // not idle yet: look again later
    return;
  }
  const PageSpec page_layout = _get_current_page_spec();
  const std::size_t per_page = static_cast<std::size_t>(page_layout.rows) * static_cast<std::size_t>(page_layout.columns);
  const auto page_paths = [&](int page) {
    PathList paths;
    if (page < 1 || page > max_pages) return paths;
    const std::size_t first = static_cast<std::size_t>(page - 1) * per_page;
    const std::size_t last = std::min(image_paths.size(), first + per_page);
    paths.assign(image_paths.begin() + static_cast<std::ptrdiff_t>(first),
                 image_paths.begin() + static_cast<std::ptrdiff_t>(last));
    return paths;
  };
  auto input = std::make_shared<RenderInput>(_render_input(page_layout));
  const PathList current = page_paths(preview_page);
  // Next page first: paging forward is the common case.
  input->paths = page_paths(preview_page + 1);
  const PathList previous = page_paths(preview_page - 1);
  input->paths.insert(input->paths.end(), previous.begin(), previous.end());
  input->sizing_paths = image_paths;
  prefetched_ = {preview_state_, preview_page};
  if (input->paths.empty()) return;
  const std::size_t current_count = current.size();
  _submit_job(RenderQueue::Kind::prefetch, [input, current_count](LRUCache& cache, const std::atomic<bool>& stop) {
    const GridOptions options = input->bound(&stop);
    // Within the cache's capacity, so decoding a neighbour never evicts the page on show.
    const std::size_t room = cache.capacity() > current_count ? cache.capacity() - current_count : 0;
    PathList wanted(input->paths.begin(),
                    input->paths.begin() + static_cast<std::ptrdiff_t>(std::min(room, input->paths.size())));
    prefetch_thumbnails(wanted, cache, options);
  });
}

void MainWindow::zoom_in() { zoom_slider->setValue(zoomed_in(zoom_slider->value(), zoom_slider->maximum())); }

void MainWindow::zoom_out() { zoom_slider->setValue(zoomed_out(zoom_slider->value(), zoom_slider->minimum())); }

void MainWindow::reset_zoom() { zoom_slider->setValue(100); }

void MainWindow::fit_page() {
  // The page on show, or a blank page of the current paper when none is yet.
  QSize page = org_pixmap.size();
  if (page.isEmpty()) {
    const PageSpec page_layout = _get_current_page_spec();
    page = QSize(static_cast<int>(page_layout.page_width_mm / 25.4 * page_layout.dpi),
                 static_cast<int>(page_layout.page_height_mm / 25.4 * page_layout.dpi));
  }
  if (page.isEmpty()) return;
  const QSize room = preview_scroll->viewport()->size() - QSize(4, 4);
  const double scale = std::min(static_cast<double>(room.width()) / page.width(),
                                static_cast<double>(room.height()) / page.height());
  zoom_slider->setValue(std::clamp(static_cast<int>(std::floor(scale * 100)), zoom_slider->minimum(),
                                   zoom_slider->maximum()));
}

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
