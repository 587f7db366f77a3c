/*
 * Generates a teacher's sample data folder: folders, report templates, help pages, the grade file
 * and class overviews as password-protected databases, CSV lists, encrypted INI files, key pairs,
 * optionally the grade server's tree, and finally the grade files' encryption. Generator keeps the
 * options, one std::mt19937 seeded from them, and the learning groups and pupils that buildSchool
 * makes once. Every random value in the data comes from that one sequence, so a seed always yields
 * the same rows. writeDatabase creates each table from GradeFileTables and fills the fixed
 * catalogues from catalogues and each pupil table from its own rowsFor pass, rewinding the
 * generator to where the database began. run calls the steps in a fixed order and stops at the
 * first non-empty message.
 */
#include "samplegen.h"

#include "core/config/connectionfile.h"
#include "core/config/inifile.h"
#include "core/config/keyconfig.h"
#include "core/data/gradetables.h"
#include "core/data/kaltordb.h"
#include "core/protect/cryptutils.h"
#include "core/report/vorlagen.h"
#include "core/services/help.h"
#include "core/state/wlqdat.h"
#include "jet/create.h"
#include "jet/database.h"
#include "jet/writer.h"
#include "shared/textcodec.h"
#include "shared/windate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <random>

namespace sample {

namespace {

using jet::ColumnValues;
using jet::Value;

// Converts through toStdString, so the engine receives the text as UTF-8.
Value txt(const QString& s) { return Value::text(s.toStdString()); }
Value num(qint64 i) { return Value::integer(i); }
// Flag columns hold "+" when set and an empty text when not. writeDatabase creates them as
// one-character Text columns.
Value flag(bool on) { return Value::text(on ? "+" : ""); }
// The date passes through the Windows date conversion before it becomes a DateTime value.
Value day(QDate d) { return Value::dateTime(wlq::toWinDate(d)); }

// Names are picked by index with pick(std::size(...)). Changing a pool's length or order changes
// the names a given seed produces.
const char* kNachnamen[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
                            "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf",
                            "Schröder", "Neumann", "Schwarz", "Zimmermann", "Braun", "Krüger", "Hofmann",
                            "Hartmann", "Lange", "Schmitt", "Werner", "Krause", "Meier", "Lehmann", "Özdemir",
                            "Yılmaz", "Kowalski", "Nguyen", "Papadopoulos", "Großmann", "Weiß", "Jäger"};
const char* kVornamenW[] = {"Emma", "Mia", "Hannah", "Sophia", "Lea", "Marie", "Lina", "Ella", "Clara", "Leonie",
                            "Amelie", "Johanna", "Zoë", "Elif", "Charlotte", "Paula", "Greta", "Frieda"};
const char* kVornamenM[] = {"Ben", "Paul", "Leon", "Finn", "Elias", "Jonas", "Noah", "Luis", "Felix", "Lukas",
                            "Maximilian", "Emil", "Henry", "Mats", "Yusuf", "Jan-Ole", "Moritz", "Anton"};

// id goes to Fach_ID and into the sort key, krz to the short-name columns, and bez to the
// long-name columns.
struct Fach {
    int id;
    const char* krz;
    const char* bez;
};
// Kurs::fach and the loops in rowsFor index this array by position, not by id: position 3 is "GE",
// whose id is 4.
const Fach kFaecher[] = {{1, "D", "Deutsch"},        {2, "M", "Mathematik"}, {3, "E", "Englisch"},
                         {4, "GE", "Geschichte"},    {5, "EK", "Erdkunde"},  {6, "BI", "Biologie"},
                         {7, "PH", "Physik"},        {8, "KU", "Kunst"},     {9, "MU", "Musik"},
                         {10, "SP", "Sport"},        {11, "IF", "Informatik"}, {12, "F", "Französisch"},
                         {13, "TH", "Theater-AG"}};

// id goes to Jahrgang_ID and asd to ASDJahrgang. A sek of "SII" makes rowsFor write points beside
// each grade.
struct Jahrgang {
    int id;
    const char* intern;
    const char* asd;
    const char* sek;
    const char* bez;
};
// Lerngruppe::jahrgang and Schueler::jahrgang are positions in this array. The year with ID 99
// exists only as the extra catalogue row.
const Jahrgang kJahrgaenge[] = {{1, "5", "05", "SI", "Jahrgang 5"},   {2, "6", "06", "SI", "Jahrgang 6"},
                                {3, "7", "07", "SI", "Jahrgang 7"},   {4, "8", "08", "SI", "Jahrgang 8"},
                                {5, "9", "09", "SI", "Jahrgang 9"},   {6, "10", "10", "SI", "Jahrgang 10"},
                                {7, "EF", "EF", "SII", "Einführungsphase"},
                                {8, "Q1", "Q1", "SII", "Qualifikationsphase 1"},
                                {9, "Q2", "Q2", "SII", "Qualifikationsphase 2"}};

// A class (or an upper-school year) the teacher teaches, with the teacher's subjects there.
struct Lerngruppe {
    QString klasse;
    int jahrgang; // index into kJahrgaenge
    // An art of "AGGT" marks an AG, which only about 40 percent of pupils take and which
    // buildSchool leaves out of its --rows sizing. An art of "LK1" sets the LK flag of the grade
    // row.
    struct Kurs {
        int fach; // index into kFaecher
        QString kurzBez;
        QString art;
        QString artBez;
        int kursId; // 0 for class teaching
    };
    QList<Kurs> kurse;
};

// buildSchool fills these fields. ids run on from 5001 across the classes, and each class list is
// sorted by name.
struct Schueler {
    int id;
    QString guid;
    QString abschnittGuid;
    QString name;
    QString klasse;
    int jahrgang;
    int geschlecht; // 3 male, 4 female
};

// One row of the grade catalogue. rowsFor draws ordinary grades only from the first 16 entries,
// positions 0 to 15.
struct Note {
    const char* krz;
    const char* bez;
    const char* zeugnis;
    const char* punkte;
    const char* art;
    bool sichtbar;
};
// Order matters: the grade draw in rowsFor and the part-grade draw use positions 0 to 15.
// Inserting an entry before "6" would change the grades produced.
const Note kNoten[] = {
    {"1+", "sehr gut plus", "sehr gut", "15", "N", true},   {"1", "sehr gut", "sehr gut", "14", "N", true},
    {"1-", "sehr gut minus", "sehr gut", "13", "N", true},  {"2+", "gut plus", "gut", "12", "N", true},
    {"2", "gut", "gut", "11", "N", true},                   {"2-", "gut minus", "gut", "10", "N", true},
    {"3+", "befriedigend plus", "befriedigend", "09", "N", true}, {"3", "befriedigend", "befriedigend", "08", "N", true},
    {"3-", "befriedigend minus", "befriedigend", "07", "N", true}, {"4+", "ausreichend plus", "ausreichend", "06", "N", true},
    {"4", "ausreichend", "ausreichend", "05", "N", true},   {"4-", "ausreichend minus", "ausreichend", "04", "N", true},
    {"5+", "mangelhaft plus", "mangelhaft", "03", "N", true}, {"5", "mangelhaft", "mangelhaft", "02", "N", true},
    {"5-", "mangelhaft minus", "mangelhaft", "01", "N", true}, {"6", "ungenügend", "ungenügend", "00", "N", true},
    {"AT", "attestiert", "", "--", "A", true},              {"NT", "nicht teilgenommen", "", "--", "A", true},
    {"E1", "mit besonderem Erfolg teilgenommen", "", "", "E", true},
    {"E2", "mit Erfolg teilgenommen", "", "", "E", true},
    {"E3", "teilgenommen", "", "", "E", true},
    {"X", "alte Notenstufe", "", "--", "N", false},
};

// Where one generation pass puts its rows: only the rows of `table` are built and handed to
// `put`. Every pass draws the same random numbers whatever it keeps, so a table generated
// in its own pass holds the same values as when all tables came from one pass.
struct RowSink {
    // wants compares by value, so a default RowSink matches no real table name.
    std::string_view table; // empty: keep nothing (the pass only advances the random sequence)
    // Called only after wants matched, with the row moved in. The caller decides when it is
    // called.
    std::function<void(ColumnValues&&)> put;
    bool wants(std::string_view t) const { return t == table; }
};

// Tables whose rows come from the pupils (all others are the small catalogues).
const char* const kPupilTables[] = {"SchuelerLeistungsDaten", "Teilleistungen", "SchuelerBKFaecher",
                                    "Kopfnoten", "SchuelerLD_PSFachBem", "Foerdermassnahmen"};

// A row whose values draw random numbers is built in every pass and kept only in its own.
void keep(const RowSink& sink, const char* table, ColumnValues&& row)
{
    // By the time keep is called, the row and its random draws already happened. Passes for other
    // tables therefore advance the sequence by the same amount.
    if (sink.wants(table))
        sink.put(std::move(row));
}

// Holds one school and one random sequence. run writes the whole folder, and writeDatabase writes
// a single database file from the same school.
class Generator {
public:
    // The sequence is seeded once here. writeDatabase rewinds it per pupil table, but never
    // reseeds it.
    explicit Generator(const Options& o) : opt(o), rng(o.seed) {}

    QString run();
    QString writeDatabase(const QString& file, bool overview, const Lerngruppe* klasse);

private:
    // Draws evenly from 0 to n-1, so n must be at least 1. chance(p) is true for about p percent
    // of calls: chance(0) never, chance(100) always.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    bool chance(int percent) { return pick(100) < percent; }
    // Produces 32 random hexadecimal digits in braces, with dashes after the 8th, 12th, 16th and
    // 20th digit. Each call uses 32 draws from the sequence.
    QString guid();
    void buildSchool();
    void rowsFor(const RowSink& sink, bool overview, const Lerngruppe* only);
    void catalogues(std::map<std::string, std::vector<ColumnValues>>& t, const Lerngruppe* kdKlasse);
    QString writeLists();
    QString writeIniFiles();
    QString writeServerTree(const QStringList& dateien, QStringList& zuVerschluesseln);

    Options opt;
    std::mt19937 rng;
    QList<Lerngruppe> gruppen;
    // Filled by buildSchool. rowsFor reads it with operator[], which yields an empty list for a
    // class it doesn't hold.
    QMap<QString, QList<Schueler>> schueler; // by class
    // The class the teacher leads. Its pupils get Kopfnoten with IstKlassenlehrer true, remark
    // rows and support measures, and it always gets a class overview.
    QString klassenleitung = QStringLiteral("7a");
};

QString Generator::guid()
{
    static const char* hex = "0123456789ABCDEF";
    QString g = QStringLiteral("{");
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            g += QLatin1Char('-');
        g += QLatin1Char(hex[pick(16)]);
    }
    return g + QLatin1Char('}');
}

// Replaces the groups and draws every pupil anew from wherever the sequence stands. A second call
// therefore gives different pupils.
void Generator::buildSchool()
{
    auto kurs = [](int fach, const QString& kurz, const char* art, const char* artBez, int kursId) {
        return Lerngruppe::Kurs{fach, kurz, QString::fromUtf8(art), QString::fromUtf8(artBez), kursId};
    };
    // Nine groups. The first number of each kurs is a position in kFaecher: 11 is "F" (shown as
    // "F-WP") and 12 is "TH" (shown as "TH-AG").
    gruppen = {
        {QStringLiteral("5a"), 0, {kurs(0, QStringLiteral("D"), "PUK", "Pflichtunterricht Klasse", 0), kurs(3, QStringLiteral("GE"), "PUK", "Pflichtunterricht Klasse", 0)}},
        {QStringLiteral("6b"), 1, {kurs(0, QStringLiteral("D"), "PUK", "Pflichtunterricht Klasse", 0)}},
        {QStringLiteral("7a"), 2, {kurs(0, QStringLiteral("D"), "PUK", "Pflichtunterricht Klasse", 0), kurs(3, QStringLiteral("GE"), "PUK", "Pflichtunterricht Klasse", 0), kurs(12, QStringLiteral("TH-AG"), "AGGT", "Arbeitsgemeinschaft", 701)}},
        {QStringLiteral("8c"), 3, {kurs(3, QStringLiteral("GE"), "PUK", "Pflichtunterricht Klasse", 0), kurs(11, QStringLiteral("F-WP"), "WPI", "Wahlpflichtunterricht I", 801)}},
        {QStringLiteral("9b"), 4, {kurs(0, QStringLiteral("D"), "PUK", "Pflichtunterricht Klasse", 0)}},
        {QStringLiteral("10a"), 5, {kurs(0, QStringLiteral("D"), "PUK", "Pflichtunterricht Klasse", 0), kurs(3, QStringLiteral("GE"), "PUK", "Pflichtunterricht Klasse", 0)}},
        {QStringLiteral("EF"), 6, {kurs(0, QStringLiteral("D-GK1"), "GKS", "Grundkurs schriftlich", 901), kurs(3, QStringLiteral("GE-GK2"), "GKM", "Grundkurs mündlich", 902)}},
        {QStringLiteral("Q1"), 7, {kurs(0, QStringLiteral("D-LK1"), "LK1", "Leistungskurs 1", 911), kurs(3, QStringLiteral("GE-ZK1"), "ZK", "Zusatzkurs", 912)}},
        {QStringLiteral("Q2"), 8, {kurs(0, QStringLiteral("D-GK3"), "GKS", "Grundkurs schriftlich", 921)}},
    };
    // --rows N: enough pupils per class that the courses every pupil of a class takes give N
    // grade rows by themselves (only some pupils take an AG); rowsFor stops at N.
    int kursSlots = 0;
    // Counts the courses every pupil of a group takes, which is 15 for the groups above, because
    // an AG is taken by only some.
    for (const Lerngruppe& g : gruppen)
        for (const Lerngruppe::Kurs& k : g.kurse)
            kursSlots += k.art == QLatin1String("AGGT") ? 0 : 1;
    // For example, --rows 100 gives ceil(100 / 15) = 7 pupils per class, and --rows 10 gives 1,
    // which is raised to 3. Without --rows every class has 24 pupils.
    const int perClass = opt.rows > 0 ? std::max(3, int(std::ceil(double(opt.rows) / kursSlots))) : 24;
    // ids run on across groups in the order above, so 5a holds the lowest ones.
    int id = 5001;
    for (const Lerngruppe& g : gruppen) {
        QList<Schueler> list;
        for (int i = 0; i < perClass; ++i) {
            Schueler s;
            s.id = id++;
            s.guid = guid();
            s.abschnittGuid = guid();
            // Per pupil the draws come in a fixed order: two GUIDs (64 draws), then the sex, first
            // name and surname. Reordering them changes every later value.
            const bool w = chance(50);
            s.geschlecht = w ? 4 : 3;
            const QString vor = QString::fromUtf8(w ? kVornamenW[pick(std::size(kVornamenW))] : kVornamenM[pick(std::size(kVornamenM))]);
            s.name = QString::fromUtf8(kNachnamen[pick(std::size(kNachnamen))]) + QStringLiteral(", ") + vor;
            s.klasse = g.klasse;
            s.jahrgang = g.jahrgang;
            list << s;
        }
        // Sorted by the whole "surname, first name" text, so ids are not in list order.
        std::sort(list.begin(), list.end(), [](const Schueler& a, const Schueler& b) { return a.name < b.name; });
        schueler[g.klasse] = list;
    }
}

// Grade rows, part grades, class-teacher rows, remarks, central exams and support measures.
void Generator::rowsFor(const RowSink& sink, bool overview, const Lerngruppe* only)
{
    // The counters restart on each call, so every pass gives the same rows the same ids, and
    // Teilleistungen.Leistung_ID matches across tables.
    int leistungId = 100001;
    int tlId = 1;
    int zpId = 1;
    // The --rows limit applies only to the grade file. Class overviews always hold every pupil of
    // their class.
    const bool sized = opt.rows > 0 && !overview;
    int count = 0;
    // Section 1 starts on 1 September of opt.jahr, and any other section on 1 February. Every date
    // below is an offset from that start.
    const QDate start(opt.jahr, opt.abschnitt == 1 ? 9 : 2, 1);
    for (const Lerngruppe& g : gruppen) {
        // The limit is tested at group, course and pupil level, so generation stops right after
        // the Nth grade row. The class-teacher rows and support measures after the loop are still
        // written.
        if (sized && count >= opt.rows)
            break;
        // For an overview, only the overview's class is generated. Class-teacher rows are filtered
        // the same way further down.
        if (only && g.klasse != only->klasse)
            continue;
        const Jahrgang& jg = kJahrgaenge[g.jahrgang];
        const bool sii = QLatin1String(jg.sek) == QLatin1String("SII");
        // An overview holds every subject of the class, taught by several teachers.
        QList<Lerngruppe::Kurs> kurse = g.kurse;
        // An overview adds class teaching in M, E, BI, KU and SP (positions 1, 2, 5, 7 and 9) to
        // the teacher's own courses.
        if (overview)
            for (int f : {1, 2, 5, 7, 9})
                kurse << Lerngruppe::Kurs{f, QString::fromUtf8(kFaecher[f].krz), QStringLiteral("PUK"),
                                          QStringLiteral("Pflichtunterricht Klasse"), 0};
        for (const Lerngruppe::Kurs& k : kurse) {
            if (sized && count >= opt.rows)
                break;
            const Fach& fach = kFaecher[k.fach];
            for (const Schueler& s : schueler[g.klasse]) {
                if (sized && count >= opt.rows)
                    break; // enough grade rows; the class-teacher rows and the rest follow
                // The AG test draws before the row is counted. A skipped pupil therefore uses one
                // draw and adds no row.
                if (k.art == QLatin1String("AGGT") && !chance(40))
                    continue; // only some pupils take the AG
                ++count;
                // About 4 percent of rows are hidden and about 75 percent are graded, each from
                // its own draw.
                const bool zeigen = !chance(4);
                const bool benotet = chance(75);
                QString note, punkte;
                if (k.art == QLatin1String("AGGT")) {
                    if (benotet)
                        note = QStringLiteral("E%1").arg(1 + pick(3));
                } else if (benotet) {
                    // 7 + pick(7) - pick(6) lies between 2 and 13, so grades run from "1-" to "5".
                    // Most of them fall near position 7 or 8, that is "3" or "3-".
                    const Note& n = kNoten[std::min(15, std::max(0, 7 + pick(7) - pick(6)))];
                    note = QString::fromUtf8(n.krz);
                    // Points only in the upper school: a "3" in Q1 is written with Punkte "08",
                    // while in 7a it has none.
                    punkte = sii ? QString::fromUtf8(n.punkte) : QString();
                }
                // 0 to 11 missed hours. Unexcused hours (0 to 2) are drawn only when more than 4
                // were missed.
                const int fs = pick(12);
                // Drawn in the order the row lists them, also when the row is not kept.
                const int uFehlStd = fs > 4 ? pick(3) : 0;
                // Only 9b draws an assignment, set in about 30 percent of rows. The E-or-G draw
                // happens only then, so the number of draws depends on the first one.
                const QString zuweisung = g.klasse == QLatin1String("9b") && chance(30)
                                              ? (chance(50) ? QStringLiteral("E") : QStringLiteral("G"))
                                              : QString();
                const bool lernentw = chance(20);
                const bool aosf = chance(3);
                const bool zieldifferent = chance(2);
                // Building this row uses no draws, so it is built only in its own pass. Sortierung
                // for fach.id 4 is "0040", and Warnung is "+" for any grade starting with 5 and
                // for "6".
                if (sink.wants("SchuelerLeistungsDaten"))
                    sink.put({
                    {"Leistung_ID", num(leistungId)},
                    {"Schueler_ID", num(s.id)},
                    {"S_GUID", txt(s.guid)},
                    {"Name", txt(s.name)},
                    {"Klasse", txt(s.klasse)},
                    {"ASDJahrgang", txt(QString::fromUtf8(jg.asd))},
                    {"Jahrgang_ID", num(jg.id)},
                    {"Geschlecht", num(s.geschlecht)},
                    {"FachBez", txt(QString::fromUtf8(fach.bez))},
                    {"Fach_ID", num(fach.id)},
                    {"Sortierung", txt(QStringLiteral("%1").arg(fach.id * 10, 4, 10, QLatin1Char('0')))},
                    {"KurzBez", txt(k.kurzBez)},
                    {"Kursartkrz", txt(k.art)},
                    {"KursartBez", txt(k.artBez)},
                    {"LK", txt(k.art == QLatin1String("LK1") ? QStringLiteral("+") : QString())},
                    {"Kurs_ID", num(k.kursId)},
                    {"NotenKrz", txt(note)},
                    {"Punkte", txt(punkte)},
                    {"FehlStd", txt(QString::number(fs))},
                    {"uFehlStd", txt(QString::number(uFehlStd))},
                    {"Warnung", txt(note.startsWith(QLatin1Char('5')) || note == QLatin1String("6") ? QStringLiteral("+") : QString())},
                    {"Zuweisung", txt(zuweisung)},
                    {"Lernentw", txt(lernentw ? QStringLiteral("Beteiligt sich regelmäßig und konstruktiv am Unterricht.") : QString())},
                    {"Zeigen", flag(zeigen)},
                    {"AOSF", flag(aosf)},
                    {"ZieldifferentesLernen", flag(zieldifferent)},
                    {"Modifiziert", Value::boolean(false)},
                });
                // Without --rows, the grade file gets two part grades per row (types 1 and 2).
                // Each falls 14 to 103 days after the start, and about 30 percent of type-1 part
                // grades are marked for a retake. Their draws happen in every pass, while
                // overviews get none.
                if (!overview && !sized) {
                    for (int art : {1, 2}) {
                        const int tag = 14 + pick(90);
                        // The grade is drawn only when chance(70) succeeds, so a part grade takes
                        // two or three draws besides the day.
                        const char* tlNote = chance(70) ? kNoten[pick(16)].krz : "";
                        const bool nachschreiben = art == 1 && chance(30);
                        const int id = tlId++;
                        if (sink.wants("Teilleistungen"))
                            sink.put({
                                {"ID", num(id)},
                                {"Leistung_ID", num(leistungId)},
                                {"Art_ID", num(art)},
                                {"Datum", day(start.addDays(tag))},
                                {"Lehrer_ID", num(42)},
                                {"NotenKrz", txt(QString::fromUtf8(tlNote))},
                                {"Bemerkung", txt(nachschreiben ? QStringLiteral("Nachschreibtermin") : QString())},
                                {"Modifiziert", Value::boolean(false)},
                            });
                    }
                } else if (sized) {
                    // With --rows, one type-1 part grade per grade row, 30 days after the start,
                    // still using one draw for its grade.
                    const char* tlNote = kNoten[pick(16)].krz;
                    const int id = tlId++;
                    if (sink.wants("Teilleistungen"))
                        sink.put({
                            {"ID", num(id)}, {"Leistung_ID", num(leistungId)}, {"Art_ID", num(1)},
                            {"Datum", day(start.addDays(30))}, {"Lehrer_ID", num(42)},
                            {"NotenKrz", txt(QString::fromUtf8(tlNote))}, {"Bemerkung", txt(QString())},
                            {"Modifiziert", Value::boolean(false)},
                        });
                }
                // Advances for every grade row, kept or not, so each part grade points at the row
                // built just before it.
                ++leistungId;
            }
        }
        // Central exams of year 10: three written subjects per pupil.
        if (!overview && QLatin1String(jg.asd) == QLatin1String("10")) {
            // Year 10 gets central exams in D, M and E (positions 0 to 2). German names the
            // teacher and the others name "SCH". Overviews skip them.
            for (const Schueler& s : schueler[g.klasse]) {
                int sort = 1;
                for (int f : {0, 1, 2}) {
                    const bool muendlich = chance(25);
                    // Built through keep, so its draws happen in every pass. zpId runs on into the
                    // EF rows.
                    keep(sink, "SchuelerBKFaecher", {
                        {"ID", num(zpId++)}, {"Schueler_ID", num(s.id)}, {"Fach_ID", num(kFaecher[f].id)},
                        {"FSortierung", num(sort++)}, {"FachKrz", txt(QString::fromUtf8(kFaecher[f].krz))},
                        {"Fachlehrer", txt(f == 0 ? opt.teacher : QStringLiteral("SCH"))}, {"FachSchriftlich", flag(true)},
                        {"FachSchriftlichBA", flag(false)}, {"Vornote", txt(QString::number(1 + pick(5)))},
                        {"NoteSchriftlich", txt(chance(60) ? QString::number(1 + pick(5)) : QString())},
                        {"MdlPruefung", txt(muendlich ? QStringLiteral("+") : QStringLiteral("-"))},
                        {"MdlPruefungFW", txt(QStringLiteral("-"))}, {"NoteMuendlich", txt(QString())},
                        {"NoteAbschluss", txt(QString())}, {"NotePrfGesamt", txt(QString())},
                        {"NoteAbschlussBA", txt(QString())},
                    });
                }
            }
        }
        // Central tests of the introductory phase: German and mathematics, the written grade
        // of every third pupil already entered (fixed values: the random sequence of the
        // rest of the file stays as it was).
        if (!overview && QLatin1String(jg.asd) == QLatin1String("EF")) {
            // The EF rows use no draws. Every third pupil (n divisible by 3) gets a written grade
            // of (n + f) % 6 + 1: pupil 0 gets 1 in German and 2 in mathematics, and pupil 3 gets
            // 4 and 5.
            int n = 0;
            for (const Schueler& s : schueler[g.klasse]) {
                int sort = 1;
                for (int f : {0, 1}) {
                    keep(sink, "SchuelerBKFaecher", {
                        {"ID", num(zpId++)}, {"Schueler_ID", num(s.id)}, {"Fach_ID", num(kFaecher[f].id)},
                        {"FSortierung", num(sort++)}, {"FachKrz", txt(QString::fromUtf8(kFaecher[f].krz))},
                        {"Fachlehrer", txt(f == 0 ? opt.teacher : QStringLiteral("SCH"))}, {"FachSchriftlich", flag(true)},
                        {"FachSchriftlichBA", flag(false)}, {"Vornote", txt(QString())},
                        {"NoteSchriftlich", txt(n % 3 == 0 ? QString::number(1 + (n + f) % 6) : QString())},
                        {"MdlPruefung", txt(QStringLiteral("-"))}, {"MdlPruefungFW", txt(QStringLiteral("-"))},
                        {"NoteMuendlich", txt(QString())}, {"NoteAbschluss", txt(QString())},
                        {"NotePrfGesamt", txt(QString())}, {"NoteAbschlussBA", txt(QString())},
                    });
                }
                ++n;
            }
        }
    }
    // Class-teacher rows: the teacher leads 7a; the rows of 5a belong to another teacher.
    for (const QString& klasse : {klassenleitung, QStringLiteral("5a")}) {
        // Kopfnoten come for the led class and for 5a. An overview of either class gets the rows
        // of its own class only.
        if (only && only->klasse != klasse)
            continue;
        // True only for the led class. The 5a rows are written with IstKlassenlehrer false.
        const bool kl = klasse == klassenleitung;
        const QList<Schueler>& list = schueler[klasse];
        for (int i = 0; i < list.size(); ++i) {
            const Schueler& s = list[i];
            const Jahrgang& jg = kJahrgaenge[s.jahrgang];
            keep(sink, "Kopfnoten", {
                {"Abschnitt_ID", txt(s.abschnittGuid)}, {"S_GUID", txt(s.guid)}, {"Name", txt(s.name)},
                {"Klasse", txt(s.klasse)}, {"ASDJahrgang", txt(QString::fromUtf8(jg.asd))}, {"Jahrgang_ID", num(jg.id)},
                {"Geschlecht", num(s.geschlecht)}, {"IstKlassenlehrer", Value::boolean(kl)},
                {"Gesamtnote_GS", num(1 + pick(4))}, {"Gesamtnote_NW", num(1 + pick(4))},
                {"SumFehlstd", num(pick(30))}, {"SumFehlstdU", num(pick(4))}, {"Modifiziert", Value::boolean(false)},
            });
            // Remark rows come only for the led class, from its second pupil on. Their chance
            // draws happen in every pass through keep.
            if (kl && i != 0) // the first pupil has no remark row yet
                keep(sink, "SchuelerLD_PSFachBem", {
                    {"Abschnitt_ID", txt(s.abschnittGuid)},
                    {"ASV", txt(QStringLiteral("Arbeitet zuverlässig und hilft anderen gern."))},
                    {"LELS", txt(chance(30) ? QStringLiteral("Engagiert sich in der Schülervertretung.") : QString())},
                    {"ZeugnisBem", txt(chance(20) ? QStringLiteral("Nahm erfolgreich am Vorlesewettbewerb teil.") : QString())},
                });
        }
    }
    if (!overview) {
        // Support measures for the first three pupils of the led class, or fewer if it is smaller.
        // Each uses 32 draws for its GUID, and Leistung_ID and Kurs_ID stay null.
        const QList<Schueler>& kl = schueler[klassenleitung];
        for (int i = 0; i < std::min<qsizetype>(3, kl.size()); ++i) {
            const Schueler& s = kl[i];
            keep(sink, "Foerdermassnahmen", {
                {"GU_ID", txt(guid())}, {"S_GUID", txt(s.guid)}, {"Schueler_ID", num(s.id)}, {"SchulnrEigner", num(165432)},
                {"Klasse", txt(s.klasse)}, {"Kurs", txt(QString())}, {"Fach_ID", num(1)}, {"Leistung_ID", Value()},
                {"Kurs_ID", Value()}, {"DatumAenderungKaltor", day(start.addDays(20))}, {"Fach", txt(QStringLiteral("Deutsch"))},
                {"DatumAngelegt", day(start.addDays(20))}, {"Jahr", num(opt.jahr)}, {"Abschnitt", num(opt.abschnitt)},
                {"Lehrer_ID", num(42)},
                {"Inhaltl_Prozessbez_Komp", txt(QStringLiteral("Rechtschreibung unsicher"))},
                {"Methodische_Komp", Value()}, {"Lern_Arbeitsverhalten", txt(QStringLiteral("Lässt sich leicht ablenken"))},
                {"Massn_Inhaltl_Prozessbez_Komp", txt(QStringLiteral("Förderkurs Rechtschreibung"))},
                {"Massn_Methodische_Komp", Value()}, {"Massn_Lern_Arbeitsverhalten", Value()},
                {"Verantwortlichkeit_Eltern", txt(QStringLiteral("Tägliches Lesen üben"))},
                {"Verantwortlichkeit_Schueler", txt(QStringLiteral("Hausaufgaben vollständig"))},
                {"Zeitrahmen_von_Datum", day(start.addDays(21))}, {"Zeitrahmen_bis_Datum", day(start.addDays(120))},
                {"Ueberpruefung_Datum", Value()}, {"Naechstes_Beratungsgespraech", day(start.addDays(60))},
                {"EingabeFertig", txt(QStringLiteral("+"))}, {"Faecher", txt(QStringLiteral("D"))},
                {"Abgeschlossen", txt(QString())}, {"Modifiziert", Value::boolean(false)},
            });
        }
    }
}

// Fills the fixed tables without any draws, so they are the same for every seed. Each table is
// keyed by name for writeDatabase.
void Generator::catalogues(std::map<std::string, std::vector<ColumnValues>>& t, const Lerngruppe* kdKlasse)
{
    int sort = 1;
    // Sortierung numbers all 22 grades in array order from 1, the hidden "X" included.
    for (const Note& n : kNoten)
        t["Noten"].push_back({{"Krz", txt(QString::fromUtf8(n.krz))}, {"Bezeichnung", txt(QString::fromUtf8(n.bez))},
                              {"Zeugnisnotenbez", txt(QString::fromUtf8(n.zeugnis))}, {"Punkte", txt(QString::fromUtf8(n.punkte))},
                              {"Sichtbar", flag(n.sichtbar)}, {"Art", txt(QString::fromUtf8(n.art))}, {"Sortierung", num(sort++)}});
    // The spaces around " Referat " are stored as written.
    const std::pair<int, const char*> arten[] = {{1, "Klassenarbeit/Klausur"}, {2, "Sonstige Mitarbeit"}, {3, "Test"}, {4, " Referat "}};
    sort = 1;
    for (const auto& [id, bez] : arten)
        t["Teilleistungsarten"].push_back({{"ID", num(id)}, {"Bezeichnung", txt(QString::fromUtf8(bez))}, {"Sortierung", num(sort++)}});
    for (const Fach& f : kFaecher)
        t["Faecher"].push_back({{"FachKrz", txt(QString::fromUtf8(f.krz))}, {"Bezeichnung", txt(QString::fromUtf8(f.bez))}});
    for (const Jahrgang& j : kJahrgaenge)
        t["EigeneSchule_Jahrgaenge"].push_back({{"ID", num(j.id)}, {"InternKrz", txt(QString::fromUtf8(j.intern))},
                                                {"ASDJahrgang", txt(QString::fromUtf8(j.asd))}, {"SekStufe", txt(QString::fromUtf8(j.sek))},
                                                {"ASDBezeichnung", txt(QString::fromUtf8(j.bez))}, {"Beschreibung", txt(QString::fromUtf8(j.bez))},
                                                {"Sichtbar", flag(true)}});
    // One extra expired year, ID 99, written after the nine real ones and not visible.
    t["EigeneSchule_Jahrgaenge"].push_back({{"ID", num(99)}, {"InternKrz", txt(QStringLiteral("AUS"))}, {"ASDJahrgang", txt(QStringLiteral("AUS"))},
                                            {"SekStufe", txt(QStringLiteral("SI"))}, {"ASDBezeichnung", txt(QStringLiteral("ausgelaufen"))},
                                            {"Beschreibung", txt(QStringLiteral("ausgelaufener Jahrgang"))}, {"Sichtbar", flag(false)}});
    const std::tuple<const char*, const char*, const char*, const char*> gruppenF[] = {
        {"ALLG", "Allgemein", "", "clWindow"}, {"ASV", "Arbeits- und Sozialverhalten", "ALLG", "clMoneyGreen"},
        {"LELS", "Außerunterrichtliches Engagement", "ALLG", "clSkyBlue"}, {"FACH", "Fachbezogene Bemerkungen", "", "clCream"}};
    for (const auto& [k, b, h, f] : gruppenF)
        t["Floskelgruppen"].push_back({{"Kuerzel", txt(QString::fromUtf8(k))}, {"Bezeichnung", txt(QString::fromUtf8(b))},
                                       {"Hauptgruppe", txt(QString::fromUtf8(h))}, {"Farbe", txt(QString::fromUtf8(f))}});
    const std::tuple<const char*, const char*, const char*, const char*, const char*, const char*> floskeln[] = {
        {"A1", "$Vorname$ arbeitet stets konzentriert und sorgfältig.", "ASV", "", "", ""},
        {"A2", "$Vorname$ hält sich an die vereinbarten Regeln.", "ASV", "", "", ""},
        {"A3", "$Vorname$ lässt sich im Unterricht leicht ablenken.", "ASV", "", "2", ""},
        {"L1", "$Vorname$ engagierte sich im Schulsanitätsdienst.", "LELS", "", "", ""},
        {"F1", "$Vorname$ liest flüssig und sinnerfassend.", "FACH", "D", "", "05"},
        {"F2", "$Vorname$ beherrscht die Bruchrechnung sicher.", "FACH", "M", "", "06"},
        {"F3", "$Vorname$ argumentiert quellenkritisch.", "FACH", "GE", "", "Q1"},
        {"G1", "Versetzt.", "", "", "", ""},
    };
    for (const auto& [k, text, g, f, n, j] : floskeln)
        t["Floskeln"].push_back({{"Kuerzel", txt(QString::fromUtf8(k))}, {"Floskeltext", txt(QString::fromUtf8(text))},
                                 {"Floskelgruppe", txt(QString::fromUtf8(g))}, {"Floskelfach", txt(QString::fromUtf8(f))},
                                 {"Floskelniveau", txt(QString::fromUtf8(n))}, {"Floskeljahrgang", txt(QString::fromUtf8(j))}});
    // A single user row for the teacher, with Lehrer_ID 42 as in the grade and support rows.
    t["Users"].push_back({{"LoginName", txt(opt.teacher)}, {"Password", txt(QString())},
                          {"US_PasswordHash", txt(QStringLiteral("5f933566e6a228758725650790720349"))}, {"Schulform", txt(QStringLiteral("GY"))},
                          {"VonJG", num(5)}, {"BisJG", num(13)}, {"ZuweisungErlaubt", flag(true)}, {"ZeigeFachBem", flag(true)},
                          {"ZeigeFehlStd", flag(true)}, {"ZeigeErwNotenSI", flag(false)}, {"ZeigeKopfnoten", flag(true)},
                          {"MahnungenSperren", flag(false)}, {"ZipPW", txt(QString())}, {"MaxZB", num(600)}, {"MaxLELS_AUE", num(400)},
                          {"MaxASV", num(500)}, {"MaxESF", num(1000)}, {"FSM_S1", num(2)}, {"FSM_S2", num(0)}, {"Lehrer_ID", num(42)}});
    // EigeneSchule names the overview's class, or the led class for the grade file. jgId is the id
    // of the matching group's year, and stays 3 if no group matches.
    const QString klasse = kdKlasse ? kdKlasse->klasse : klassenleitung;
    int jgId = 3;
    for (const Lerngruppe& g : gruppen)
        if (g.klasse == klasse)
            jgId = kJahrgaenge[g.jahrgang].id;
    t["EigeneSchule"].push_back({{"AlleFaecher", txt(QStringLiteral("Deutsch|Mathematik|Englisch|Geschichte|Erdkunde|Biologie|Physik|Kunst|Musik|Sport|Informatik|Französisch|Theater-AG"))},
                                 {"Klasse", txt(klasse)}, {"ASDKlasse", txt(klasse.toUpper())},
                                 {"Bezeichnung", txt(QStringLiteral("Klasse ") + klasse)}, {"KL", txt(opt.teacher)},
                                 {"sKL", txt(QStringLiteral("SCH"))}, {"Jahrgang_ID", num(jgId)}});
}

QString Generator::writeDatabase(const QString& file, bool overview, const Lerngruppe* klasse)
{
    // writeGradeDatabase reaches this point without run, so the school is built on first use.
    if (gruppen.isEmpty())
        buildSchool();
    std::map<std::string, std::vector<ColumnValues>> rows;
    catalogues(rows, klasse);
    // The pupils' tables are large (--rows): each comes from its own pass over the same
    // random sequence and goes to the file in pieces (Options::pieceRows) through one bulk
    // insert, so the generator holds one piece, not the file's rows. Afterwards the sequence stands where one pass
    // leaves it (the class overviews written next continue from there).
    const std::mt19937 atStart = rng;
    // Set once any pupil-table pass ran. If none did, the sequence is still advanced after the
    // loop.
    bool passed = false;
    // An empty --db-password uses the current password of the program's key configuration.
    const QString password = opt.dbPassword.isEmpty() ? wlq::GetDBPasswoerter().aktuell : opt.dbPassword;
    // Any standard exception from here on turns into the message below. The file may then exist in
    // part.
    try {
        QFile::remove(file);
        jet::CreateOptions co;
        co.password = password.toStdString();
        jet::createDatabase(file.toStdString(), co);
        jet::Database db(file.toStdString(), password.toStdString());
        for (const wlq::TTabellenDef& td : wlq::GradeFileTables()) {
            // Overviews never get Foerdermassnahmen. --without-table applies only to the grade
            // file and matches case-insensitively.
            if (overview && QLatin1String(td.name) == QLatin1String("Foerdermassnahmen"))
                continue;
            if (!overview && opt.ohneTabellen.contains(QLatin1String(td.name), Qt::CaseInsensitive))
                continue;
            jet::NewTable def;
            def.name = td.name;
            const bool keepGrade = !overview;
            // Matches "Table.Column" case-insensitively, and only for the grade file. An overview
            // always keeps every column.
            auto weggelassen = [&](const char* column) {
                return keepGrade
                       && opt.ohneSpalten.contains(QLatin1String(td.name) + QLatin1Char('.') + QLatin1String(column),
                                                   Qt::CaseInsensitive);
            };
            for (const wlq::TSpaltenDef& c : td.spalten) {
                if (weggelassen(c.name))
                    continue;
                jet::NewColumn cs;
                cs.name = c.name;
                // Text becomes Memo or a Text column of its set length, and Flag becomes Text of
                // length 1. The other kinds map to one engine type each.
                switch (c.art) {
                case wlq::TFeldArt::Text:
                    cs.type = c.memo ? jet::ColumnType::Memo : jet::ColumnType::Text;
                    cs.length = c.memo ? 0 : std::uint16_t(c.laenge);
                    break;
                case wlq::TFeldArt::Flag:
                    cs.type = jet::ColumnType::Text;
                    cs.length = 1;
                    break;
                case wlq::TFeldArt::Integer: cs.type = jet::ColumnType::Long; break;
                case wlq::TFeldArt::Boolean: cs.type = jet::ColumnType::Boolean; break;
                case wlq::TFeldArt::DateTime: cs.type = jet::ColumnType::DateTime; break;
                }
                def.columns.push_back(cs);
            }
            // Primary keys on the whole-number keys, as the administration program makes them.
            // Text keys (GUIDs, codes) get none: nothing here relies on them.
            for (const wlq::TSpaltenDef& c : td.spalten)
                if (*td.schluessel && !weggelassen(c.name) && QLatin1String(c.name) == QLatin1String(td.schluessel)
                    && c.art == wlq::TFeldArt::Integer)
                    def.indexes.push_back({"PrimaryKey", {td.schluessel}, true, true, false});
            // Before this call, def holds only the columns that were kept, plus the PrimaryKey
            // index when the table's whole-number key column is one of them.
            jet::createTable(db, def);
            // Rows are built with every column, and this drops the omitted ones afterwards. The
            // row builders therefore need no knowledge of --without-column.
            auto ohneWeggelassene = [&](ColumnValues& r) {
                r.erase(std::remove_if(r.begin(), r.end(), [&](const auto& cv) { return weggelassen(cv.first.c_str()); }),
                        r.end());
            };
            // Pupil tables are filled from their own pass over the sequence. Every other table
            // comes from the catalogue map.
            if (std::find_if(std::begin(kPupilTables), std::end(kPupilTables),
                             [&](const char* t) { return std::string_view(t) == td.name; })
                != std::end(kPupilTables)) {
                // Rewinding makes this pass draw exactly what the passes for the other pupil
                // tables drew.
                rng = atStart;
                passed = true;
                std::optional<jet::BulkInsert> bulk; // opened with the first row: no write for an empty table
                std::vector<ColumnValues> piece;
                auto flush = [&] {
                    if (!bulk)
                        bulk.emplace(db, td.name);
                    bulk->add(piece);
                    piece.clear();
                };
                rowsFor(RowSink{td.name,
                                [&](ColumnValues&& r) {
                                    ohneWeggelassene(r);
                                    piece.push_back(std::move(r));
                                    // A piece holds at least one row. With --piece-rows 20000 and
                                    // 50000 rows, the pieces hold 20000, 20000 and 10000 rows, all
                                    // added through the same bulk insert.
                                    if (piece.size() >= std::size_t(std::max(1, opt.pieceRows)))
                                        flush();
                                }},
                        overview, klasse);
                // Hands over the rows left after the last full piece.
                if (!piece.empty())
                    flush();
                // An empty table opens no bulk insert, so finish is called only when rows went in.
                if (bulk)
                    bulk->finish();
                continue;
            }
            // Catalogue tables that are not in GradeFileTables, or that were left out with
            // --without-table, are never written.
            const auto it = rows.find(td.name);
            if (it != rows.end() && !it->second.empty()) {
                std::vector<ColumnValues>& list = it->second;
                for (ColumnValues& r : list)
                    ohneWeggelassene(r);
                // The whole catalogue table goes in through one insertMany call.
                jet::Writer(db).insertMany(td.name, list);
            }
        }
        // If every pupil table was left out, one pass that keeps nothing still advances the
        // sequence. The overviews written next then get the same values either way.
        if (!passed) {
            rng = atStart;
            rowsFor(RowSink{}, overview, klasse);
        }
        // An empty message means success.
        return {};
    } catch (const std::exception& e) {
        return QStringLiteral("Datenbank %1 konnte nicht geschrieben werden: %2").arg(file, QString::fromUtf8(e.what()));
    }
}

// Writes the lists in Windows-1252 with CRLF line ends. Any file that can't be opened ends the
// method with a message.
QString Generator::writeLists()
{
    const QString ini = opt.out + QStringLiteral("/Ini/");
    auto write = [](const QString& fn, const QString& text) {
        QFile f(fn);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(wlq::encodeWindows1252(text));
        return true;
    };
    // asv.csv holds a comment line and an empty line among its entries.
    if (!write(ini + QStringLiteral("asv.csv"),
               QStringLiteral("; Bemerkungen zum Arbeits- und Sozialverhalten\r\n"
                              "A;Arbeitet zuverlässig und selbstständig;1\r\n"
                              "A;Erledigt Aufgaben meist vollständig;2\r\n"
                              "S;Verhält sich höflich und hilfsbereit;1\r\n"
                              "\r\n"
                              "S;Stört häufig den Unterricht;4\r\n")))
        return QStringLiteral("asv.csv konnte nicht geschrieben werden");
    // One competence list per year, 5 to 10. Each has a line starting with ";" and a subject field
    // containing a comma.
    for (int jg = 5; jg <= 10; ++jg) {
        QString text = QStringLiteral("; Kompetenzen Jahrgang %1\r\n").arg(jg);
        text += QStringLiteral("D%1.1;Deutsch;Sprechen und Zuhören;\r\n").arg(jg);
        text += QStringLiteral("D%1.2;Deutsch;Schreiben;\r\n").arg(jg);
        text += QStringLiteral("D%1.3;Deutsch;Lesen – mit Texten und Medien umgehen;\r\n").arg(jg);
        text += QStringLiteral("GE%1.1;Geschichte;Sachkompetenz;\r\n").arg(jg);
        text += QStringLiteral(";GE%1.9;Geschichte;auskommentiert;\r\n").arg(jg);
        text += QStringLiteral("EK%1.1;Erdkunde, Politik;Räume beschreiben;\r\n").arg(jg);
        if (!write(ini + QStringLiteral("kompetenzen%1.csv").arg(jg), text))
            return QStringLiteral("Kompetenzliste %1 konnte nicht geschrieben werden").arg(jg);
    }
    return {};
}

QString Generator::writeIniFiles()
{
    // Must come before the two writes below, which both use wlq::IniSchluessel.
    wlq::InitSchluessel();
    const QString ini = opt.out + QStringLiteral("/Ini/");
    wlq::tLehrer l;
    l.ID = 42;
    l.Kuerzel = opt.teacher;
    l.Nachname = QStringLiteral("Mustermann");
    l.Vorname = QStringLiteral("Sabine");
    l.Name = QStringLiteral("Mustermann, Sabine");
    l.WLQPassword = QStringLiteral("Start-2025");
    l.PGPPassphrase = opt.passphrase;
    l.Sichtbar = true;
    wlq::tFTPVD ftp;
    // Without --server, only UseFTP is set to false and the other connection fields keep their
    // defaults.
    ftp.UseFTP = opt.server;
    if (opt.server) {
        ftp.Host = QStringLiteral("127.0.0.1");
        ftp.Port = 2121;
        ftp.Prot = 0;
        ftp.FTPVSArt = 0;
        ftp.UserID = opt.teacher.toLower();
        ftp.UserPW = QStringLiteral("Server-2025");
        ftp.Passive = true;
        ftp.HomeDir = QStringLiteral("/");
    }
    if (!wlq::WriteVerbindungsdatei(ini + QStringLiteral("wlq_vd.ini"), wlq::IniSchluessel, l, ftp))
        return QStringLiteral("Verbindungsdatei konnte nicht geschrieben werden");
    try {
        // The section file holds the year and section, the absence models, and a window from 1
        // January of the year to 31 December of the next. UpdateFile writes it, and any standard
        // exception becomes a message.
        wlq::EncryptedIniFile la(ini + QStringLiteral("lernabschnittsdaten.dat"), wlq::IniSchluessel);
        la.WriteInteger(QStringLiteral("Abschnitt"), QStringLiteral("Schuljahr"), opt.jahr);
        la.WriteInteger(QStringLiteral("Abschnitt"), QStringLiteral("Abschnitt"), opt.abschnitt);
        la.WriteInteger(QStringLiteral("Fehlstunden"), QStringLiteral("FZS1Modell"), 2);
        la.WriteInteger(QStringLiteral("Fehlstunden"), QStringLiteral("FZS2Modell"), 0);
        la.WriteBool(QStringLiteral("NoEdit"), QStringLiteral("RO"), false);
        la.WriteString(QStringLiteral("Filter"), QStringLiteral("Kurse"), QStringLiteral("*-AG;"));
        la.WriteString(QStringLiteral("Zeitfenster"), QStringLiteral("Beginn"), QStringLiteral("01.01.%1 08:00").arg(opt.jahr));
        la.WriteString(QStringLiteral("Zeitfenster"), QStringLiteral("Ende"), QStringLiteral("31.12.%1 18:00").arg(opt.jahr + 1));
        la.WriteString(QStringLiteral("Hinweise"), QStringLiteral("Hinweise"), QStringLiteral("Bitte alle Noten bis zur Zeugniskonferenz eintragen."));
        la.UpdateFile();
    } catch (const std::exception& e) {
        return QStringLiteral("Lernabschnittsdatei: %1").arg(QString::fromUtf8(e.what()));
    }
    return {};
}

// The grade server's folder tree as the school fills it, in <out>/Server (served by the test
// FTP and SFTP servers): the section file, the school key and the catalogue lists in the start
// folder; in "download" three grade files of the section (the teacher's own among them), one of
// an earlier section and one of another teacher, which no download may fetch, and the class
// overviews; "upload", "sicherung", "prot" and "key" empty. The lists there carry one line more
// than the teacher's, so a download shows. The grade files are copied plain here and protected
// for the teacher's key with the others.
QString Generator::writeServerTree(const QStringList& dateien, QStringList& zuVerschluesseln)
{
    // mkpath also creates the Server folder itself.
    const QString srv = opt.out + QStringLiteral("/Server/");
    for (const char* sub : {"upload", "download", "key", "sicherung", "prot"})
        if (!QDir().mkpath(srv + QString::fromLatin1(sub)))
            return QStringLiteral("Serverordner %1 konnte nicht angelegt werden").arg(QString::fromLatin1(sub));
    // The target is removed first because QFile::copy does not overwrite an existing file.
    auto kopiere = [](const QString& von, const QString& nach) {
        QFile::remove(nach);
        return QFile::copy(von, nach);
    };
    const QString id = opt.teacher.toLower();
    // For 2025, section 1 and teacher "MUE", the copies are named mue_2025_1.rzt,
    // mue_2025_1_nachtrag.rzt, mue_2025_1_kurs.rzt, mue_2024_2.rzt and abc_2025_1.rzt.
    const QString kennung = QStringLiteral("_%1_%2").arg(opt.jahr).arg(opt.abschnitt);
    // run passes the grade file first and the overviews after it, and all of them are still
    // unencrypted here.
    const QString rzt = dateien.first();
    const QStringList notendateien = {id + kennung + QStringLiteral(".rzt"), id + kennung + QStringLiteral("_nachtrag.rzt"),
                                      id + kennung + QStringLiteral("_kurs.rzt"),
                                      id + QStringLiteral("_%1_2.rzt").arg(opt.jahr - 1),
                                      QStringLiteral("abc") + kennung + QStringLiteral(".rzt")};
    for (const QString& n : notendateien) {
        if (!kopiere(rzt, srv + QStringLiteral("download/") + n))
            return QStringLiteral("Servernotendatei %1 konnte nicht geschrieben werden").arg(n);
        zuVerschluesseln << srv + QStringLiteral("download/") + n;
    }
    // The overviews keep their own file names in download.
    for (const QString& kd : dateien.mid(1)) {
        const QString ziel = srv + QStringLiteral("download/") + QFileInfo(kd).fileName();
        if (!kopiere(kd, ziel))
            return QStringLiteral("Klassenübersicht %1 konnte nicht kopiert werden").arg(kd);
        zuVerschluesseln << ziel;
    }
    const QString ini = opt.out + QStringLiteral("/Ini/");
    // The section file is copied as it stands, already encrypted with the INI key.
    if (!kopiere(ini + QStringLiteral("lernabschnittsdaten.dat"), srv + QStringLiteral("lernabschnittsdaten.dat")))
        return QStringLiteral("Lernabschnittsdaten des Servers konnten nicht geschrieben werden");
    // The school's public key is copied only when key pairs were made. run writes them before it
    // calls this method.
    if (opt.keys && !kopiere(opt.out + QStringLiteral("/Key/schule.pkr"), srv + QStringLiteral("schule.pkr")))
        return QStringLiteral("Schulschlüssel des Servers konnte nicht geschrieben werden");
    // Each list gets one extra line: asv.csv a further entry in Windows-1252, and the competence
    // lists a comment line.
    QStringList listen = {QStringLiteral("asv.csv")};
    for (int jg = 5; jg <= 10; ++jg)
        listen << QStringLiteral("kompetenzen%1.csv").arg(jg);
    for (const QString& l : listen) {
        QFile von(ini + l);
        QFile nach(srv + l);
        if (!von.open(QIODevice::ReadOnly) || !nach.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("Liste %1 des Servers konnte nicht geschrieben werden").arg(l);
        QByteArray text = von.readAll();
        text += l == QLatin1String("asv.csv") ? wlq::encodeWindows1252(QStringLiteral("A;Arbeitet gern im Team;1\r\n"))
                                              : QByteArray("; Stand des Notenservers\r\n");
        nach.write(text);
    }
    return {};
}

// Steps run in a fixed order: folders, templates, help pages, school, grade file, overviews,
// lists, INI files, keys, server tree, encryption. The first failure returns its message and
// leaves everything written so far.
QString Generator::run()
{
    const QDir root(opt.out);
    for (const char* sub : {"Ini", "Temp", "Hilfe", "Prot", "Sicherung", "Reports", "Vorlagen", "Noten", "Key"})
        if (!root.mkpath(QString::fromLatin1(sub)))
            return QStringLiteral("Ordner %1 konnte nicht angelegt werden").arg(QString::fromLatin1(sub));
    // The report templates the program copies when the teacher makes a new report file.
    QString vorlagenFehler;
    // Problems are reported only through vorlagenFehler, which is checked right after.
    wlq::report::InstallReportVorlagen(opt.out + QStringLiteral("/Vorlagen/"), &vorlagenFehler);
    if (!vorlagenFehler.isEmpty())
        return vorlagenFehler;
    // The help pages the program opens by topic.
    if (const QStringList fehlt = wlq::InstallHelpPages(opt.out + QStringLiteral("/Hilfe/")); !fehlt.isEmpty())
        return QStringLiteral("Hilfeseiten konnten nicht geschrieben werden: %1").arg(fehlt.join(QStringLiteral(", ")));
    buildSchool();
    const QString noten = opt.out + QStringLiteral("/Noten/");
    const QString kennung = QStringLiteral("_%1_%2").arg(opt.jahr).arg(opt.abschnitt);
    QStringList dateien;
    // The grade file name uses the lower-cased teacher id, as in "mue_2025_1.rzt". Overview names
    // use the id as given, as in "MUE_7a_2025_1.kd".
    const QString rzt = noten + opt.teacher.toLower() + kennung + QStringLiteral(".rzt");
    if (QString e = writeDatabase(rzt, false, nullptr); !e.isEmpty())
        return e;
    dateien << rzt;
    // An overview is always written for the led class, plus one for each --overview value that
    // names a group. Names of no group are ignored.
    for (const Lerngruppe& g : gruppen) {
        if (g.klasse != klassenleitung && !opt.klassenUebersichten.contains(g.klasse))
            continue;
        const QString kd = noten + opt.teacher + QLatin1Char('_') + g.klasse + kennung + QStringLiteral(".kd");
        if (QString e = writeDatabase(kd, true, &g); !e.isEmpty())
            return e;
        dateien << kd;
    }
    if (QString e = writeLists(); !e.isEmpty())
        return e;
    if (QString e = writeIniFiles(); !e.isEmpty())
        return e;
    const QString key = opt.out + QStringLiteral("/Key/");
    if (opt.keys) {
        // The teacher's pair is written under Key with the teacher id as its base name. Encryption
        // later uses its .pkr file.
        const auto r = wlq::pgp::generateKeyPair(opt.passphrase, opt.teacher, key + opt.teacher);
        if (!r.ok)
            return QStringLiteral("Schlüsselpaar: ") + r.error;
        // The school's pair is made in Temp and its public file is copied to Key/schule.pkr. With
        // --server both files move to Schule, and the removals below clear whatever stays in Temp.
        const QString tmp = opt.out + QStringLiteral("/Temp/schule");
        const auto s = wlq::pgp::generateKeyPair(QStringLiteral("Schule-Probe"), QStringLiteral("Schule"), tmp);
        if (!s.ok)
            return QStringLiteral("Schulschlüssel: ") + s.error;
        QFile::remove(key + QStringLiteral("schule.pkr"));
        QFile::copy(tmp + QStringLiteral(".pkr"), key + QStringLiteral("schule.pkr"));
        if (opt.server) {
            // The school's side: its key pair, with which the school reads the uploads.
            const QString schule = opt.out + QStringLiteral("/Schule/");
            QDir().mkpath(schule);
            for (const char* endung : {".pkr", ".skr"}) {
                QFile::remove(schule + QStringLiteral("schule") + QLatin1String(endung));
                QFile::rename(tmp + QLatin1String(endung), schule + QStringLiteral("schule") + QLatin1String(endung));
            }
        }
        QFile::remove(tmp + QStringLiteral(".pkr"));
        QFile::remove(tmp + QStringLiteral(".skr"));
    }
    // Comes after the keys because writeServerTree copies Key/schule.pkr. The plain server copies
    // join the list that gets encrypted.
    if (opt.server) {
        QStringList serverDateien;
        if (QString e = writeServerTree(dateien, serverDateien); !e.isEmpty())
            return e;
        dateien << serverDateien;
    }
    // Every file in the list (grade file, overviews, server copies) is encrypted for the teacher's
    // public key. Without keys and without --plain, the error comes only after every other step
    // has written its files.
    if (!opt.plain) {
        if (!opt.keys)
            return QStringLiteral("Ohne Schlüssel können die Notendateien nicht verschlüsselt werden (--plain verwenden)");
        for (const QString& f : dateien)
            if (!wlq::EncryptNotendatei(f, QString(), key + opt.teacher + QStringLiteral(".pkr")))
                return QStringLiteral("%1 konnte nicht verschlüsselt werden").arg(f);
    }
    return {};
}

} // namespace

// Each call uses a fresh generator, seeded from the options.
QString generate(const Options& options) { return Generator(options).run(); }

// Writes only the grade database at the given path. It creates no folders, lists or keys and
// encrypts nothing, and the school is built inside writeDatabase.
QString writeGradeDatabase(const Options& options, const QString& file)
{
    Generator g(options);
    return g.writeDatabase(file, false, nullptr);
}

} // namespace sample
