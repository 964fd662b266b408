// The page you see is the page you print: the preview (cold, and warm from the preview store after
// a restart or an undone removal), the PNG export and a print to a PDF file carry the same
// captions and the same photo sizes; a photo gone since it was added leaves its cell empty and
// is named in the status.
// The photo fixtures bring in glib, whose "signals" Qt defines as a keyword: they come first.
#include "core/tagged_exif.h"

#include "app/main_window.h"
#include "core/image/thumbnail_store.h"
#include "core/project/project.h"
#include "core/render/grid_generator.h"
#include "support/scripted_modal_ui.h"
#include "support/test_env.h"
#include "support/window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

using namespace tabulon;
using namespace tabulon::testing;

namespace {

constexpr std::array<std::uint8_t, 3> kRed{210, 40, 40};
constexpr std::array<std::uint8_t, 3> kBlue{40, 40, 210};

// Where ink of one kind lies on a page, in pixels.
struct Box {
  int left = INT_MAX;
  int top = INT_MAX;
  int right = -1;
  int bottom = -1;
  bool empty() const { return right < 0; }
  void add(int x, int y) {
    left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
  }
};

QString describe(const Box& box) {
  return QStringLiteral("(%1,%2)-(%3,%4)").arg(box.left).arg(box.top).arg(box.right).arg(box.bottom);
}

// Equal within what resampling and a PDF's picture compression move an edge.
bool close(const Box& a, const Box& b, int tolerance = 4) {
  return !a.empty() && !b.empty() && std::abs(a.left - b.left) <= tolerance && std::abs(a.top - b.top) <= tolerance &&
         std::abs(a.right - b.right) <= tolerance && std::abs(a.bottom - b.bottom) <= tolerance;
}

// The photo (red or blue), and the captions' dark grey ink, between columns x0 and x1.
struct CellInk {
  Box photo;
  Box caption;
};

CellInk ink(const QImage& page, int x0, int x1, bool red_only = false) {
  const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
  const auto near = [](int r, int g, int b, const std::array<std::uint8_t, 3>& colour) {
    return std::abs(r - colour[0]) < 40 && std::abs(g - colour[1]) < 40 && std::abs(b - colour[2]) < 40;
  };
  CellInk found;
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar* row = rgb.constScanLine(y);
    for (int x = x0; x < std::min(x1, rgb.width()); ++x) {
      const int r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
      if (near(r, g, b, kRed) || (!red_only && near(r, g, b, kBlue)))
        found.photo.add(x, y);
      else if (std::max({r, g, b}) < 110 && std::max({r, g, b}) - std::min({r, g, b}) < 40)
        found.caption.add(x, y);
    }
  }
  return found;
}

}  // namespace

class PageEquivalenceTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QDir root() const { return QDir(dir_.path()); }

  // A flat photo carrying a real camera's EXIF block (camera, lens, exposure, aperture, ISO).
  QString tagged_photo(const QString& name, const std::array<std::uint8_t, 3>& colour, int width, int height) {
    const std::string path = root().filePath(name).toStdString();
    fixtures::write_bytes(path, fixtures::jpeg_bytes(fixtures::make_rgb(width, height, [&](int, int) { return colour; }),
                                                     false, fixtures::tagged_jpeg_exif_block()));
    return QString::fromStdString(path);
  }

  // The phone photo is smaller than its cell, the camera photo larger; landscape 2×2 cells are
  // under the store's largest previews, so a second session draws them from there.
  void set_up(MainWindow& window, ScriptedModalUi& ui, const QStringList& photos) {
    choose_images(window, ui, photos);
    combo(window, "paper_size_combo")->setCurrentIndex(combo(window, "paper_size_combo")->findText(KEY_SIZE_A4_LANDSCAPE));
    combo(window, "image_layout_combo")->setCurrentIndex(combo(window, "image_layout_combo")->findText(KEY_LAYOUT_2x2));
    Project next = window.model().project();
    next.caption.text_template = "{camera}\n{exposure} {aperture} ISO {iso}\n{lens}";
    window.model().change(next, QStringLiteral("Caption"));
    wait_for_background(window);
  }

  static QImage previewed(MainWindow& window) {
    wait_for_background(window);
    return window.preview().rendered_pages().value(1).toImage();
  }

  QImage exported_png(MainWindow& window, ScriptedModalUi& ui, const QString& name) {
    combo(window, "export_type_combo")->setCurrentIndex(combo(window, "export_type_combo")->findText("PNG"));
    ui.save_file_name_answers.push_back(root().filePath(name));
    window.export_files();
    return QImage(root().filePath(name));
  }

  // Printed through the window's print path to a PDF file, read back at 300 dpi.
  QImage printed(MainWindow& window, ScriptedModalUi& ui, const QString& name) {
    const QString pdf = root().filePath(name);
    ui.dialog_answers.push_back([pdf](QDialog& dialog) {
      QPrinter* printer = static_cast<QPrintDialog&>(dialog).printer();
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(pdf);
      return int(QDialog::Accepted);
    });
    window.print_pages();
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                    pdf, root().filePath(name + ".raster")});
    pdftoppm.waitForFinished(60000);
    return QImage(root().filePath(name + ".raster.png"));
  }

  // Both cells of `page` against those of `reference`: same photo boxes, same caption boxes.
  static void same_page(const QImage& page, const QImage& reference, const char* what) {
    QVERIFY2(!page.isNull(), what);
    // A PDF page read back at 300 dpi may round to a pixel more.
    QVERIFY2(std::abs(page.width() - reference.width()) <= 2 && std::abs(page.height() - reference.height()) <= 2, what);
    const int middle = reference.width() / 2;
    for (const auto& [x0, x1] : {std::pair(0, middle), std::pair(middle, reference.width())}) {
      const CellInk expected = ink(reference, x0, x1);
      const CellInk actual = ink(page, x0, x1);
      QVERIFY2(close(actual.photo, expected.photo),
               qPrintable(QStringLiteral("%1 photo %2 vs %3").arg(what, describe(actual.photo), describe(expected.photo))));
      QVERIFY2(close(actual.caption, expected.caption),
               qPrintable(QStringLiteral("%1 caption %2 vs %3")
                              .arg(what, describe(actual.caption), describe(expected.caption))));
    }
  }

 private Q_SLOTS:
  void init() { prepare_test_environment(); }

  void preview_export_and_print_agree() {
    const QStringList photos{tagged_photo("phone.jpg", kRed, 800, 533), tagged_photo("camera.jpg", kBlue, 2400, 1600)};
    QImage cold;
    {
      ScriptedModalUi ui;
      MainWindow window(&ui);
      set_up(window, ui, photos);
      const GridOptions options = render_options(window.model().project());
      const int cell = grid_page_geometry(to_paths(photos), options).img_cell_size;
      QVERIFY2(cell > 800 && cell <= 1024, qPrintable(QString::number(cell)));
      cold = previewed(window);
      QCOMPARE(cold.size(), QSize(3508, 2480));
      // The phone photo at its own size, the camera's at the cell's, each with three caption lines.
      const CellInk phone = ink(cold, 0, cold.width(), true);
      QCOMPARE(phone.photo.right - phone.photo.left + 1, 800);
      QVERIFY(phone.caption.bottom - phone.caption.top > 60);

      same_page(exported_png(window, ui, "out.png"), cold, "export");
      QCOMPARE(status_text(window), "Exported to " + root().filePath("out.png") + " successfully!");
      same_page(printed(window, ui, "print.pdf"), cold, "print");
      QCOMPARE(status_text(window), QStringLiteral("Printed 1 pages."));
    }

    // A second session: the same project, its previews now served by the store.
    preview_store()->finish_writes();
    QVERIFY(preview_store()->find(photos[1].toStdString(), 1000));
    ScriptedModalUi ui;
    MainWindow window(&ui);
    set_up(window, ui, photos);
    same_page(previewed(window), cold, "warm preview");

    // A removal undone brings the photo back through the store.
    window.remove_image_by_path(photos[1].toStdString());
    wait_for_background(window);
    child<QAction>(window, "undo_action")->trigger();
    same_page(previewed(window), cold, "preview after an undone removal");
  }

  void a_photo_gone_since_it_was_added_leaves_its_cell_empty_and_is_named() {
    const QStringList photos{tagged_photo("phone.jpg", kRed, 800, 533), tagged_photo("camera.jpg", kBlue, 2400, 1600)};
    ScriptedModalUi ui;
    MainWindow window(&ui);
    set_up(window, ui, photos);
    // Exported once, so its thumbnails are held for the next export.
    exported_png(window, ui, "first.png");
    QVERIFY(QFile::rename(photos[0], root().filePath("renamed.jpg")));

    const QImage page = exported_png(window, ui, "second.png");
    QCOMPARE(status_text(window), "Exported to " + root().filePath("second.png") +
                                      ", but 1 of 2 photos could not be placed (missing or unreadable): phone.jpg");
    QVERIFY(ink(page, 0, page.width(), true).photo.empty());
    QVERIFY(!ink(page, 0, page.width()).photo.empty());

    const QImage print = printed(window, ui, "print.pdf");
    QCOMPARE(status_text(window),
             QStringLiteral("Printed 1 pages, but 1 of 2 photos could not be placed (missing or unreadable): phone.jpg"));
    QVERIFY(ink(print, 0, print.width(), true).photo.empty());
    QVERIFY(!ink(print, 0, print.width()).photo.empty());
  }
};

QTEST_MAIN(PageEquivalenceTest)
#include "page_equivalence_test.moc"
