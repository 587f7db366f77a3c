#include "core/import/csvtabelle.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/textcodec.h"
#include "support/png.h"
#include "support/process.h"
#include "support/vollerordner.h"
#include "widgets/grid/gridexport.h"
#include "widgets/taskdialogwidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wlq;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A sample grid with what goes wrong in exports: umlauts, the delimiter, quotes, an empty
// cell, markup characters, a number column aligned right, a coloured bold cell.
GridTable sampleTable() {
    Grid grid;
    grid.clear(0, 4);
    grid.setTitles({"Name", "Klasse", "Note", "Bemerkung"});
    grid.appendRow({"Müller, Jürgen", "5a", "2,5", "sagt \"ja\"; oft"});
    grid.appendRow({"Öztürk", "5b", "", "<script>x</script> & mehr"});
    grid.appendRow({"Groß", "5a", "10", "Ende"});
    grid.setColumnAlignment(2, Qt::AlignRight);
    QFont bold;
    bold.setBold(true);
    grid.setCellFont(2, 2, bold);
    grid.setCellColors(2, 2, QColor(255, 255, 0), QColor(200, 0, 0));
    return grid.shownTable();
}

// Runs LibreOffice headless, each file in its own profile so the runs go side by side, and
// returns the CSV it made of each file.
QStringList officeCsv(const QList<std::pair<QString, QString>>& filesAndFilters) {
    QList<QProcess*> procs;
    for (const auto& [file, inFilter] : filesAndFilters) {
        const QString dir = QFileInfo(file).absolutePath();
        const QString name = QFileInfo(file).fileName();
        const QString outDir = dir + "/csv-" + name;
        QDir().mkpath(outDir);
        QStringList args{"-env:UserInstallation=file://" + dir + "/lo-profile-" + name, "--headless"};
        if (!inFilter.isEmpty())
            args << "--infilter=" + inFilter;
        // 44 = comma, 34 = quote, 76 = UTF-8
        args << "--convert-to" << "csv:Text - txt - csv (StarCalc):44,34,76" << "--outdir" << outDir << file;
        auto* p = new QProcess;
        p->start("soffice", args);
        procs << p;
    }
    QStringList out;
    for (int i = 0; i < procs.size(); ++i) {
        const QString file = filesAndFilters[i].first;
        QProcess* p = procs[i];
        if (!p->waitForFinished(180000)) {
            out << "soffice did not finish (or is missing)";
        } else {
            const QString csv = QFileInfo(file).absolutePath() + "/csv-" + QFileInfo(file).fileName() + "/" +
                                QFileInfo(file).completeBaseName() + ".csv";
            out << (QFileInfo::exists(csv) ? QString::fromUtf8(readAll(csv))
                                           : "soffice made no csv: " + QString::fromUtf8(p->readAllStandardError()));
        }
        delete p;
    }
    return out;
}

void expectCells(const QString& text, const QString& format) {
    for (const char* cell : {"Name", "Bemerkung", "Müller, Jürgen", "sagt \"\"ja\"\"; oft", "Öztürk",
                             "<script>x</script> & mehr", "Groß", "2,5", "10"}) {
        QString want = QString::fromUtf8(cell);
        if (format != "csv")
            want.replace("\"\"", "\"");
        EXPECT_TRUE(text.contains(want)) << format.toStdString() << " lacks " << cell << "\n" << text.toStdString();
    }
}

} // namespace

TEST(GridExportNames, LettersAndTheExtensionRule) {
    struct Case {
        const char* name;
        char letter;
        const char* expect;
    } cases[] = {
        {"/tmp/Liste", 'C', "/tmp/Liste.csv"},
        {"/tmp/Liste", 'E', "/tmp/Liste.xlsx"},
        {"/tmp/Liste", 'H', "/tmp/Liste.htm"},
        {"/tmp/Liste", 'P', "/tmp/Liste.pdf"},
        {"/tmp/Liste", 'R', "/tmp/Liste.rtf"},
        {"/tmp/Liste", 'W', "/tmp/Liste.doc"},
        {"/tmp/Liste.txt", 'C', "/tmp/Liste.txt"}, // any extension stays, whatever the format
        {"/tmp/Noten.5a/Liste", 'P', "/tmp/Noten.5a/Liste.pdf"}, // a dot in a folder is no extension
        {"/tmp/Liste", 'Z', "/tmp/Liste"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithDefaultExtension(c.name, QChar(c.letter)), QString(c.expect)) << c.name << " " << c.letter;
    for (char l : std::string("CEHPRW"))
        EXPECT_TRUE(IsFileExportFormat(QChar(l)));
    for (char l : std::string("XZ~ c"))
        EXPECT_FALSE(IsFileExportFormat(QChar(l)));
}

TEST(GridExportFlow, DialogsMessagesAndWhatIsWritten) {
    const QString dir = wlqtest::freshDir("gridexport_flow");
    const GridTable table = sampleTable();
    ScriptedDialogResponder dialogs;

    // "Z" without a file copies at once, without asking for format or file.
    int asked = 0;
    SetExportFormatChooser([&](tExportFormat& f) { ++asked; f.Format = '~'; });
    ExportFormat = {};
    dialogs.press("OK");
    EXPECT_TRUE(ExportTable(table, 'Z', ""));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(dialogs.last().instruction, "Daten wurden in die Zwischenablage kopiert");
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasHtml());
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Name\tKlasse\tNote\tBemerkung\n"));
    dialogs.press("OK");
    EXPECT_TRUE(ExportTable(table, 'X', ""));
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(mime->hasText());
    ASSERT_TRUE(mime->hasHtml());
    EXPECT_TRUE(mime->html().contains("&lt;script&gt;x&lt;/script&gt; &amp; mehr"));
    EXPECT_TRUE(mime->text().contains("Müller, Jürgen\t5a\t2,5\t"));

    // A cancelled format dialog exports nothing and shows nothing.
    const int before = int(dialogs.shown().size());
    EXPECT_FALSE(ExportTable(table, 'C', ""));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialogs.shown().size(), before);

    // A name without extension gets the letter's one; the name keeps its letter case.
    SetExportFormatChooser([&](tExportFormat& f) { f.Format = 'C'; f.FileName = dir + "/NotenListe_5A"; });
    dialogs.press("OK");
    EXPECT_TRUE(ExportTable(table, ' ', ""));
    EXPECT_TRUE(QFileInfo::exists(dir + "/NotenListe_5A.csv"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/notenliste_5a.csv"));
    EXPECT_EQ(dialogs.last().title, "Datenexport");
    EXPECT_EQ(dialogs.last().instruction, "Daten wurden gespeichert");
    EXPECT_EQ(dialogs.last().content, dir + "/NotenListe_5A.csv");
    EXPECT_EQ(ExportFormat.Format, QChar('C')); // remembered for the next call

    // The last letter is kept with ' ' and a given file name needs no dialog.
    dialogs.press("OK");
    EXPECT_TRUE(ExportTable(table, ' ', dir + "/zwei"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/zwei.csv"));

    // Excel and RTF ask before overwriting; "Nein" writes nothing and reports nothing.
    writeFile(dir + "/alt.xlsx", "old");
    dialogs.press("Nein");
    EXPECT_FALSE(ExportTable(table, 'E', dir + "/alt.xlsx"));
    EXPECT_EQ(dialogs.last().instruction, "Exportdatei alt.xlsx bereits vorhanden - Überschreiben?");
    EXPECT_EQ(readAll(dir + "/alt.xlsx"), "old");
    dialogs.press("Ja").press("OK");
    EXPECT_TRUE(ExportTable(table, 'E', dir + "/alt.xlsx"));
    EXPECT_TRUE(readAll(dir + "/alt.xlsx").startsWith("PK"));

    // A folder that does not exist: nothing written, nothing shown.
    const int shownNow = int(dialogs.shown().size());
    EXPECT_FALSE(ExportTable(table, 'H', dir + "/fehlt/liste.htm"));
    EXPECT_EQ(dialogs.shown().size(), shownNow);

    // A file that another program holds locked is left alone with the conflict message.
    writeFile(dir + "/gesperrt.csv", "keep");
    const int fd = ::open(QFile::encodeName(dir + "/gesperrt.csv").constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
    dialogs.press("OK");
    EXPECT_FALSE(ExportTable(table, 'C', dir + "/gesperrt.csv"));
    EXPECT_EQ(dialogs.last().title, "Konflikt");
    EXPECT_EQ(dialogs.last().instruction, "Fehler: Gemeinsamer Dateizugriff!");
    EXPECT_EQ(dialogs.last().content, "Die Datei gesperrt.csv wird bereits verwendet!");
    EXPECT_EQ(readAll(dir + "/gesperrt.csv"), "keep");
    ::close(fd);

    // Unknown letters export nothing.
    EXPECT_FALSE(ExportTable(table, '~', dir + "/x"));
    SetExportFormatChooser({});
}

TEST(GridExportFormats, CsvBytes) {
    const QByteArray csv = TableToCsv(sampleTable());
    EXPECT_EQ(csv, QByteArray("\xEF\xBB\xBF"
                              "Name;Klasse;Note;Bemerkung\r\n"
                              "M\xC3\xBCller, J\xC3\xBCrgen;5a;2,5;\"sagt \"\"ja\"\"; oft\"\r\n"
                              "\xC3\x96zt\xC3\xBCrk;5b;\"\";<script>x</script> & mehr\r\n"
                              "Gro\xC3\x9F;5a;10;Ende\r\n"));
}

TEST(GridExportFormats, RealProgramsReadEveryFileBack) {
    const QString dir = wlqtest::freshDir("gridexport_peers");
    const GridTable table = sampleTable();
    ScriptedDialogResponder dialogs;
    for (const char* name : {"Liste.xlsx", "Liste.rtf", "Liste.doc", "Liste.pdf", "Liste.htm", "Liste.csv"}) {
        const QString file = dir + "/" + name;
        const QChar letter = QString(name).endsWith("xlsx") ? 'E'
                             : QString(name).endsWith("rtf") ? 'R'
                             : QString(name).endsWith("doc") ? 'W'
                             : QString(name).endsWith("pdf") ? 'P'
                             : QString(name).endsWith("htm") ? 'H' : 'C';
        dialogs.press("OK");
        ASSERT_TRUE(ExportTable(table, letter, file)) << name;
    }

    const QStringList csv = officeCsv({{dir + "/Liste.xlsx", ""},
                                       {dir + "/Liste.rtf", "Rich Text Format (StarCalc)"},
                                       {dir + "/Liste.doc", "Rich Text Format (StarCalc)"},
                                       {dir + "/Liste.htm", "HTML (StarCalc)"}});
    ASSERT_EQ(csv.size(), 4);
    // Every file read into a spreadsheet gives back the same cells, nothing more, nothing less.
    const QString expect = "Name,Klasse,Note,Bemerkung\n"
                           "\"Müller, Jürgen\",5a,\"2,5\",\"sagt \"\"ja\"\"; oft\"\n"
                           "Öztürk,5b,,<script>x</script> & mehr\n"
                           "Groß,5a,10,Ende\n";
    const char* names[] = {"xlsx", "rtf", "doc", "htm"};
    for (int i = 0; i < 4; ++i) {
        QString got = csv[i];
        got.replace("\r\n", "\n");
        EXPECT_EQ(got, expect) << names[i];
    }

    QProcess p;
    p.start("pdftotext", {"-layout", dir + "/Liste.pdf", "-"});
    ASSERT_TRUE(p.waitForFinished(30000)) << "pdftotext missing";
    ASSERT_EQ(p.exitCode(), 0);
    expectCells(QString::fromUtf8(p.readAllStandardOutput()), "pdf");
    QProcess info;
    info.start("pdfinfo", {dir + "/Liste.pdf"});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString meta = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(meta.contains("Standard PDF-Export: " + dir + "/Liste.pdf")) << meta.toStdString();
}

// Cells that a spreadsheet would run as formulas go into the CSV behind an apostrophe, in the
// titles as in the data; numbers, the lone warning marks "+" and "-" and ordinary text stay
// as they are. Read back by the import's reader, and by LibreOffice with formulas evaluated.
TEST(GridExportFormats, CsvCellsNeverRunAsFormulas) {
    const QString dir = wlqtest::freshDir("gridexport_formeln");
    struct Fall {
        const char* zelle;
        const char* csv; // the cell as the file holds it
    } faelle[] = {
        {"=HYPERLINK(\"http://x.example\";\"klick\")", "'=HYPERLINK(\"http://x.example\";\"klick\")"},
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"=1+1", "'=1+1"},
        {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUMME(A1:A2)", "'@SUMME(A1:A2)"},
        {"\tTAB davor", "'\tTAB davor"},
        {"\rCR davor", "'\rCR davor"},
        {"=", "'="},
        {"++", "'++"},
        {"--", "'--"},
        {"- fehlt", "'- fehlt"},
        {"-1,5e3", "'-1,5e3"},
        // What no spreadsheet runs: numbers, a lone sign, text with the signs further in.
        {"+", "+"},
        {"-", "-"},
        {"-1", "-1"},
        {"+3", "+3"},
        {"-3,5", "-3,5"},
        {"-0.25", "-0.25"},
        {"2-", "2-"},
        {"1+", "1+"},
        {"Müller", "Müller"},
        {"a=b", "a=b"},
        {"'=schon", "'=schon"},
        {" =1+1", " =1+1"},
    };
    Grid grid;
    grid.clear(0, 3);
    grid.setTitles({"Name", "=Titel", "Bemerkung"});
    for (const Fall& f : faelle)
        grid.appendRow({QString::fromUtf8(f.zelle), "x", QString::fromUtf8(f.zelle)});
    ScriptedDialogResponder dialogs;
    dialogs.press("OK");
    const QString file = dir + "/Liste.csv";
    ASSERT_TRUE(ExportGrid(grid, 'C', file));

    // The reader gives every line break as LF.
    const CsvTabelle t = ReadCsvFile(file);
    ASSERT_EQ(t.Zeilen.size(), int(std::size(faelle)) + 1);
    EXPECT_EQ(t.Zeilen[0].join('|').toStdString(), "Name|'=Titel|Bemerkung");
    for (int i = 0; i < int(std::size(faelle)); ++i) {
        const QString want = QString::fromUtf8(faelle[i].csv).replace('\r', '\n');
        EXPECT_EQ(t.Zeilen[i + 1].join('|').toStdString(), (want + "|x|" + want).toStdString()) << faelle[i].zelle;
    }

    // A spreadsheet that evaluates formulas while reading the file keeps every guarded cell
    // as its text, apostrophe and all, and reads the lone signs as text.
    const QString lo = dir + "/lo";
    int rc = -1;
    wlqtest::runProgram("soffice",
                        {"-env:UserInstallation=file://" + dir + "/lo-profile", "--headless",
                         // ";" '"' UTF-8, from line 1, German; token 13: evaluate formulas
                         "--infilter=Text - txt - csv (StarCalc):59,34,76,1,,1031,false,true,false,false,false,-1,true",
                         "--convert-to", "csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,false,false",
                         "--outdir", lo, file},
                        &rc);
    ASSERT_EQ(rc, 0) << "soffice missing or failed";
    const QList<QStringList> gelesen = SplitCsvRecords(DecodeCsvBytes(readAll(lo + "/Liste.csv")), ';');
    ASSERT_EQ(gelesen.size(), int(std::size(faelle)) + 1);
    EXPECT_EQ(gelesen[0].value(1).toStdString(), "'=Titel");
    for (int i = 0; i < int(std::size(faelle)); ++i) {
        const QString csv = QString::fromUtf8(faelle[i].csv);
        if (csv.startsWith('\'') || csv == "+" || csv == "-") {
            EXPECT_EQ(gelesen[i + 1].value(2).toStdString(), QString(csv).replace('\r', '\n').toStdString())
                << faelle[i].zelle;
        }
    }
}

namespace {

// The cells of the first sheet of an .xlsx as Python's zipfile and ElementTree read them:
// cell reference ("C3") to text.
QMap<QString, QString> xlsxZellen(const QString& file) {
    static const char* script = R"(
import json, sys, zipfile
import xml.etree.ElementTree as ET
ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
z = zipfile.ZipFile(sys.argv[1])
def text(si):
    return "".join(t.text or "" for t in si.iter("{%s}t" % ns["m"]))
shared = []
if "xl/sharedStrings.xml" in z.namelist():
    shared = [text(si) for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", ns)]
cells = {}
for c in ET.fromstring(z.read("xl/worksheets/sheet1.xml")).iter("{%s}c" % ns["m"]):
    v = c.find("m:v", ns)
    if c.get("t") == "s" and v is not None:
        cells[c.get("r")] = shared[int(v.text)]
    elif c.get("t") == "inlineStr":
        cells[c.get("r")] = text(c)
    elif v is not None:
        cells[c.get("r")] = v.text
json.dump(cells, sys.stdout)
)";
    int rc = -1;
    const QString out = wlqtest::runProgram("python3", {"-c", script, file}, &rc, false);
    EXPECT_EQ(rc, 0) << out.left(2000).toStdString();
    QMap<QString, QString> zellen;
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        zellen[it.key()] = it.value().toString();
    return zellen;
}

} // namespace

// Excel holds at most 32,767 characters in a cell: a longer text is cut to that many
// characters (not bytes, and never inside a character), and the teacher learns which cells,
// in the message and in the action log; a text of exactly the limit stays whole.
TEST(GridExportFormats, XlsxCutsTooLongTextsAndSaysWhere) {
    const QString dir = wlqtest::freshDir("gridexport_xlsxlang");
    WLQDat.LProtFN = dir + "/protokoll.log";
    const int grenze = 32767;
    QString megabyte;
    while (megabyte.size() < 1024 * 1024)
        megabyte += QStringLiteral("Große Bemerkung über alles. ");
    const QString genau = QString(grenze, QChar(u'ä'));
    // A character outside the BMP (two UTF-16 units) across the limit goes as a whole.
    const QString emoji = QString(grenze - 1, QChar('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "Rest";
    Grid grid;
    grid.clear(0, 3);
    grid.setTitles({"Name", "Note", "Bemerkung"});
    grid.appendRow({"Müller, Jürgen", "2", megabyte});
    grid.appendRow({"Öztürk", "3", genau});
    grid.appendRow({"Groß", emoji, "kurz"});
    ScriptedDialogResponder dialogs;
    dialogs.press("OK");
    const QString file = dir + "/Liste.xlsx";
    ASSERT_TRUE(ExportGrid(grid, 'E', file));

    const QMap<QString, QString> z = xlsxZellen(file);
    EXPECT_EQ(z.value("A2"), "Müller, Jürgen");
    EXPECT_EQ(z.value("C2").size(), grenze);
    EXPECT_EQ(z.value("C2"), megabyte.left(grenze));
    EXPECT_EQ(z.value("C3"), genau);
    EXPECT_EQ(z.value("B4"), QString(grenze - 1, QChar('a')));
    EXPECT_EQ(z.value("C4"), "kurz");

    ASSERT_EQ(dialogs.shown().size(), 1);
    const auto& d = dialogs.last();
    EXPECT_EQ(d.title, "Datenexport");
    EXPECT_EQ(d.instruction, "Daten wurden gespeichert");
    EXPECT_EQ(d.content, file + "\n\n"
                         "Texte mit mehr als 32.767 Zeichen passen nicht in eine Excel-Zelle; "
                         "diese Zellen wurden gekürzt:\n"
                         "  - Zeile 2 (Müller, Jürgen), Spalte „Bemerkung“: " +
                             QLocale(QLocale::German).toString(megabyte.size()) + " Zeichen\n"
                         "  - Zeile 4 (Groß), Spalte „Note“: 32.772 Zeichen");
    {
        TaskDialogWidget meldung(d.raw);
        meldung.show();
        EXPECT_FALSE(wlqtest::savePng(&meldung, "export_gekuerzt").isEmpty());
    }
    const QString log = decodeWindows1252(readAll(WLQDat.LProtFN));
    EXPECT_TRUE(log.contains("<m>Excel-Export " + file + ": Zeile 2 (Müller, Jürgen), Spalte „Bemerkung“ auf 32.767 "
                             "Zeichen gekürzt (von " + QLocale(QLocale::German).toString(megabyte.size()) + " Zeichen)</m>"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("<m>Excel-Export " + file + ": Zeile 4 (Groß), Spalte „Note“ auf 32.767 Zeichen gekürzt "
                             "(von 32.772 Zeichen)</m>"))
        << log.toStdString();
    EXPECT_EQ(log.count("<m>Excel-Export"), 2);
}

// A full disk (a filled tmpfs; an injected ENOSPC without root): every format leaves the
// file that was there as it was and says so; once there is room the export is the
// teacher's alone (0600), whatever the umask.
TEST(GridExportFullDisk, EveryFormatKeepsTheOldFileAndSaysSo) {
    const QString dir = wlqtest::freshDir("gridexport_voll");
    const GridTable table = sampleTable();
    ScriptedDialogResponder dialogs;
    wlqtest::VollerOrdner voll(dir + "/voll");
    const mode_t umaskVorher = ::umask(022);
    const auto umaskZurueck = qScopeGuard([&] { ::umask(umaskVorher); });
    for (const char* name : {"Liste.csv", "Liste.xlsx", "Liste.htm", "Liste.pdf", "Liste.rtf", "Liste.doc"}) {
        SCOPED_TRACE(name);
        const QString file = voll.path() + "/" + name;
        const QChar letter = QString(name).endsWith("xlsx") ? 'E'
                             : QString(name).endsWith("rtf") ? 'R'
                             : QString(name).endsWith("doc") ? 'W'
                             : QString(name).endsWith("pdf") ? 'P'
                             : QString(name).endsWith("htm") ? 'H' : 'C';
        const bool fragt = letter == 'E' || letter == 'R';
        writeFile(file, "die Liste von gestern");
        ASSERT_TRUE(voll.fuellen());
        if (fragt)
            dialogs.press("Ja");
        dialogs.press("OK");
        EXPECT_FALSE(ExportTable(table, letter, file));
        EXPECT_TRUE(dialogs.last().instruction.contains("kann nicht geschrieben werden!")
                    && dialogs.last().instruction.contains(file))
            << dialogs.last().instruction.toStdString();
        EXPECT_EQ(readAll(file), "die Liste von gestern");
        EXPECT_EQ(voll.dateien(), QStringList{name}) << "nothing left beside it";
        voll.leeren();

        if (fragt)
            dialogs.press("Ja");
        dialogs.press("OK");
        ASSERT_TRUE(ExportTable(table, letter, file));
        EXPECT_EQ(dialogs.last().instruction, "Daten wurden gespeichert");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        QFile::remove(file);
    }

    // The protocol's HTML table writer, appending to what the file held.
    const QString html = voll.path() + "/Protokoll.htm";
    ASSERT_TRUE(WriteGridAsHtml({{"a", "b"}}, html, "", "", "Erster", "", "", false, {}, {}, false));
    const QByteArray vorher = readAll(html);
    ASSERT_TRUE(voll.fuellen());
    EXPECT_FALSE(WriteGridAsHtml({{"c", "d"}}, html, "", "", "", "Zweiter", "", true, {}, {}, false));
    EXPECT_EQ(readAll(html), vorher);
    EXPECT_EQ(voll.dateien(), QStringList{"Protokoll.htm"});
}

// The Excel workbook (pupils' grades) is put together in the data folder's Temp folder, never
// in the system's: with TMPDIR naming a folder that does not exist the export works, and
// nothing of it stays in Temp. A Temp folder that went missing is made again (0700); one
// that is full (read-only without root), or that cannot be made, fails the export with a
// message naming that folder and the cause, not the target, which stays untouched.
TEST(GridExportXlsx, TheWorkbookIsPutTogetherInTheDataFoldersTempFolder) {
    const QString dir = wlqtest::freshDir("gridexport_temp");
    const GridTable table = sampleTable();
    ScriptedDialogResponder dialogs;
    const QByteArray tmpdirVorher = qgetenv("TMPDIR");
    const auto tmpdirZurueck = qScopeGuard([&] { qputenv("TMPDIR", tmpdirVorher); });
    qputenv("TMPDIR", QFile::encodeName(dir + "/gibt-es-nicht"));
    const auto temporaere = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };

    // Missing TMPDIR, and Temp gone: made again, the teacher's alone.
    WLQDat.TempPath = dir + "/Temp/";
    for (const char* fall : {"Temp there", "Temp gone"}) {
        SCOPED_TRACE(fall);
        if (QString(fall) == "Temp gone")
            ASSERT_TRUE(QDir(dir + "/Temp").removeRecursively());
        else // as the program's start makes it
            ASSERT_EQ(::mkdir(QFile::encodeName(dir + "/Temp").constData(), 0700), 0);
        const QString ziel = dir + "/" + QString(fall).replace(' ', '_') + ".xlsx";
        dialogs.press("OK");
        EXPECT_TRUE(ExportTable(table, 'E', ziel));
        EXPECT_EQ(dialogs.last().instruction, "Daten wurden gespeichert");
        EXPECT_TRUE(readAll(ziel).startsWith("PK"));
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(dir + "/Temp").constData(), &st) == 0 ? int(st.st_mode & 07777) : -1,
                  0700);
        EXPECT_EQ(temporaere(dir + "/Temp"), QStringList()) << "nothing left in Temp";
    }

    // Temp full (read-only where no file system can be filled), or not to be made.
    wlqtest::VollerOrdner voll(dir + "/voll");
    ASSERT_TRUE(QDir().mkpath(voll.path() + "/Temp"));
    struct Fall {
        const char* name;
        QString temp;
        QString grund;
    };
    const Fall faelle[] = {
        {"Temp full", voll.path() + "/Temp/",
         voll.echt() ? "\rkann sie nicht zusammengestellt werden: Schreibfehler (Datenträger voll?)"
                     : "\rkann sie nicht zusammengestellt werden: Zugriff verweigert oder Ordner nicht vorhanden"},
        {"Temp cannot be made", dir + "/weg/Temp/",
         "\rfehlt und kann nicht angelegt werden: Zugriff verweigert oder Ordner nicht vorhanden"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        WLQDat.TempPath = f.temp;
        if (voll.echt())
            ASSERT_TRUE(voll.fuellen());
        else
            ASSERT_TRUE(QFile::setPermissions(voll.path() + "/Temp", QFile::ReadOwner | QFile::ExeOwner));
        const QString ziel = dir + "/Liste.xlsx";
        writeFile(ziel, "die Liste von gestern");
        dialogs.press("Ja").press("OK");
        EXPECT_FALSE(ExportTable(table, 'E', ziel));
        EXPECT_EQ(dialogs.last().raw.instruction.toStdString(),
                  ("Die Excel-Datei\r" + ziel + "\rkann nicht erstellt werden: " +
                   (QString(f.name) == "Temp full" ? "Im Ordner für temporäre Dateien\r"
                                                   : "Der Ordner für temporäre Dateien\r") +
                   f.temp + f.grund)
                      .toStdString());
        EXPECT_EQ(readAll(ziel), "die Liste von gestern");
        EXPECT_EQ(temporaere(voll.path() + "/Temp"), QStringList()) << "nothing left in Temp";
        EXPECT_FALSE(QFileInfo::exists(dir + "/weg"));
        voll.leeren();
        QFile::setPermissions(voll.path() + "/Temp", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST(GridHtmlTable, GoldenFileWithEmptyRowAndColumnIdStyleEscapingAndAppend) {
    const QString dir = wlqtest::freshDir("gridexport_html");
    writeFile(dir + "/HeaderCSS.Htm", "<html>\r\n<head><title>Protokoll</title></head>\r\n<body>\r\n");
    writeFile(dir + "/Footer.Htm", "</body>\n</html>\n");
    const QList<QStringList> grid = {
        {"Name", "", "Note", "Bemerkung"},
        {"", " ", "", ""}, // empty row
        {"~r2~Müller", "", "td: class=\"warn\";2", "<script>alert(1)</script>"},
        {"A & B", "", "td: class=\"x\";1 — 2", "Zeile 1<br>Zeile 2 ~x~td: onclick=\"y\";z"},
    };
    // Codes only where the program put them: columns 0 and 2; column 3 holds data.
    auto codes = [](int, int col) { return col != 3; };
    const QString file = dir + "/Protokoll.htm";
    ASSERT_TRUE(WriteGridAsHtml(grid, file, dir + "/HeaderCSS.Htm", dir + "/Footer.Htm",
                                "<h2>WLQ Zensurwerker</h2>", "", "<hr>", false, {2}, {3}, true, codes));
    ASSERT_TRUE(WriteGridAsHtml({{"x", ""}, {"", ""}}, file, dir + "/HeaderCSS.Htm", dir + "/Footer.Htm",
                                "", "~2", "Ende~Seite für Ärzte", true, {}, {}, false));
    const QByteArray golden = readAll(QStringLiteral(WLQ_SOURCE_DIR) + "/tests/widgets/data/gridtable.htm");
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(readAll(file), golden) << readAll(file).toStdString();

    // Files that cannot be created write nothing; missing header and footer add nothing.
    EXPECT_FALSE(WriteGridAsHtml(grid, dir + "/fehlt/x.htm", "", "", "", "", "", false, {}, {}, false));
    ASSERT_TRUE(WriteGridAsHtml({{"a"}}, dir + "/Klein.HTM", dir + "/nichtda", "", "", "", "", false, {}, {}, false));
    EXPECT_EQ(readAll(dir + "/Klein.HTM"),
              "<table border=\"1\" cellspacing=\"0\" cellpadding=\"5\">\r\n<tr>\r\n<td >a</td>\r\n</tr>\r\n</table>\r\n");
}

TEST(GridHtmlTable, TextBlocks) {
    const QString dir = wlqtest::freshDir("gridexport_blocks");
    struct Case {
        const char* block;
        const char* expect; // lines before the table
    } cases[] = {
        {"<hr>", "<hr />\r\n"},
        {"  ~3 ", "<br>\r\n<br>\r\n<br>\r\n"},
        {"~x", ""},
        {"Kopf~Zeile~Mehr", "Kopf<br>Zeile~Mehr\r\n"},
        {"Öl", "&Ouml;l\r\n"},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        const QString file = dir + "/b.htm";
        ASSERT_TRUE(WriteGridAsHtml({}, file, "", "", QString::fromUtf8(c.block), "", "", false, {}, {}, false));
        EXPECT_EQ(readAll(file), QByteArray(c.expect) + "<table border=\"1\" cellspacing=\"0\" cellpadding=\"5\">\r\n</table>\r\n")
            << c.block;
    }
}

TEST(GridRows, FindAndNumber) {
    Grid grid;
    grid.clear(3, 2);
    grid.setRowTexts(0, {"", "Abc"});
    grid.setRowTexts(1, {"", "abc"});
    grid.setRowTexts(2, {"", "Abc"});
    EXPECT_EQ(FindGridRow(grid, "abc", 1), 1);
    EXPECT_EQ(FindGridRow(grid, "Abc", 1), 0);
    EXPECT_EQ(FindGridRow(grid, "ABC", 1), -1);
    grid.sortBy(1, Qt::DescendingOrder);
    NumberGridRows(grid, 0);
    EXPECT_EQ(grid.cell(0, 0), "1");
    EXPECT_EQ(grid.cell(2, 0), "3");
}
