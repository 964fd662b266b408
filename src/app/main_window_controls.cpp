// MainWindow: the control panel (steps, combos, sort row, image list, status line) and the page layout.
#include "app/icons.h"
#include "app/image_table.h"
#include "app/main_window.h"
#include "app/ui_utils.h"
#include "core/project/image_ops.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace tabulon {

namespace {

// A frameless row with a bold "Step n:" label in front.
QFrame* make_step_row(const QString& step_text, QHBoxLayout*& row_layout) {
  auto* row = new QFrame;
  row->setFrameShape(QFrame::NoFrame);
  row->setContentsMargins(0, 0, 0, 0);
  row_layout = new QHBoxLayout(row);
  row_layout->setContentsMargins(0, 0, 0, 0);
  auto* step_label = new QLabel(step_text);
  step_label->setStyleSheet(QStringLiteral("font-weight: bold;"));
  row_layout->addWidget(step_label);
  return row;
}

QLabel* make_field_label(const QString& text) {
  auto* field_label = new QLabel(text);
  field_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return field_label;
}

QPushButton* make_step_button(const QString& text, const char* object_name, const char* icon_file) {
  auto* button = new QPushButton(text);
  button->setObjectName(QString::fromLatin1(object_name));
  set_icon_with_aspect_ratio(button, icon_path(icon_file));
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

void fill_combo(QComboBox* combo, const std::vector<std::string>& keys, bool translated) {
  combo->clear();
  for (const auto& key : keys) combo->addItem(translated ? _constants_tr(key) : QString::fromStdString(key));
}

// The first key whose display text is the combo's current text.
std::optional<std::string> key_of_current_item(const QComboBox* combo, const std::vector<std::string>& keys,
                                               bool translated) {
  const QString current = combo->currentText();
  for (const auto& key : keys)
    if ((translated ? _constants_tr(key) : QString::fromStdString(key)) == current) return key;
  return std::nullopt;
}

QLayout* make_hdivider() {
  auto* divider = new QHBoxLayout;
  divider->setContentsMargins(0, 0, 0, 0);
  divider->setSpacing(0);
  auto make_line = [] {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
  };
  auto* arrow = new QLabel;
  arrow->setPixmap(create_icon_pixmap(icon_path(ARROW_DOWNWARD_ICON_FILENAME)));
  arrow->setAlignment(Qt::AlignCenter);
  arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  divider->addWidget(make_line(), 1);
  divider->addWidget(arrow, 0);
  divider->addWidget(make_line(), 1);
  return divider;
}

}  // namespace

QWidget* MainWindow::create_control_panel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("control_panel"));
  auto* layout = new QVBoxLayout(panel);

  // Step 1: the images.
  QHBoxLayout* step1_layout = nullptr;
  layout->addWidget(make_step_row(tr("Step 1:"), step1_layout));
  auto* image_buttons = new QHBoxLayout;
  image_buttons->setAlignment(Qt::AlignCenter);
  add_button = make_step_button(tr("Add Images"), "add_button", ADD_PHOTO_ICON_FILENAME);
  replace_button = make_step_button(tr("Replace Images"), "replace_button", REPLACE_IMAGE_ICON_FILENAME);
  remove_all_button = make_step_button(tr("Remove All Images"), "remove_all_button", DELETE_ICON_FILENAME);
  image_buttons->addWidget(add_button);
  image_buttons->addWidget(replace_button);
  image_buttons->addWidget(remove_all_button);
  step1_layout->addLayout(image_buttons);
  connect(add_button, &QPushButton::clicked, this, [this] { open_file_dialog(false); });
  connect(replace_button, &QPushButton::clicked, this, [this] { open_file_dialog(true); });
  connect(remove_all_button, &QPushButton::clicked, this, &MainWindow::confirm_remove_all_images);

  layout->addLayout(make_hdivider());

  // Step 2: the page options. Each combo is filled before it is connected, so building runs no
  // handler.
  QHBoxLayout* step2_layout = nullptr;
  layout->addWidget(make_step_row(tr("Step 2:"), step2_layout));
  auto* options = new QVBoxLayout;
  auto* paper_row = new QHBoxLayout;
  auto* fit_row = new QHBoxLayout;
  paper_size_combo = new QComboBox;
  paper_size_combo->setObjectName(QStringLiteral("paper_size_combo"));
  image_layout_combo = new QComboBox;
  image_layout_combo->setObjectName(QStringLiteral("image_layout_combo"));
  image_fit_combo = new QComboBox;
  image_fit_combo->setObjectName(QStringLiteral("image_fit_combo"));
  paper_row->addWidget(make_field_label(tr("Paper size:")));
  paper_row->addWidget(paper_size_combo);
  paper_row->addWidget(make_field_label(tr("Image layout:")));
  paper_row->addWidget(image_layout_combo);
  fit_row->addWidget(make_field_label(tr("Image fit:")));
  fit_row->addWidget(image_fit_combo);
  fit_row->addStretch();
  options->addLayout(paper_row);
  options->addLayout(fit_row);
  step2_layout->addLayout(options);

  paper_size_items_keys = PAPER_SIZE_KEYS;
  fill_combo(paper_size_combo, paper_size_items_keys, true);
  connect(paper_size_combo, &QComboBox::currentIndexChanged, this, &MainWindow::on_paper_or_layout_changed);
  image_layout_items_keys = PORTRAIT_LAYOUTS;
  fill_combo(image_layout_combo, image_layout_items_keys, false);
  connect(image_layout_combo, &QComboBox::currentIndexChanged, this, &MainWindow::on_paper_or_layout_changed);
  image_fit_items_keys = IMAGE_FIT_MODES;
  fill_combo(image_fit_combo, image_fit_items_keys, true);
  connect(image_fit_combo, &QComboBox::currentIndexChanged, this, &MainWindow::on_image_fit_changed);
  _current_landscape = false;
  _update_layout_options();

  layout->addLayout(make_hdivider());

  // Step 3: export.
  QHBoxLayout* step3_layout = nullptr;
  layout->addWidget(make_step_row(tr("Step 3:"), step3_layout));
  auto* export_row = new QHBoxLayout;
  export_row->setAlignment(Qt::AlignCenter);
  export_type_combo = new QComboBox;
  export_type_combo->setObjectName(QStringLiteral("export_type_combo"));
  fill_combo(export_type_combo, EXPORT_FORMATS, false);
  export_type_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  export_button = make_step_button(tr("Export"), "export_button", FILE_EXPORT_ICON_FILENAME);
  export_row->addWidget(export_type_combo);
  export_row->addWidget(export_button);
  step3_layout->addLayout(export_row);
  connect(export_button, &QPushButton::clicked, this, &MainWindow::export_files);

  // Sort row.
  auto* sort_row = new QHBoxLayout;
  sort_combo = new QComboBox;
  sort_combo->setObjectName(QStringLiteral("sort_combo"));
  for (const std::string& mode : SORT_MODES) sort_combo->addItem(tr(mode.c_str()));
  sort_order_combo = new QComboBox;
  sort_order_combo->setObjectName(QStringLiteral("sort_order_combo"));
  sort_order_combo->addItems({tr("Ascending"), tr("Descending")});
  sort_row->addWidget(new QLabel(tr("Sort by:")));
  sort_row->addWidget(sort_combo);
  sort_row->addWidget(new QLabel(tr("Order:")));
  sort_row->addWidget(sort_order_combo);
  layout->addLayout(sort_row);
  _current_sort_mode = sort_combo->currentText();
  connect(sort_combo, &QComboBox::currentTextChanged, this, &MainWindow::on_sort_option_changed);
  connect(sort_order_combo, &QComboBox::currentTextChanged, this, &MainWindow::on_sort_option_changed);

  image_table = new MyImageTableWidget([this](const std::string& path) { remove_image_by_path(path); },
                                       [this] { on_table_rows_reordered(); },
                                       [this](const std::string& path) { rotate_image_ccw(path); },
                                       [this](const std::string& path) { rotate_image_cw(path); },
                                       [this](const std::string& path) { toggle_image_fit_override(path); });
  image_table->setObjectName(QStringLiteral("image_table"));
  layout->addWidget(image_table);

  label = new ElidedLabel(tr("No images selected."));
  label->setObjectName(QStringLiteral("status_label"));
  layout->addWidget(label);

  _update_image_controls();
  return panel;
}

void MainWindow::_update_image_controls() {
  const bool has_images = !image_paths.empty();
  for (QWidget* control : {static_cast<QWidget*>(export_button), static_cast<QWidget*>(export_type_combo),
                           static_cast<QWidget*>(replace_button), static_cast<QWidget*>(remove_all_button)}) {
    control->setEnabled(has_images);
    control->setToolTip(has_images ? QString() : tr("Add images to enable."));
  }
  if (!has_images) export_button->setToolTip(tr("Add images to enable exporting."));
}

std::string MainWindow::_get_selected_paper_size_key() const {
  return key_of_current_item(paper_size_combo, paper_size_items_keys, true).value_or(KEY_SIZE_A4);
}

std::string MainWindow::_get_selected_layout_key() const {
  return key_of_current_item(image_layout_combo, image_layout_items_keys, false).value_or(KEY_LAYOUT_6x4);
}

void MainWindow::_update_layout_options() {
  const bool landscape = is_landscape_size(_get_selected_paper_size_key());
  if (landscape == _current_landscape) return;
  // Set first: the refill below re-enters the change handler, which must stop at the check above.
  _current_landscape = landscape;
  const std::string previous_layout = _get_selected_layout_key();
  image_layout_items_keys = layouts_for_orientation(landscape);
  fill_combo(image_layout_combo, image_layout_items_keys, false);
  const std::string mapped = layout_for_orientation(previous_layout, landscape);
  const auto it = std::find(image_layout_items_keys.begin(), image_layout_items_keys.end(), mapped);
  if (it != image_layout_items_keys.end())
    image_layout_combo->setCurrentIndex(static_cast<int>(it - image_layout_items_keys.begin()));
}

PageSpec MainWindow::_get_current_page_spec() const {
  return page_spec_for(_get_selected_paper_size_key(), _get_selected_layout_key());
}

GridOptions MainWindow::_grid_options(const PageSpec& page_layout) const {
  return grid_options_for(page_layout, *this);
}

}  // namespace tabulon
