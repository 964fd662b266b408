// Page setup controls: each edits a copy of the project and hands it to the model as one step.
#include "app/page_setup_panel.h"

#include "app/modal_ui.h"
#include "core/project/page_setup.h"
#include "core/strings/placeholders.h"
#include "core/strings/utf8.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>

namespace tabulon {

namespace {

// Builds the page setup controls and carries values between them and the project model. A signal
// from an editing control reaches a method or lambda, which hands a small edit to change(); that
// applies it to a copy of the project and gives the copy to the model as a named step.
// show_project() carries values back into the fields, after an edit and when the model changes.
// Margins, gutter and frame are stored in millimetres but may be shown in inches, so both
// directions convert by unit_mm(). showing_ and the signal blockers keep writes to the fields from
// being taken for user input.
QDoubleSpinBox* make_length_spin(const char* name) {
  auto* spin = new QDoubleSpinBox;
  spin->setObjectName(QString::fromLatin1(name));
  // With tracking on, typing 12 would report 1 and then 12, and the project would be edited for
  // both.
  spin->setKeyboardTracking(false);
  spin->setAccelerated(true);
  return spin;
}

void set_spin(QDoubleSpinBox* spin, double value) {
  const QSignalBlocker blocker(spin);
  spin->setValue(value);
}

// Dark enough that dark text on it cannot be read: below half of white's lightness.
bool is_dark(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b < 128; }
bool is_dark(Colour colour) { return is_dark(colour.r, colour.g, colour.b); }
bool is_dark(const std::array<std::uint8_t, 3>& colour) { return is_dark(colour[0], colour[1], colour[2]); }

void paint_swatch(QPushButton* button, Colour colour) {
  const QString name = QString::fromStdString(colour_text(colour));
  button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; min-width: 2em; }").arg(name));
}

// The value shown again in millimetres, or the stored one when the field still shows it rounded,
// so that looking at a field and leaving it changes nothing.
double shown_mm(const QDoubleSpinBox* spin, double unit, double stored) {
  // In inches with two decimals, a stored 20 mm is 0.7874 and shows as 0.79. The gap of 0.0026 is
  // under half a step, 0.005, so the exact 20 comes back instead of 20.066. At 0.80 the gap is
  // 0.0126, so the field counts as edited and gives 20.32 mm.
  const double shown = spin->value();
  const double step = std::pow(10.0, -spin->decimals());
  if (std::abs(stored / unit - shown) < step / 2) return stored;
  return shown * unit;
}

}  // namespace

// Fills the widgets from the model before connecting their signals, so the first filling cannot
// reach a handler. The layouts give the widgets their parents, which delete them with the panel.
PageSetupPanel::PageSetupPanel(ProjectModel& model, ModalUi& modal_ui, QWidget* parent)
    : QWidget(parent), model_(model), modal_ui_(modal_ui) {
  setObjectName(QStringLiteral("page_setup_panel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  // Always in view: the toggle and any rows × columns.
  auto* top = new QHBoxLayout;
  toggle_ = new QToolButton;
  toggle_->setObjectName(QStringLiteral("page_setup_toggle"));
  toggle_->setText(tr("Page setup"));
  toggle_->setCheckable(true);
  toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle_->setArrowType(Qt::RightArrow);
  toggle_->setAutoRaise(true);
  rows_ = new QSpinBox;
  rows_->setObjectName(QStringLiteral("grid_rows_spin"));
  columns_ = new QSpinBox;
  columns_->setObjectName(QStringLiteral("grid_columns_spin"));
  for (QSpinBox* spin : {rows_, columns_}) {
    spin->setRange(MIN_GRID_SIDE, MAX_GRID_SIDE);
    spin->setKeyboardTracking(false);
  }
  rows_->setToolTip(tr("Rows"));
  columns_->setToolTip(tr("Columns"));
  top->addWidget(toggle_);
  top->addStretch();
  top->addWidget(new QLabel(tr("Grid:")));
  top->addWidget(rows_);
  top->addWidget(new QLabel(QStringLiteral("\u00d7")));
  top->addWidget(columns_);
  outer->addLayout(top);

  details_ = new QWidget;
  details_->setObjectName(QStringLiteral("page_setup_details"));
  details_->setVisible(false);
  auto* grid = new QGridLayout(details_);
  grid->setContentsMargins(0, 0, 0, 0);
  int row = 0;

  shape_ = new QComboBox;
  shape_->setObjectName(QStringLiteral("cell_shape_combo"));
  // The enum value travels as the item's data, so the handler and show_project() go by value and
  // do not depend on the order of the items.
  shape_->addItem(tr("Square"), static_cast<int>(CellShape::square));
  shape_->addItem(tr("Follow the photos"), static_cast<int>(CellShape::area));
  for (CellShape ratio : {CellShape::ratio_3_2, CellShape::ratio_2_3, CellShape::ratio_4_3, CellShape::ratio_3_4})
    shape_->addItem(QString::fromLatin1(cell_shape_name(ratio)), static_cast<int>(ratio));
  shape_->setToolTip(tr("Follow the photos: each cell takes its share of the page, so photos fill it."));
  grid->addWidget(new QLabel(tr("Cells:")), row, 0);
  grid->addWidget(shape_, row, 1);

  custom_ = new QCheckBox(tr("Custom size:"));
  custom_->setObjectName(QStringLiteral("custom_size_check"));
  custom_width_ = make_length_spin("custom_width_spin");
  custom_height_ = make_length_spin("custom_height_spin");
  custom_width_->setToolTip(tr("Width in millimetres"));
  custom_height_->setToolTip(tr("Height in millimetres"));
  auto* size_row = new QHBoxLayout;
  size_row->addWidget(custom_width_);
  size_row->addWidget(new QLabel(QStringLiteral("\u00d7")));
  size_row->addWidget(custom_height_);
  grid->addWidget(custom_, row, 2);
  grid->addLayout(size_row, row, 3);
  ++row;

  margins_ = make_length_spin("margins_spin");
  margins_->setToolTip(tr("Page margins, all four sides"));
  gutter_ = make_length_spin("gutter_spin");
  gutter_->setSpecialValueText(tr("Auto"));
  gutter_->setToolTip(tr("Space between photos; Auto shares out the space left over"));
  grid->addWidget(new QLabel(tr("Margins:")), row, 0);
  grid->addWidget(margins_, row, 1);
  grid->addWidget(new QLabel(tr("Gutter:")), row, 2);
  grid->addWidget(gutter_, row, 3);
  ++row;

  header_ = new QLineEdit;
  header_->setObjectName(QStringLiteral("header_edit"));
  footer_ = new QLineEdit;
  footer_->setObjectName(QStringLiteral("footer_edit"));
  const QString tokens = tr("{page}, {pages}, {project} and {date} stand for the page number, the page count, "
                            "the project's file name and today's date.");
  for (QLineEdit* edit : {header_, footer_}) {
    // This limit counts UTF-16 units while the constant counts bytes: an accented letter can be
    // one unit but two bytes in UTF-8. The commit handlers therefore cut the text again by bytes.
    edit->setMaxLength(static_cast<int>(MAX_PAGE_TEXT_BYTES));
    edit->setToolTip(tokens);
    edit->setClearButtonEnabled(true);
  }
  header_->setPlaceholderText(tr("none"));
  footer_->setPlaceholderText(tr("none"));
  grid->addWidget(new QLabel(tr("Header:")), row, 0);
  grid->addWidget(header_, row, 1);
  grid->addWidget(new QLabel(tr("Footer:")), row, 2);
  grid->addWidget(footer_, row, 3);
  ++row;

  background_ = new QPushButton;
  background_->setObjectName(QStringLiteral("background_button"));
  background_->setToolTip(tr("Background Colour"));
  frame_ = make_length_spin("frame_spin");
  frame_->setSpecialValueText(tr("No frame"));
  frame_->setToolTip(tr("A frame around each photo"));
  frame_colour_ = new QPushButton;
  frame_colour_->setObjectName(QStringLiteral("frame_colour_button"));
  frame_colour_->setToolTip(tr("Frame Colour"));
  auto* frame_row = new QHBoxLayout;
  frame_row->addWidget(frame_);
  frame_row->addWidget(frame_colour_);
  grid->addWidget(new QLabel(tr("Background:")), row, 0);
  grid->addWidget(background_, row, 1, Qt::AlignLeft);
  grid->addWidget(new QLabel(tr("Frame:")), row, 2);
  grid->addLayout(frame_row, row, 3);
  ++row;

  presets_ = new QComboBox;
  presets_->setObjectName(QStringLiteral("preset_combo"));
  save_preset_ = new QPushButton(tr("Save Page Setup As..."));
  save_preset_->setObjectName(QStringLiteral("save_preset_button"));
  grid->addWidget(new QLabel(tr("Presets:")), row, 0);
  grid->addWidget(presets_, row, 1);
  grid->addWidget(save_preset_, row, 2, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  // The fields give way to the panel's width rather than widen it: the window must fit 1280 × 720.
  for (QWidget* field : std::initializer_list<QWidget*>{shape_, custom_width_, custom_height_, margins_, gutter_,
                                                        header_, footer_, frame_, presets_}) {
    // An Ignored policy makes the layout disregard the field's size hint, so 56 pixels is the
    // floor and the column stretches share out the rest.
    field->setMinimumWidth(56);
    field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  outer->addWidget(details_);

  fill_presets();
  show_project();

  connect(toggle_, &QToolButton::toggled, this, [this](bool open) {
    details_->setVisible(open);
    toggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  });
  connect(rows_, &QSpinBox::valueChanged, this, &PageSetupPanel::commit_grid);
  connect(columns_, &QSpinBox::valueChanged, this, &PageSetupPanel::commit_grid);
  connect(shape_, &QComboBox::currentIndexChanged, this, [this] {
    const auto shape = static_cast<CellShape>(shape_->currentData().toInt());
    change(tr("Cell Shape"), [shape](Project& p) { p.page.cell_shape = shape; });
  });
  connect(custom_, &QCheckBox::toggled, this, [this](bool on) {
    // Read before the edit, from the paper in use, so ticking the box starts the custom size at
    // the size already on show. Unticking does not use it and only drops the custom size.
    const PaperSizeMm size = page_paper_mm(model_.project());
    change(tr("Custom Paper Size"), [on, size](Project& p) {
      if (on)
        p.page.custom_paper = size;
      else
        p.page.custom_paper.reset();
    });
  });
  connect(custom_width_, &QDoubleSpinBox::valueChanged, this, &PageSetupPanel::commit_custom_size);
  connect(custom_height_, &QDoubleSpinBox::valueChanged, this, &PageSetupPanel::commit_custom_size);
  connect(margins_, &QDoubleSpinBox::valueChanged, this, &PageSetupPanel::commit_margins);
  connect(gutter_, &QDoubleSpinBox::valueChanged, this, &PageSetupPanel::commit_gutter);
  // editingFinished comes on Return or when the field loses focus, so a header is not committed
  // letter by letter.
  connect(header_, &QLineEdit::editingFinished, this, [this] {
    const std::string text(utf8_prefix(header_->text().toStdString(), MAX_PAGE_TEXT_BYTES));
    change(tr("Header"), [text](Project& p) { p.page.header = text; });
  });
  connect(footer_, &QLineEdit::editingFinished, this, [this] {
    const std::string text(utf8_prefix(footer_->text().toStdString(), MAX_PAGE_TEXT_BYTES));
    change(tr("Footer"), [text](Project& p) { p.page.footer = text; });
  });
  connect(background_, &QPushButton::clicked, this, [this] { choose_colour(false); });
  connect(frame_colour_, &QPushButton::clicked, this, [this] { choose_colour(true); });
  connect(frame_, &QDoubleSpinBox::valueChanged, this, [this] {
    const double mm = shown_mm(frame_, unit_mm(), model_.project().page.frame_mm);
    change(tr("Frame"), [mm](Project& p) { p.page.frame_mm = std::clamp(mm, 0.0, MAX_FRAME_MM); });
  });
  // activated comes only from a choice by the user, not from setCurrentIndex(), so returning the
  // list to its prompt applies nothing.
  connect(presets_, &QComboBox::activated, this, &PageSetupPanel::apply_preset);
  connect(save_preset_, &QPushButton::clicked, this, &PageSetupPanel::save_preset_as);
  connect(&model_, &ProjectModel::changed, this, [this] {
    // {project} names the file being worked on.
    const auto& file = model_.file();
    set_page_project_name(file ? QFileInfo(*file).fileName().toStdString() : std::string());
    show_project();
  });
}

// A custom size turns the other lengths to millimetres too, even when the paper under it is
// inch-based: a margin of exactly 1 in is then shown as 25.4 mm.
double PageSetupPanel::unit_mm() const {
  const Project& project = model_.project();
  return !project.page.custom_paper && inch_based(project.paper) ? 25.4 : 1.0;
}

void PageSetupPanel::change(const QString& step, const std::function<void(Project&)>& edit) {
  // show_project() sets some ranges with signals on, and Qt may then adjust a value and report it.
  // Such a report ends here.
  if (showing_) return;
  Project next = model_.project();
  edit(next);
  model_.change(std::move(next), step);
  // A value that made no change (or was brought into range) is shown as the project has it.
  show_project();
}

// Prefers a layout to a free grid. If a layout for the paper's orientation has 3 × 2, asking for 3
// × 2 sets p.layout and leaves page.grid empty; a grid that no such layout has stays in page.grid.
void PageSetupPanel::commit_grid() {
  const GridLayout grid{rows_->value(), columns_->value()};
  change(tr("Grid"), [grid](Project& p) {
    if (grid == page_grid(p)) return;
    p.page.grid = grid;
    for (const Layout layout : layouts_for(term(p.paper).landscape)) {
      if (term(layout).grid == grid) {
        p.layout = layout;
        p.page.grid.reset();
      }
    }
  });
}

// One field stands for four sides. Its value is compared with the top margin, the side
// show_project() puts on show, and then written to all four, so sides that differed become equal.
void PageSetupPanel::commit_margins() {
  const MarginsMm present = model_.project().page.margins.value_or(MarginsMm{});
  // The clamp is needed although the field has a range, because Qt rounds that range to the
  // field's decimals. Were the limit 50 mm, it would be 1.9685 in, rounded to 1.97, which converts
  // back to 50.038 mm.
  const double mm = std::clamp(shown_mm(margins_, unit_mm(), present.top), 0.0, MAX_MARGIN_MM);
  change(tr("Margins"), [mm](Project& p) {
    const MarginsMm margins{mm, mm, mm, mm};
    if (margins == MarginsMm{})
      p.page.margins.reset();
    else
      p.page.margins = margins;
  });
}

// The field's minimum, one step below 0, stands for Auto and clears the stored gutter. That test
// has to come before the clamp, which would turn it into a gutter of 0. A number between the two,
// such as a typed -0.2 mm, does become 0.
void PageSetupPanel::commit_gutter() {
  if (gutter_->value() <= gutter_->minimum()) {
    change(tr("Gutter"), [](Project& p) { p.page.gutter_mm.reset(); });
    return;
  }
  const double mm = std::clamp(shown_mm(gutter_, unit_mm(), model_.project().page.gutter_mm.value_or(0)), 0.0,
                               MAX_GUTTER_MM);
  change(tr("Gutter"), [mm](Project& p) { p.page.gutter_mm = mm; });
}

// Reads both fields even when only one changed, so the other must come through intact. A stored
// width of 215.9 mm shows as 216; the gap of 0.1 is under half a step, 0.5, so editing the height
// keeps 215.9.
void PageSetupPanel::commit_custom_size() {
  const std::optional<PaperSizeMm> present = model_.project().page.custom_paper;
  if (!present) return;
  const PaperSizeMm size{std::clamp(shown_mm(custom_width_, 1, present->width), MIN_PAPER_SIDE_MM, MAX_PAPER_SIDE_MM),
                         std::clamp(shown_mm(custom_height_, 1, present->height), MIN_PAPER_SIDE_MM,
                                    MAX_PAPER_SIDE_MM)};
  change(tr("Custom Paper Size"), [size](Project& p) { p.page.custom_paper = size; });
}

void PageSetupPanel::choose_colour(bool frame) {
  const PageSetup& page = model_.project().page;
  const Colour present = frame ? page.frame_colour : page.background;
  QColorDialog dialog(QColor(present.r, present.g, present.b), this);
  dialog.setWindowTitle(frame ? tr("Frame Colour") : tr("Background Colour"));
  if (modal_ui_.run_dialog(dialog) != QDialog::Accepted) return;
  const QColor chosen = dialog.selectedColor();
  if (!chosen.isValid()) return;
  const Colour colour{static_cast<std::uint8_t>(chosen.red()), static_cast<std::uint8_t>(chosen.green()),
                      static_cast<std::uint8_t>(chosen.blue())};
  if (frame) {
    change(tr("Frame Colour"), [colour](Project& p) {
      p.page.frame_colour = colour;
      // A colour chosen for no frame would show nothing: it comes with the thinnest frame.
      if (p.page.frame_mm <= 0) p.page.frame_mm = 0.3;
    });
    return;
  }
  // Black captions vanish on a dark page: white ones come with it, in the same step, if wanted.
  const bool whiten = is_dark(colour) && is_dark(model_.project().caption.colour) && ask_for_white_captions();
  change(tr("Background"), [colour, whiten](Project& p) {
    p.page.background = colour;
    if (whiten) p.caption.colour = {0xff, 0xff, 0xff};
  });
}

bool PageSetupPanel::ask_for_white_captions() {
  QMessageBox box(this);
  box.setIcon(QMessageBox::Question);
  box.setWindowTitle(tr("Caption Colour"));
  box.setText(tr("Dark captions will hardly show on this background. Make the captions white?"));
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  // The standard buttons have to be in the box before this: making one the default and renaming it
  // both look it up there.
  box.setDefaultButton(QMessageBox::Yes);
  box.button(QMessageBox::Yes)->setText(tr("Make White"));
  box.button(QMessageBox::No)->setText(tr("Keep Colour"));
  return box.standardButton(modal_ui_.run_message_box(box)) == QMessageBox::Yes;
}

// Rebuilds the whole list. Item 0 is a prompt, so the first name sits at index 1, and
// apply_preset() relies on that. With no names the prompt says so and the combo is disabled.
void PageSetupPanel::fill_presets() {
  const QSignalBlocker blocker(presets_);
  presets_->clear();
  const std::vector<std::string> names = page_preset_names();
  // A damaged store is ignored, and said once among the diagnostics.
  if (const auto problem = take_page_preset_problem()) std::cout << "Page setup presets: " << *problem << std::endl;
  presets_->addItem(names.empty() ? tr("(none saved)") : tr("Choose..."));
  for (const std::string& name : names) presets_->addItem(QString::fromStdString(name));
  presets_->setEnabled(!names.empty());
}

void PageSetupPanel::apply_preset(int index) {
  if (index <= 0) return;
  const std::string name = presets_->itemText(index).toStdString();
  {
    const QSignalBlocker blocker(presets_);
    // Back to the prompt once the name has been read: a preset name left standing here would be
    // untrue after the next edit.
    presets_->setCurrentIndex(0);
  }
  change(tr("Page Setup Preset"), [name](Project& p) { apply_page_preset(name, p); });
}

// Does not go through change(), so saving a preset makes no undo step. The name is trimmed first,
// and a blank one ends the call without a message.
void PageSetupPanel::save_preset_as() {
  QInputDialog dialog(this);
  dialog.setObjectName(QStringLiteral("preset_name_dialog"));
  dialog.setWindowTitle(tr("Save Page Setup"));
  dialog.setLabelText(tr("Name of this page setup:"));
  dialog.setInputMode(QInputDialog::TextInput);
  if (modal_ui_.run_dialog(dialog) != QDialog::Accepted) return;
  const QString name = dialog.textValue().trimmed();
  if (name.isEmpty()) return;
  // A false result is reported as the store being full and leaves the list as it was; after a save
  // that worked, the list is filled again to take in the name.
  if (!save_page_preset(name.toStdString(), model_.project())) {
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(tr("Save Page Setup"));
    box.setText(fill_placeholders(tr("At most {} page setups can be kept."), {QString::number(MAX_PAGE_PRESETS)}));
    box.setStandardButtons(QMessageBox::Ok);
    modal_ui_.run_message_box(box);
    return;
  }
  fill_presets();
}

// The order matters for the length fields: decimals, then range, then value. Qt rounds the range
// and the value to the decimals and forces the value into the range, so a value set too early
// could be cut to the limits of the unit shown before.
void PageSetupPanel::show_project() {
  // Put back at the end rather than set to false, so a call made inside another does not lift the
  // outer one's guard.
  const bool was_showing = showing_;
  showing_ = true;
  const Project& project = model_.project();
  const PageSetup& page = project.page;
  const GridLayout grid = page_grid(project);
  for (auto [spin, value] : {std::pair{rows_, grid.rows}, std::pair{columns_, grid.columns}}) {
    const QSignalBlocker blocker(spin);
    spin->setValue(value);
  }
  {
    const QSignalBlocker blocker(shape_);
    shape_->setCurrentIndex(shape_->findData(static_cast<int>(page.cell_shape)));
  }
  const double unit = unit_mm();
  const bool inches = unit != 1.0;
  const QString suffix = inches ? tr(" in") : tr(" mm");
  for (QDoubleSpinBox* spin : {margins_, gutter_, frame_}) {
    const QSignalBlocker blocker(spin);
    spin->setDecimals(inches ? 2 : 1);
    spin->setSingleStep(inches ? 0.05 : 0.5);
    spin->setSuffix(suffix);
  }
  // The ranges are set without a blocker. A number left over from millimetres, say 20.0, may lie
  // above the new limit in inches, and Qt then lowers it and emits valueChanged. showing_ makes
  // change() ignore that, and set_spin() below writes the right number.
  margins_->setRange(0, MAX_MARGIN_MM / unit);
  // One step below 0 is "Auto".
  gutter_->setRange(inches ? -0.05 : -0.5, MAX_GUTTER_MM / unit);
  frame_->setRange(0, MAX_FRAME_MM / unit);
  frame_->setSingleStep(inches ? 0.01 : 0.1);
  set_spin(margins_, page.margins.value_or(MarginsMm{}).top / unit);
  set_spin(gutter_, page.gutter_mm ? *page.gutter_mm / unit : gutter_->minimum());
  set_spin(frame_, page.frame_mm / unit);
  margins_->setToolTip(page.margins && !(page.margins->top == page.margins->right &&
                                         page.margins->top == page.margins->bottom &&
                                         page.margins->top == page.margins->left)
                           ? tr("Page margins, all four sides (the project has different margins per side; "
                                "a value here sets all four)")
                           : tr("Page margins, all four sides"));
  {
    const QSignalBlocker blocker(custom_);
    custom_->setChecked(page.custom_paper.has_value());
  }
  const PaperSizeMm size = page_paper_mm(project);
  // Whole millimetres, without a unit, so that both fit beside the other fields; the tool tips
  // name the unit.
  for (auto [spin, value] : {std::pair{custom_width_, size.width}, std::pair{custom_height_, size.height}}) {
    const QSignalBlocker blocker(spin);
    spin->setDecimals(0);
    spin->setRange(MIN_PAPER_SIDE_MM, MAX_PAPER_SIDE_MM);
    spin->setValue(value);
    spin->setEnabled(page.custom_paper.has_value());
  }
  for (auto [edit, text] : {std::pair{header_, &page.header}, std::pair{footer_, &page.footer}}) {
    const QString shown = QString::fromStdString(*text);
    // A field with the focus keeps its text, so a model change during typing does not wipe it. No
    // blocker is needed, as setText() does not emit editingFinished.
    if (edit->text() != shown && !edit->hasFocus()) edit->setText(shown);
  }
  paint_swatch(background_, page.background);
  paint_swatch(frame_colour_, page.frame_colour);
  showing_ = was_showing;
}

}  // namespace tabulon
