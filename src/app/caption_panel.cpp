// The caption panel: its controls, and the model steps they make.
#include "app/caption_panel.h"

#include "app/modal_ui.h"
#include "core/caption/caption_template.h"
#include "core/project/caption_record.h"
#include "core/strings/placeholders.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <array>

namespace tabulon {

namespace {

// Typing pauses this long before the template becomes one undo step.
constexpr int kTemplateSettleMs = 600;

// Dark inks that read well on white paper, and white for dark pages.
struct Ink {
  // The label is only marked for translation here. tr() looks it up when the list is filled, so
  // the table itself can stay constexpr.
  const char* label;
  std::array<std::uint8_t, 3> colour;
};
// These fill entries 0 to 7 of the colour list in this order. show_project() takes the size of
// this table as the index of the first entry that is not fixed, so the inks must stay at the front
// of the list.
constexpr std::array<Ink, 8> kInks = {{
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Black"), {0x00, 0x00, 0x00}},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "White"), {0xff, 0xff, 0xff}},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Dark grey"), {0x40, 0x40, 0x40}},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Grey"), {0x80, 0x80, 0x80}},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Navy"), {0x1f, 0x3a, 0x68}},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Dark red"), {0x8b, 0x1a, 0x1a}},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Dark green"), {0x1e, 0x5e, 0x2e}},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Brown"), {0x6b, 0x44, 0x23}},
}};

// The details the template can hold, as the insert box offers them.
struct Detail {
  const char* label;
  const char* token;
};
// The insert box carries each token as item data and its handler reads only that, so entries can
// be added or reordered here without touching the handler.
constexpr std::array<Detail, 12> kDetails = {{
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "File name"), "{name}"},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "File name without extension"), "{stem}"},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Folder"), "{folder}"},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Number in the project"), "{index}"},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Date taken"), "{taken}"},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Day taken (2015-04-29)"), "{taken:%Y-%m-%d}"},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Camera"), "{camera}"},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Lens"), "{lens}"},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Exposure time"), "{exposure}"},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Aperture"), "{aperture}"},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Sensitivity (ISO)"), "{iso}"},
    {QT_TRANSLATE_NOOP("tabulon::CaptionPanel", "Focal length"), "{focal}"},
}};

// The frame is drawn on the outermost pixels: a one pixel pen makes a 13 by 13 rectangle cover 14
// by 14. It keeps the white ink visible on a light list.
QIcon swatch(const std::array<std::uint8_t, 3>& colour) {
  QPixmap pixmap(14, 14);
  pixmap.fill(QColor(colour[0], colour[1], colour[2]));
  QPainter painter(&pixmap);
  painter.setPen(Qt::gray);
  painter.drawRect(0, 0, 13, 13);
  return QIcon(pixmap);
}

// The colour as text is the key of the list: show_project() finds an entry by it, and the handler
// turns it back with colour_from_text(). Being text, it can share the item data with the "custom"
// marker.
QVariant colour_data(const std::array<std::uint8_t, 3>& colour) { return QString::fromStdString(colour_text(colour)); }

// The data of the colour list's last entry, which opens the colour dialog.
const QString kCustomColour = QStringLiteral("custom");

// The label gets no parent here; adding it to the panel's grid gives it one, and with that an
// owner.
QLabel* field_label(const QString& text) {
  auto* label = new QLabel(text);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

}  // namespace

// Builds the controls, fills them from the project and only then connects them. Any language other
// than "ja" gets the English date format as its usual one.
CaptionPanel::CaptionPanel(ProjectModel& model, const QString& language, ModalUi& modal_ui, QWidget* parent)
    : QGroupBox(tr("Captions"), parent),
      model_(model),
      modal_ui_(modal_ui),
      usual_date_format_(
          QString::fromLatin1(language == QLatin1String("ja") ? DATE_FORMAT_JAPANESE : DATE_FORMAT_ENGLISH)) {
  setObjectName(QStringLiteral("caption_panel"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setVerticalSpacing(4);

  template_edit_ = new QPlainTextEdit;
  template_edit_->setObjectName(QStringLiteral("caption_template_edit"));
  // Tab moves on to the next control instead of putting a tab character into the caption.
  template_edit_->setTabChangesFocus(true);
  // Without wrapping, a line in the field is a line of the template, however narrow the panel is.
  template_edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  template_edit_->setFixedHeight(template_edit_->fontMetrics().lineSpacing() * 3 + 12);
  // Kept in a member because mark_unknown_tokens() replaces the tooltip with a warning and has to
  // put this text back afterwards.
  template_tip_ =
      tr("Each line of text is a line of the caption; the details are put in with the box below. A detail the "
         "photo lacks shows nothing, and a line left with nothing is left out.");
  template_edit_->setToolTip(template_tip_);
  template_timer_ = new QTimer(this);
  template_timer_->setSingleShot(true);
  template_timer_->setInterval(kTemplateSettleMs);
  grid->addWidget(field_label(tr("Text:")), 0, 0, Qt::AlignRight | Qt::AlignTop);
  grid->addWidget(template_edit_, 0, 1, 1, 3);
  insert_combo_ = new QComboBox;
  insert_combo_->setObjectName(QStringLiteral("caption_insert_combo"));
  // The prompt carries no data, which is how the handler tells it from a real detail.
  insert_combo_->addItem(tr("Insert a detail..."));
  for (const Detail& detail : kDetails) insert_combo_->addItem(tr(detail.label), QString::fromLatin1(detail.token));
  grid->addWidget(insert_combo_, 1, 1, 1, 3);

  date_combo_ = new QComboBox;
  date_combo_->setObjectName(QStringLiteral("caption_date_combo"));
  // Each choice shows what it makes of a capture time.
  const std::string sample = "2015:04:29 14:33:31";
  // The example is computed from the format rather than typed into the label, so the two cannot
  // drift apart.
  const auto example = [&](const QString& format) {
    return QString::fromStdString(format_capture_time(sample, format.toStdString()));
  };
  // An empty format stands for the time as stored. The three entries added here keep indexes 0 to
  // 2; show_project() counts on that when it puts a foreign format at index 3.
  date_combo_->addItem(fill_placeholders(tr("As stored ({})"), {QString::fromStdString(sample)}), QString());
  date_combo_->addItem(example(usual_date_format_), usual_date_format_);
  date_combo_->addItem(fill_placeholders(tr("ISO 8601 ({})"), {example(QString::fromLatin1(DATE_FORMAT_ISO))}),
                       QString::fromLatin1(DATE_FORMAT_ISO));
  date_combo_->setToolTip(tr("How the date taken is written"));
  name_lines_spin_ = new QSpinBox;
  name_lines_spin_->setObjectName(QStringLiteral("caption_name_lines_spin"));
  name_lines_spin_->setRange(0, MAX_NAME_LINE_LIMIT);
  // A spin box shows this text in place of its minimum, so a limit of 0 reads as "No limit".
  name_lines_spin_->setSpecialValueText(tr("No limit"));
  name_lines_spin_->setToolTip(tr("Longer file names are shortened in the middle to this many lines."));
  grid->addWidget(field_label(tr("Date:")), 2, 0);
  grid->addWidget(date_combo_, 2, 1);
  grid->addWidget(field_label(tr("Name lines:")), 2, 2);
  grid->addWidget(name_lines_spin_, 2, 3);

  size_spin_ = new QDoubleSpinBox;
  size_spin_->setObjectName(QStringLiteral("caption_size_spin"));
  size_spin_->setDecimals(1);
  size_spin_->setSingleStep(0.5);
  size_spin_->setRange(0.5, 240.0);
  size_spin_->setSuffix(tr(" pt"));
  colour_combo_ = new QComboBox;
  colour_combo_->setObjectName(QStringLiteral("caption_colour_combo"));
  for (const Ink& ink : kInks) colour_combo_->addItem(swatch(ink.colour), tr(ink.label), colour_data(ink.colour));
  // This entry must stay last: show_project() finds it as the last index and inserts the project's
  // own colour before it.
  colour_combo_->addItem(tr("Custom..."), kCustomColour);
  grid->addWidget(field_label(tr("Size:")), 3, 0);
  grid->addWidget(size_spin_, 3, 1);
  grid->addWidget(field_label(tr("Colour:")), 3, 2);
  grid->addWidget(colour_combo_, 3, 3);

  align_combo_ = new QComboBox;
  align_combo_->setObjectName(QStringLiteral("caption_align_combo"));
  // The lists for alignment and position hold the enum's value as data, so their order on screen
  // need not follow the enum.
  align_combo_->addItem(tr("Left"), static_cast<int>(CaptionAlign::left));
  align_combo_->addItem(tr("Centre"), static_cast<int>(CaptionAlign::center));
  align_combo_->addItem(tr("Right"), static_cast<int>(CaptionAlign::right));
  position_combo_ = new QComboBox;
  position_combo_->setObjectName(QStringLiteral("caption_position_combo"));
  position_combo_->addItem(tr("Below"), static_cast<int>(CaptionPlace::below));
  position_combo_->addItem(tr("Above"), static_cast<int>(CaptionPlace::above));
  grid->addWidget(field_label(tr("Align:")), 4, 0);
  grid->addWidget(align_combo_, 4, 1);
  grid->addWidget(field_label(tr("Position:")), 4, 2);
  grid->addWidget(position_combo_, 4, 3);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);

  // Filled before the connections below exist, so opening the panel neither starts the template
  // timer nor makes an undo step.
  show_project();

  // start() on a running timer begins the wait again, so the template is committed 600 ms after
  // the last keystroke, not after the first.
  connect(template_edit_, &QPlainTextEdit::textChanged, template_timer_, qOverload<>(&QTimer::start));
  connect(template_edit_, &QPlainTextEdit::textChanged, this, &CaptionPanel::mark_unknown_tokens);
  connect(template_timer_, &QTimer::timeout, this, &CaptionPanel::commit_template);
  // activated comes only from the user, so setting the list back to its prompt does not call this
  // again. The inserted token replaces any selected text and raises textChanged, so it reaches the
  // project through the timer like typing does.
  connect(insert_combo_, &QComboBox::activated, this, [this](int index) {
    const QString token = insert_combo_->itemData(index).toString();
    insert_combo_->setCurrentIndex(0);
    if (token.isEmpty()) return;
    template_edit_->insertPlainText(token);
    template_edit_->setFocus();
  });
  // currentIndexChanged also fires when code sets the index, which is why show_project() blocks
  // signals around it. Like the handlers below, this one starts from the project's present caption
  // and alters one field, so the other options survive.
  connect(date_combo_, &QComboBox::currentIndexChanged, this, [this] {
    CaptionSetup caption = model_.project().caption;
    caption.date_format = date_combo_->currentData().toString().toStdString();
    change_caption(caption, tr("Caption Date Format"));
  });
  connect(name_lines_spin_, &QSpinBox::valueChanged, this, [this](int lines) {
    CaptionSetup caption = model_.project().caption;
    caption.name_line_limit = lines;
    change_caption(caption, tr("Caption Name Lines"));
  });
  connect(size_spin_, &QDoubleSpinBox::valueChanged, this, [this](double points) {
    const int pixels = caption_points_to_pixels(points);
    // The project stores whole pixels. A new size in points that gives the same pixel count makes
    // no undo step, and neither does one that comes to less than a pixel.
    if (pixels == model_.project().font_size || pixels < 1) return;
    Project next = model_.project();
    next.font_size = pixels;
    model_.change(std::move(next), tr("Caption Size"));
  });
  connect(colour_combo_, &QComboBox::currentIndexChanged, this, [this] {
    // The last entry is a command rather than a colour. It stays selected while the dialog runs,
    // until choose_custom_colour() sets the list back.
    if (colour_combo_->currentData().toString() == kCustomColour) {
      choose_custom_colour();
      return;
    }
    CaptionSetup caption = model_.project().caption;
    // If the item's text does not parse as a colour, the present one is kept.
    caption.colour = colour_from_text(colour_combo_->currentData().toString().toStdString()).value_or(caption.colour);
    change_caption(caption, tr("Caption Colour"));
  });
  connect(align_combo_, &QComboBox::currentIndexChanged, this, [this] {
    CaptionSetup caption = model_.project().caption;
    caption.align = static_cast<CaptionAlign>(align_combo_->currentData().toInt());
    change_caption(caption, tr("Caption Alignment"));
  });
  connect(position_combo_, &QComboBox::currentIndexChanged, this, [this] {
    CaptionSetup caption = model_.project().caption;
    caption.place = static_cast<CaptionPlace>(position_combo_->currentData().toInt());
    change_caption(caption, tr("Caption Position"));
  });
  // `what` is a set of flags, and a change with neither of these bits leaves the controls alone.
  // The font bit matters because the size is the project's own font_size, not part of
  // CaptionSetup.
  connect(&model_, &ProjectModel::changed, this, [this](ProjectModel::Changes what) {
    if (what & (ProjectModel::captions | ProjectModel::font)) show_project();
  });
}

// Replaces the whole caption setup in a copy of the project and hands that to the model as one
// step. Callers must pass a setup based on the current one, or the options they did not mean to
// touch are overwritten.
void CaptionPanel::change_caption(CaptionSetup caption, const QString& step) {
  Project next = model_.project();
  next.caption = std::move(caption);
  model_.change(std::move(next), step);
}

void CaptionPanel::choose_custom_colour() {
  const std::array<std::uint8_t, 3> present = model_.project().caption.colour;
  QColorDialog dialog(QColor(present[0], present[1], present[2]), this);
  dialog.setWindowTitle(tr("Caption Colour"));
  const bool accepted = modal_ui_.run_dialog(dialog) == QDialog::Accepted && dialog.selectedColor().isValid();
  if (accepted) {
    const QColor chosen = dialog.selectedColor();
    // Read again after the dialog has closed, so that only the colour differs from what the
    // project holds by then.
    CaptionSetup caption = model_.project().caption;
    caption.colour = {static_cast<std::uint8_t>(chosen.red()), static_cast<std::uint8_t>(chosen.green()),
                      static_cast<std::uint8_t>(chosen.blue())};
    change_caption(caption, tr("Caption Colour"));
  }
  // The list leaves its last entry for the colour now in use, whichever it is.
  show_project();
}

// Runs when the timer fires. A single shot timer is no longer active by then, so a show_project()
// that follows from this change is free to update the field. An emptied field and the default
// spelt out are both stored as an empty template.
void CaptionPanel::commit_template() {
  std::string text = template_edit_->toPlainText().toStdString();
  // The limit counts bytes of UTF-8, not characters: one kana takes three. Text above it makes no
  // step.
  if (text.size() > MAX_CAPTION_TEMPLATE_BYTES) return;
  // The default spelt out is the default, so the project file stays as it was.
  if (text == DEFAULT_CAPTION_TEMPLATE) text.clear();
  CaptionSetup caption = model_.project().caption;
  caption.text_template = std::move(text);
  change_caption(caption, tr("Caption Text"));
}

// Extra selections are drawn over the text without altering the document, so marking raises no
// textChanged and adds nothing to the field's own undo. The list is rebuilt in full each time, and
// an empty one clears the old marks.
void CaptionPanel::mark_unknown_tokens() {
  const QString text = template_edit_->toPlainText();
  const std::string utf8 = text.toStdString();
  QList<QTextEdit::ExtraSelection> marks;
  QStringList names;
  for (const UnknownToken& token : unknown_caption_tokens(utf8)) {
    QTextEdit::ExtraSelection mark;
    mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    mark.format.setUnderlineColor(QColor(0xc0, 0x10, 0x10));
    mark.format.setForeground(QColor(0xc0, 0x10, 0x10));
    mark.cursor = QTextCursor(template_edit_->document());
    // Offsets are bytes of UTF-8; the cursor counts UTF-16 units.
    const auto position = [&](std::size_t bytes) {
      // Decoding the bytes before the offset and counting the result gives the cursor position.
      // With "é" in front, byte offset 2 becomes position 1; an emoji of four bytes counts as two
      // units.
      return static_cast<int>(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(bytes)).size());
    };
    mark.cursor.setPosition(position(token.offset));
    // The first call puts anchor and position at the token's start; KeepAnchor then moves only the
    // position, which selects the token.
    mark.cursor.setPosition(position(token.offset + token.length), QTextCursor::KeepAnchor);
    marks.push_back(mark);
    names.push_back(QString::fromStdString("{" + token.name + "}"));
  }
  template_edit_->setExtraSelections(marks);
  template_edit_->setToolTip(names.isEmpty() ? template_tip_
                                             : fill_placeholders(tr("Not a detail the caption can show: {}"),
                                                                 {names.join(QStringLiteral(", "))}));
}

// Safe to repeat: it copies project state into the controls, each under its own blocker that ends
// with its block. Without the blockers, every value set here would come back as a change by the
// user.
void CaptionPanel::show_project() {
  const Project& project = model_.project();
  const CaptionSetup& caption = project.caption;
  const QString shown_template = QString::fromStdString(caption.effective_template());
  // A pending edit is the user's; only a change from elsewhere (undo, opening) replaces it.
  if (!template_timer_->isActive() && template_edit_->toPlainText() != shown_template) {
    const QSignalBlocker blocker(template_edit_);
    template_edit_->setPlainText(shown_template);
    // The blocked textChanged does not reach this method, so it is called by hand.
    mark_unknown_tokens();
  }
  {
    const QSignalBlocker blocker(date_combo_);
    const QString format = QString::fromStdString(caption.date_format);
    int index = date_combo_->findData(format);
    // Removing from the end down to index 3 keeps the remaining indexes valid and leaves the three
    // fixed entries. The foreign format then always lands at index 3, so the list never holds more
    // than one.
    if (index < 0) {
      // A format from a project file or the other language: shown as it is, kept as it is.
      for (int i = date_combo_->count() - 1; i >= 3; --i) date_combo_->removeItem(i);
      date_combo_->addItem(format, format);
      index = 3;
    }
    date_combo_->setCurrentIndex(index);
  }
  {
    const QSignalBlocker blocker(name_lines_spin_);
    name_lines_spin_->setValue(caption.name_line_limit);
  }
  {
    const QSignalBlocker blocker(size_spin_);
    // The box rounds to one decimal and clamps to its range. With signals blocked, that adjusted
    // figure is not written back over the project's pixel size.
    size_spin_->setValue(caption_pixels_to_points(project.font_size));
  }
  {
    const QSignalBlocker blocker(colour_combo_);
    const QVariant data = colour_data(caption.colour);
    int index = colour_combo_->findData(data);
    if (index < 0) {
      // A colour of its own stands just before "Custom...", in place of an earlier one.
      const int custom = colour_combo_->count() - 1;
      // With eight inks, "Custom..." starts at index 8. The first colour of its own goes in at 8
      // and pushes it to 9; for the next one, this loop removes entry 8 and the new colour takes
      // its place.
      for (int i = custom - 1; i >= static_cast<int>(kInks.size()); --i) colour_combo_->removeItem(i);
      index = static_cast<int>(kInks.size());
      colour_combo_->insertItem(index, swatch(caption.colour), data.toString(), data);
    }
    colour_combo_->setCurrentIndex(index);
  }
  {
    const QSignalBlocker blocker(align_combo_);
    align_combo_->setCurrentIndex(align_combo_->findData(static_cast<int>(caption.align)));
  }
  {
    const QSignalBlocker blocker(position_combo_);
    position_combo_->setCurrentIndex(position_combo_->findData(static_cast<int>(caption.place)));
  }
}

}  // namespace tabulon
