// The font dialog: choose the caption font by family and style, and its size.
#pragma once

#include "core/fonts/font_families.h"
#include "core/ordered_map.h"

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace tabulon {

class FontDialog : public QDialog {
  Q_OBJECT

 public:
  // Lists the families of `font_map` (each in its own face) with their styles; the current entry
  // is the family and style of `current_font_path`, else the first family. The size is kept
  // within 6 to 72.
  FontDialog(QWidget* parent, const OrderedMap<std::string, std::string>& font_map,
             const std::string& current_font_path, int current_size);
  // The same with the families of `font_map` already described (reading every font file's names
  // takes tens of milliseconds, so the window does it once, beside its event loop).
  FontDialog(QWidget* parent, const OrderedMap<std::string, std::string>& font_map, std::vector<FontFamily> families,
             const std::string& current_font_path, int current_size);

  // The font file of the chosen family and style, and the chosen size.
  std::pair<std::string, int> get_selected() const;

  // Chooses a family by name and a style of it (its regular one when `style` is empty); false when
  // there is no such entry, and then nothing changes.
  bool select(const QString& family, const QString& style = {});

  const std::vector<FontFamily>& families() const { return families_; }

  OrderedMap<std::string, std::string> font_map;
  QLineEdit* search_edit = nullptr;
  QListWidget* family_list = nullptr;
  QComboBox* style_combo = nullptr;
  QLabel* sample_label = nullptr;
  QSpinBox* size_spin = nullptr;

 private:
  void show_styles(int family_row);
  void show_sample();
  void filter(const QString& text);
  // The face Qt draws a family and style with: the system's when it knows the family, else the
  // file itself, loaded once for this dialog.
  QFont face_of(int family_row, int style_index, int point_size);
  // How a family's row is shown: in the family's regular face.
  QFont row_face(int family_row);

  class FamilyItem;

  std::vector<FontFamily> families_;
  std::vector<int> loaded_;  // per family: -1 not yet tried, -2 unusable, else the loaded font id
  std::vector<QString> loaded_family_;  // per family: the name Qt knows the loaded file by
};

}  // namespace tabulon
