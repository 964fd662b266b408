// The font dialog: a font list, a size box and OK / Cancel.
#include "app/font_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace tabulon {

FontDialog::FontDialog(QWidget* parent, const OrderedMap<std::string, std::string>& fonts,
                       const std::string& current_font_path, int current_size)
    : QDialog(parent), font_map(fonts) {
  setObjectName(QStringLiteral("font_dialog"));
  setWindowTitle(tr("Select Font"));
  auto* layout = new QVBoxLayout(this);

  auto* font_row = new QHBoxLayout;
  font_row->addWidget(new QLabel(tr("Font:")));
  font_combo = new QComboBox;
  font_combo->setObjectName(QStringLiteral("font_combo"));
  // UTF-8 byte order is code point order: capitals before small letters.
  names_.reserve(font_map.size());
  for (const auto& [name, path] : font_map) names_.push_back(name);
  std::sort(names_.begin(), names_.end());
  for (const std::string& name : names_) font_combo->addItem(QString::fromStdString(name));
  for (const auto& [name, path] : font_map) {
    if (path == current_font_path) {
      const auto at = std::lower_bound(names_.begin(), names_.end(), name);
      font_combo->setCurrentIndex(static_cast<int>(at - names_.begin()));
      break;
    }
  }
  font_row->addWidget(font_combo);
  layout->addLayout(font_row);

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
}

std::pair<std::string, int> FontDialog::get_selected() const {
  const int index = font_combo->currentIndex();
  const std::string* path = index >= 0 && index < static_cast<int>(names_.size())
                                ? font_map.find(names_[static_cast<std::size_t>(index)])
                                : nullptr;
  return {path ? *path : std::string(), size_spin->value()};
}

}  // namespace tabulon
