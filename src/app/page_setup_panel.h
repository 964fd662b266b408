// The page setup controls of the left panel: rows × columns always in view, and a section that
// opens for paper size, margins, gutter, cell shape, header and footer, colours and presets.
// Every change is one undo step of the project model.
#pragma once

#include "app/project_model.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace tabulon {

class ModalUi;

class PageSetupPanel : public QWidget {
  Q_OBJECT

 public:
  PageSetupPanel(ProjectModel& model, ModalUi& modal_ui, QWidget* parent = nullptr);

  // Shows the project's values without making steps.
  void show_project();
  // Asks for a name and stores the page setup under it.
  void save_preset_as();

 private:
  void change(const QString& step, const std::function<void(Project&)>& edit);
  void commit_grid();
  void commit_margins();
  void commit_gutter();
  void commit_custom_size();
  void choose_colour(bool frame);
  // Offers white captions for a dark background; true when they are wanted.
  bool ask_for_white_captions();
  void fill_presets();
  void apply_preset(int index);
  // Millimetres per unit shown: 25.4 on inch-based paper, else 1.
  double unit_mm() const;

  ProjectModel& model_;
  ModalUi& modal_ui_;
  bool showing_ = false;

  QToolButton* toggle_ = nullptr;
  QWidget* details_ = nullptr;
  QSpinBox* rows_ = nullptr;
  QSpinBox* columns_ = nullptr;
  QComboBox* shape_ = nullptr;
  QDoubleSpinBox* margins_ = nullptr;
  QDoubleSpinBox* gutter_ = nullptr;
  QCheckBox* custom_ = nullptr;
  QDoubleSpinBox* custom_width_ = nullptr;
  QDoubleSpinBox* custom_height_ = nullptr;
  QLineEdit* header_ = nullptr;
  QLineEdit* footer_ = nullptr;
  QPushButton* background_ = nullptr;
  QDoubleSpinBox* frame_ = nullptr;
  QPushButton* frame_colour_ = nullptr;
  QComboBox* presets_ = nullptr;
  QPushButton* save_preset_ = nullptr;
};

}  // namespace tabulon
