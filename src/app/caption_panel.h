// The caption panel of the control panel: template, date format, name line limit, size in
// points, colour, alignment and side. Every change is one named step of the project model.
#pragma once

#include "app/project_model.h"

#include <QGroupBox>
#include <QString>

class QComboBox;
class QDoubleSpinBox;
class QPlainTextEdit;
class QSpinBox;
class QTimer;

namespace tabulon {

class ModalUi;

class CaptionPanel : public QGroupBox {
  Q_OBJECT

 public:
  // `language` ("en" or "ja") chooses the date format offered as the language's usual one.
  // `modal_ui` runs the colour dialog of the colour list's last entry.
  CaptionPanel(ProjectModel& model, const QString& language, ModalUi& modal_ui, QWidget* parent = nullptr);

 private:
  // Shows the project's caption options without running any handler.
  void show_project();
  void commit_template();
  // Marks tokens in the template field that name no detail ("{camara}"): they print nothing.
  void mark_unknown_tokens();
  void change_caption(CaptionSetup caption, const QString& step);
  // Asks for any colour; the list shows the project's colour again when the dialog is cancelled.
  void choose_custom_colour();

  ProjectModel& model_;
  ModalUi& modal_ui_;
  QString usual_date_format_;
  QString template_tip_;
  QPlainTextEdit* template_edit_ = nullptr;
  QTimer* template_timer_ = nullptr;
  QComboBox* insert_combo_ = nullptr;
  QComboBox* date_combo_ = nullptr;
  QSpinBox* name_lines_spin_ = nullptr;
  QDoubleSpinBox* size_spin_ = nullptr;
  QComboBox* colour_combo_ = nullptr;
  QComboBox* align_combo_ = nullptr;
  QComboBox* position_combo_ = nullptr;
};

}  // namespace tabulon
