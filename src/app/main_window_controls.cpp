// MainWindow: the control panel (steps, combos, sort row, image list, status line) and the page layout.
#include "app/caption_panel.h"
#include "app/icons.h"
#include "app/image_table.h"
#include "app/main_window.h"
#include "app/page_setup_panel.h"
#include "app/ui_utils.h"
#include "core/catalogue.h"
#include "core/project/image_ops.h"

#include <QAction>
#include <QCheckBox>
#include <QSignalBlocker>
#include <QCoreApplication>

#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace tabulon {

namespace {

// Builds the control panel and keeps its widgets in step with the project held by model_. A user's
// choice travels from a combo's signal to a handler, which reads the id stored in the chosen item
// and passes it to a model_ setter. In the other direction _show_page_options and _show_sort read
// the project and set the widgets while showing_ is true, so the handlers below return at once
// instead of writing back what they were just shown. create_control_panel has to run before these
// two, because it creates the combos and the table they use without a null check.
const QString kPdfTextKey = QStringLiteral("export/pdf_text");

// A frameless block with a bold "Step n:" label above its row, so the column stays narrow.
QFrame* make_step_row(const QString& step_text, QHBoxLayout*& row_layout) {
  auto* row = new QFrame;
  row->setFrameShape(QFrame::NoFrame);
  row->setContentsMargins(0, 0, 0, 0);
  auto* block = new QVBoxLayout(row);
  block->setContentsMargins(0, 0, 0, 0);
  auto* step_label = new QLabel(step_text);
  step_label->setStyleSheet(QStringLiteral("font-weight: bold;"));
  block->addWidget(step_label);
  // row_layout is an output: whatever the caller passed in is overwritten. The frame owns the new
  // layout through block, so the caller fills it but must not delete it.
  row_layout = new QHBoxLayout;
  row_layout->setContentsMargins(0, 0, 0, 0);
  block->addLayout(row_layout);
  return row;
}

QLabel* make_field_label(const QString& text) {
  auto* field_label = new QLabel(text);
  field_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return field_label;
}

// The button expands sideways only, so two of them in one grid row share the width while their
// height stays fixed.
QPushButton* make_step_button(const QString& text, const char* object_name, const char* icon_file) {
  auto* button = new QPushButton(text);
  button->setObjectName(QString::fromLatin1(object_name));
  set_icon_with_aspect_ratio(button, icon_path(icon_file));
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

// The label of a vocabulary term: translated in its context, or shown as stored.
template <class Term>
QString label_of(const Term& term) {
  // The lookup happens when the item is added, so text already in a combo does not follow a later
  // change of language. A null label_context marks a term that is shown untranslated.
  return term.label_context != nullptr ? QCoreApplication::translate(term.label_context, term.stored)
                                       : QString::fromUtf8(term.stored);
}

// Items carry their id as data, so nothing ever compares the text shown.
template <class Id>
void add_item(QComboBox* combo, Id id) {
  // The id is stored as a plain int. select_id searches for the same int and current_id casts it
  // back, so the three have to agree on this type.
  combo->addItem(label_of(term(id)), QVariant::fromValue(static_cast<int>(id)));
}

// Gives no value when the combo has no current item, as after setCurrentIndex(-1), or when the
// item carries no data. The int does not record which enum it came from, so the caller must name
// the Id type the combo was filled with.
template <class Id>
std::optional<Id> current_id(const QComboBox* combo) {
  const QVariant data = combo->currentData();
  if (!data.isValid()) return std::nullopt;
  return static_cast<Id>(data.toInt());
}

template <class Id>
void select_id(QComboBox* combo, Id id) {
  // findData gives -1 for an id that is not in the list, and the selection then stays as it was. A
  // real change emits currentIndexChanged, which is why callers raise showing_ first.
  const int index = combo->findData(QVariant::fromValue(static_cast<int>(id)));
  if (index >= 0 && combo->currentIndex() != index) combo->setCurrentIndex(index);
}

QLayout* make_hdivider() {
  auto* divider = new QHBoxLayout;
  divider->setContentsMargins(0, 0, 0, 0);
  divider->setSpacing(0);
  // Each call makes a new frame, since one widget cannot stand on both sides of the arrow. The
  // stretches 1, 0, 1 give the spare width to the lines in equal parts: in a 300 px column with a
  // 20 px arrow each line gets 140 px.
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

// The panel is returned without a parent, so the caller has to place it. The image layout combo is
// left empty here, because its list depends on the paper's orientation; _show_page_options fills
// it.
QWidget* MainWindow::create_control_panel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("control_panel"));
  auto* outer = new QVBoxLayout(panel);

  // The options column scrolls when the window is too short for it; the image list below takes
  // whatever height is left. Panels of further options go into `layout` with the steps.
  auto* options_column = new QWidget;
  options_column->setObjectName(QStringLiteral("options_column"));
  auto* layout = new QVBoxLayout(options_column);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* options_scroll = new OptionsScrollArea;
  options_scroll->setObjectName(QStringLiteral("options_scroll"));
  options_scroll->setWidget(options_column);
  outer->addWidget(options_scroll);

  // Step 1: the images. The buttons wrap two by two so the column stays narrow in both languages.
  QHBoxLayout* step1_layout = nullptr;
  layout->addWidget(make_step_row(tr("Step 1:"), step1_layout));
  auto* image_buttons = new QGridLayout;
  add_button_ = make_step_button(tr("Add Images"), "add_button", ADD_PHOTO_ICON_FILENAME);
  add_folder_button_ = make_step_button(tr("Add Folder..."), "add_folder_button", FOLDER_OPEN_ICON_FILENAME);
  replace_button_ = make_step_button(tr("Replace Images"), "replace_button", REPLACE_IMAGE_ICON_FILENAME);
  remove_all_button_ = make_step_button(tr("Remove All Images"), "remove_all_button", DELETE_ICON_FILENAME);
  image_buttons->addWidget(add_button_, 0, 0);
  image_buttons->addWidget(add_folder_button_, 0, 1);
  image_buttons->addWidget(replace_button_, 1, 0);
  image_buttons->addWidget(remove_all_button_, 1, 1);
  step1_layout->addLayout(image_buttons, 1);
  // The lambda fixes the argument: false for adding, true for replacing. The clicked signal
  // carries a bool of its own, the checked state, which must not be taken for this choice.
  connect(add_button_, &QPushButton::clicked, this, [this] { open_file_dialog(false); });
  connect(add_folder_button_, &QPushButton::clicked, this, &MainWindow::open_folder_dialog);
  connect(replace_button_, &QPushButton::clicked, this, [this] { open_file_dialog(true); });
  connect(remove_all_button_, &QPushButton::clicked, this, &MainWindow::confirm_remove_all_images);

  layout->addLayout(make_hdivider());

  // Step 2: the page options, one per line. Each combo is filled before it is connected, so
  // building runs no handler.
  QHBoxLayout* step2_layout = nullptr;
  layout->addWidget(make_step_row(tr("Step 2:"), step2_layout));
  auto* options = new QGridLayout;
  paper_size_combo_ = new QComboBox;
  paper_size_combo_->setObjectName(QStringLiteral("paper_size_combo"));
  image_layout_combo_ = new QComboBox;
  image_layout_combo_->setObjectName(QStringLiteral("image_layout_combo"));
  image_fit_combo_ = new QComboBox;
  image_fit_combo_->setObjectName(QStringLiteral("image_fit_combo"));
  int option_row = 0;
  for (auto [text, control] : {std::pair{tr("Paper size:"), paper_size_combo_},
                               std::pair{tr("Image layout:"), image_layout_combo_},
                               std::pair{tr("Image fit:"), image_fit_combo_}}) {
    QLabel* field_label = make_field_label(text);
    field_label->setBuddy(control);
    options->addWidget(field_label, option_row, 0);
    options->addWidget(control, option_row, 1, Qt::AlignLeft);
    ++option_row;
  }
  // The loop leaves option_row at 3, so this panel goes into row 3 and the caption panel below
  // into row 4. Both span the label and the control column.
  options->addWidget(new PageSetupPanel(*model_, modal_ui()), option_row, 0, 1, 2);
  options->setColumnStretch(1, 1);
  step2_layout->addLayout(options, 1);

  // The first item added to an empty combo becomes current and emits currentIndexChanged. With the
  // handler already connected, filling the list would set the project's paper to the first term.
  for (const PaperTerm& paper : paper_terms()) add_item(paper_size_combo_, paper.id);
  for (const FitTerm& fit : fit_terms()) add_item(image_fit_combo_, fit.id);
  connect(paper_size_combo_, &QComboBox::currentIndexChanged, this, &MainWindow::on_paper_changed);
  connect(image_layout_combo_, &QComboBox::currentIndexChanged, this, &MainWindow::on_layout_changed);
  connect(image_fit_combo_, &QComboBox::currentIndexChanged, this, &MainWindow::on_image_fit_changed);
  options->addWidget(new CaptionPanel(*model_, language_, modal_ui()), option_row + 1, 0, 1, 2);
  // Takes up spare height below the last panel, so the steps stay together at the top of the
  // column.
  layout->addStretch();

  // Export and the sort stay in view below the options however short the window is.
  outer->addLayout(make_hdivider());

  // Step 3: export.
  QHBoxLayout* step3_layout = nullptr;
  outer->addWidget(make_step_row(tr("Step 3:"), step3_layout));
  auto* export_row = new QHBoxLayout;
  export_row->setAlignment(Qt::AlignCenter);
  export_type_combo_ = new QComboBox;
  export_type_combo_->setObjectName(QStringLiteral("export_type_combo"));
  for (const ExportTerm& format : export_terms()) add_item(export_type_combo_, format.id);
  export_type_combo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  export_button_ = make_step_button(tr("Export"), "export_button", FILE_EXPORT_ICON_FILENAME);
  pdf_text_check_ = new QCheckBox(tr("Searchable text"));
  pdf_text_check_->setObjectName(QStringLiteral("pdf_text_check"));
  pdf_text_check_->setToolTip(tr("Captions, page numbers, header and footer go into the PDF as text that can be "
                                 "searched and copied."));
  // Restored before toggled is connected, so reading the setting never writes it. The default of
  // false matches the handler below, which removes the key when the box is cleared.
  pdf_text_check_->setChecked(settings_.value(kPdfTextKey, false).toBool());
  export_row->addWidget(export_type_combo_);
  export_row->addWidget(pdf_text_check_);
  export_row->addWidget(export_button_);
  step3_layout->addLayout(export_row);
  connect(export_button_, &QPushButton::clicked, this, &MainWindow::export_files);
  connect(export_type_combo_, &QComboBox::currentIndexChanged, this, &MainWindow::on_export_type_changed);
  connect(pdf_text_check_, &QCheckBox::toggled, this, [this](bool on) {
    // Kept only when chosen, so that settings of those who never choose it stay as they were.
    if (on)
      settings_.setValue(kPdfTextKey, true);
    else
      settings_.remove(kPdfTextKey);
  });

  // Sort row.
  auto* sort_row = new QHBoxLayout;
  sort_combo_ = new QComboBox;
  sort_combo_->setObjectName(QStringLiteral("sort_combo"));
  for (const SortTerm& sort : sort_terms()) add_item(sort_combo_, sort.id);
  sort_order_combo_ = new QComboBox;
  sort_order_combo_->setObjectName(QStringLiteral("sort_order_combo"));
  // These items carry no ids: their position is the meaning. _show_sort selects index 1 for
  // descending and 0 for ascending, so the order here must not change.
  sort_order_combo_->addItems({tr("Ascending"), tr("Descending")});
  auto* sort_label = new QLabel(tr("Sort by:"));
  sort_label->setBuddy(sort_combo_);
  auto* order_label = new QLabel(tr("Order:"));
  order_label->setBuddy(sort_order_combo_);
  sort_row->addWidget(sort_label);
  sort_row->addWidget(sort_combo_);
  sort_row->addWidget(order_label);
  sort_row->addWidget(sort_order_combo_);
  sort_row->addStretch();
  outer->addLayout(sort_row);
  connect(sort_combo_, &QComboBox::currentIndexChanged, this, &MainWindow::on_sort_option_changed);
  connect(sort_order_combo_, &QComboBox::currentIndexChanged, this, &MainWindow::on_sort_option_changed);

  // The callbacks for a single image receive its path rather than a row number, so they do not
  // depend on the current row order. They all capture this, so the table must not call them after
  // the window is gone.
  image_table_ = new MyImageTableWidget([this](const std::string& path) { remove_image_by_path(path); },
                                       [this] { on_table_rows_reordered(); },
                                       [this](const std::string& path) { rotate_image_ccw(path); },
                                       [this](const std::string& path) { rotate_image_cw(path); },
                                       [this](const std::string& path) { toggle_image_fit_override(path); });
  image_table_->setObjectName(QStringLiteral("image_table"));
  outer->addWidget(image_table_, 1);
  _create_list_actions();
  // Open option sections scroll rather than squeeze the list below eight rows.
  constexpr int kRowsAlwaysShown = 8;
  // The frame counts twice, for the top and bottom edges. With a 25 px header, 30 px rows and a 1
  // px frame the minimum is 25 + 8 * 30 + 2 = 267 px.
  image_table_->setMinimumHeight(image_table_->horizontalHeader()->sizeHint().height() +
                                 kRowsAlwaysShown * image_table_->verticalHeader()->defaultSectionSize() +
                                 2 * image_table_->frameWidth());

  status_ = new ElidedLabel(tr("No images selected."));
  status_->setObjectName(QStringLiteral("status_label"));
  // After an export the status line offers the result and its folder.
  auto* status_row = new QHBoxLayout;
  status_row->addWidget(status_, 1);
  export_open_button_ = new QPushButton(tr("Open"));
  export_open_button_->setObjectName(QStringLiteral("export_open_button"));
  export_folder_button_ = new QPushButton(tr("Show in Folder"));
  export_folder_button_->setObjectName(QStringLiteral("export_folder_button"));
  // Both start hidden and take no room from the status text. export_files hides them again when a
  // new export begins and shows them only once it has finished with at least one file.
  for (QPushButton* button : {export_open_button_, export_folder_button_}) {
    button->setVisible(false);
    status_row->addWidget(button);
  }
  connect(export_open_button_, &QPushButton::clicked, this, [this] {
    if (!exported_file_.isEmpty()) modal_ui_->open_url(QUrl::fromLocalFile(exported_file_));
  });
  connect(export_folder_button_, &QPushButton::clicked, this, [this] {
    // absolutePath drops the file name, so for /photos/out.pdf the folder /photos is opened.
    if (!exported_file_.isEmpty()) modal_ui_->open_url(QUrl::fromLocalFile(QFileInfo(exported_file_).absolutePath()));
  });
  outer->addLayout(status_row);

  take_wheel_only_with_focus(panel);
  // Sets the first enabled state from the project. It has to come after the buttons and the export
  // combo have been created, since it uses them unchecked.
  _update_image_controls();
  return panel;
}

void MainWindow::_update_image_controls() {
  const bool has_images = !model_->project().image_paths.empty();
  // The casts give the list a single element type; a mix of QPushButton and QComboBox pointers
  // would not compile here.
  for (QWidget* control : {static_cast<QWidget*>(export_button_), static_cast<QWidget*>(export_type_combo_),
                           static_cast<QWidget*>(replace_button_), static_cast<QWidget*>(remove_all_button_)}) {
    control->setEnabled(has_images);
    control->setToolTip(has_images ? QString() : tr("Add images to enable."));
  }
  // Replaces the general hint the loop has just set on this button, so it must stay after the
  // loop.
  if (!has_images) export_button_->setToolTip(tr("Add images to enable exporting."));
}

void MainWindow::_show_page_options() {
  const Project& project = model_->project();
  // The earlier value is kept and put back at the end, so a call made while showing_ is already
  // true does not lower the flag for the code around it.
  const bool was_showing = showing_;
  showing_ = true;
  select_id(paper_size_combo_, project.paper);
  // The layout list is the one of the paper's orientation.
  const bool landscape = term(project.paper).landscape;
  const auto offered = layouts_for(landscape);
  // The list is rebuilt only if its length or any id in order differs. If the combo holds 4
  // layouts and 6 are offered, this is false at once and the loop does not run.
  bool same_list = image_layout_combo_->count() == static_cast<int>(offered.size());
  for (std::size_t i = 0; same_list && i < offered.size(); ++i)
    same_list = image_layout_combo_->itemData(static_cast<int>(i)).toInt() == static_cast<int>(offered[i]);
  if (!same_list) {
    // Clearing and refilling moves the current index, first to -1 and then to the first new item.
    // showing_ keeps on_layout_changed from storing that passing choice; the project's own layout
    // is selected afterwards.
    image_layout_combo_->clear();
    for (const Layout layout : offered) add_item(image_layout_combo_, layout);
  }
  select_id(image_layout_combo_, project.layout);
  if (project.page.grid) image_layout_combo_->setCurrentIndex(-1);  // a grid of its own, set in page setup
  select_id(image_fit_combo_, project.image_fit_mode);
  select_id(export_type_combo_, project.export_format);
  pdf_text_check_->setVisible(project.export_format == ExportFormat::Pdf);
  for (auto [action, checked] : {std::pair{filename_action_, project.include_filename},
                                 std::pair{datetime_action_, project.include_datetime},
                                 std::pair{page_number_action_, project.include_page_number}}) {
    // An action that is still null is passed over. These actions are silenced by the blocker
    // around setChecked, not by showing_ alone.
    if (action != nullptr && action->isChecked() != checked) {
      const QSignalBlocker blocker(action);
      action->setChecked(checked);
    }
  }
  showing_ = was_showing;
}

void MainWindow::_show_sort() {
  const Project& project = model_->project();
  const bool was_showing = showing_;
  showing_ = true;
  select_id(sort_combo_, project.sort_mode);
  sort_order_combo_->setCurrentIndex(project.sort_descending ? 1 : 0);
  // In manual mode the order is the one the user drags the rows into, so a direction has no
  // meaning and the order combo is disabled. In the other modes dragging is off, as the sort
  // decides the order.
  const bool manual = project.sort_mode == SortMode::manual;
  sort_order_combo_->setEnabled(!manual);
  image_table_->setDragDropMode(manual ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
  showing_ = was_showing;
}

void MainWindow::on_paper_changed() {
  if (showing_) return;
  if (const auto paper = current_id<Paper>(paper_size_combo_)) model_->set_paper(*paper);
}

// With no current item, as when the project has a page grid of its own, current_id gives nothing
// and the project's layout is left alone.
void MainWindow::on_layout_changed() {
  if (showing_) return;
  if (const auto layout = current_id<Layout>(image_layout_combo_)) model_->set_layout(*layout);
}

void MainWindow::on_export_type_changed() {
  if (showing_) return;
  if (const auto format = current_id<ExportFormat>(export_type_combo_)) model_->set_export_format(*format);
}

void MainWindow::on_image_fit_changed() {
  if (showing_) return;
  const std::optional<FitMode> mode = current_id<FitMode>(image_fit_combo_);
  // Without a mode, or with the one the project already has, nothing is asked and nothing is set.
  if (!mode || *mode == model_->project().image_fit_mode) return;
  // The question comes up only when there are overrides to lose. The combo already shows the new
  // mode by now, so any answer but Yes has to turn it back; _show_page_options does so with
  // showing_ raised, and this handler does not ask a second time.
  if (!model_->project().image_fit_overrides.empty() &&
      _ask_yes_no(tr("Change Image Fit"), tr("This will clear per-image image fit overrides. Do you wish to continue?")) !=
          QMessageBox::Yes) {
    _show_page_options();  // back to the mode the project has
    return;
  }
  model_->set_fit_mode(*mode);
}

}  // namespace tabulon
