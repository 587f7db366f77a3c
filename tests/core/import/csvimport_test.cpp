// Reading CSV files and clipboard tables for the import, and which column holds which field.
// The file cases live in csv/: NAME.csv and NAME.erwartet with the options of the read
// ("SZ: profile" switches the profile on, "TL: column=title" adds a part-grade column,
// "TLBEM" the part-grade remark setting), the expected error ("F: "), the protocol lines
// ("P: ", "<datei>" for the file's path) and the rows in their order ("Z: Feld=Wert | ...").
#include "core/import/csvtabelle.h"
#include "core/import/spaltenzuordnung.h"

#include "shared/textutils.h"
#include "support/png.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

QString fixtureDir()
{
    return QStringLiteral(WLQ_SOURCE_DIR "/tests/core/import/csv/");
}

// A row the way the expected files write it: the non-empty fields, line breaks as "\n".
QString zeileText(const ImportZeile& z)
{
    QStringList teile;
    const std::pair<const char*, const QString*> felder[] = {
        {"Klasse", &z.Klasse}, {"Name", &z.Name}, {"Fach", &z.Fach}, {"Kurs", &z.Kurs},
        {"Art", &z.Art},       {"Note", &z.Note}, {"Punkte", &z.Punkte}, {"FS", &z.FS},
        {"uFS", &z.uFS},       {"Zuw", &z.Zuw},   {"Warn", &z.Warn},     {"FB", &z.FB}};
    for (const auto& [name, wert] : felder) {
        if (!wert->isEmpty())
            teile << QString::fromLatin1(name) + u'=' + *wert;
    }
    for (const auto& [spalte, wert] : z.TL)
        teile << QStringLiteral("TL%1=%2").arg(spalte).arg(wert);
    return teile.join(QStringLiteral(" | ")).replace(u'\n', QStringLiteral("\\n"));
}

class CsvImportFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(CsvImportFixture, GivesTheExpectedRowsAndProtocol)
{
    const QString name = QString::fromLatin1(GetParam());
    const QString csv = fixtureDir() + name + QStringLiteral(".csv");
    QFile f(fixtureDir() + name + QStringLiteral(".erwartet"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);

    TLDImportPara para;
    QList<TLSpalte> tl;
    bool tlBem = false;
    QString fehler;
    QStringList protokoll, zeilen;
    for (const QString& l : lines) {
        if (l.startsWith(QStringLiteral("SZ:"))) {
            para.UseSZ = true;
            para.SZ = l.mid(3).trimmed();
        } else if (l.startsWith(QStringLiteral("TL: "))) {
            tl.append({l.mid(4).section(u'=', 0, 0).toInt(), l.mid(4).section(u'=', 1)});
        } else if (l == QStringLiteral("TLBEM")) {
            tlBem = true;
        } else if (l.startsWith(QStringLiteral("F: "))) {
            fehler = l.mid(3);
        } else if (l.startsWith(QStringLiteral("P: "))) {
            protokoll << QString(l.mid(3)).replace(QStringLiteral("<datei>"), csv);
        } else if (l.startsWith(QStringLiteral("Z: "))) {
            zeilen << l.mid(3);
        }
    }

    const CsvImport imp = LeseCsvImport(csv, para, tl, tlBem);
    EXPECT_EQ(imp.Fehler, fehler);
    EXPECT_EQ(imp.Status == CsvImport::FelderFehlen, !fehler.isEmpty());
    EXPECT_EQ(imp.Protokoll.join(u'\n').toStdString(), protokoll.join(u'\n').toStdString());
    QStringList gelesen;
    for (const ImportZeile& z : imp.Zeilen)
        gelesen << zeileText(z);
    EXPECT_EQ(gelesen.join(u'\n').toStdString(), zeilen.join(u'\n').toStdString());
}

INSTANTIATE_TEST_SUITE_P(Dateien, CsvImportFixture,
                         ::testing::Values("utf8-bom", "utf8-ohne-bom", "windows-1252", "anfuehrungszeichen",
                                           "nachname-vorname", "nur-kopf", "leer", "ohne-fach",
                                           "teilleistungen", "profil", "profil-leer"),
                         [](const auto& info) {
                             std::string s = info.param;
                             std::replace(s.begin(), s.end(), '-', '_');
                             return s;
                         });

TEST(CsvImport, MissingOrUnnamedFileIsReportedBeforeAnythingIsRead)
{
    const QString dir = wlqtest::freshDir(QStringLiteral("csvimport/fehlt"));
    const QString fehlt = dir + QStringLiteral("/gibtsnicht.csv");
    const CsvImport ohne = LeseCsvImport(QString(), {}, {}, false);
    EXPECT_EQ(ohne.Status, CsvImport::KeinDateiname);
    EXPECT_EQ(ohne.Protokoll, (QStringList{QStringLiteral("Starte CSV-Import:"), QStringLiteral("================="),
                                           QStringLiteral("Fehler: Importdatei nicht festgelegt")}));

    for (const QString& name : {fehlt, dir}) { // a folder is no file either
        const CsvImport imp = LeseCsvImport(name, {}, {}, false);
        EXPECT_EQ(imp.Status, CsvImport::DateiFehlt);
        EXPECT_EQ(imp.Fehler, QStringLiteral("Fehler: Importdatei nicht gefunden: ") + name);
        EXPECT_EQ(imp.Protokoll.last(), imp.Fehler);
        EXPECT_TRUE(imp.Zeilen.isEmpty());
    }
}

// Bytes that are no text (a spreadsheet's binary file, a picture) are reported in German and
// nothing of them reaches the protocol; text with a stray control character is still read.
TEST(CsvImport, UnreadableInputIsAGermanErrorWithoutItsBytes)
{
    const QString dir = wlqtest::freshDir(QStringLiteral("csvimport/unlesbar"));
    const auto datei = [&](const char* name, const QByteArray& inhalt) {
        const QString fn = dir + QLatin1Char('/') + QString::fromLatin1(name);
        QFile f(fn);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(inhalt);
        return fn;
    };
    QByteArray xls("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0Klasse;Name;Fach\x03\x04\x05\x06", 28);
    QByteArray png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\x01\x02\x03\x04\x05\x06\x07\x08", 24);
    QByteArray steuer; // no NUL, but control characters all over
    for (int i = 0; i < 200; ++i)
        steuer += char(1 + i % 8) + QByteArray("ab");
    const struct {
        const char* name;
        QByteArray bytes;
    } faelle[] = {{"noten.xls", xls}, {"bild.csv", png}, {"steuer.csv", steuer}};
    for (const auto& f : faelle) {
        const QString fn = datei(f.name, f.bytes);
        const CsvImport imp = LeseCsvImport(fn, {}, {}, false);
        EXPECT_EQ(imp.Status, CsvImport::Unlesbar) << f.name;
        EXPECT_EQ(imp.Fehler,
                  QStringLiteral("Fehler: Die Importdatei ist keine Textdatei im CSV-Format und kann nicht gelesen werden: ")
                      + fn);
        EXPECT_TRUE(imp.Zeilen.isEmpty());
        EXPECT_EQ(imp.Protokoll.last(), imp.Fehler);
        for (const QString& z : imp.Protokoll) {
            EXPECT_FALSE(z.startsWith(QStringLiteral("CSV-Header"))) << qPrintable(z);
            for (const QChar c : z)
                EXPECT_GE(c.unicode(), 0x20) << f.name << ": " << qPrintable(z);
        }
        EXPECT_FALSE(ReadCsvBytes(f.bytes).Lesbar);
        EXPECT_TRUE(ReadCsvBytes(f.bytes).Zeilen.isEmpty());
    }
    // Text, also UTF-16 with its NUL bytes and a stray control character in a header, is read;
    // the protocol shows that character as '?'.
    const QByteArray utf16("\xFF\xFEK\0l\0a\0s\0s\0e\0;\0N\0a\0m\0e\0;\0F\0a\0c\0h\0", 34);
    EXPECT_TRUE(ReadCsvBytes(utf16).Lesbar);
    EXPECT_EQ(ReadCsvBytes(utf16).Zeilen.value(0), (QStringList{"Klasse", "Name", "Fach"}));
    QByteArray zeilen = "Klasse;Name;Fach;Note\x02\r\n";
    for (int i = 0; i < 10; ++i)
        zeilen += "5a;\"Abel, Ina\";D;2\r\n";
    const QString text = datei("text.csv", zeilen);
    const CsvImport gelesen = LeseCsvImport(text, {}, {}, false);
    EXPECT_EQ(gelesen.Status, CsvImport::Gelesen);
    EXPECT_EQ(gelesen.Zeilen.size(), 10);
    EXPECT_TRUE(gelesen.Protokoll.contains(QStringLiteral("CSV-Header: Klasse;Name;Fach;Note?")))
        << qPrintable(gelesen.Protokoll.join(u'\n'));
}

struct SplitFall {
    const char* text;
    char sep;
    QList<QStringList> records;
};

TEST(CsvRecords, SplitAsRfc4180WithTheLeniencyOfSpreadsheetFiles)
{
    const SplitFall faelle[] = {
        {"a;b;c", ';', {{"a", "b", "c"}}},
        {"a;;\r\n;b\n", ';', {{"a", "", ""}, {"", "b"}}},
        {"\"a;b\";c", ';', {{"a;b", "c"}}},
        {"\"sagt \"\"ja\"\"\";x", ';', {{"sagt \"ja\"", "x"}}},
        {"\"zwei\r\nZeilen\";x\ny", ';', {{"zwei\r\nZeilen", "x"}, {"y"}}},
        {"\"\";\"\"\"\"", ';', {{"", "\""}}},
        {"ab\"c;d", ';', {{"ab\"c", "d"}}},           // quote inside an unquoted field
        {"\"ab\"c;d", ';', {{"abc", "d"}}},           // text after the closing quote
        {"\"\"\"x\";\"\"", ';', {{"\"x", ""}}},
        {"\"offen;bis\nzum Ende", ';', {{"offen;bis\nzum Ende"}}},
        {"\n\r\n\ra\n\n", ';', {{"a"}}},               // empty lines give no record
        {"und/oder,a", ',', {{"und/oder", "a"}}},
        {"a\tb;c", '\t', {{"a", "b;c"}}},
        {"", ';', {}},
        {";", ';', {{"", ""}}},
    };
    for (const SplitFall& f : faelle) {
        const QString text = QString::fromUtf8(f.text);
        SCOPED_TRACE(text.toStdString());
        QList<QStringList> erwartet;
        for (const QStringList& r : f.records)
            erwartet << r;
        EXPECT_EQ(SplitCsvRecords(text, QChar::fromLatin1(f.sep)), erwartet);
        // Written back and read again, every record stays field for field.
        QStringList geschrieben;
        for (const QStringList& r : erwartet)
            geschrieben << JoinCsvRecord(r, QChar::fromLatin1(f.sep));
        EXPECT_EQ(SplitCsvRecords(geschrieben.join(QStringLiteral("\r\n")), QChar::fromLatin1(f.sep)), erwartet);
    }
}

TEST(CsvRecords, PreviewAndImportCountTheSameColumns)
{
    // A quoted separator in the header must not shift the columns of the preview against
    // those of the import: both come from the one reader.
    const CsvTabelle t = ReadCsvBytes(QByteArray("\"Name, Vorname\",Klasse,Fach,Note\n\"Abel, Ina\",Q1,PH,2\n"));
    EXPECT_EQ(t.Trenner, u',');
    ASSERT_EQ(t.Zeilen.size(), 2);
    EXPECT_EQ(t.Zeilen[1], (QStringList{QStringLiteral("Abel, Ina"), QStringLiteral("Q1"), QStringLiteral("PH"),
                                        QStringLiteral("2")}));
    TLDImportPara para;
    para.UseSZ = true;
    para.SZ = QStringLiteral("Name=1;Klasse=2;Fach=3;Note=4;");
    const CsvZuordnung z = ReadCSVHeader(t.Zeilen[0], t.Kopfzeile, para, {}, false);
    ASSERT_TRUE(z.Ok);
    const auto rows = ImportZeilenAusCsv(t.Zeilen.mid(1), z);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Note, QStringLiteral("2"));
    EXPECT_EQ(rows[0].Fach, QStringLiteral("PH"));
}

TEST(CsvRecords, EncodingsAreRecognisedLineByLine)
{
    const struct {
        QByteArray bytes;
        const char* text;
    } faelle[] = {
        {QByteArray("\xEF\xBB\xBFM\xC3\xBCller"), "Müller"},
        {QByteArray("M\xC3\xBCller;Wei\xC3\x9F"), "Müller;Weiß"},
        {QByteArray("M\xFCller;\x84gut\x93"), "Müller;„gut“"},
        {QByteArray("\xFF\xFE" "A\0\xE4\0", 6), "Aä"},
        // one line in UTF-8, the next in Windows-1252 (files put together by hand)
        {QByteArray("Gr\xC3\xBCn\r\nGr\xFCn"), "Grün\nGrün"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(DecodeCsvBytes(f.bytes), QString::fromUtf8(f.text)) << f.text;
}

// The reader takes a file in pieces as they come: wherever a piece ends (inside a line break
// CR LF, a UTF-8 character, a UTF-16 code unit, a BOM or a quoted field), the records, the
// header line and the separator are those of the whole file.
TEST(CsvRecords, ReadInPiecesAnywhereGivesTheWholeFilesTable)
{
    QList<QByteArray> dateien;
    for (const QString& name : QDir(fixtureDir()).entryList({QStringLiteral("*.csv")})) {
        QFile f(fixtureDir() + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        dateien << f.readAll();
    }
    // Bytes with NULs, as the literal stands.
    const auto roh = []<std::size_t N>(const char (&text)[N]) { return QByteArray(text, qsizetype(N - 1)); };
    dateien << roh("\xEF\xBB\xBFKlasse;Name\r\n5a;\"M\xC3\xBCller,\r\nJ\xC3\xBCrgen\"\r\r\n\n")
            << roh("\xFF\xFEK\0;\0N\0\r\0\n\0\xE4\0;\0\x3D\xD8\x00\xDE\r\0x\0")
            << roh("\xFE\xFF\0K\0,\0N\0\n\0\xE4\0,\0b\0\rz")
            << roh("+/v8-K;N\r\n+AOQ-;+AAo-b\r\n\"+AA0-x\n")
            << roh("K|N\rGr\xC3\xBCn|Gr\xFCn\r\n\"offen|bis\rzum Ende")
            // a BOM where the text starts is dropped, one in a later line is a character
            << roh("\xEF\xBB\xBF\xEF\xBB\xBFK;N\n\xEF\xBB\xBFx;y\n\xF3\n");
    for (const QByteArray& bytes : dateien) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        const CsvTabelle ganz = ReadCsvBytes(bytes);
        ASSERT_TRUE(ganz.Lesbar);
        for (const qsizetype stueck : {1, 2, 3, 7}) {
            QList<QStringList> saetze;
            CsvStromLeser leser([&](QStringList& satz) { saetze << satz; });
            for (qsizetype i = 0; i < bytes.size(); i += stueck)
                leser.lies(QByteArrayView(bytes).sliced(i, std::min(stueck, bytes.size() - i)));
            leser.ende();
            EXPECT_TRUE(leser.lesbar());
            EXPECT_EQ(saetze, ganz.Zeilen) << stueck;
            EXPECT_EQ(leser.kopfzeile(), ganz.Kopfzeile) << stueck;
            EXPECT_EQ(leser.trenner(), ganz.Trenner) << stueck;
        }
        // And the table is the one of the whole text.
        const QString text = DecodeCsvBytes(bytes);
        EXPECT_EQ(ganz.Zeilen, SplitCsvRecords(text, ganz.Trenner));
        EXPECT_EQ(ganz.Kopfzeile, text.section(u'\n', 0, 0));
    }
}

// A read shows how far it has come and ends, with nothing read, once asked to; a file of
// more data rows or bytes than an import takes is refused whole, one of exactly as many is
// read.
TEST(CsvImport, ProgressCancelAndTheLimits)
{
    const QString dir = wlqtest::freshDir(QStringLiteral("csvimport/grenzen"));
    const auto datei = [&](const QString& name, qsizetype zeilen) {
        QByteArray csv = "Klasse;Name;Fach;Note\r\n";
        csv.reserve(csv.size() + zeilen * 20);
        for (qsizetype i = 0; i < zeilen; ++i)
            csv += "5a;\"Abel, Ina\";D;2\r\n";
        const QString fn = dir + u'/' + name;
        QFile f(fn);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(csv);
        return fn;
    };
    const QString genug = datei(QStringLiteral("genug.csv"), kMaxImportZeilen);
    CsvLeseStand stand;
    const CsvImport gelesen = LeseCsvImport(genug, {}, {}, false, &stand);
    EXPECT_EQ(gelesen.Status, CsvImport::Gelesen);
    EXPECT_EQ(gelesen.Zeilen.size(), kMaxImportZeilen);
    EXPECT_EQ(stand.gelesen, QFileInfo(genug).size());
    EXPECT_EQ(stand.groesse, QFileInfo(genug).size());

    const QString zuviele = datei(QStringLiteral("zuviele.csv"), kMaxImportZeilen + 1);
    const CsvImport abgelehnt = LeseCsvImport(zuviele, {}, {}, false);
    EXPECT_EQ(abgelehnt.Status, CsvImport::ZuVieleZeilen);
    EXPECT_TRUE(abgelehnt.Zeilen.isEmpty());
    EXPECT_EQ(abgelehnt.Fehler,
              QStringLiteral("Fehler: Die Importdatei enthält mehr als 50.000 Datensätze und wird nicht eingelesen: ")
                  + zuviele);
    EXPECT_EQ(abgelehnt.Protokoll.last(), abgelehnt.Fehler);

    // A file over the size an import takes is refused before a byte of it is read; one of
    // exactly that size is read (and these bytes, all NUL, are no text).
    for (const qint64 groesse : {kMaxImportBytes, kMaxImportBytes + 1}) {
        const QString fn = dir + QStringLiteral("/gross%1.csv").arg(groesse);
        {
            QFile f(fn);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(groesse)); // sparse: nothing is written
        }
        CsvLeseStand s;
        const CsvImport imp = LeseCsvImport(fn, {}, {}, false, &s);
        if (groesse > kMaxImportBytes) {
            EXPECT_EQ(imp.Status, CsvImport::ZuGross);
            EXPECT_EQ(imp.Fehler,
                      QStringLiteral("Fehler: Die Importdatei ist größer als 128 MB und wird nicht eingelesen: ") + fn);
            EXPECT_EQ(s.gelesen, 0);
        } else {
            EXPECT_EQ(imp.Status, CsvImport::Unlesbar);
            EXPECT_EQ(s.gelesen, kCsvStueck) << "the first piece shows that it is no text";
        }
        QFile::remove(fn);
    }

    // A line, or a quoted field over many lines, beyond the characters a record may have is
    // refused when it gets there; one of exactly that many is read.
    const struct {
        const char* was;
        QByteArray zeile;
        bool zuLang;
    } lange[] = {
        {"line", "5a;\"Abel, Ina\";D;" + QByteArray(kMaxCsvSatz - 17, 'x') + "\r\n", false},
        {"line", "5a;\"Abel, Ina\";D;" + QByteArray(kMaxCsvSatz - 16, 'x') + "\r\n", true},
        {"field over lines", "5a;\"Abel, Ina\";D;\"" + QByteArray(kMaxCsvSatz, '\n') + "\"\r\n", true},
    };
    for (const auto& l : lange) {
        const QString fn = dir + QStringLiteral("/lang.csv");
        {
            QFile f(fn);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("Klasse;Name;Fach;FB\r\n" + l.zeile);
        }
        const CsvImport imp = LeseCsvImport(fn, {}, {}, false);
        EXPECT_EQ(imp.Status, l.zuLang ? CsvImport::ZuGross : CsvImport::Gelesen) << l.was << l.zeile.size();
        if (l.zuLang) {
            EXPECT_EQ(imp.Fehler, QStringLiteral("Fehler: Die Importdatei enthält einen Datensatz von mehr als 1.000.000 "
                                                 "Zeichen und wird nicht eingelesen: ")
                                      + fn);
        } else {
            ASSERT_EQ(imp.Zeilen.size(), 1);
            EXPECT_EQ(imp.Zeilen[0].FB.size(), kMaxCsvSatz - 17);
        }
    }

    CsvLeseStand abbrechen;
    abbrechen.abbrechen = true;
    const CsvImport abgebrochen = LeseCsvImport(genug, {}, {}, false, &abbrechen);
    EXPECT_EQ(abgebrochen.Status, CsvImport::Abgebrochen);
    EXPECT_TRUE(abgebrochen.Zeilen.isEmpty());
    EXPECT_TRUE(abgebrochen.Fehler.isEmpty());
    EXPECT_EQ(abgebrochen.Protokoll.last(), QStringLiteral("CSV-Import abgebrochen: Es wurden keine Daten eingelesen."));
    EXPECT_EQ(abbrechen.gelesen, 0);
}

TEST(ClipboardTable, CellsWithLineBreaksAndQuotesStayWhole)
{
    // As a spreadsheet copies two rows of three cells, the middle one of the first row on
    // two lines.
    const QString text = QStringLiteral("5a\t\"Abel, Ina\nB.\"\t2\r\n5b\tsagt \"ja\"\t\r\n");
    EXPECT_EQ(ReadClipboardTable(text),
              (QList<QStringList>{{QStringLiteral("5a"), QStringLiteral("Abel, Ina\nB."), QStringLiteral("2")},
                                  {QStringLiteral("5b"), QStringLiteral("sagt \"ja\""), QString()}}));
}

TEST(ColumnProfile, ItemsSplitAndJoinInTheirOrder)
{
    using Items = QList<QPair<QString, int>>;
    const struct {
        const char* sz;
        Items items;
        const char* joined;
    } faelle[] = {
        {"Klasse=2;Name=1;Fach=4;", {{"Klasse", 2}, {"Name", 1}, {"Fach", 4}}, "Klasse=2;Name=1;Fach=4;"},
        {"Klasse=2;Pkte.=x;FB;", {{"Klasse", 2}, {"Pkte.", -1}, {"FB", -1}}, "Klasse=2;"},
        {"Klasse=2;Name= 7 ", {{"Klasse", 2}, {"Name", 7}}, "Klasse=2;Name=7;"}, // hand-typed, no final ";"
        {"", {}, ""},
        {";;", {{"", -1}, {"", -1}}, ""},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.sz);
        EXPECT_EQ(SplitSZProfil(QString::fromUtf8(f.sz)), f.items);
        EXPECT_EQ(JoinSZProfil(f.items), QString::fromUtf8(f.joined));
    }
}

TEST(ColumnAssignment, HeaderNamesAndTheirAliasesInAnyCase)
{
    const struct {
        const char* name;
        int feld;
    } faelle[] = {
        {"klasse", fidKlasse}, {"Kl.", fidKlasse},      {"NAME", fidName},    {"nachname", fidNachname},
        {"Vorname", fidVorname}, {"fach", fidFach},     {"Kurs", fidKurs},    {"art", fidArt},
        {"Note", fidNote},     {"punkte", fidPunkte},   {"PKTE.", fidPunkte}, {"fs", fidFS},
        {"uFS", fiduFS},       {"zuw.", fidZuw},        {"M.", fidWarn},      {"Warnung", fidWarn},
        {"w.", fidWarn},       {"Mahnung", fidWarn},    {"FB", fidFB},        {"Bemerkung", fidFB},
        {"bem.", fidFB},       {"Fachbemerkung", fidFB}, {"Fachbezogene Bemerkung", fidFB},
        {"Pkte", -1},          {"Zuw", -1},             {"Noten", -1},        {"", -1},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(FeldIdZuName(UpperCaseText(QString::fromUtf8(f.name))), f.feld) << f.name;
}

TEST(ColumnAssignment, RequiredColumnsAreClassSubjectAndAName)
{
    const struct {
        std::initializer_list<int> felder;
        bool ok;
    } faelle[] = {
        {{fidKlasse, fidName, fidFach}, true},
        {{fidKlasse, fidNachname, fidVorname, fidFach}, true},
        {{fidKlasse, fidNachname, fidFach}, false},
        {{fidKlasse, fidName}, false},
        {{fidName, fidFach}, false},
    };
    for (const auto& f : faelle) {
        tFeldIds ids;
        ids.fill(-1);
        int spalte = 1;
        for (int feld : f.felder)
            ids[feld] = spalte++;
        EXPECT_EQ(HatNotwendigeFelder(ids), f.ok);
    }
}

TEST(ColumnAssignment, ProfileIgnoresUnknownNamesAndColumnsBelowOne)
{
    const QList<TLSpalte> tl = {{13, QStringLiteral("Klausur~TLN:3")}};
    const CsvZuordnung z =
        ApplySZProfil(QStringLiteral("Klasse=3;Gibtsnicht=4;Name=0;Nachname=5;Vorname=6;Fach=-1;KLAUSUR=7;Fach=2;"), tl);
    EXPECT_TRUE(z.Ok);
    EXPECT_EQ(z.FeldIds[fidKlasse], 3);
    EXPECT_EQ(z.FeldIds[fidName], -1);
    EXPECT_EQ(z.FeldIds[fidFach], 2);
    EXPECT_EQ(z.TLFeldIds, (QList<QPair<int, int>>{{13, 7}}));
    EXPECT_TRUE(ApplySZProfil(QString(), tl).Protokoll.isEmpty());
}

} // namespace
