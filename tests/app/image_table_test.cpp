// The image list: rows and action cells, and moving a row by drag and drop in the manual mode.
#include "app/image_table.h"
#include "app/main_window.h"
#include "core/paths.h"
#include "core/project/image_ops.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"

#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QToolTip>
#include <QtTest>

#include <iostream>
#include <sstream>

using namespace tabulon;
using namespace tabulon::testing;

namespace {

// Captures standard output for the life of the object.
class CoutCapture {
 public:
  // Passing the new buffer to rdbuf installs it and returns the old one, which previous_ keeps.
  // buffer_ is declared before previous_, so it is already constructed when its rdbuf is taken
  // here; swapping the two members would break that.
  CoutCapture() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
  // Runs before the members are destroyed, so std::cout never points at a dead buffer.
  ~CoutCapture() { std::cout.rdbuf(previous_); }
  std::string text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  std::streambuf* previous_;
};

using RowButton = MyImageTableWidget::RowButton;

std::vector<std::string> row_names(const MyImageTableWidget* table) { return table_names(table); }

// Builds the names from each row's stored path, where row_names goes through table_names. Tests
// compare both after a move to show that the names and the paths behind them moved together.
std::vector<std::string> cell_names(const MyImageTableWidget* table) {
  std::vector<std::string> names;
  for (int row = 0; row < table->rowCount(); ++row) names.push_back(file_name_of(table->path_at_row(row).value_or("")));
  return names;
}

// The point is in viewport coordinates, so a row far down the list has to be scrolled into view
// first.
QPoint row_centre(MyImageTableWidget* table, int row) {
  return table->visualRect(table->model()->index(row, 0)).center();
}

// What a finished drag of `source` released at `position` does: the drag start records the row,
// the drag enters the list carrying its rows, then drops. Returns the accepted drop's action.
std::optional<Qt::DropAction> drop(MyImageTableWidget* table, std::optional<int> source, QPoint position) {
  // Set by hand because no real mouse drag starts here. An empty source stands for a drag that did
  // not begin in this list.
  table->_drag_row_index = source;
  // Mime data needs some index, so an empty source borrows row 0. The events only point at the
  // data; this pointer owns it until the function returns.
  std::unique_ptr<QMimeData> data(table->model()->mimeData({table->model()->index(source.value_or(0), 0)}));
  QDragEnterEvent enter(position, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  // Item views receive drag events through their viewport. sendEvent is synchronous, so the
  // accepted flag can be read on the next line.
  QCoreApplication::sendEvent(table->viewport(), &enter);
  if (!enter.isAccepted()) return std::nullopt;
  QDropEvent event(QPointF(position), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(table->viewport(), &event);
  if (!event.isAccepted()) return std::nullopt;
  // Both events propose MoveAction, so a different value here was set by the table while handling
  // the drop.
  return event.dropAction();
}

}  // namespace

// Each test builds its own window and drives it through the real widgets. Most start from
// open_manual_window, act through drop or click_row_button, then compare the table with the
// project's image paths.
class ImageTableTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  // Declared before window_, which holds a raw pointer to it, so that default destruction also
  // takes the window first. cleanup keeps the same order.
  std::unique_ptr<ScriptedModalUi> ui_;
  std::unique_ptr<MainWindow> window_;

  MyImageTableWidget* table() { return image_table(*window_); }

  // A shown window in the manual mode holding a.jpg to d.jpg.
  void open_manual_window() {
    ui_ = std::make_unique<ScriptedModalUi>();
    window_ = std::make_unique<MainWindow>(ui_.get());
    window_->resize(1800, 1000);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    choose_images(*window_, *ui_, write_images(QDir(dir_.path()), {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    combo(*window_, "sort_combo")->setCurrentIndex(combo(*window_, "sort_combo")->findText("Manual"));
    // The sort change renders the page again in the background; a test counting renders starts
    // only once that one has arrived.
    QVERIFY(wait_for_background(*window_));
    QCOMPARE(table()->dragDropMode(), QAbstractItemView::DragDrop);
  }

 private Q_SLOTS:
  void init() { prepare_test_environment(); }
  void cleanup() {
    window_.reset();
    ui_.reset();
  }

  void rows_show_file_names_and_cells_carry_paths() {
    ui_ = std::make_unique<ScriptedModalUi>();
    window_ = std::make_unique<MainWindow>(ui_.get());
    QVERIFY(QDir(dir_.path()).mkpath("x") && QDir(dir_.path()).mkpath("y"));
    const QString first = write_image(QDir(dir_.path() + "/x"), "same.jpg");
    const QString second = write_image(QDir(dir_.path() + "/y"), "same.jpg");
    // Given in reverse order: the table is expected to put x/same.jpg before y/same.jpg. The names
    // are equal, so only the paths tell the rows apart.
    choose_images(*window_, *ui_, {second, first});
    QCOMPARE(table()->columnCount(), 2);
    QCOMPARE(table()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Filename"));
    QCOMPARE(table()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Action"));
    QCOMPARE(row_names(table()), (std::vector<std::string>{"same.jpg", "same.jpg"}));
    QCOMPARE(table()->path_at_row(0).value(), first.toStdString());
    QCOMPARE(table()->path_at_row(1).value(), second.toStdString());
    QCOMPARE(table()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table()->dragDropMode(), QAbstractItemView::NoDragDrop);  // Filename mode

    // Four buttons left to right inside the action cell, each with its icon and its tooltip where
    // the mouse rests on it.
    window_->resize(1800, 1000);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    const QStringList tooltips = {"Toggle image fit mode (Image fit: Fit)", "Rotate counterclockwise", "Rotate clockwise", "Remove"};
    const QRect cell = table()->visualRect(table()->model()->index(1, 1));
    int left = cell.left();
    for (int i = 0; i < 4; ++i) {
      const RowButton button = MyImageTableWidget::ROW_BUTTONS[static_cast<std::size_t>(i)];
      const QRect rect = table()->button_rect(1, button);
      // Each button must start no further left than the right edge of the one before, which fixes
      // the left-to-right order.
      QVERIFY(cell.contains(rect) && rect.left() >= left && rect.width() > 10);
      left = rect.right();
      QVERIFY(!table()->button_icon(button).isNull());
      QHelpEvent help(QEvent::ToolTip, rect.center(), table()->viewport()->mapToGlobal(rect.center()));
      QCoreApplication::sendEvent(table()->viewport(), &help);
      QTRY_COMPARE(QToolTip::text(), tooltips[i]);
      QToolTip::hideText();
    }

    // The second image goes; the first, with the same name, stays.
    click_row_button(table(), 1, RowButton::remove);
    QCOMPARE(image_paths(*window_), PathList{first.toStdString()});
    QCOMPARE(table()->rowCount(), 1);
  }

  void rows_cannot_be_dragged_outside_the_manual_mode() {
    open_manual_window();
    // Queued before the sort change, so that a message box opened during that change finds its
    // answer.
    ui_->message_box_answers.push_back(ScriptedModalUi::press(QMessageBox::Yes));
    combo(*window_, "sort_combo")->setCurrentIndex(combo(*window_, "sort_combo")->findText("Date"));
    QCOMPARE(table()->dragDropMode(), QAbstractItemView::NoDragDrop);
    QVERIFY(!drop(table(), 0, row_centre(table(), 2)).has_value());
    QCOMPARE(cell_names(table()), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
  }

  // A target of -1 means the empty space under the last row. The moved row ends at the target's
  // index in both directions: a from 0 onto 2 gives b, c, a, d, and d from 3 onto 1 gives a, d, b,
  // c.
  void dragging_moves_one_row_and_reorders_the_project_data() {
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("a onto c") << 0 << 2 << QStringList{"b.jpg", "c.jpg", "a.jpg", "d.jpg"};
    QTest::newRow("d onto b") << 3 << 1 << QStringList{"a.jpg", "d.jpg", "b.jpg", "c.jpg"};
    QTest::newRow("b below the rows") << 1 << -1 << QStringList{"a.jpg", "c.jpg", "d.jpg", "b.jpg"};
  }

  void dragging_moves_one_row_and_reorders_the_project() {
    QFETCH(int, source);
    QFETCH(int, target);
    QFETCH(QStringList, expected);
    open_manual_window();
    // Read before the drop, since afterwards this row holds another image.
    const std::string moved_path = table()->path_at_row(source).value();
    RenderLog renders(*window_);
    CoutCapture out;

    // For -1 the point lies 5 pixels above the viewport's bottom edge, well below four rows in a
    // window this tall.
    const QPoint position = target >= 0 ? row_centre(table(), target) : QPoint(20, table()->viewport()->height() - 5);
    table()->selectRow(source);
    // The drop is accepted yet reports IgnoreAction. In Qt's item views a drag that ends as
    // MoveAction makes the source remove its dragged rows, which would lose the row just moved.
    QCOMPARE(drop(table(), source, position), std::optional<Qt::DropAction>(Qt::IgnoreAction));
    std::vector<std::string> names;
    for (const QString& name : expected) names.push_back(name.toStdString());
    QCOMPARE(row_names(table()), names);
    QCOMPARE(cell_names(table()), names);
    QVERIFY(!table()->_drag_row_index.has_value());

    // The project follows once the deferred reorder has run, with exactly one render.
    QCOMPARE(renders.count(), 0);
    // QTRY_COMPARE runs the event loop while it waits, which lets the deferred reorder happen.
    QTRY_COMPARE(renders.count(), 1);
    QCOMPARE(file_names(image_paths(*window_)), names);
    QVERIFY(out.text().find("on_table_rows_reordered") == std::string::npos);  // no debugging line

    // Exactly the moved row is selected, and its buttons still act on its image.
    const int new_row = static_cast<int>(expected.indexOf(QString::fromStdString(file_name_of(moved_path))));
    const QModelIndexList selected = table()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected[0].row(), new_row);
    click_row_button(table(), new_row, RowButton::rotate_cw);
    QCOMPARE(project(*window_).image_rotations.size(), std::size_t(1));
    QVERIFY(project(*window_).image_rotations.contains(moved_path));
  }

  // Here -1 as target again means below the rows, while -1 as source means no recorded drag row.
  void drops_that_move_nothing_change_nothing_data() {
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");
    QTest::newRow("onto itself") << 2 << 2;
    QTest::newRow("last row below the rows") << 3 << -1;
    QTest::newRow("no drag from this list") << -1 << 1;
  }

  void drops_that_move_nothing_change_nothing() {
    QFETCH(int, source);
    QFETCH(int, target);
    open_manual_window();
    const PathList before = image_paths(*window_);
    QSignalSpy moves(table()->model(), &QAbstractItemModel::rowsMoved);
    QSignalSpy rebuilds(table()->model(), &QAbstractItemModel::modelReset);
    RenderLog renders(*window_);
    const QPoint position = target >= 0 ? row_centre(table(), target) : QPoint(20, table()->viewport()->height() - 5);
    // The drop is still accepted; it just has no effect.
    QVERIFY(drop(table(), source >= 0 ? std::optional<int>(source) : std::nullopt, position).has_value());
    // Gives a wrongly scheduled reorder time to run, without which the zero counts below would
    // prove little.
    QTest::qWait(20);
    QCOMPARE(renders.count(), 0);
    QCOMPARE(image_paths(*window_), before);
    QCOMPARE(cell_names(table()), file_names(before));
    QCOMPARE(moves.count() + rebuilds.count(), 0);
  }

  void ten_thousand_rows_make_no_widgets_and_keep_their_buttons() {
    open_manual_window();
    // Baseline for the later comparisons: a widget created per row or per button would raise this
    // count.
    const int widgets_for_four_rows = static_cast<int>(table()->findChildren<QWidget*>().size());
    PathList many;
    // Only paths are made up; no image files are written for them. Entry i is named i.jpg, so a
    // row number and its file name can be checked against each other.
    for (int i = 0; i < 10000; ++i) many.push_back(dir_.path().toStdString() + "/many/" + std::to_string(i) + ".jpg");
    Project with_many = project(*window_);
    with_many.image_paths = many;
    window_->model().change(with_many, QStringLiteral("Add Images"));
    QCOMPARE(table()->rowCount(), 10000);
    QCOMPARE(static_cast<int>(table()->findChildren<QWidget*>().size()), widgets_for_four_rows);

    // Far down the list the buttons still act on their own row's image, and a drag still moves
    // one row there.
    QCOMPARE(row_names(table())[9876], std::string("9876.jpg"));
    click_row_button(table(), 9876, RowButton::rotate_ccw);
    QCOMPARE(project(*window_).image_rotations.size(), std::size_t(1));
    QVERIFY(project(*window_).image_rotations.contains(many[9876]));
    QCOMPARE(static_cast<int>(table()->findChildren<QWidget*>().size()), widgets_for_four_rows);

    // Brings rows 9990 and 9992 into the viewport, so that the drop position is a real point on
    // screen.
    table()->scrollTo(table()->model()->index(9990, 0));
    table()->selectRow(9990);
    QVERIFY(drop(table(), 9990, row_centre(table(), 9992)).has_value());
    // Moving 9990 onto 9992 shifts 9991 and 9992 up by one, so index 9990 then holds many[9991].
    // The unchanged size shows that no path was lost or doubled.
    QTRY_COMPARE(image_paths(*window_)[9992], many[9990]);
    QCOMPARE(image_paths(*window_)[9990], many[9991]);
    QCOMPARE(image_paths(*window_).size(), many.size());
  }
};

QTEST_MAIN(ImageTableTest)
#include "image_table_test.moc"
