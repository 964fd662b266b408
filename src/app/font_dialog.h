// The font dialog: choose the caption font from the font map and its size.
#pragma once

#include "core/ordered_map.h"

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QSpinBox;

namespace tabulon {

class FontDialog : public QDialog {
  Q_OBJECT

 public:
  // Lists every name of `font_map` sorted by code point; the current item is the first name (in
  // map order) whose path is `current_font_path`, else the first of the list. The size is kept
  // within 6 to 72.
  FontDialog(QWidget* parent, const OrderedMap<std::string, std::string>& font_map,
             const std::string& current_font_path, int current_size);

  // The font map's path for the chosen name, and the chosen size.
  std::pair<std::string, int> get_selected() const;

  OrderedMap<std::string, std::string> font_map;
  QComboBox* font_combo = nullptr;
  QSpinBox* size_spin = nullptr;

 private:
  // The combo's names as the map holds them, so a name that is not valid UTF-8 still finds its path.
  std::vector<std::string> names_;
};

}  // namespace tabulon
