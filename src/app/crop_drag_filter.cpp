// Crop dragging on the preview: page geometry from the core, the photo's size from its header.
#include "app/crop_drag_filter.h"

#include "core/angles.h"
#include "core/render/geometry.h"
#include "core/render/grid_generator.h"

#include <QApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace tabulon {

namespace {

// Share of the free range one arrow key press moves.
constexpr double kArrowStep = 0.05;

}  // namespace

// The label is the parent, so the filter goes when the label does. Click focus lets the label
// receive the arrow keys once a photo has been clicked.
CropDragFilter::CropDragFilter(ProjectModel& model, QLabel* label, std::function<int()> current_page)
    : QObject(label), model_(model), label_(label), current_page_(std::move(current_page)) {
  label_->setFocusPolicy(Qt::ClickFocus);
}

// Turns a point on the label into page pixels, then into a cell, then into a photo, and works out
// how far that photo can slide. Returns nothing when there is no movable photo under the point.
std::optional<CropDragFilter::Target> CropDragFilter::target_at(QPoint position) const {
  const QPixmap shown = label_->pixmap();
  const Project& project = model_.project();
  if (shown.isNull() || project.image_paths.empty()) return std::nullopt;
  const GridOptions options = preview_render_options(project);
  PageGeometry g;
  try {
    g = grid_page_geometry(project.image_paths, options);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The pixmap is centred in the label.
  const double scale = static_cast<double>(g.page_width) / shown.width();
  const double x = (position.x() - (label_->width() - shown.width()) / 2.0) * scale;
  const double y = (position.y() - (label_->height() - shown.height()) / 2.0) * scale;
  // floor() rather than a plain cast: a point just left of the margin gives -1 and is refused,
  // where truncation would give column 0.
  const int column = static_cast<int>(std::floor((x - g.margin_left) / (g.cell_width + g.horizontal_gap)));
  const int row = static_cast<int>(std::floor((y - g.margin_top) / (g.cell_height + g.vertical_gap)));
  if (column < 0 || column >= g.columns || row < 0 || row >= g.rows) return std::nullopt;
  // A column or row is counted as cell plus gap, so a point in the gap falls to the cell before
  // it. This drops it, along with points beyond the picture area.
  if (x >= g.cell_x(column) + g.img_cell_width || y >= g.cell_y(row) + g.img_cell_height) return std::nullopt;
  // Pages count from 1. On page 2 of a grid with 3 rows and 4 columns, row 1 and column 2 give 12
  // + 6 = 18.
  const std::size_t index = static_cast<std::size_t>(current_page_() - 1) * static_cast<std::size_t>(g.rows * g.columns) +
                            static_cast<std::size_t>(row * g.columns + column);
  // The last page may have cells without a photo.
  if (index >= project.image_paths.size()) return std::nullopt;
  const std::string& path = project.image_paths[index];
  if (options.fit_mode_of(path) == FitMode::fit) return std::nullopt;

  QSize size = QImageReader(QString::fromStdString(path)).size();
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  const int* degrees = options.image_rotations.find(path);
  // The size comes from the file as stored, so a quarter turn swaps width and height.
  if (degrees != nullptr && (normalized_degrees(*degrees) == 90 || normalized_degrees(*degrees) == 270)) size.transpose();
  // The larger ratio makes the photo fill the cell both ways. A 6000 by 4000 photo in a 300 by 300
  // cell scales by 0.075 to 450 by 300, leaving free_x at 150 and free_y at 0.
  const double cover = std::max(static_cast<double>(g.img_cell_width) / size.width(),
                                static_cast<double>(g.img_cell_height) / size.height());
  Target target;
  target.path = path;
  target.free_x = std::max(0.0, size.width() * cover - g.img_cell_width);
  target.free_y = std::max(0.0, size.height() * cover - g.img_cell_height);
  target.page_per_label = scale;
  if (target.free_x < 1 && target.free_y < 1) return std::nullopt;
  return target;
}

// dx and dy are page pixels. The photo follows the pointer, so the crop point moves the other way:
// with free_x at 150, a drag of 30 to the right takes x from 0.5 to 0.3.
void CropDragFilter::move_crop(const Target& target, double dx, double dy) {
  Project next = model_.project();
  const CropPoint* stored = next.page.crops.find(target.path);
  CropPoint point = stored != nullptr ? *stored : CropPoint{};
  if (stored == nullptr) {
    // Start from where the photo's fill mode puts it.
    const FitMode mode = render_options(next).fit_mode_of(target.path);
    const double end = mode == FitMode::fill_start ? 0 : mode == FitMode::fill_end ? 1 : 0.5;
    point = CropPoint{end, end};
  }
  // An axis with less than a pixel to spare is skipped, which also avoids dividing by zero.
  if (target.free_x >= 1) point.x = std::clamp(point.x - dx / target.free_x, 0.0, 1.0);
  if (target.free_y >= 1) point.y = std::clamp(point.y - dy / target.free_y, 0.0, 1.0);
  next.page.crops.set(target.path, point);
  model_.change(std::move(next), tr("Move Crop"));
}

// press_ holds where the button went down, dragging_ the photo being dragged, and last_ the photo
// last pressed. Returning true keeps an event from the label.
bool CropDragFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != label_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        press_ = mouse->position().toPoint();
        // last_ outlives the release, so the arrow keys act on this photo until the next left
        // press. A press off any movable photo clears it.
        last_ = target_at(*press_);
      }
      return false;  // a click is the window's
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!press_ || !(mouse->buttons() & Qt::LeftButton)) return false;
      if (!dragging_) {
        if ((mouse->position().toPoint() - *press_).manhattanLength() < QApplication::startDragDistance()) return false;
        dragging_ = last_;
        if (!dragging_) {
          // Forgetting the press lets the remaining moves pass through without being tested again.
          press_.reset();
          return false;
        }
        label_->setCursor(Qt::ClosedHandCursor);
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      // Noted before the reset below, so the release that ends a drag is swallowed and not taken
      // for a click.
      const bool was_dragging = dragging_.has_value();
      if (dragging_ && press_) {
        const QPoint moved = mouse->position().toPoint() - *press_;
        // The crop changes only here, on release, so a whole drag is one undo step. The factor
        // turns label pixels into page pixels.
        move_crop(*dragging_, moved.x() * dragging_->page_per_label, moved.y() * dragging_->page_per_label);
        label_->unsetCursor();
      }
      dragging_.reset();
      press_.reset();
      return was_dragging;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (!last_ || !(key->modifiers() & Qt::AltModifier)) return false;
      const double step_x = last_->free_x * kArrowStep;
      const double step_y = last_->free_y * kArrowStep;
      switch (key->key()) {
        // Left is passed on as a drag to the right: x falls by 0.05, say from 0.5 to 0.45, and
        // more of the photo's left side shows. The other keys follow the same rule.
        case Qt::Key_Left: move_crop(*last_, step_x, 0); return true;
        case Qt::Key_Right: move_crop(*last_, -step_x, 0); return true;
        case Qt::Key_Up: move_crop(*last_, 0, step_y); return true;
        case Qt::Key_Down: move_crop(*last_, 0, -step_y); return true;
        default: return false;
      }
    }
    default:
      return false;
  }
}

}  // namespace tabulon
