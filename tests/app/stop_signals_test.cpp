// INT, TERM and HUP stop the window's export as they stop tabulon-render's, in a process of its
// own (stop_signal_probe) that signals itself in the middle of an export.
#include "core/project/project_file.h"
#include "support/test_env.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace tabulon;

class StopSignalsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { testing::prepare_test_environment(); }

  void a_signal_stops_the_export_keeps_finished_files_and_the_work_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("PDF, TERM") << "PDF" << int(SIGTERM) << QStringList();
    QTest::newRow("TIFF, INT") << "TIFF" << int(SIGINT) << QStringList();
    QTest::newRow("JPG, HUP") << "JPG" << int(SIGHUP) << QStringList({"prints_1.jpg", "prints_2.jpg"});
  }

  void a_signal_stops_the_export_keeps_finished_files_and_the_work() {
    QFETCH(QString, format);
    QFETCH(int, signal);
    QFETCH(QStringList, left);
    QFile::remove(TEMP_PROJECT_PATH);
    QTemporaryDir photos, out;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedChannels);
    probe.start(QStringLiteral(TABULON_TEST_APP_DIR "/tests/stop_signal_probe"),
                {photos.path(), out.path(), format, QString::number(signal)});
    QVERIFY(probe.waitForFinished(120000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 128 + signal);
    // Hidden entries too: an unfinished file would show here.
    const QStringList entries =
        QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(entries, left);
    // The photos added and not saved are kept for the next start.
    const std::optional<SettingsRecord> kept = read_temporary_project_file(TEMP_PROJECT_PATH);
    QVERIFY(kept.has_value());
    QFile::remove(TEMP_PROJECT_PATH);
  }
};

QTEST_MAIN(StopSignalsTest)
#include "stop_signals_test.moc"
