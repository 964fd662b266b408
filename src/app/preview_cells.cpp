// Cell outlines and cell clicks on the preview, from the core's page geometry scaled to the label.
#include "app/preview_cells.h"

#include "core/render/geometry.h"
#include "core/render/grid_generator.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cmath>

namespace tabulon {

// Outlines the selected photos' cells over the preview label and turns a click on a cell into a
// row selection. Both start from layout(), which holds the page geometry of the current project;
// cell_rect() scales it to the pixmap on the label, and outlines() and index_at() build on that.
// CellOverlay asks for the outlines each time it paints, while eventFilter() watches the label for
// resizes, presses, moves and releases without consuming them.
struct PreviewCells::Layout {
  PageGeometry geometry;
  int per_page = 0;
};

namespace {

// Paints the outlines over the label; the label's own repaints repaint it too.
class CellOverlay : public QWidget {
 public:
  CellOverlay(QWidget* parent, const PreviewCells& cells) : QWidget(parent), cells_(cells) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("preview_cell_overlay"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const std::vector<QRect> rects = cells_.outlines();
    if (rects.empty()) return;
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), 3);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Puts the 3-pixel line just outside the cell: for a cell covering x 10 to 109, the line takes
    // 7 to 9 on the left and 110 to 112 on the right, so the photo stays uncovered.
    for (const QRect& rect : rects) painter.drawRect(rect.adjusted(-2, -2, 1, 1));
  }

 private:
  const PreviewCells& cells_;
};

}  // namespace

PreviewCells::PreviewCells(ProjectModel& model, QLabel* label, std::function<int()> current_page,
                           std::function<std::vector<int>()> selected_rows, std::function<void(int)> select_row)
    : QObject(label),
      model_(model),
      label_(label),
      overlay_(new CellOverlay(label, *this)),
      current_page_(std::move(current_page)),
      selected_rows_(std::move(selected_rows)),
      select_row_(std::move(select_row)) {
  overlay_->setGeometry(label_->rect());
  overlay_->show();
  label_->installEventFilter(this);
}

const PreviewCells::Layout* PreviewCells::layout() const {
  const std::shared_ptr<const Project> project = model_.snapshot();
  // Snapshots are compared by pointer. layout_for_ keeps the old project alive, so a new one
  // cannot turn up at the same address and pass for it. It is set before the work below, so a page
  // that fails is not tried again at each paint.
  if (project != layout_for_) {
    layout_for_ = project;
    layout_.reset();
    if (!project->image_paths.empty()) {
      try {
        auto fresh = std::make_shared<Layout>();
        fresh->geometry = grid_page_geometry(project->image_paths, preview_render_options(*project));
        fresh->per_page = fresh->geometry.rows * fresh->geometry.columns;
        // cell_rect() divides by both numbers, so a layout with a zero in either is not kept.
        if (fresh->per_page > 0 && fresh->geometry.page_width > 0) layout_ = std::move(fresh);
      } catch (const std::exception&) {
        // A page without room for a cell has no cells to outline or click.
      }
    }
  }
  return layout_.get();
}

std::optional<QRect> PreviewCells::cell_rect(int index) const {
  const Layout* page = layout();
  const QPixmap shown = label_->pixmap();
  if (page == nullptr || shown.isNull() || index < 0) return std::nullopt;
  // With 6 cells a page in 2 columns, photo 8 belongs to page index 1, shown when current_page_()
  // gives 2, and takes slot 2: the first column of the second row.
  if (index / page->per_page != current_page_() - 1) return std::nullopt;
  const PageGeometry& g = page->geometry;
  const QSizeF size = shown.deviceIndependentSize();
  const double scale = size.width() / g.page_width;
  const double left = (label_->width() - size.width()) / 2.0;
  const double top = (label_->height() - size.height()) / 2.0;
  const int slot = index % page->per_page;
  const double x = left + g.cell_x(slot % g.columns) * scale;
  const double y = top + g.cell_y(slot / g.columns) * scale;
  return QRectF(x, y, g.cell_width * scale, g.cell_height * scale).toAlignedRect();
}

std::optional<int> PreviewCells::index_at(QPoint position) const {
  const Layout* page = layout();
  if (page == nullptr) return std::nullopt;
  const int first = (current_page_() - 1) * page->per_page;
  const int count = static_cast<int>(model_.project().image_paths.size());
  // Ends at the number of photos, so the unfilled cells of the last page give no index.
  for (int index = std::max(first, 0); index < std::min(first + page->per_page, count); ++index)
    if (const auto rect = cell_rect(index); rect && rect->contains(position)) return index;
  return std::nullopt;
}

std::vector<QRect> PreviewCells::outlines() const {
  std::vector<QRect> rects;
  for (const int row : selected_rows_())
    if (const auto rect = cell_rect(row)) rects.push_back(*rect);
  return rects;
}

void PreviewCells::refresh() { overlay_->update(); }

bool PreviewCells::eventFilter(QObject* watched, QEvent* event) {
  if (watched != label_) return false;
  switch (event->type()) {
    case QEvent::Resize:
      // The overlay is in no layout, so it has to be given the label's new size here.
      overlay_->setGeometry(label_->rect());
      overlay_->raise();
      break;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        press_ = mouse->position().toPoint();
        dragged_ = false;
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Once set, dragged_ stays until the next left press or release, so a drag that returns to
      // its start is still no click.
      if (press_ && (mouse->position().toPoint() - *press_).manhattanLength() >= QApplication::startDragDistance())
        dragged_ = true;
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !press_) break;
      const bool click = !dragged_;
      press_.reset();
      dragged_ = false;
      if (click) {
        if (const auto index = index_at(mouse->position().toPoint())) select_row_(*index);
      }
      break;
    }
    default:
      break;
  }
  // The crop drag and the scroll area see every event too.
  return false;
}

}  // namespace tabulon
