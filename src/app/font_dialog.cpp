// The font dialog: a searchable family list shown in each family's face, its styles, a sample
// line in the interface language, a size box and OK / Cancel.
#include "app/font_dialog.h"

#include "core/text/fallback_fonts.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <optional>

namespace tabulon {

namespace {

// Files larger than this are not loaded just to show their name in their face.
constexpr qint64 kMaxPreviewFontBytes = 64 * 1024 * 1024;

// The style a family is shown in and starts at: the upright one nearest to a regular weight
// (styles are sorted upright first), not its lightest.
int regular_style(const FontFamily& family) {
  std::vector<int> weights;
  for (const FontStyle& style : family.styles)
    if (!style.italic) weights.push_back(style.weight);
  return weights.empty() ? 0 : static_cast<int>(nearest_weight(weights, 400));
}

}  // namespace

// A family's row takes its face when the list first asks for it, as it lays out the rows it
// shows: finding the faces of a hundred families at once held the dialog up for tens of
// milliseconds before it could appear.
class FontDialog::FamilyItem : public QListWidgetItem {
 public:
  FamilyItem(FontDialog& dialog, int family_row, const QString& name, QListWidget* list)
      : QListWidgetItem(name, list), dialog_(dialog), family_row_(family_row) {}

  QVariant data(int role) const override {
    if (role == Qt::FontRole) {
      if (!face_) face_ = dialog_.row_face(family_row_);
      return *face_;
    }
    return QListWidgetItem::data(role);
  }

 private:
  FontDialog& dialog_;
  int family_row_;
  mutable std::optional<QFont> face_;
};

FontDialog::FontDialog(QWidget* parent, const OrderedMap<std::string, std::string>& fonts,
                       const std::string& current_font_path, int current_size)
    : FontDialog(parent, fonts, group_font_families(describe_font_files(fonts)), current_font_path, current_size) {}

FontDialog::FontDialog(QWidget* parent, const OrderedMap<std::string, std::string>& fonts,
                       std::vector<FontFamily> families, const std::string& current_font_path, int current_size)
    : QDialog(parent), font_map(fonts), families_(std::move(families)) {
  setObjectName(QStringLiteral("font_dialog"));
  setWindowTitle(tr("Select Font"));
  loaded_.assign(families_.size(), -1);
  loaded_family_.resize(families_.size());
  auto* layout = new QVBoxLayout(this);

  search_edit = new QLineEdit;
  search_edit->setObjectName(QStringLiteral("font_search"));
  search_edit->setPlaceholderText(tr("Search fonts"));
  search_edit->setClearButtonEnabled(true);
  layout->addWidget(search_edit);

  layout->addWidget(new QLabel(tr("Font:")));
  family_list = new QListWidget;
  family_list->setObjectName(QStringLiteral("family_list"));
  family_list->setUniformItemSizes(false);
  // Rows are laid out a screenful at a time, so the list shows before every face is found.
  family_list->setLayoutMode(QListView::Batched);
  family_list->setBatchSize(16);
  for (std::size_t f = 0; f < families_.size(); ++f)
    new FamilyItem(*this, static_cast<int>(f), QString::fromStdString(families_[f].name), family_list);
  layout->addWidget(family_list, 1);

  auto* style_row = new QHBoxLayout;
  style_row->addWidget(new QLabel(tr("Style:")));
  style_combo = new QComboBox;
  style_combo->setObjectName(QStringLiteral("style_combo"));
  style_row->addWidget(style_combo, 1);
  layout->addLayout(style_row);

  sample_label = new QLabel;
  sample_label->setObjectName(QStringLiteral("font_sample"));
  sample_label->setMinimumHeight(56);
  layout->addWidget(sample_label);

  auto* size_row = new QHBoxLayout;
  size_row->addWidget(new QLabel(tr("Size:")));
  size_spin = new QSpinBox;
  size_spin->setObjectName(QStringLiteral("size_spin"));
  size_spin->setRange(6, 72);
  size_spin->setValue(current_size);
  size_row->addWidget(size_spin);
  layout->addLayout(size_row);

  auto* button_row = new QHBoxLayout;
  auto* ok_button = new QPushButton(tr("OK"));
  ok_button->setObjectName(QStringLiteral("font_ok_button"));
  ok_button->setDefault(true);
  auto* cancel_button = new QPushButton(tr("Cancel"));
  cancel_button->setObjectName(QStringLiteral("font_cancel_button"));
  connect(ok_button, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
  button_row->addWidget(ok_button);
  button_row->addWidget(cancel_button);
  layout->addLayout(button_row);

  connect(family_list, &QListWidget::currentRowChanged, this, &FontDialog::show_styles);
  connect(style_combo, &QComboBox::currentIndexChanged, this, [this] { show_sample(); });
  connect(search_edit, &QLineEdit::textChanged, this, &FontDialog::filter);

  const auto [family, style] = find_font_style(families_, current_font_path);
  family_list->setCurrentRow(family >= 0 ? family : 0);
  if (style >= 0) style_combo->setCurrentIndex(style);
  resize(420, 520);
}

QFont FontDialog::face_of(int family_row, int style_index, int point_size) {
  const FontFamily& family = families_[static_cast<std::size_t>(family_row)];
  const QString name = QString::fromStdString(family.name);
  const FontStyle& style = family.styles[static_cast<std::size_t>(style_index)];
  const QString style_name = QString::fromStdString(style.name);
  if (QFontDatabase::hasFamily(name)) return QFontDatabase::font(name, style_name, point_size);
  int& id = loaded_[static_cast<std::size_t>(family_row)];
  if (id == -1) {
    id = -2;
    // Only a regular file of a sensible size: a FIFO named like a font would block the dialog.
    const QString path = QString::fromStdString(style.path);
    const QFileInfo info(path);
    QFile file(path);
    if (info.isFile() && info.size() <= kMaxPreviewFontBytes && file.open(QIODevice::ReadOnly)) {
      const int added = QFontDatabase::addApplicationFontFromData(file.readAll());
      const QStringList names = added >= 0 ? QFontDatabase::applicationFontFamilies(added) : QStringList();
      if (!names.isEmpty()) {
        id = added;
        loaded_family_[static_cast<std::size_t>(family_row)] = names.front();
      }
    }
  }
  if (id < 0) return font();
  return QFontDatabase::font(loaded_family_[static_cast<std::size_t>(family_row)], style_name, point_size);
}

QFont FontDialog::row_face(int family_row) {
  return face_of(family_row, regular_style(families_[static_cast<std::size_t>(family_row)]), font().pointSize() + 2);
}

void FontDialog::show_styles(int family_row) {
  const QSignalBlocker blocker(style_combo);
  style_combo->clear();
  if (family_row >= 0 && family_row < static_cast<int>(families_.size()))
    for (const FontStyle& style : families_[static_cast<std::size_t>(family_row)].styles)
      style_combo->addItem(QString::fromStdString(style.name));
  style_combo->setCurrentIndex(style_combo->count() > 0 ? regular_style(families_[static_cast<std::size_t>(family_row)]) : -1);
  show_sample();
}

void FontDialog::show_sample() {
  const int family_row = family_list->currentRow();
  const int style_index = style_combo->currentIndex();
  if (family_row < 0 || style_index < 0) {
    sample_label->clear();
    return;
  }
  sample_label->setFont(face_of(family_row, style_index, 20));
  sample_label->setText(tr("The quick brown fox"));
}

void FontDialog::filter(const QString& text) {
  const QString wanted = text.trimmed();
  int first_shown = -1;
  for (int row = 0; row < family_list->count(); ++row) {
    QListWidgetItem* item = family_list->item(row);
    const bool shown = wanted.isEmpty() || item->text().contains(wanted, Qt::CaseInsensitive);
    item->setHidden(!shown);
    if (shown && first_shown < 0) first_shown = row;
  }
  // The chosen family stays chosen while it matches; otherwise the first match is chosen, so OK
  // never takes a font the list no longer shows.
  const int current = family_list->currentRow();
  if ((current < 0 || family_list->item(current)->isHidden()) && first_shown >= 0) family_list->setCurrentRow(first_shown);
}

bool FontDialog::select(const QString& family, const QString& style) {
  for (std::size_t f = 0; f < families_.size(); ++f) {
    if (QString::fromStdString(families_[f].name) != family) continue;
    int style_index = style.isEmpty() ? regular_style(families_[f]) : -1;
    for (std::size_t s = 0; s < families_[f].styles.size() && style_index < 0; ++s)
      if (QString::fromStdString(families_[f].styles[s].name) == style) style_index = static_cast<int>(s);
    if (style_index < 0) return false;
    family_list->setCurrentRow(static_cast<int>(f));
    style_combo->setCurrentIndex(style_index);
    return true;
  }
  return false;
}

std::pair<std::string, int> FontDialog::get_selected() const {
  const int family_row = family_list->currentRow();
  const int style_index = style_combo->currentIndex();
  if (family_row < 0 || family_row >= static_cast<int>(families_.size()) || style_index < 0)
    return {std::string(), size_spin->value()};
  const FontFamily& family = families_[static_cast<std::size_t>(family_row)];
  if (style_index >= static_cast<int>(family.styles.size())) return {std::string(), size_spin->value()};
  return {family.styles[static_cast<std::size_t>(style_index)].path, size_spin->value()};
}

}  // namespace tabulon
