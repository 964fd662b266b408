// MainWindow: the preview panel's widgets, wired to the preview controller.
#include "app/icons.h"
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "core/strings/placeholders.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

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

  PreviewWidgets& w = preview_widgets_;
  w.label = new QLabel;
  w.label->setObjectName(QStringLiteral("preview_label"));
  w.label->setAlignment(Qt::AlignCenter);
  w.scroll = new CustomScrollArea(this);
  w.scroll->setObjectName(QStringLiteral("preview_scroll"));
  w.scroll->setWidgetResizable(true);
  w.scroll->setWidget(w.label);
  w.scroll->setStyleSheet(QStringLiteral("border: 1px solid gray;"));
  layout->addWidget(w.scroll);

  // Two rows, zoom above and the buttons and paging below, so the panel fits beside the controls
  // on a laptop's screen.
  auto* zoom_row = new QWidget;
  auto* rows = new QVBoxLayout(zoom_row);
  rows->setContentsMargins(0, 5, 0, 0);
  auto* row = new QHBoxLayout;
  auto* buttons_row = new QHBoxLayout;
  rows->addLayout(row);
  rows->addLayout(buttons_row);
  row->addWidget(new QLabel(tr("Zoom")));
  row->addWidget(make_glyph(ZOOM_OUT_ICON_FILENAME));
  w.zoom_slider = new QSlider(Qt::Horizontal);
  w.zoom_slider->setObjectName(QStringLiteral("zoom_slider"));
  w.zoom_slider->setRange(10, 300);
  w.zoom_slider->setValue(100);
  w.zoom_slider->setSingleStep(10);
  w.zoom_slider->setTickInterval(10);
  w.zoom_slider->setTickPosition(QSlider::TicksBelow);
  // Narrow enough for a laptop's window; the focus frame shows when the keyboard holds it.
  w.zoom_slider->setMinimumWidth(120);
  w.zoom_slider->setFocusPolicy(Qt::StrongFocus);
  w.zoom_slider->setAccessibleName(tr("Zoom"));
  row->addWidget(w.zoom_slider, 1);
  row->addWidget(make_glyph(ZOOM_IN_ICON_FILENAME), 0);
  auto* reset_button = new QPushButton(tr("Reset Zoom"));
  reset_button->setObjectName(QStringLiteral("reset_zoom_button"));
  set_icon_with_aspect_ratio(reset_button, icon_path(REFRESH_ICON_FILENAME));
  buttons_row->addWidget(reset_button);
  auto* fit_button = new QPushButton(tr("Fit Page"));
  fit_button->setObjectName(QStringLiteral("fit_page_button"));
  set_icon_with_aspect_ratio(fit_button, icon_path(FIT_PAGE_ICON_FILENAME));
  buttons_row->addWidget(fit_button);
  buttons_row->addStretch(1);
  buttons_row->addWidget(new QLabel(tr("Page")));
  auto make_page_button = [](const char* object_name, const char* icon_file) {
    auto* button = new QPushButton;
    button->setObjectName(QString::fromLatin1(object_name));
    set_icon_with_aspect_ratio(button, icon_path(icon_file));
    button->setFixedWidth(30);
    button->setEnabled(false);
    return button;
  };
  w.prev_page = make_page_button("prev_page_btn", ARROW_BACK_ICON_FILENAME);
  buttons_row->addWidget(w.prev_page);
  w.page_display = new QLabel(QStringLiteral("1/1"));
  w.page_display->setObjectName(QStringLiteral("page_display"));
  buttons_row->addWidget(w.page_display);
  w.next_page = make_page_button("next_page_btn", ARROW_FORWARD_ICON_FILENAME);
  w.prev_page->setAccessibleName(tr("Previous Page"));
  w.next_page->setAccessibleName(tr("Next Page"));
  buttons_row->addWidget(w.next_page);
  w.zoom_level = new QLabel(fill_placeholders(tr("Scale: {}"), {QStringLiteral("100%")}));
  w.zoom_level->setObjectName(QStringLiteral("zoomLevelLabel"));
  // Wide enough for the widest scale, so no value is ever cut.
  w.zoom_level->setMinimumWidth(std::max(
      50, w.zoom_level->fontMetrics().horizontalAdvance(fill_placeholders(tr("Scale: {}"), {QStringLiteral("300%")})) +
              4));
  w.zoom_level->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(w.zoom_level);
  layout->addWidget(zoom_row);

  // Connected after the slider holds its start value, so building fires nothing. The controller
  // comes once the widgets are there; nothing fires before.
  connect(w.zoom_slider, &QSlider::valueChanged, this, [this](int value) { preview_->on_zoom_slider_changed(value); });
  connect(reset_button, &QPushButton::clicked, this, &MainWindow::reset_zoom);
  connect(fit_button, &QPushButton::clicked, this, &MainWindow::fit_page);
  // The smooth scale replaces the fast one once the slider is let go.
  connect(w.zoom_slider, &QSlider::sliderReleased, this, [this] { preview_->show_current_page(); });
  // Control+0 and Control+9 are the View menu's, where they are shown.
  connect(w.prev_page, &QPushButton::clicked, this, &MainWindow::on_prev_page);
  connect(w.next_page, &QPushButton::clicked, this, &MainWindow::on_next_page);
  return panel;
}

void MainWindow::zoom_in() { preview_->zoom_in(); }

void MainWindow::zoom_out() { preview_->zoom_out(); }

void MainWindow::reset_zoom() { preview_->reset_zoom(); }

void MainWindow::fit_page() { preview_->fit_page(); }

void MainWindow::change_page(int step) { preview_->change_page(step); }

void MainWindow::on_prev_page() { change_page(-1); }

void MainWindow::on_next_page() { change_page(+1); }

}  // namespace tabulon
