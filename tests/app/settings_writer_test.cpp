// The window's settings are written to disk by a thread of their own, never by the GUI thread
// (a write ends with an fsync, which on a busy disk took tens of milliseconds).
#include "app/settings_writer.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace tabulon;

namespace {

// A settings format that notes which thread writes it.
QMutex written_mutex;
QList<QThread*> writers;
QSettings::SettingsMap last_written;

bool read_map(QIODevice& device, QSettings::SettingsMap& map) {
  QDataStream in(&device);
  in >> map;
  return in.status() == QDataStream::Ok || device.size() == 0;
}

bool write_map(QIODevice& device, const QSettings::SettingsMap& map) {
  {
    const QMutexLocker lock(&written_mutex);
    writers << QThread::currentThread();
    last_written = map;
  }
  QDataStream out(&device);
  out << map;
  return out.status() == QDataStream::Ok;
}

}  // namespace

class SettingsWriterTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void changes_are_written_on_the_writers_thread() {
    const QSettings::Format format = QSettings::registerFormat(QStringLiteral("probe"), read_map, write_map);
    QTemporaryDir dir;
    QSettings settings(dir.filePath("settings.probe"), format);
    {
      SettingsWriter writer(settings);
      settings.setValue(QStringLiteral("last_folder"), QStringLiteral("/photos/trip"));
      const auto written = [] {
        const QMutexLocker lock(&written_mutex);
        return last_written.value(QStringLiteral("last_folder")).toString() == QLatin1String("/photos/trip");
      };
      QVERIFY(QTest::qWaitFor(written));
      const QMutexLocker lock(&written_mutex);
      QVERIFY(!writers.isEmpty());
      for (QThread* thread : writers) QVERIFY(thread != QThread::currentThread());
    }
    // What changes after the writer has gone is written by the settings themselves, as before.
    settings.setValue(QStringLiteral("zoom"), 150);
    settings.sync();
    const QMutexLocker lock(&written_mutex);
    QCOMPARE(last_written.value(QStringLiteral("zoom")).toInt(), 150);
    QCOMPARE(last_written.value(QStringLiteral("last_folder")).toString(), QStringLiteral("/photos/trip"));
  }
};

QTEST_GUILESS_MAIN(SettingsWriterTest)
#include "settings_writer_test.moc"
