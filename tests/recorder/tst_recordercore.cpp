// The recorder's pieces that need no port: its command line, the lines it
// writes, the summary, and the capture format read back through the same
// sampling rule as the live path.

#include "capturereplay.h"
#include "mqttoutput.h"
#include "publishqueue.h"
#include "readingsummary.h"
#include "recorderoptions.h"
#include "recordoutput.h"
#include "ticksampler.h"

#include "decoder/frameencoder.h"
#include "link/capturereader.h"
#include "link/capturewriter.h"
#include "tests/testfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

using CaptureEvents = QList<QPair<qint64, QByteArray>>;

namespace {

QByteArray frameShowing(const char *digits, const char *unit = "V", bool negative = false)
{
    MeterDisplay display;
    display.digits = QString::fromUtf8(digits);
    display.unit = QString::fromUtf8(unit);
    display.dc = true;
    display.autoRange = true;
    display.minus = negative;
    QByteArray frame;
    encodeFrame(display, &frame);
    return frame;
}

RecordedReading recorded(qint64 n, const QByteArray &frame)
{
    const std::optional<MeterReading> reading = MeterReading::fromFrame(frame);
    Q_ASSERT(reading);
    return RecordedReading{n, QDateTime(QDate(2026, 12, 7), QTime(9, 47, 28, 412), Qt::OffsetFromUTC, 3600),
                           *reading};
}

// Writes the events to a capture: "rx:<hex>", "tick", "lost:<reason>", "close:<reason>", each at its ms.
QString writeCapture(const QString &folder, const CaptureEvents &events)
{
    const QString path = folder + QStringLiteral("/capture.txt");
    CaptureWriter writer;
    writer.open(path, QDateTime(QDate(2026, 12, 7), QTime(9, 0), Qt::OffsetFromUTC, 3600), 100,
                QStringLiteral("/dev/ttyUSB0"));
    for (const auto &event : events) {
        const QByteArray &what = event.second;
        if (what == "tick")
            writer.tick(event.first);
        else if (what.startsWith("rx:"))
            writer.received(event.first, QByteArray::fromHex(what.mid(3)));
        else if (what.startsWith("lost:"))
            writer.lost(event.first, QString::fromUtf8(what.mid(5)));
        else if (what.startsWith("close:"))
            writer.closed(event.first, QString::fromUtf8(what.mid(6)));
    }
    writer.close();
    return path;
}

// What an offline decode of the capture writes as JSON lines, one text per reading or gap.
QStringList replayed(const QString &capture, int intervalMs = 0)
{
    QTemporaryFile out;
    out.open();
    std::FILE *stream = std::fopen(QFile::encodeName(out.fileName()).constData(), "w");
    RecordOutput output;
    output.open(QString(), RecorderOptions::Format::Jsonl, stream);
    QString error;
    const CaptureReplay::Result result = CaptureReplay::run({capture, intervalMs, 0, 0}, &output, &error);
    std::fclose(stream);
    if (result != CaptureReplay::Result::Done)
        return {QStringLiteral("error: ") + error};
    QStringList lines;
    for (const QByteArray &line : out.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        lines << (object.contains("event") ? QStringLiteral("gap %1").arg(object["reason"].toString())
                                           : QStringLiteral("%1 %2").arg(object["n"].toInt())
                                                 .arg(object["text"].toString()));
    }
    return lines;
}

} // namespace

class tst_RecorderCore : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::addColumn<QString>("outcome"); // port|file|format|interval|count|duration

        QTest::newRow("a port alone records text every second")
            << QStringList{"/dev/ttyUSB0"} << "" << "/dev/ttyUSB0||text|1000|0|0";
        QTest::newRow("a tenth of a second is the shortest interval")
            << QStringList{"p", "--interval", "0.1"} << "" << "p||text|100|0|0";
        QTest::newRow("an interval under a tenth is refused")
            << QStringList{"p", "--interval", "0.05"} << "--interval" << "";
        QTest::newRow("an interval that is no number is refused")
            << QStringList{"p", "-i", "fast"} << "--interval" << "";
        QTest::newRow("count and duration end the run")
            << QStringList{"p", "--count", "5", "--duration", "8h"} << "" << "p||text|1000|5|28800000";
        QTest::newRow("a count of zero is refused") << QStringList{"p", "-n", "0"} << "--count" << "";
        QTest::newRow("a plain duration is seconds")
            << QStringList{"p", "--duration", "90"} << "" << "p||text|1000|0|90000";
        QTest::newRow("a duration in fractions of a minute")
            << QStringList{"p", "--duration", "1.5m"} << "" << "p||text|1000|0|90000";
        QTest::newRow("a duration in days")
            << QStringList{"p", "--duration", "2d"} << "" << "p||text|1000|0|172800000";
        QTest::newRow("a zero duration is refused") << QStringList{"p", "--duration", "0s"} << "--duration" << "";
        QTest::newRow("a negative duration is refused") << QStringList{"p", "--duration=-5m"} << "--duration" << "";
        QTest::newRow("a suffix alone is refused") << QStringList{"p", "--duration", "h"} << "--duration" << "";
        QTest::newRow("a duration without a known suffix is refused")
            << QStringList{"p", "--duration", "3w"} << "--duration" << "";
        QTest::newRow("--output - puts CSV on standard output")
            << QStringList{"p", "--output", "-"} << "" << "p||csv|1000|0|0";
        QTest::newRow("--output - with another format is refused")
            << QStringList{"p", "-o", "-", "--format", "jsonl"} << "--output -" << "";
        QTest::newRow("a file and JSON lines on standard output")
            << QStringList{"p", "-o", "a.csv", "-f", "jsonl"} << "" << "p|a.csv|jsonl|1000|0|0";
        QTest::newRow("--quiet leaves standard output empty")
            << QStringList{"p", "-q", "-o", "a.csv"} << "" << "p|a.csv|none|1000|0|0";
        QTest::newRow("an unknown format is refused") << QStringList{"p", "-f", "xml"} << "--format" << "";
        QTest::newRow("no port is refused") << QStringList{} << "missing port" << "";
        QTest::newRow("two ports are refused") << QStringList{"p", "q"} << "one port" << "";
        QTest::newRow("an unknown option is refused") << QStringList{"p", "--colour"} << "colour" << "";
        QTest::newRow("a replay takes no port")
            << QStringList{"--replay", "c.cap", "p"} << "--replay" << "";
        QTest::newRow("a replay does not capture")
            << QStringList{"--replay", "c.cap", "--raw", "d.cap"} << "--raw" << "";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QFETCH(QString, outcome);

        QString message;
        const std::optional<RecorderOptions> options =
            RecorderOptions::parse(QStringList{"ravelo-record"} + arguments, &message);
        if (!error.isEmpty()) {
            QVERIFY(!options);
            QVERIFY2(message.contains(error), qPrintable(message));
            return;
        }
        QVERIFY2(options, qPrintable(message));
        const char *formats[] = {"text", "csv", "jsonl", "none"};
        QCOMPARE(QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(options->port, options->outputFile, formats[int(options->format)])
                     .arg(options->intervalMs).arg(options->count).arg(options->durationMs),
                 outcome);
    }

    // The JSON line is valid JSON and carries what the reading shows.
    void jsonLines_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value"); // invalid: null
        QTest::addColumn<QString>("unit");

        QTest::newRow("a plain reading has its number")
            << frameShowing("3.446") << "3.446" << QVariant(3.446) << "V";
        QTest::newRow("a negative reading keeps its sign")
            << frameShowing("0.512", "V", true) << "-0.512" << QVariant(-0.512) << "V";
        QTest::newRow("an overload has no number") << frameShowing("0.L") << "0.L" << QVariant() << "V";
        QTest::newRow("the ohm sign survives") << frameShowing("1.000", "kΩ") << "1.000" << QVariant(1.0) << "kΩ";
    }

    void jsonLines()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        QFETCH(QString, unit);

        QJsonParseError error;
        const QJsonObject line = QJsonDocument::fromJson(RecordOutput::jsonLine(recorded(42, frame)), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(line["n"].toInt(), 42);
        QCOMPARE(line["time"].toString(), QStringLiteral("2026-12-07T09:47:28.412+01:00"));
        QCOMPARE(line["text"].toString(), text);
        QCOMPARE(line["value"].isNull(), !value.isValid());
        if (value.isValid())
            QCOMPARE(line["value"].toDouble(), value.toDouble());
        QCOMPARE(line["unit"].toString(), unit);
        QVERIFY(line["flags"].toArray().contains(QStringLiteral("AUTO")));
    }

    void mqttTargets_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("outcome"); // tls|host|port|user|reading topic, or a part of the error

        const QStringList port{"/dev/ttyUSB0"};
        QTest::newRow("a plain broker")
            << port + QStringList{"--mqtt", "mqtt://broker/lab", "--name", "m1"}
            << "plain|broker|1883||lab/m1/reading";
        QTest::newRow("TLS, a user, a port, a prefix of two levels")
            << port + QStringList{"--mqtt", "mqtts://ann@broker.example:9883/lab/bench/", "--name", "m1",
                                  "--mqtt-ca", "ca.pem", "--mqtt-password-file", "pw"}
            << "tls|broker.example|9883|ann|lab/bench/m1/reading";
        QTest::newRow("TLS on its own port, no prefix")
            << port + QStringList{"--mqtt", "mqtts://broker", "--name", "m1"} << "tls|broker|8883||m1/reading";
        QTest::newRow("the meter named after the host and port")
            << port + QStringList{"--mqtt", "mqtt://broker/lab"}
            << QStringLiteral("plain|broker|1883||lab/%1-ttyUSB0/reading")
                   .arg(QSysInfo::machineHostName().section('.', 0, 0));
        QTest::newRow("a password on the command line is refused")
            << port + QStringList{"--mqtt", "mqtt://ann:secret@broker/lab"} << "RAVELO_MQTT_PASSWORD";
        QTest::newRow("another scheme is refused") << port + QStringList{"--mqtt", "http://broker/lab"} << "--mqtt wants";
        QTest::newRow("a wildcard in the prefix is refused")
            << port + QStringList{"--mqtt", "mqtt://broker/lab/+"} << "'+'";
        QTest::newRow("a wildcard in the name is refused")
            << port + QStringList{"--mqtt", "mqtt://broker/lab", "--name", "a/b"} << "--name wants";
        QTest::newRow("a certificate authority without TLS is refused")
            << port + QStringList{"--mqtt", "mqtt://broker/lab", "--mqtt-ca", "ca.pem"} << "mqtts://";
        QTest::newRow("a password file without a user is refused")
            << port + QStringList{"--mqtt", "mqtt://broker/lab", "--mqtt-password-file", "pw"} << "needs a user";
        QTest::newRow("--name without --mqtt is refused") << port + QStringList{"--name", "m1"} << "goes with --mqtt";
    }

    void mqttTargets()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, outcome);

        QString error;
        const std::optional<RecorderOptions> options =
            RecorderOptions::parse(QStringList{"ravelo-record"} + arguments, &error);
        if (!outcome.contains('|')) {
            QVERIFY(!options);
            QVERIFY2(error.contains(outcome), qPrintable(error));
            return;
        }
        QVERIFY2(options && options->mqtt, qPrintable(error));
        const MqttTarget &target = *options->mqtt;
        QCOMPARE(QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(target.tls ? "tls" : "plain", target.host)
                     .arg(target.port)
                     .arg(target.user, target.topic("reading")),
                 outcome);
    }

    // What the broker gets for a reading: the JSON line's fields, then its
    // number, the run and the value in the unit without prefix.
    void mqttReadingObjects_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QVariant>("baseValue"); // invalid: null
        QTest::addColumn<QString>("baseUnit");

        QTest::newRow("megohms in ohms") << frameShowing("2.190", "MΩ") << QVariant(2190000.0) << "Ω";
        QTest::newRow("millivolts in volts, with the sign")
            << frameShowing("512.3", "mV", true) << QVariant(-0.5123) << "V";
        QTest::newRow("microamperes in amperes") << frameShowing("25.00", "uA") << QVariant(0.000025) << "A";
        QTest::newRow("a unit without prefix stays") << frameShowing("3.446") << QVariant(3.446) << "V";
        QTest::newRow("an overload has no value") << frameShowing("0.L", "kΩ") << QVariant() << "Ω";
    }

    void mqttReadingObjects()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QVariant, baseValue);
        QFETCH(QString, baseUnit);

        const RecordedReading reading = recorded(42, frame);
        const QByteArray json = MqttOutput::readingJson(reading, "run-1");
        // The JSON line's own text, word for word, then the additions.
        QByteArray line = RecordOutput::jsonLine(reading);
        line.chop(1);
        QVERIFY2(json.startsWith(line + ",\"seq\":42,\"run\":\"run-1\",\"base_value\":"), json.constData());
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        QCOMPARE(object["base_unit"].toString(), baseUnit);
        QCOMPARE(object["base_value"].isNull(), !baseValue.isValid());
        if (baseValue.isValid())
            QCOMPARE(object["base_value"].toDouble(), baseValue.toDouble());
        // No trace of the multiplication's rounding in the text.
        QVERIFY2(!json.contains("9999") && !json.contains("0000001"), json.constData());
    }

    // The queue gives its items back as they came, each once, and lets go of
    // them only when the broker has them and everything before them.
    void publishQueueOrder()
    {
        PublishQueue queue(100);
        const QList<QByteArray> frames{frameShowing("1.000"), frameShowing("2.500", "kΩ"),
                                       frameShowing("0.L", "MΩ"), frameShowing("512.3", "mV", true)};
        for (int i = 0; i < frames.size(); ++i) {
            queue.pushReading(recorded(i + 1, frames[i]));
            if (i == 1)
                queue.pushEvent("{\"event\":\"gap\"}");
        }
        QList<PublishQueue::Item> items;
        while (std::optional<PublishQueue::Item> item = queue.takeNext())
            items << *item;
        QCOMPARE(items.size(), 5);
        QCOMPARE(queue.waiting(), 0);
        QCOMPARE(items[2].kind, PublishQueue::Item::Kind::Event);
        QCOMPARE(items[2].event, QByteArray("{\"event\":\"gap\"}"));
        // A reading comes back whole: the same JSON as the one put in.
        const QList<int> readingItems{0, 1, 3, 4};
        for (int i = 0; i < frames.size(); ++i) {
            const PublishQueue::Item &item = items[readingItems[i]];
            QCOMPARE(item.kind, PublishQueue::Item::Kind::Reading);
            QCOMPARE(item.reading.reading, recorded(i + 1, frames[i]).reading);
            QCOMPARE(RecordOutput::jsonLine(item.reading), RecordOutput::jsonLine(recorded(i + 1, frames[i])));
        }
        // Acknowledged out of order: nothing leaves before the first does.
        queue.acknowledge(items[1].ticket);
        queue.acknowledge(items[2].ticket);
        QCOMPARE(queue.size(), 5);
        queue.acknowledge(items[0].ticket);
        QCOMPARE(queue.size(), 2);
        queue.acknowledge(items[0].ticket); // once more: nothing
        QCOMPARE(queue.size(), 2);
        // Handed back (the client refused it): it comes again.
        queue.pushReading(recorded(5, frames[0]));
        QCOMPARE(queue.takeNext()->reading.n, 5);
        queue.untake();
        QCOMPARE(queue.takeNext()->reading.n, 5);
    }

    // A full queue drops its oldest items not handed out, and a note in their
    // place says which and how many; what was handed out stays.
    void publishQueueOverflow()
    {
        const QByteArray frame = frameShowing("1.000");
        PublishQueue queue(10);
        for (int n = 1; n <= 3; ++n)
            queue.pushReading(recorded(n, frame));
        const qint64 inFlight = queue.takeNext()->ticket; // reading 1 is with the broker
        for (int n = 4; n <= 25; ++n) {
            queue.pushReading(recorded(n, frame));
            if (n == 6)
                queue.pushEvent("{\"event\":\"gap\"}");
        }
        QCOMPARE(queue.size(), 10);
        // 25 readings and a gap: reading 1, the note and the last 8 readings kept.
        QCOMPARE(queue.droppedTotal(), 17);
        queue.acknowledge(inFlight);
        const std::optional<PublishQueue::Item> note = queue.takeNext();
        QCOMPARE(note->kind, PublishQueue::Item::Kind::Dropped);
        QCOMPARE(note->dropped.readings, 16);
        QCOMPARE(note->dropped.events, 1);
        QCOMPARE(note->dropped.firstSeq, 2);
        QCOMPARE(note->dropped.lastSeq, 17);
        qint64 expected = 18;
        while (std::optional<PublishQueue::Item> item = queue.takeNext())
            QCOMPARE(item->reading.n, expected++);
        QCOMPARE(expected, 26);
        const QJsonObject event = QJsonDocument::fromJson(
            MqttOutput::droppedJson(note->dropped, QDateTime::currentDateTime())).object();
        QCOMPARE(event["event"].toString(), QStringLiteral("dropped"));
        QCOMPARE(event["readings"].toInt(), 16);
        QCOMPARE(event["first_seq"].toInt(), 2);
    }

    void textAndGapLines()
    {
        QCOMPARE(RecordOutput::textLine(recorded(42, frameShowing("3.446"))),
                 QStringLiteral("  42  2026-12-07 09:47:28  DC  3.446 V  AUTO DC"));
        const QJsonObject gap =
            QJsonDocument::fromJson(RecordOutput::jsonGapLine(QDateTime::currentDateTime(), "x \"y\"")).object();
        QCOMPARE(gap["event"].toString(), QStringLiteral("gap"));
        QCOMPARE(gap["reason"].toString(), QStringLiteral("x \"y\""));
    }

    void summary()
    {
        ReadingSummary summary;
        summary.addReading(recorded(1, frameShowing("3.400")));
        summary.addReading(recorded(2, frameShowing("0.L")));
        summary.addReading(recorded(3, frameShowing("3.500")));
        summary.addReading(recorded(4, frameShowing("1.000", "kΩ")));
        summary.addGap();
        const QStringList lines = summary.text().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith("4 readings, 1 gap, 2026-12-07 09:47:28 to"), qPrintable(lines[0]));
        QVERIFY2(lines[1].contains("min 3.400  max 3.500  mean 3.4500  (1 without a number)"),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(QStringLiteral("kΩ")) && lines[2].contains("mean 1.0000"),
                 qPrintable(lines[2]));
    }

    // The capture read back through the sampling rule takes what the live path takes.
    void captureDecodes_data()
    {
        const QByteArray a = frameShowing("1.111").toHex();
        const QByteArray b = frameShowing("2.222").toHex();
        QTest::addColumn<CaptureEvents>("events");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<QStringList>("readings");

        QTest::newRow("one frame per tick, one reading each")
            << CaptureEvents{{10, "rx:" + a}, {100, "tick"}, {110, "rx:" + b}, {200, "tick"}}
            << 0 << QStringList{"1 1.111", "2 2.222"};
        QTest::newRow("two frames in one tick: the first is taken, the rest dropped")
            << CaptureEvents{{10, "rx:" + a}, {20, "rx:" + b}, {100, "tick"}, {200, "tick"}}
            << 0 << QStringList{"1 1.111"};
        QTest::newRow("garbage before a frame is skipped")
            << CaptureEvents{{10, "rx:0102030405" + b}, {100, "tick"}}
            << 0 << QStringList{"1 2.222"};
        QTest::newRow("a frame split across two ticks is lost, as live")
            << CaptureEvents{{10, "rx:" + a.left(20)}, {100, "tick"},
                                                 {110, "rx:" + a.mid(20)}, {200, "tick"}}
            << 0 << QStringList{};
        QTest::newRow("a frame split within a tick is whole")
            << CaptureEvents{{10, "rx:" + a.left(14)}, {12, "rx:" + a.mid(14)}, {100, "tick"}}
            << 0 << QStringList{"1 1.111"};
        QTest::newRow("a bad checksum is no reading")
            << CaptureEvents{{10, "rx:" + a.left(38) + "00"}, {100, "tick"}}
            << 0 << QStringList{};
        QTest::newRow("a gap is marked, bytes before it dropped, numbering goes on")
            << CaptureEvents{{10, "rx:" + a}, {100, "tick"}, {150, "rx:" + a},
                                                 {3000, "lost:link lost (read error)"},
                                                 {5000, "close:no data"}, {7000, "rx:" + b}, {7050, "tick"}}
            << 0 << QStringList{"1 1.111", "gap link lost (read error)", "2 2.222"};
        QTest::newRow("an interval of its own replaces the recorded ticks")
            << CaptureEvents{{0, "rx:" + a}, {50, "tick"}, {400, "rx:" + b}, {450, "tick"}}
            << 300 << QStringList{"1 1.111", "2 2.222"};
    }

    void captureDecodes()
    {
        QFETCH(CaptureEvents, events);
        QFETCH(int, intervalMs);
        QFETCH(QStringList, readings);
        QTemporaryDir folder;
        QCOMPARE(replayed(writeCapture(folder.path(), events), intervalMs), readings);
    }

    void captureFormat()
    {
        QTemporaryDir folder;
        const QString path = writeCapture(folder.path(), {{5, "rx:a5"}, {5, "rx:0102"}, {6, "rx:03"}, {9, "tick"}});
        const QByteArray text = readFile(path);
        QVERIFY2(text.endsWith("# port /dev/ttyUSB0\n5 rx a50102\n6 rx 03\n9 tick\n"), text.constData());

        CaptureReader reader;
        QVERIFY(reader.open(path));
        QCOMPARE(reader.start(), QDateTime(QDate(2026, 12, 7), QTime(9, 0), Qt::OffsetFromUTC, 3600));
        QCOMPARE(reader.intervalMs(), 100);
    }

    void malformedCaptures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        const QByteArray header = "# ravelo capture 1\n# start 2026-12-07T09:00:00.000+01:00\n";
        QTest::newRow("a file without a header is no capture") << QByteArray("10 rx a5\n") << "not a ravelo capture";
        QTest::newRow("odd hex is an error with its line") << header + "10 rx a5f\n" << "line 3";
        QTest::newRow("a line without a time is an error") << header + "rx a5\n" << "line 3";
        QTest::newRow("unknown events are skipped") << header + "10 note hello\n" << "";
    }

    void malformedCaptures()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QTemporaryDir folder;
        QVERIFY(writeFile(folder.filePath("c.cap"), content));
        const QStringList lines = replayed(folder.filePath("c.cap"));
        if (error.isEmpty())
            QCOMPARE(lines, QStringList());
        else
            QVERIFY2(lines.value(0).contains(error), qPrintable(lines.join('|')));
    }
};

QTEST_GUILESS_MAIN(tst_RecorderCore)
#include "tst_recordercore.moc"
