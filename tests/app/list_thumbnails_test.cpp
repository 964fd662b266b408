// The list's pictures: an EXIF preview is shown at once, even while a page is being made; a photo
// that needs a decode waits until the page is done.
// The fixtures bring in libvips' GLib headers, which must come before Qt's keyword macros.
#include "core/exif_preview_fixture.h"
#include "core/image_fixtures.h"

#include "app/list_thumbnails.h"
#include "support/test_env.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace tabulon {
namespace {

using namespace fixtures;

// The colour at the centre of an icon's picture.
QColor centre(const QIcon& icon) {
  const QImage image = icon.pixmap(ListThumbnails::SIDE).toImage();
  return image.pixelColor(image.width() / 2, image.height() / 2);
}

class ListThumbnailsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { testing::prepare_test_environment(); }

  void previews_come_at_once_and_decodes_wait_while_held() {
    QTemporaryDir dir;
    const auto write = [&dir](const char* name, const Bytes& bytes) {
      const fs::path path = fs::path(dir.path().toStdString()) / name;
      write_bytes(path, bytes);
      return path.string();
    };
    const Bytes blue_preview = jpeg_bytes(make_rgb(160, 120, [](int, int) { return std::array<std::uint8_t, 3>{0, 0, 255}; }));
    const std::string with_preview =
        write("with_preview.jpg", jpeg_bytes(make_rgb(1200, 900, [](int, int) { return std::array<std::uint8_t, 3>{255, 0, 0}; }),
                                             false, exif_block_with_preview("2024:06:10 09:30:00", blue_preview)));
    const std::string plain =
        write("plain.jpg", jpeg_bytes(make_rgb(1200, 900, [](int, int) { return std::array<std::uint8_t, 3>{0, 255, 0}; })));

    ListThumbnails pictures;
    QSignalSpy ready(&pictures, &ListThumbnails::ready);
    pictures.set_held(true);
    QVERIFY(pictures.icon(with_preview).isNull());
    QVERIFY(pictures.icon(plain).isNull());
    QTRY_VERIFY(!pictures.icon(with_preview).isNull());
    QCOMPARE(centre(pictures.icon(with_preview)).blue() > 200, true);  // the EXIF preview

    // Held: the plain photo is not decoded.
    QTest::qWait(300);
    QVERIFY(pictures.icon(plain).isNull());
    QVERIFY(pictures.busy());

    pictures.set_held(false);
    QTRY_VERIFY(!pictures.icon(plain).isNull());
    QCOMPARE(centre(pictures.icon(plain)).green() > 200, true);
    QVERIFY(!pictures.busy());
  }
};

}  // namespace
}  // namespace tabulon

QTEST_MAIN(tabulon::ListThumbnailsTest)
#include "list_thumbnails_test.moc"
