// Moves a filled photo inside its cell: a drag on the preview (beyond the system's drag distance,
// so a plain click stays a click) or Alt + an arrow key after clicking the photo. Each move is
// one undo step storing the photo's crop point.
#pragma once

#include "app/project_model.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace tabulon {

class CropDragFilter : public QObject {
  Q_OBJECT

 public:
  // `label` shows the page `current_page` (counted from 1), scaled and centred.
  CropDragFilter(ProjectModel& model, QLabel* label, std::function<int()> current_page);

  // The photo under `position` (label coordinates) with the free range of its filled picture in
  // page pixels, or nothing when no filled photo is there.
  struct Target {
    std::string path;
    double free_x = 0;
    double free_y = 0;
    double page_per_label = 1;  // page pixels per label pixel
  };
  std::optional<Target> target_at(QPoint position) const;

  // Moves the photo's crop point by a distance in page pixels (positive: the picture moves right
  // or down, so more of its left or top shows).
  void move_crop(const Target& target, double dx, double dy);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ProjectModel& model_;
  QLabel* label_;
  std::function<int()> current_page_;
  std::optional<QPoint> press_;
  std::optional<Target> dragging_;
  std::optional<Target> last_;  // the filled photo clicked last, for the arrow keys
};

}  // namespace tabulon
