// Check and transfer of imported performance data on a grade file made by wlq-sample: rows
// matched to grade records, values compared, the ticked rows written field by field under
// the locks and checks of typing, the file closed (encrypted again) and a decrypted copy
// read back with mdb-export.
#include "core/data/ldimport.h"

#include "core/data/datamodule.h"
#include "core/data/datensatzzugriff.h"
#include "core/data/kaltordb.h"
#include "core/data/lookups.h"
#include "core/protect/cryptutils.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "shared/windate.h"
#include "support/png.h"
#include "importdatei.h"
#include "support/sampledata.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace wlq;

namespace {

const QString kPassphrase = QStringLiteral("Import-Passphrase-1");
const QString kTL1 = QStringLiteral("Klassenarbeit/Klausur~TLN:1"); // every record has one
const QString kTL3 = QStringLiteral("Test~TLN:3");                  // no record has one

// Fixture for each test: opens a fresh import file, loads the competence lists and builds a
// context whose record access writes through the open connection; TearDown closes the file and
// resets the global state that the tests change.
struct LDImportFixture : ::testing::Test {
    QString dir, rzt;
    std::unique_ptr<TdmWLQ> dm;
    std::unique_ptr<JetDatensatzZugriff> zugriff;
    LDImportKontext k;

    void SetUp() override
    {
        // Fills dir, rzt and dm; a fatal failure inside it leaves dm unusable, so the setup stops
        // right after it.
        wlqtest::OeffneImportDatei(QStringLiteral("ldimport_"), kPassphrase, dir, rzt, dm);
        if (HasFatalFailure())
            return;
        // The competence lists for years 5 to 10 must be loaded before any check, since
        // kompetenzFach and the competence-line case read them.
        for (int jg = 5; jg <= 10; ++jg)
            LoadKompetenzListe(dir + QStringLiteral("/Ini/kompetenzen%1.csv").arg(jg), jg);
        // The access holds a pointer into dm's connection database, so it must be reset or
        // detached before dm closes the file.
        zugriff = std::make_unique<JetDatensatzZugriff>(&dm->conRZT.Db());
        k.Zugriff = zugriff.get();
        k.TLModus = true;
        // Three part-grade columns at 13, 14 and 15; zeileZu sizes d.TL to match, so d.TL[2] is
        // the kTL3 column that no record has.
        k.TLSpalten = {{13, kTL1}, {14, QStringLiteral("Sonstige Mitarbeit~TLN:2")}, {15, kTL3}};
    }
    void TearDown() override
    {
        // Reset before the close below, because zugriff points into the database that the close
        // ends.
        zugriff.reset();
        if (dm && dm->IsOpen()) {
            // NotenCheck is cleared before closing, in the same order that exportTable uses.
            WLQDat.NotenCheck = false;
            dm->CloseDBRZT(false);
        }
        dm.reset();
        // Global state is put back so the next test starts from defaults: no fixed clock, an empty
        // WLQDat and no current pupil.
        Clock::setFixed(QDateTime());
        WLQDat = TWLQDat();
        AktuellerSchueler = tKaltorSchueler();
    }

    // Closes the file (encrypted again), decrypts a copy and returns the rows of `table` by id.
    QHash<int, QHash<QString, QString>> exportTable(const QString& table, const QString& idField)
    {
        // The copy's path is fixed, so a second call after the file is closed reads the copy made
        // by the first call.
        const QString copy = dir + QStringLiteral("/copy.mdb");
        // Only the first call closes and decrypts; in the first test the second table is read from
        // the same copy.
        if (dm->IsOpen()) {
            // Detached before the close so that the access no longer refers to the closing
            // database.
            zugriff->setDatabase(nullptr);
            WLQDat.NotenCheck = false;
            EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
            EXPECT_TRUE(DecryptNotendatei(rzt, copy));
        }
        QString fehler;
        // Each row maps field name to text as mdb-export prints it; fehler explains an empty
        // result.
        const auto rows = wlqtest::mdbExportRows(copy, table, &fehler);
        EXPECT_FALSE(rows.isEmpty()) << qPrintable(fehler);
        QHash<int, QHash<QString, QString>> out;
        // Rows are keyed by the id field as an int; a later row with the same id replaces an
        // earlier one in the QHash.
        for (const auto& r : rows)
            out.insert(r.value(idField).toInt(), r);
        return out;
    }

    // Builds the import row for a record from class, name and subject only, with Kurs and Art left
    // empty, so matching runs without course data; TL gets one slot per part-grade column.
    LDImportDatensatz zeileZu(const tLeistung& l) const
    {
        LDImportDatensatz d;
        d.Klasse = l.Klasse;
        d.Name = l.NachVorName;
        d.Fach = l.FachBez;
        d.TL.resize(k.TLSpalten.size());
        return d;
    }
};

bool sekI(const tLeistung& l) { return IsSekI(l.ASDJahrgang); }
bool aggt(const tLeistung& l) { return l.Kursartkrz == QLatin1String("AGGT"); }
bool kompetenzFach(const tLeistung& l) { return HasFachKompetenzen(l.ASDJahrgang.toInt(), l.FachBez); }

// Yields "?" when the record has no part grade of this type; otherwise yields its grade code,
// which may be empty. The cases filter on "?" to pick records that have the part grade.
QString teilNote(const tLeistung& l, int art)
{
    const int i = FindTeilLeistung(l.Leistung_ID, art);
    return i < 0 ? QStringLiteral("?") : WLQDat.lstTeilLeistungen[i].NotenKrz;
}

// One import row of the table: which record it is made for, what the teacher imports, how
// the check shows it, the "Hinweis" after the transfer and what the record then holds.
struct Fall {
    const char* name;
    // Picks the record for the case from the records that earlier cases have not used.
    std::function<bool(const tLeistung&)> waehle;
    // Sets the import values on the row built by zeileZu.
    std::function<void(LDImportDatensatz&, const tLeistung&)> fuelle;
    std::function<QStringList(const tLeistung&)> anzeige; // the compared cells as shown, in field order then part grades
    // Whether the check is expected to tick the row.
    bool markiert;
    // Expected return of SaveImportZeile; an empty value stands for the FS < uFS error, which is
    // built from the record's own FehlStd.
    QString ergebnis;
    std::function<void(tLeistung&)> danach; // the record after the transfer (unchanged: null)
    QString teilNoteDanach;                 // part grade 1 after the transfer ('' = unchanged)
    std::function<void()> sperre;           // a lock for this row only
};

// Collects the display text of every compared value, Werte first and then the part grades, which
// is the order Fall::anzeige lists.
QStringList verglichen(const LDImportDatensatz& d)
{
    QStringList out;
    for (const LDImportWert& w : d.Werte)
        if (w.Verglichen)
            out << w.Anzeige();
    for (const LDImportWert& w : d.TL)
        if (w.Verglichen)
            out << w.Anzeige();
    return out;
}

} // namespace

TEST_F(LDImportFixture, CheckAndTransferTableReadBackWithMdbExport)
{
    // The line break is imported as "\n"; the "remark" case expects the record to hold it as
    // "\r\n".
    const QString langeBemerkung = QStringLiteral("Arbeitet mit und/oder fragt nach.\nZweite Zeile.");
    const QList<Fall> faelle = {
        {"grade over an empty one writes grade and its points",
         [](const tLeistung& l) { return sekI(l) && !aggt(l) && l.NotenKrz.isEmpty(); },
         [](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifNote].Import = "2"; },
         [](const tLeistung&) { return QStringList{"2/-"}; }, true, "Gespeichert!",
         [](tLeistung& l) { l.NotenKrz = "2"; l.Punkte = GetPunkteZuNote("2"); l.Modifiziert = true; }, {}, {}},
        {"remark with a slash and a line break is stored whole",
         [](const tLeistung& l) { return !kompetenzFach(l) && l.Lernentw.isEmpty() && !aggt(l); },
         [&](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifFB].Import = langeBemerkung; },
         [&](const tLeistung&) { return QStringList{langeBemerkung + "/-"}; }, true, "Gespeichert!",
         [](tLeistung& l) { l.Lernentw = "Arbeitet mit und/oder fragt nach.\r\nZweite Zeile."; l.Modifiziert = true; },
         {}, {}},
        {"uFS above the FS it would stand beside is refused, neither written",
         [](const tLeistung& l) { return IsFehlstundenFachbezogen(l.ASDJahrgang) && l.FehlStd.toInt() < 20; },
         [](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifuFS].Import = "20"; },
         [](const tLeistung& l) { return QStringList{"20/" + l.uFehlStd}; }, true, "", nullptr, {}, {}},
        {"absences as a pair, FS >= uFS",
         [](const tLeistung& l) { return IsFehlstundenFachbezogen(l.ASDJahrgang) && l.FehlStd != "7"; },
         [](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifFS].Import = "7"; d.Werte[lifuFS].Import = "7"; },
         [](const tLeistung& l) { return QStringList{"7/" + l.FehlStd, "7/" + l.uFehlStd}; }, true, "Gespeichert!",
         [](tLeistung& l) { l.FehlStd = "7"; l.uFehlStd = "7"; l.Modifiziert = true; }, {}, {}},
        {"absences that are no whole number",
         [](const tLeistung& l) { return IsFehlstundenFachbezogen(l.ASDJahrgang); },
         [](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifFS].Import = "2,5"; },
         [](const tLeistung& l) { return QStringList{"2,5/" + l.FehlStd}; }, true, "Fehler: Wert FS: 2,5", nullptr, {}, {}},
        {"nb is no grade of the lower level",
         [](const tLeistung& l) { return sekI(l) && !aggt(l); },
         [](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifNote].Import = "nb"; },
         [](const tLeistung& l) { return QStringList{"nb/" + (l.NotenKrz.isEmpty() ? QString("-") : l.NotenKrz)}; }, true,
         "Fehler: Wert Fachnote: nb", nullptr, {}, {}},
        {"a grade code in other case is written as the catalogue's",
         [](const tLeistung& l) { return IsOberstufe(l.ASDJahrgang) && !aggt(l) && l.NotenKrz != "AT"; },
         [](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifNote].Import = "at"; },
         [](const tLeistung& l) { return QStringList{"at/" + (l.NotenKrz.isEmpty() ? QString("-") : l.NotenKrz)}; }, true,
         "Gespeichert!", [](tLeistung& l) { l.NotenKrz = "AT"; l.Punkte = GetPunkteZuNote("AT"); l.Modifiziert = true; },
         {}, {}},
        {"AGGT takes E2",
         [](const tLeistung& l) { return aggt(l) && l.NotenKrz != "E2"; },
         [](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifNote].Import = "E2"; },
         [](const tLeistung& l) { return QStringList{"E2/" + (l.NotenKrz.isEmpty() ? QString("-") : l.NotenKrz)}; }, true,
         "Gespeichert!", [](tLeistung& l) { l.NotenKrz = "E2"; l.Punkte = GetPunkteZuNote("E2"); l.Modifiziert = true; },
         {}, {}},
        {"AGGT refuses 2",
         [](const tLeistung& l) { return aggt(l); },
         [](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifNote].Import = "2"; },
         [](const tLeistung& l) { return QStringList{"2/" + (l.NotenKrz.isEmpty() ? QString("-") : l.NotenKrz)}; }, true,
         "Fehler: Wert Fachnote: 2", nullptr, {}, {}},
        {"a part grade the pupil does not have is shown /x and skipped",
         [](const tLeistung& l) { return sekI(l) && !aggt(l); },
         [](LDImportDatensatz& d, const tLeistung&) { d.TL[2].Import = "4"; },
         [](const tLeistung&) { return QStringList{"4/x"}; }, false, "Nicht übernommen! Hinweis: Test: keine Teilleistung",
         nullptr, {}, {}},
        {"a part grade is written with date, teacher and mark",
         [](const tLeistung& l) { return sekI(l) && !aggt(l) && teilNote(l, 1) != "3" && teilNote(l, 1) != "?"; },
         [](LDImportDatensatz& d, const tLeistung&) { d.TL[0].Import = "3"; },
         [](const tLeistung& l) { return QStringList{"3/" + (teilNote(l, 1).isEmpty() ? QString("-") : teilNote(l, 1))}; },
         true, "Gespeichert!", nullptr, "3", {}},
        {"a part grade outside the catalogue",
         [](const tLeistung& l) { return sekI(l) && !aggt(l) && teilNote(l, 1) != "?"; },
         [](LDImportDatensatz& d, const tLeistung&) { d.TL[0].Import = "7"; },
         [](const tLeistung& l) { return QStringList{"7/" + (teilNote(l, 1).isEmpty() ? QString("-") : teilNote(l, 1))}; },
         true, "Fehler: Wert Teilleistung Klassenarbeit/Klausur: 7", nullptr, {}, {}},
        {"an all-equal row is not ticked and writes nothing",
         [](const tLeistung& l) { return !l.NotenKrz.isEmpty() && !l.FehlStd.isEmpty(); },
         [](LDImportDatensatz& d, const tLeistung& l) { d.Werte[lifNote].Import = l.NotenKrz; d.Werte[lifFS].Import = l.FehlStd; },
         [](const tLeistung& l) { return QStringList{l.NotenKrz + "/" + l.NotenKrz, l.FehlStd + "/" + l.FehlStd}; }, false,
         "Gespeichert!", nullptr, {}, {}},
        {"a warning under the section's lock is skipped by name",
         [](const tLeistung& l) { return l.Warnung.isEmpty(); },
         [](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifM].Import = "+"; },
         [](const tLeistung&) { return QStringList{"+/-"}; }, true, "Nicht übernommen! Hinweis: M. gesperrt", nullptr, {},
         [] { WLQDat.LAPara.NoEdit.M = true; }},
        {"a remark on a subject with competence lines is skipped",
         [](const tLeistung& l) { return kompetenzFach(l); },
         [](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifFB].Import = "Neue Bemerkung"; },
         [](const tLeistung& l) { return QStringList{"Neue Bemerkung/" + (l.Lernentw.isEmpty() ? QString("-") : l.Lernentw)}; },
         true, "Nicht übernommen! Hinweis: FB nicht übernommen (Fachkompetenzen)", nullptr, {}, {}},
        {"points outside the qualification phase are locked",
         [](const tLeistung& l) { return sekI(l) && !aggt(l) && l.Punkte != "11"; },
         [](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifPunkte].Import = "11"; },
         [](const tLeistung& l) { return QStringList{"11/" + (l.Punkte.isEmpty() ? QString("-") : l.Punkte)}; }, true,
         "Nicht übernommen! Hinweis: Pkte. gesperrt (nur Qualifikationsphase)", nullptr, {}, {}},
        {"points in the qualification phase write the grade code too",
         [](const tLeistung& l) { return IsQPhase(l.ASDJahrgang) && !aggt(l) && l.Punkte != "09"; },
         [](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifPunkte].Import = "09"; },
         [](const tLeistung& l) { return QStringList{"09/" + (l.Punkte.isEmpty() ? QString("-") : l.Punkte)}; }, true,
         "Gespeichert!", [](tLeistung& l) { l.Punkte = "09"; l.NotenKrz = GetNoteZuPunkte("09"); l.Modifiziert = true; },
         {}, {}},
        {"an assignment other than E or G",
         [](const tLeistung& l) { return l.Zuweisung.isEmpty(); },
         [](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifZuw].Import = "X"; }, [](const tLeistung&) { return QStringList{}; },
         false, "Fehler: Wert Zuw. (\"E\" oder \"G\"): X", nullptr, {}, {}},
        {"an over-long remark is stored with the maximum as a hint",
         [](const tLeistung& l) { return !kompetenzFach(l) && l.Lernentw.isEmpty(); },
         [](LDImportDatensatz& d, const tLeistung&) { d.Werte[lifFB].Import = "Ein Satz mit mehr als zwanzig Zeichen."; },
         [](const tLeistung&) { return QStringList{"Ein Satz mit mehr als zwanzig Zeichen./-"}; }, true,
         "Gespeichert! Hinweis: FB: 38 Zeichen (max. 20)",
         [](tLeistung& l) { l.Lernentw = "Ein Satz mit mehr als zwanzig Zeichen."; l.Modifiziert = true; }, {},
         [] { WLQDat.RZTUserDat.MaxZB = 20; }},
    };

    // Each case gets its own record, so the read-back can compare each record against one case's
    // expected state.
    QSet<int> benutzt;
    // The state before the case: the list index, a copy of the record and its type-1 part grade,
    // which the read-back from the file needs.
    struct Stand {
        int index;
        tLeistung vorher;
        QString teilVorher;
    };
    QList<Stand> staende;
    // Shared by all SaveImportZeile calls; it must end true because at least one case saves.
    bool gespeichert = false;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        int index = -1;
        // The first unused record in list order that the case accepts.
        for (int i = 0; i < WLQDat.lstLeistungen.size() && index < 0; ++i)
            if (!benutzt.contains(i) && f.waehle(WLQDat.lstLeistungen[i]))
                index = i;
        // A case without a record cannot be checked, and the read-back indexes staende by case, so
        // the test stops here.
        ASSERT_GE(index, 0) << "no such record in the sample";
        benutzt.insert(index);
        // Copied before the transfer, because the transfer updates the record in
        // WLQDat.lstLeistungen.
        const tLeistung l = WLQDat.lstLeistungen[index];
        // staende grows in case order, so staende[i] belongs to faelle[i] in the read-back.
        staende << Stand{index, l, teilNote(l, 1)};

        LDImportDatensatz d = zeileZu(l);
        f.fuelle(d, l);
        QStringList prot;
        PruefeZeile(d, k, prot);
        // The check sets ID to the list index of the matched record and notes the match in
        // Hinweis.
        EXPECT_EQ(d.ID, index);
        EXPECT_EQ(d.Hinweis, "Gefunden");
        EXPECT_EQ(d.Kurs, l.KurzBez);
        EXPECT_EQ(d.Art, l.Kursartkrz);
        // For example, the first case expects a single compared cell "2/-", import over an empty
        // grade.
        EXPECT_EQ(verglichen(d), f.anzeige(l));
        EXPECT_EQ(d.Markiert, f.markiert);
        // A second check over checked cells gives the same cells.
        LDImportDatensatz nochmal = d;
        PruefeZeile(nochmal, k, prot);
        EXPECT_EQ(nochmal, d);

        // A snapshot so that a row's lock can be undone after its transfer.
        const TWLQDat gesichert = WLQDat;
        if (f.sperre)
            f.sperre();
        prot.clear();
        const QString ergebnis = SaveImportZeile(d, k, prot, gespeichert);
        // Only the parts that sperre functions set are restored; restoring the whole WLQDat would
        // also undo the in-memory writes checked below.
        if (f.sperre) {
            WLQDat.LAPara = gesichert.LAPara;
            WLQDat.RZTUserDat = gesichert.RZTUserDat;
        }
        // For example, a record with FehlStd "5" gives "Fehler: Wert FS < uFS: 5 < 20".
        const QString erwartet = f.ergebnis.isEmpty()
            ? QStringLiteral("Fehler: Wert FS < uFS: ") + l.FehlStd + " < 20" : f.ergebnis;
        EXPECT_EQ(ergebnis, erwartet) << qPrintable(prot.join('\n'));
        // The protocol's first line is the row's own text, whatever the result.
        EXPECT_EQ(prot.value(0), ImportZeilenText(d));
        // The expected record is the old one with danach applied; a null danach means it must stay
        // unchanged.
        tLeistung soll = l;
        if (f.danach)
            f.danach(soll);
        EXPECT_EQ(WLQDat.lstLeistungen[index], soll) << "the record in memory follows the file";
        // Part grades live in WLQDat.lstTeilLeistungen rather than in the record, so they are
        // compared through teilNote.
        if (!f.teilNoteDanach.isEmpty()) {
            EXPECT_EQ(teilNote(WLQDat.lstLeistungen[index], 1), f.teilNoteDanach);
        }
    }
    EXPECT_TRUE(gespeichert);

    // A row matching nothing, ticked by hand.
    LDImportDatensatz fremd;
    // A class, name and subject that match no record in the sample.
    fremd.Klasse = "5a";
    fremd.Name = "Niemand, Nina";
    fremd.Fach = "Deutsch";
    fremd.Werte[lifNote].Import = "1";
    // Ticked by hand; the check must clear the tick because no record matches.
    fremd.Markiert = true;
    QStringList prot;
    PruefeZeile(fremd, k, prot);
    EXPECT_EQ(fremd.Hinweis, "Nicht gefunden");
    EXPECT_FALSE(fremd.Markiert);
    // Kurs and Art appear empty in the message because the row carries none.
    EXPECT_EQ(prot.value(0), "Fehler: Schüler nicht gefunden: 5a: Niemand, Nina: Fach: Deutsch: Kurs: : Art: ");
    bool nichts = false;
    // With no matched ID, the transfer refuses the row and leaves the saved flag false.
    EXPECT_EQ(SaveImportZeile(fremd, k, prot, nichts), "Fehler: Datensatz (ID) nicht gefunden");
    EXPECT_FALSE(nichts);

    // The file as mdb-export reads it.
    const auto ld = exportTable("SchuelerLeistungsDaten", "Leistung_ID");
    // The file is already closed, so this reads the same decrypted copy as the table above.
    const auto tl = exportTable("Teilleistungen", "ID");
    // Every case's record in the file must equal its state before the case with danach applied,
    // whether or not the row was written.
    for (int i = 0; i < faelle.size(); ++i) {
        SCOPED_TRACE(faelle[i].name);
        tLeistung soll = staende[i].vorher;
        if (faelle[i].danach)
            faelle[i].danach(soll);
        // A missing id gives an empty hash, which stops this case.
        const auto rec = ld.value(soll.Leistung_ID);
        ASSERT_FALSE(rec.isEmpty());
        EXPECT_EQ(rec.value("NotenKrz"), soll.NotenKrz);
        EXPECT_EQ(rec.value("Punkte"), soll.Punkte);
        EXPECT_EQ(rec.value("FehlStd"), soll.FehlStd);
        EXPECT_EQ(rec.value("uFehlStd"), soll.uFehlStd);
        EXPECT_EQ(rec.value("Warnung"), soll.Warnung);
        EXPECT_EQ(rec.value("Zuweisung"), soll.Zuweisung);
        EXPECT_EQ(rec.value("Lernentw"), soll.Lernentw);
        // mdb-export prints the flag as "1" or "0".
        EXPECT_EQ(rec.value("Modifiziert"), soll.Modifiziert ? "1" : "0");
        // Only the record's part grade of type 1 is checked, the one that cases write through
        // d.TL[0].
        for (const auto& t : tl)
            if (t.value("Leistung_ID").toInt() == soll.Leistung_ID && t.value("Art_ID") == "1") {
                // A case with teilNoteDanach wrote the part grade; every other case must leave its
                // old grade and no modified flag.
                const bool neu = !faelle[i].teilNoteDanach.isEmpty();
                EXPECT_EQ(t.value("NotenKrz"), neu ? faelle[i].teilNoteDanach : staende[i].teilVorher);
                EXPECT_EQ(t.value("Modifiziert"), neu ? "1" : "0");
                if (neu) {
                    EXPECT_EQ(t.value("Lehrer_ID").toInt(), WLQDat.RZTUserDat.Lehrer_ID);
                    // The write date is matched as mdb-export prints it.
                    EXPECT_TRUE(t.value("Datum").contains("11/20/25")) << qPrintable(t.value("Datum"));
                }
            }
    }
}

// Same-named pupils of a class: a row that fits the records of several pupils is marked as
// not unique, naming what tells the records apart, is never ticked, and a transfer of it
// (ticked by hand) writes nothing; the file is read back to show it.
TEST_F(LDImportFixture, ARowOfSameNamedPupilsIsMarkedAndNotWritten)
{
    // A reference to the list, so the name and course edits below change what the check reads.
    QList<tLeistung>& lst = WLQDat.lstLeistungen;
    // Two records of one class, subject, course and course type, of two pupils.
    const auto paar = [&]() -> std::pair<int, int> {
        for (int a = 0; a < lst.size(); ++a)
            for (int b = a + 1; b < lst.size(); ++b)
                if (lst[a].Klasse == lst[b].Klasse && lst[a].FachBez == lst[b].FachBez && lst[a].S_GUID != lst[b].S_GUID
                    && lst[a].KurzBez == lst[b].KurzBez && lst[a].Kursartkrz == lst[b].Kursartkrz
                    && lst[a].NotenKrz != QLatin1String("1") && lst[b].NotenKrz != QLatin1String("1")
                    && IsSekI(lst[a].ASDJahrgang) && !aggt(lst[a]))
                    return {a, b};
        // No such pair in the list.
        return {-1, -1};
    };
    struct Fall {
        const char* name;
        // False gives the second pupil a different course, so only course data can tell the
        // records apart.
        bool gleicherKurs;
        // Whether the import row carries the course and course type; without them a course suffix
        // does not prevent the match.
        bool kursImImport;
    };
    const Fall faelle[] = {
        {"same course: told apart by the GUID", true, true},
        {"no course in the import: the courses tell them apart", false, false},
    };
    QList<int> ids;
    QStringList hinweise;
    // Each case starts from this unmodified list, so the first case's name change does not carry
    // into the second.
    const QList<tLeistung> original = lst;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        lst = original;
        const auto [a, b] = paar();
        ASSERT_GE(a, 0) << "the sample file has such records";
        // The second pupil gets the first one's name (in the list the check reads), and for
        // the second case a course of its own.
        lst[b].NachVorName = lst[a].NachVorName;
        if (!f.gleicherKurs)
            lst[b].KurzBez += QStringLiteral("-2");
        LDImportDatensatz d = zeileZu(lst[a]);
        if (f.kursImImport) {
            d.Kurs = lst[a].KurzBez;
            d.Art = lst[a].Kursartkrz;
        }
        d.Werte[lifNote].Import = QStringLiteral("1");
        QStringList protokoll;
        PruefeZeile(d, k, protokoll);
        // The expected list names each record's distinguishing parts, separated by "; ": the GUIDs
        // alone when the courses agree, course and GUID otherwise.
        const QString teil = f.gleicherKurs
            ? QStringLiteral("GUID ") + lst[a].S_GUID + QStringLiteral("; GUID ") + lst[b].S_GUID
            : QStringLiteral("Kurs ") + lst[a].KurzBez + QStringLiteral(", GUID ") + lst[a].S_GUID
                + QStringLiteral("; Kurs ") + lst[b].KurzBez + QStringLiteral(", GUID ") + lst[b].S_GUID;
        EXPECT_EQ(d.Hinweis, QStringLiteral("Nicht eindeutig: 2 Schüler passen (") + teil + QLatin1Char(')'));
        // Neither record is chosen when more than one matches.
        EXPECT_EQ(d.ID, -1);
        EXPECT_FALSE(d.Markiert);
        ASSERT_FALSE(protokoll.isEmpty());
        EXPECT_TRUE(protokoll.last().startsWith(QStringLiteral("Fehler: Schüler nicht eindeutig: "))) << qPrintable(protokoll.last());

        // Ticked by hand and transferred: nothing is written to either pupil.
        d.Markiert = true;
        bool gespeichert = false;
        EXPECT_EQ(SaveImportZeile(d, k, protokoll, gespeichert), QStringLiteral("Fehler: Datensatz (ID) nicht gefunden"));
        EXPECT_FALSE(gespeichert);
        // Each pair's ids and present grades, which the file must still hold after the export.
        ids << lst[a].Leistung_ID << lst[b].Leistung_ID;
        hinweise << lst[a].NotenKrz << lst[b].NotenKrz;
    }
    // This closes the file, so every write made so far is what gets checked.
    const auto rows = exportTable(QStringLiteral("SchuelerLeistungsDaten"), QStringLiteral("Leistung_ID"));
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(rows.value(ids[i]).value(QStringLiteral("NotenKrz")), hinweise[i]) << ids[i];

    // One pupil's several records stay one match: the first, as before.
    const tLeistung& l = lst.first();
    // Empty course and course type match on class, name and subject alone.
    const QList<int> eigene = FindLeistungen(l.Klasse, l.NachVorName, l.FachBez, QString(), QString());
    ASSERT_FALSE(eigene.isEmpty());
    // The same record listed twice does not count as several pupils, so there is no hint.
    EXPECT_EQ(MehrdeutigHinweis(QList<int>{eigene.first(), eigene.first()}), QString());
}

// The index the check of many rows matches through finds what the search through the list
// finds, in the same order: for every record with and without its course and course type, a
// course of no record, and parts holding the character the index joins its key with.
TEST_F(LDImportFixture, TheIndexFindsWhatTheSearchFinds)
{
    QList<tLeistung>& lst = WLQDat.lstLeistungen;
    // Records 0 and 1 are edited below and the row check starts at 2, so at least three records
    // are needed.
    ASSERT_GT(lst.size(), 2);
    // Two records whose parts, joined, would give one key.
    const QChar trenner(0x1F);
    lst[0].Klasse = QStringLiteral("5a") + trenner + QStringLiteral("x");
    lst[0].NachVorName = QStringLiteral("y");
    lst[1].Klasse = QStringLiteral("5a");
    lst[1].NachVorName = QStringLiteral("x") + trenner + QStringLiteral("y");
    // The same subject, so only the split between class and name tells the two records apart.
    lst[1].FachBez = lst[0].FachBez;
    // Constructed after the edits above.
    const LeistungsIndex index;
    // Five lookups per record: no course data, course only, course type only, both, and a course
    // that no record has.
    for (const tLeistung& l : lst)
        for (const auto& [kurs, art] : {std::pair{QString(), QString()}, std::pair{l.KurzBez, QString()},
                                        std::pair{QString(), l.Kursartkrz}, std::pair{l.KurzBez, l.Kursartkrz},
                                        std::pair{QStringLiteral("kein Kurs"), QString()}}) {
            const QList<int> gesucht = FindLeistungen(l.Klasse, l.NachVorName, l.FachBez, kurs, art);
            // Stops at the first difference; the message names the five parts joined with '|'.
            ASSERT_EQ(index.finde(l.Klasse, l.NachVorName, l.FachBez, kurs, art), gesucht)
                << qPrintable(l.Klasse + u'|' + l.NachVorName + u'|' + l.FachBez + u'|' + kurs + u'|' + art);
        }
    // Despite the joined texts being equal, each edited record finds only itself.
    EXPECT_EQ(index.finde(lst[0].Klasse, lst[0].NachVorName, lst[0].FachBez, {}, {}), QList<int>{0});
    EXPECT_EQ(index.finde(lst[1].Klasse, lst[1].NachVorName, lst[1].FachBez, {}, {}), QList<int>{1});
    EXPECT_TRUE(index.finde(QStringLiteral("9z"), QStringLiteral("Niemand, Nina"), QStringLiteral("D"), {}, {}).isEmpty());

    // The check through the index gives the row the check without it gives.
    LDImportKontext mit = k;
    mit.Index = &index;
    // Records 0 and 1 are skipped because they were edited; at most 38 rows are checked, fewer if
    // the list is shorter.
    for (int i = 2; i < std::min<qsizetype>(lst.size(), 40); ++i) {
        LDImportDatensatz a = zeileZu(lst[i]), b = a;
        // Both rows carry the same import, so any difference comes from the matching path.
        a.Werte[lifNote].Import = b.Werte[lifNote].Import = QStringLiteral("2");
        QStringList pa, pb;
        PruefeZeile(a, k, pa);
        PruefeZeile(b, mit, pb);
        // Cells, tick, hint and protocol must be the same either way.
        EXPECT_EQ(a, b) << i;
        EXPECT_EQ(pa, pb) << i;
    }
}
