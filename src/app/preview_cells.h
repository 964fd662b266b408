// The preview's cells as the list sees them: the selected rows' cells outlined over the page (drawn
// on the label, not into the page), and a click on a cell selecting its row. A press that became a
// drag (a crop move) is no click.
#pragma once

#include "app/project_model.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QWidget;

namespace tabulon {

class PreviewCells : public QObject {
  Q_OBJECT

 public:
  // `label` shows page `current_page()` (counted from 1) scaled and centred; `selected_rows()`
  // gives the list's selected rows (photo indices); `select_row` is called for a clicked cell.
  PreviewCells(ProjectModel& model, QLabel* label, std::function<int()> current_page,
               std::function<std::vector<int>()> selected_rows, std::function<void(int)> select_row);

  // The photo index under a label position, or none outside the shown page's filled cells.
  std::optional<int> index_at(QPoint position) const;
  // Where photo `index`'s cell is drawn, in label coordinates; none when it is on another page.
  std::optional<QRect> cell_rect(int index) const;
  // The outlines drawn now, in label coordinates.
  std::vector<QRect> outlines() const;
  // Redraws the outlines (after the selection changed).
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Layout;
  // The page layout for the project as it is now; recomputed only when the project changed.
  const Layout* layout() const;

  ProjectModel& model_;
  QLabel* label_;
  QWidget* overlay_;
  std::function<int()> current_page_;
  std::function<std::vector<int>()> selected_rows_;
  std::function<void(int)> select_row_;
  mutable std::shared_ptr<const Project> layout_for_;
  mutable std::shared_ptr<const Layout> layout_;
  std::optional<QPoint> press_;
  bool dragged_ = false;
};

}  // namespace tabulon
