// The recorder's pieces that need no port: its command line, the lines it
// writes, the summary, and the capture format read back through the same
// sampling rule as the live path.

#include "capturereplay.h"
#include "httpposter.h"
#include "influxline.h"
#include "limitcommand.h"
#include "mqttoutput.h"
#include "publishqueue.h"
#include "readingsummary.h"
#include "recorderoptions.h"
#include "recordoutput.h"
#include "link/ticksampler.h"

#include "meter/frameencoder.h"
#include "limits/limitwatch.h"
#include "capture/capturereader.h"
#include "capture/capturewriter.h"
#include "support/testfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

using CaptureEvents = QList<QPair<qint64, QByteArray>>;

namespace {

QByteArray frameShowing(const char *digits, const char *unit = "V", bool negative = false, bool dc = true)
{
    MeterDisplay display;
    display.digits = QString::fromUtf8(digits);
    display.unit = QString::fromUtf8(unit);
    display.dc = dc;
    display.autoRange = true;
    display.minus = negative;
    QByteArray frame;
    encodeFrame(display, &frame);
    return frame;
}

// "3.450 V", "-0.L V" (the minus lit), "0.L MΩ", "EF", " V" (a blank display).
MeterReading readingShowing(const QString &display)
{
    QString digits = display.section(' ', 0, 0);
    const bool negative = digits.startsWith('-') && digits.size() > 1;
    if (negative)
        digits.remove(0, 1);
    const std::optional<MeterReading> reading = MeterReading::fromFrame(
        frameShowing(digits.toUtf8().constData(), display.section(' ', 1).toUtf8().constData(), negative));
    Q_ASSERT(reading);
    return *reading;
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
        QTest::newRow("InfluxDB's line protocol on standard output")
            << QStringList{"p", "-f", "influx", "--influx", "http://db:8086/lab"} << "" << "p||influx|1000|0|0";
        QTest::newRow("an InfluxDB address without a database is refused")
            << QStringList{"p", "--influx", "http://db:8086/"} << "--influx" << "";
        QTest::newRow("a password in the InfluxDB address is refused, and not repeated")
            << QStringList{"p", "--influx", "http://ann:s3cret@db:8086/lab"}
            << "--influx takes no password: set RAVELO_INFLUX_PASSWORD or use --influx-password-file" << "";
        QTest::newRow("an InfluxDB password file without --influx is refused")
            << QStringList{"p", "--influx-password-file", "pw"} << "goes with --influx" << "";
        QTest::newRow("an empty meter name is refused") << QStringList{"p", "--name", " "} << "--name" << "";
        QTest::newRow("no port is refused") << QStringList{} << "missing port" << "";
        QTest::newRow("two ports are refused") << QStringList{"p", "q"} << "one port" << "";
        QTest::newRow("an unknown option is refused") << QStringList{"p", "--colour"} << "colour" << "";
        QTest::newRow("a replay takes no port")
            << QStringList{"--replay", "c.cap", "p"} << "--replay" << "";
        QTest::newRow("a replay does not capture")
            << QStringList{"--replay", "c.cap", "--raw", "d.cap"} << "--raw" << "";
        QTest::newRow("limits and a command split without a shell")
            << QStringList{"p", "--low=-0.5", "--high", "5.1", "--on-limit", "sh \"over $LIMIT\" now"} << ""
            << "p||text|1000|0|0|-0.5..5.1|sh#over $LIMIT#now";
        QTest::newRow("a command not in PATH is refused at once")
            << QStringList{"p", "--high", "1", "--on-limit", "ravelo-no-such-program x"}
            << "--on-limit: cannot run ravelo-no-such-program: not found in PATH" << "";
        QTest::newRow("a command that is no program is refused at once")
            << QStringList{"p", "--high", "1", "--on-limit", "/dev/null"}
            << "--on-limit: cannot run /dev/null: not executable" << "";
        QTest::newRow("a quote left open is refused")
            << QStringList{"p", "--high", "1", "--on-limit", "sh -c 'touch F"}
            << "--on-limit: the single quote at character 7 is not closed" << "";
        QTest::newRow("a high limit alone") << QStringList{"p", "--high", "1e6"} << "" << "p||text|1000|0|0|..1e+06|";
        QTest::newRow("a limit with a prefix is refused") << QStringList{"p", "--high", "5k"} << "--high" << "";
        QTest::newRow("a limit that is no finite number is refused")
            << QStringList{"p", "--low", "inf"} << "--low" << "";
        QTest::newRow("equal limits watch for one value")
            << QStringList{"p", "--low", "5", "--high", "5"} << "" << "p||text|1000|0|0|5..5|";
        QTest::newRow("a low limit above the high one is refused")
            << QStringList{"p", "--low", "6", "--high", "5"} << "above --high" << "";
        QTest::newRow("a command without a limit is refused")
            << QStringList{"p", "--on-limit", "beep"} << "--on-limit" << "";
        QTest::newRow("an empty command is refused")
            << QStringList{"p", "--high", "1", "--on-limit", " "} << "--on-limit" << "";
        QTest::newRow("the live page on loopback")
            << QStringList{"p", "--http", "8080"} << "" << "p||text|1000|0|0|http://127.0.0.1:8080/|";
        QTest::newRow("the live page for every interface, with a token, on a replay")
            << QStringList{"--replay", "c.cap", "--http=0.0.0.0:0", "--http-token-file", "t"} << ""
            << "||text|1000|0|0|http://0.0.0.0:0/|t";
        QTest::newRow("a live page's port that is no port is refused")
            << QStringList{"p", "--http", "127.0.0.1:http"} << "--http wants a port" << "";
        QTest::newRow("a token file without --http is refused")
            << QStringList{"p", "--http-token-file", "t"} << "--http-token-file goes with --http" << "";
        QTest::newRow("an empty token file name is refused")
            << QStringList{"p", "--http", "0", "--http-token-file="} << "--http-token-file wants a file name" << "";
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
        const char *formats[] = {"text", "csv", "jsonl", "none", "influx"};
        QString got = QStringLiteral("%1|%2|%3|%4|%5|%6")
                          .arg(options->port, options->outputFile, formats[int(options->format)])
                          .arg(options->intervalMs).arg(options->count).arg(options->durationMs);
        // Limits, when given: "|low..high|program#argument#..."
        if (options->low || options->high)
            got += QStringLiteral("|%1..%2|%3")
                       .arg(options->low ? QString::number(*options->low) : QString(),
                            options->high ? QString::number(*options->high) : QString(),
                            options->limitCommand.join('#'));
        // The live page, when asked for: "|url|token file"
        if (options->http)
            got += QStringLiteral("|%1|%2").arg(options->http->url(options->http->port), options->httpTokenFile);
        QCOMPARE(got, outcome);
    }

    // --on-limit's words as sh would split them, without expanding anything.
    void limitCommandWords_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QStringList>("words"); // empty: refused
        QTest::addColumn<QString>("error");

        QTest::newRow("blanks of any kind and number part words")
            << " a \t b\nc  " << QStringList{"a", "b", "c"} << "";
        QTest::newRow("single quotes keep everything, backslashes and double quotes too")
            << "sh -c 'touch \"$F\" \\x'" << QStringList{"sh", "-c", "touch \"$F\" \\x"} << "";
        QTest::newRow("double quotes keep a quote, a backslash and a dollar escaped, other backslashes")
            << "\"a \\\"b\\\" \\\\ \\$c \\d\"" << QStringList{"a \"b\" \\ $c \\d"} << "";
        QTest::newRow("a backslash outside quotes keeps the next character")
            << "a\\ b \\'c\\\"" << QStringList{"a b", "'c\""} << "";
        QTest::newRow("quoted and bare parts make one word; empty quotes are a word")
            << "x'a b'\"c\"d '' \"\"" << QStringList{"xa bcd", "", ""} << "";
        QTest::newRow("a line continued") << "a\\\nb \"c\\\nd\"" << QStringList{"ab", "cd"} << "";
        QTest::newRow("nothing is expanded") << "ls ~ * $HOME" << QStringList{"ls", "~", "*", "$HOME"} << "";
        QTest::newRow("operators in quotes are text") << "echo 'a|b' \"c>d\" e\\;"
            << QStringList{"echo", "a|b", "c>d", "e;"} << "";
        QTest::newRow("an open double quote") << "a \"b 'c'" << QStringList{}
            << "--on-limit: the double quote at character 3 is not closed";
        QTest::newRow("a backslash at the end") << "a b\\" << QStringList{}
            << "--on-limit: the command ends in a backslash";
        QTest::newRow("a pipe") << "notify-send a | tee x" << QStringList{}
            << "--on-limit runs the program without a shell: quote the '|'";
        QTest::newRow("a redirection") << "notify-send a>x" << QStringList{}
            << "--on-limit runs the program without a shell: quote the '>'";
    }

    void limitCommandWords()
    {
        QFETCH(QString, commandLine);
        QFETCH(QStringList, words);
        QFETCH(QString, error);
        QString message;
        const std::optional<QStringList> split = LimitCommand::split(commandLine, &message);
        QCOMPARE(split.value_or(QStringList()), words);
        QCOMPARE(bool(split), error.isEmpty());
        QVERIFY2(error.isEmpty() ? message.isEmpty() : message.startsWith(error), qPrintable(message));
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

    // One point per reading: escaped tags, no value fields without a number,
    // the reading's own time in milliseconds.
    void influxLines_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("meter");
        QTest::addColumn<QByteArray>("line");
        const QByteArray time = " 1796633248412";

        QTest::newRow("a plain reading")
            << frameShowing("3.446") << "bench3-ttyUSB0"
            << "ravelo,meter=bench3-ttyUSB0,function=DC,unit=V value=3.446,base_value=3.446,seq=42i,flags=\"AUTO DC\"" + time;
        QTest::newRow("spaces, commas and equals signs in tags are escaped")
            << frameShowing("50.0", "%", false, false) << "bench 3,left=a"
            << "ravelo,meter=bench\\ 3\\,left\\=a,function=Duty\\ cycle,unit=% value=50,base_value=50,seq=42i,flags=\"AUTO\"" + time;
        QTest::newRow("a prefixed unit in UTF-8, its base value in ohms")
            << frameShowing("2.190", "MΩ", false, false) << "m"
            << QByteArray("ravelo,meter=m,function=Resistance,unit=MΩ value=2.19,base_value=2190000,seq=42i,flags=\"AUTO\"") + time;
        QTest::newRow("a negative reading, nanofarads in floating point notation")
            << frameShowing("1.234", "nF", true, false) << "m"
            << "ravelo,meter=m,function=Capacitance,unit=nF value=-1.234,base_value=-1.234e-09,seq=42i,flags=\"AUTO -\"" + time;
        QTest::newRow("an overload has no value fields")
            << frameShowing("0.L", "kΩ", false, false) << "m"
            << QByteArray("ravelo,meter=m,function=Resistance,unit=kΩ seq=42i,flags=\"AUTO\"") + time;
        QTest::newRow("a name ending in a backslash does not escape the comma after it")
            << frameShowing("3.446") << "lab\\"
            << "ravelo,meter=lab\\ ,function=DC,unit=V value=3.446,base_value=3.446,seq=42i,flags=\"AUTO DC\"" + time;
        QTest::newRow("a line break in a name cannot start a line")
            << frameShowing("1.000", "") << "a\nb"
            << "ravelo,meter=a\\ b,function=DC value=1,base_value=1,seq=42i,flags=\"AUTO DC\"" + time;
    }

    void influxLines()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, meter);
        QFETCH(QByteArray, line);
        QCOMPARE(InfluxLine::line(recorded(42, frame), meter), line);
    }

    // Where the points go, and the login that goes with them.
    void influxAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("writeUrl"); // empty: refused
        QTest::addColumn<QString>("user");     // RAVELO_INFLUX_USER
        QTest::addColumn<QVariant>("password"); // invalid: none given
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QByteArray>("authorization"); // "error: ..." when refused
        const QVariant none;

        QTest::newRow("a 1.x database")
            << "http://db:8086/lab" << "http://db:8086/write?db=lab&precision=ms" << "" << none << QByteArray()
            << QByteArray();
        QTest::newRow("a database name with a plus and a space, the address's user as Basic")
            << "https://ann@db/a+b%20c" << "https://db/write?db=a%2Bb%20c&precision=ms" << "" << QVariant("s&cret:")
            << QByteArray() << "Basic " + QByteArray("ann:s&cret:").toBase64();
        QTest::newRow("the user from the environment; an empty password is one")
            << "http://db:8086/lab" << "http://db:8086/write?db=lab&precision=ms" << "ann" << QVariant("")
            << QByteArray() << "Basic " + QByteArray("ann:").toBase64();
        QTest::newRow("the same user twice")
            << "http://ann@db:8086/lab" << "http://db:8086/write?db=lab&precision=ms" << "ann" << QVariant("pw")
            << QByteArray() << "Basic " + QByteArray("ann:pw").toBase64();
        QTest::newRow("two users")
            << "http://ann@db:8086/lab" << "http://db:8086/write?db=lab&precision=ms" << "bob" << QVariant("pw")
            << QByteArray() << QByteArray("error: --influx names the user ann, RAVELO_INFLUX_USER bob");
        QTest::newRow("a user without a password")
            << "http://db:8086/lab" << "http://db:8086/write?db=lab&precision=ms" << "ann" << none << QByteArray()
            << QByteArray("error: the InfluxDB user ann needs a password");
        QTest::newRow("a password without a user")
            << "http://db:8086/lab" << "http://db:8086/write?db=lab&precision=ms" << "" << QVariant("pw")
            << QByteArray() << QByteArray("error: an InfluxDB password needs a user");
        QTest::newRow("a token and a user")
            << "http://ann@db:8086/lab" << "http://db:8086/write?db=lab&precision=ms" << "" << none
            << QByteArray("t0k") << QByteArray("error: RAVELO_INFLUX_TOKEN and an InfluxDB user");
        QTest::newRow("a password in the address")
            << "http://ann:pw@db:8086/lab" << "" << "" << none << QByteArray() << QByteArray();
        QTest::newRow("InfluxDB 2 with its token")
            << "http://db:8086/api/v2/write?org=lab&bucket=dmm&precision=s"
            << "http://db:8086/api/v2/write?org=lab&bucket=dmm&precision=ms" << "" << none << QByteArray("t0k")
            << QByteArray("Token t0k");
        QTest::newRow("InfluxDB 2 without a bucket")
            << "http://db:8086/api/v2/write?org=lab" << "" << "" << none << QByteArray() << QByteArray();
        QTest::newRow("no database") << "http://db:8086" << "" << "" << none << QByteArray() << QByteArray();
        QTest::newRow("a path of two parts") << "http://db:8086/a/b" << "" << "" << none << QByteArray() << QByteArray();
        QTest::newRow("not http") << "udp://db:8089/lab" << "" << "" << none << QByteArray() << QByteArray();
        QTest::newRow("no host") << "http:///lab" << "" << "" << none << QByteArray() << QByteArray();
    }

    void influxAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, writeUrl);
        QFETCH(QString, user);
        QFETCH(QVariant, password);
        QFETCH(QByteArray, token);
        QFETCH(QByteArray, authorization);
        QString error;
        const std::optional<QUrl> url = InfluxLine::writeUrl(address, &error);
        QCOMPARE(url ? url->toString(QUrl::FullyEncoded) : QString(), writeUrl);
        QCOMPARE(error.isEmpty(), bool(url));
        QVERIFY(!error.contains("pw")); // a password is not repeated
        if (!url)
            return;
        InfluxLine::Login login{user, std::nullopt, token};
        if (password.isValid())
            login.password = password.toString();
        const std::optional<QByteArray> header = InfluxLine::authorization(address, login, &error);
        if (authorization.startsWith("error: ")) {
            QVERIFY(!header);
            QVERIFY2(error.startsWith(QString::fromUtf8(authorization.mid(7))), qPrintable(error));
        } else {
            QCOMPARE(header.value_or("(refused)"), authorization);
        }
    }

    // The database's answer, whole or not yet, however the server frames it.
    void httpAnswers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("atEnd");   // the server closed the connection after them
        QTest::addColumn<QString>("outcome"); // "more", "malformed" or "STATUS keep|close BODY"

        const QByteArray json = "{\"error\":\"partial write\"}";
        QTest::newRow("written: 204 without a body")
            << QByteArray("HTTP/1.1 204 No Content\r\nX-Influxdb-Version: 1.6.7\r\n\r\n") << false << "204 keep ";
        QTest::newRow("refused, the body by its length")
            << "HTTP/1.1 400 Bad Request\r\nContent-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json
            << false << QString::fromUtf8("400 keep " + json);
        QTest::newRow("the body not all here yet")
            << "HTTP/1.1 400 Bad Request\r\nContent-Length: 99\r\n\r\n" + json << false << "more";
        QTest::newRow("the headers not all here yet") << QByteArray("HTTP/1.1 204 No Co") << false << "more";
        QTest::newRow("a body in chunks")
            << QByteArray("HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;x=y\r\n world\r\n0\r\n\r\n")
            << false << "500 keep hello world";
        QTest::newRow("chunks without the last one")
            << QByteArray("HTTP/1.1 500 Oops\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n") << false << "more";
        QTest::newRow("the server closes after this answer")
            << QByteArray("HTTP/1.1 503 Busy\r\nConnection: close\r\nContent-Length: 0\r\n\r\n") << false << "503 close ";
        QTest::newRow("HTTP/1.0 closes unless it says keep-alive")
            << QByteArray("HTTP/1.0 204 No Content\r\n\r\n") << false << "204 close ";
        QTest::newRow("a body without a length ends with the connection")
            << QByteArray("HTTP/1.1 502 Bad Gateway\r\n\r\nupstream down") << true << "502 close upstream down";
        QTest::newRow("... and is not whole before")
            << QByteArray("HTTP/1.1 502 Bad Gateway\r\n\r\nupstream") << false << "more";
        QTest::newRow("100 Continue before the answer")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n") << false << "204 keep ";
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << false << "malformed";
        QTest::newRow("headers cut by the close") << QByteArray("HTTP/1.1 204 No") << true << "malformed";
        QTest::newRow("a status out of range") << QByteArray("HTTP/1.1 999 Hm\r\n\r\n") << false << "malformed";
    }

    void httpAnswers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, atEnd);
        QFETCH(QString, outcome);
        HttpPoster::Response response;
        switch (HttpPoster::parseResponse(bytes, atEnd, &response)) {
        case HttpPoster::Parse::NeedMore:
            QCOMPARE(QStringLiteral("more"), outcome);
            break;
        case HttpPoster::Parse::Malformed:
            QCOMPARE(QStringLiteral("malformed"), outcome);
            break;
        case HttpPoster::Parse::Complete:
            QCOMPARE(QStringLiteral("%1 %2 %3").arg(response.status)
                         .arg(response.keepAlive ? "keep" : "close", QString::fromUtf8(response.body)),
                     outcome);
            break;
        }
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
        QTest::newRow("a password file without --mqtt is refused")
            << port + QStringList{"--mqtt-password-file", "pw"} << "goes with --mqtt";
        QTest::newRow("an empty level in the prefix is refused")
            << port + QStringList{"--mqtt", "mqtt://broker/lab//x"} << "empty levels";
        QTest::newRow("port 0 is refused") << port + QStringList{"--mqtt", "mqtt://broker:0/lab"} << "port 0 is not a port";
        QTest::newRow("discovery under Home Assistant's prefix")
            << port + QStringList{"--mqtt", "mqtt://broker/lab", "--name", "m1", "--mqtt-discovery"}
            << "plain|broker|1883||lab/m1/reading|homeassistant";
        QTest::newRow("discovery under a prefix of its own")
            << port + QStringList{"--mqtt-discovery=ha/test/", "--mqtt", "mqtt://broker/lab", "--name", "m1"}
            << "plain|broker|1883||lab/m1/reading|ha/test";
        QTest::newRow("discovery without --mqtt is refused") << port + QStringList{"--mqtt-discovery"} << "goes with --mqtt";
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
                         .arg(target.user, target.topic("reading"))
                     + (target.discoveryPrefix.isEmpty() ? QString() : '|' + target.discoveryPrefix),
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
        // A new connection: again from the oldest not acknowledged (reading 3;
        // readings 1, 2 and the gap went), in order, nothing newer first.
        queue.pushReading(recorded(6, frames[0]));
        queue.resend();
        QList<qint64> again;
        while (std::optional<PublishQueue::Item> item = queue.takeNext())
            again << item->reading.n;
        QCOMPARE(again, QList<qint64>({3, 4, 5, 6}));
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

        // An event makes room as a reading does.
        PublishQueue full(3);
        for (int n = 1; n <= 3; ++n)
            full.pushReading(recorded(n, frame));
        full.pushEvent("{\"event\":\"gap\"}");
        QCOMPARE(full.size(), 3);
        QCOMPARE(full.droppedReadings(), 2);
        QCOMPARE(full.droppedEvents(), 0);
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

    // A scripted run of readings against the limits: exactly one crossing
    // each time the range is left or entered, none while staying outside.
    void limitCrossings_data()
    {
        QTest::addColumn<QVariant>("low");  // invalid: none
        QTest::addColumn<QVariant>("high"); // invalid: none
        QTest::addColumn<QString>("unit");  // empty: the first reading's
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<QStringList>("crossings"); // "reading's index: state value unit"
        const QVariant none;

        QTest::newRow("out once, back once, nothing while outside")
            << none << QVariant(3.4) << "" << QStringList{"3.300 V", "3.450 V", "3.500 V", "3.410 V", "3.390 V", "3.380 V"}
            << QStringList{"1: high 3.45 V", "4: ok 3.39 V"};
        QTest::newRow("from above straight to below and back")
            << QVariant(1.0) << QVariant(2.0) << "" << QStringList{"2.500 V", "0.500 V", "1.500 V"}
            << QStringList{"0: high 2.5 V", "1: low 0.5 V", "2: ok 1.5 V"};
        QTest::newRow("the limits themselves are within the range")
            << QVariant(5.0) << QVariant(5.1) << "" << QStringList{"5.100 V", "5.000 V"} << QStringList{};
        QTest::newRow("millivolts against a limit in volts")
            << none << QVariant(5.1) << "" << QStringList{"5100 mV", "5101 mV", "0.400 V"}
            << QStringList{"1: high 5.101 V", "2: ok 0.4 V"};
        QTest::newRow("a negative reading below a negative limit")
            << QVariant(-4.0) << none << "" << QStringList{"-4.500 V", "-3.900 V"}
            << QStringList{"0: low -4.5 V", "1: ok -3.9 V"};
        QTest::newRow("an overload is above any high limit, a negative one below any low")
            << QVariant(-5.0) << QVariant(5.0) << "" << QStringList{"0.L V", "1.000 V", "-0.L V"}
            << QStringList{"0: high OL V", "1: ok 1 V", "2: low -OL V"};
        QTest::newRow("an overload is within a range with no high limit")
            << QVariant(10.0) << none << "" << QStringList{"220.0 Ω", "0.L MΩ", "5.0 Ω"}
            << QStringList{"2: low 5 Ω"};
        QTest::newRow("readings in another unit are passed over")
            << none << QVariant(5.0) << "" << QStringList{"6.000 V", "220.0 Ω", "1.000 kΩ", "6.100 V", "4.000 V"}
            << QStringList{"0: high 6 V", "4: ok 4 V"};
        QTest::newRow("a reading in another unit is no way back into the range")
            << none << QVariant(5.0) << "" << QStringList{"6.000 V", "2.000 Ω"} << QStringList{"0: high 6 V"};
        QTest::newRow("a detector or a blank display leaves the state as it was")
            << none << QVariant(5.0) << "" << QStringList{"6.000 V", "EF", " V", "6.000 V", "4.000 V"}
            << QStringList{"0: high 6 V", "4: ok 4 V"};
        QTest::newRow("the unit given decides, not the first reading")
            << none << QVariant(1000.0) << "Ω" << QStringList{"5.000 V", "2.000 kΩ"}
            << QStringList{"1: high 2000 Ω"};
    }

    void limitCrossings()
    {
        QFETCH(QVariant, low);
        QFETCH(QVariant, high);
        QFETCH(QString, unit);
        QFETCH(QStringList, readings);
        QFETCH(QStringList, crossings);
        const auto limit = [](const QVariant &v) { return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt; };
        LimitWatch watch(limit(low), limit(high), unit);
        const QDateTime start(QDate(2026, 12, 7), QTime(9, 0), Qt::OffsetFromUTC, 3600);
        QStringList seen;
        for (int i = 0; i < readings.size(); ++i) {
            const std::optional<LimitCrossing> crossing = watch.check(readingShowing(readings[i]), start.addSecs(i));
            if (!crossing)
                continue;
            seen << QStringLiteral("%1: %2 %3 %4").arg(i).arg(crossing->stateName(), crossing->valueText, crossing->unit);
            QCOMPARE(crossing->time, start.addSecs(i));
            QCOMPARE(crossing->value.has_value(), !crossing->valueText.endsWith("OL"));
        }
        QCOMPARE(seen, crossings);
    }

    // A crossing in each output's words.
    void limitLines()
    {
        LimitWatch watch(std::nullopt, 5.1);
        const QDateTime time(QDate(2026, 12, 7), QTime(9, 47, 28, 412), Qt::OffsetFromUTC, 3600);
        const std::optional<LimitCrossing> high = watch.check(readingShowing("5234 mV"), time);
        QVERIFY(high);
        QCOMPARE(JournalWriter::limitComment(*high), QStringLiteral("limit: 2026-12-07T09:47:28+01:00 high 5.234 V"));
        QCOMPARE(RecordOutput::textLimitLine(*high), QStringLiteral("  --  2026-12-07 09:47:28  limit: high 5.234 V"));
        QCOMPARE(QJsonDocument::fromJson(RecordOutput::jsonLimitLine(7, *high)).object(),
                 QJsonObject({{"event", "limit"}, {"n", 7}, {"time", "2026-12-07T09:47:28.412+01:00"},
                              {"state", "high"}, {"value", 5.234}, {"unit", "V"}}));
        const std::optional<LimitCrossing> overload = LimitWatch(std::nullopt, 5.1).check(readingShowing("0.L V"), time);
        QVERIFY(overload);
        QVERIFY(QJsonDocument::fromJson(RecordOutput::jsonLimitLine(8, *overload)).object()["value"].isNull());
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

    // The summary keeps units apart as the window's statistics do: per function
    // and quantity, in the unit of the first reading.
    void summaryGroupsAsTheWindow_data()
    {
        QTest::addColumn<QStringList>("shown"); // "digits unit"
        QTest::addColumn<QStringList>("lines"); // what each group's line holds
        QTest::newRow("mV then V: one group, in mV")
            << QStringList{"350.0 mV", "0.400 V"}
            << QStringList{"DC mV", "min 350.0  max 400  mean 375.00"};
        QTest::newRow("V then mV: one group, in V")
            << QStringList{"0.400 V", "350.0 mV"}
            << QStringList{"DC V", "min 0.3500  max 0.400  mean 0.37500"};
        QTest::newRow("V and kΩ: apart") << QStringList{"1.000 V", "2.000 kΩ"}
                                         << QStringList{"DC V", "min 1.000", "DC kΩ", "min 2.000"};
    }

    void summaryGroupsAsTheWindow()
    {
        QFETCH(QStringList, shown);
        QFETCH(QStringList, lines);
        ReadingSummary summary;
        LiveStatistics window;
        qint64 n = 0;
        for (const QString &reading : shown) {
            const RecordedReading r = recorded(++n, frameShowing(reading.section(' ', 0, 0).toUtf8().constData(),
                                                                 reading.section(' ', 1).toUtf8().constData()));
            summary.addReading(r);
            window.add(r.reading.functionText, r.reading.unitText, r.reading.number());
        }
        const QString text = summary.text();
        int from = 0;
        for (const QString &part : lines) {
            from = text.indexOf(part, from);
            QVERIFY2(from >= 0, qPrintable(part + " in\n" + text));
        }
        QCOMPARE(text.count('\n') - 1, int(window.groups().size()));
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
