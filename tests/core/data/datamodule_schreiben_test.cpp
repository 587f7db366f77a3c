// Writes through the data module reach the file (mdbtools reads them) and every reader of
// the module: the readers of the tables' row sets and the in-memory grade lists.
#include "core/data/datamodule.h"
#include "core/data/kaltordb.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/process.h"
#include "support/sampledata.h"
#include "support/testdir.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace wlq;

namespace {

const QString kPassphrase = QStringLiteral("Test-Passphrase-1");

// The value of `spalte` in the row whose `idSpalte` is `id`, as mdb-export writes it.
QString mdbWert(const QString& file, const QString& tabelle, const QString& idSpalte, const QString& id,
                const QString& spalte)
{
    // Unit and record separators: memo texts of the sample hold commas and line breaks.
    const QString feld = QStringLiteral("\x1f"), satz = QStringLiteral("\x1e");
    // Starts at -1, so the check below fails unless runProgram reports exit status 0.
    int code = -1;
    // -d and -R set the column and row separators to the unit and record separators. -Q leaves
    // values unquoted, so they compare directly with the expected text.
    const QString out = wlqtest::runProgram(QStringLiteral("mdb-export"),
                                            {QStringLiteral("-Q"), QStringLiteral("-d"), feld, QStringLiteral("-R"), satz,
                                             file, tabelle},
                                            &code);
    EXPECT_EQ(code, 0) << qPrintable(out);
    // The first record is the header of column names. Every later record is one row.
    const QStringList zeilen = out.split(satz);
    const QStringList titel = zeilen.value(0).split(feld);
    // Column names are matched without regard to case, so "leistung_id" finds "Leistung_ID". An
    // unknown name gives -1, and QStringList::value(-1) then yields an empty string instead of
    // crashing.
    const auto index = [&](const QString& name) {
        for (int i = 0; i < titel.size(); ++i)
            if (titel[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    const int idIndex = index(idSpalte), wertIndex = index(spalte);
    // mid(1) skips the header. A trailing record separator leaves one empty element, which never
    // matches because the test rejects empty ids.
    for (const QString& zeile : zeilen.mid(1)) {
        const QStringList werte = zeile.split(feld);
        if (werte.value(idIndex).compare(id, Qt::CaseInsensitive) == 0)
            return werte.value(wertIndex);
    }
    // A non-fatal failure. The empty result also makes the caller's EXPECT_EQ fail, showing what
    // was read.
    ADD_FAILURE() << "no row " << qPrintable(id) << " in " << qPrintable(tabelle);
    return {};
}

// Fixture: every test starts with a sample file already open in the module and the grade tab's two
// lists loaded. The lists live in the global WLQDat, so the readers below that consult WLQDat see
// exactly what this setup put there.
class DataModuleWrites : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // makeSampleData returns the path of the written file, or an empty string with the reason
        // in `error`. The assertion below prints that reason.
        rzt = wlqtest::makeSampleData(wlqtest::caseDir(), kPassphrase, {QStringLiteral("--plain")}, &error);
        ASSERT_FALSE(rzt.isEmpty()) << qPrintable(error);
        dm = std::make_unique<TdmWLQ>();
        ASSERT_TRUE(dm->OpenDBRZT(rzt));
        // What the grade tab loads when it opens the file.
        dm->GetlstLeistungsdaten(WLQDat.lstLeistungen);
        dm->GetlstTeilLeistungsdaten(WLQDat.lstTeilLeistungen);
    }
    // WLQDat and TabellenListe are globals shared by every test, so they are reset here. Otherwise
    // the next test would start with this test's rows.
    void TearDown() override
    {
        // With `false` the missing-grades question is not asked, so the closing cannot stop on a
        // dialog.
        if (dm)
            dm->CloseDBRZT(false);
        dm.reset();
        WLQDat = TWLQDat{};
        TabellenListe.clear();
    }
    QString rzt;
    std::unique_ptr<TdmWLQ> dm;
};

using Leser = std::function<QString(TdmWLQ&, const QVariant& id)>;

// Linear search by Leistung_ID, with the pointer-to-member choosing the field. "<fehlt>" never
// equals an expected value: a missing row passes the check before the write but fails the one
// after it.
QString leistungsFeld(const QList<tLeistung>& list, const QVariant& id, QString tLeistung::*feld)
{
    for (const tLeistung& l : list)
        if (l.Leistung_ID == id.toInt())
            return l.*feld;
    return QStringLiteral("<fehlt>");
}

// The readers of a grade record's field: the module's reader and the in-memory list.
QList<QPair<const char*, Leser>> leistungsLeser(QString tLeistung::*feld)
{
    // `feld` is captured by value because the lambdas outlive this call. The first reader reads
    // the table afresh through the module; the second reads the list loaded in SetUp.
    return {{"GetlstLeistungsdaten",
             [feld](TdmWLQ& dm, const QVariant& id) {
                 QList<tLeistung> list;
                 dm.GetlstLeistungsdaten(list);
                 return leistungsFeld(list, id, feld);
             }},
            {"WLQDat.lstLeistungen",
             [feld](TdmWLQ&, const QVariant& id) { return leistungsFeld(WLQDat.lstLeistungen, id, feld); }}};
}

// The same search for part grades, keyed by ID. It returns the same "<fehlt>" marker.
QString teilNote(const QList<tTeilLeistung>& list, const QVariant& id)
{
    for (const tTeilLeistung& t : list)
        if (t.ID == id.toInt())
            return t.NotenKrz;
    return QStringLiteral("<fehlt>");
}

// The class-teacher row of an Abschnitt_ID, as GetdicKSchueler gives it.
TKSchueler klassenlehrerZeile(TdmWLQ& dm, const QVariant& abschnitt)
{
    // Abschnitt_ID is a text key, so rows are matched by comparing strings. A miss adds a failure
    // and returns a default row.
    TDictionary<QString, TKSchueler> dic;
    EXPECT_TRUE(dm.GetdicKSchueler(dic));
    for (const auto& [guid, k] : dic)
        if (k.Abschnitt_ID == abschnitt.toString())
            return k;
    ADD_FAILURE() << "no class-teacher row " << qPrintable(abschnitt.toString());
    return {};
}

QVariant ersteKlassenlehrerZeile(TdmWLQ& dm)
{
    TDictionary<QString, TKSchueler> dic;
    EXPECT_TRUE(dm.GetdicKSchueler(dic));
    // The first entry in dictionary order. An empty dictionary gives an invalid QVariant, which
    // the guard at 355 turns into a failed assertion.
    return dic.isEmpty() ? QVariant() : QVariant(dic.begin()->second.Abschnitt_ID);
}

// The first class-teacher row that has report remarks.
QVariant ersteZeileMitBemerkungen(TdmWLQ& dm)
{
    TDictionary<QString, TKSchueler> dic;
    EXPECT_TRUE(dm.GetdicKSchueler(dic));
    for (const auto& [guid, k] : dic) {
        QString asv, aue, zb;
        // Only rows for which GetBemerkungen succeeds are taken, so the remark case writes a row
        // that actually has remarks.
        if (dm.GetBemerkungen(k.Abschnitt_ID, asv, aue, zb))
            return k.Abschnitt_ID;
    }
    return {};
}

struct WriteCase {
    const char* name;
    QString tabelle, idSpalte, spalte;
    // A function rather than a value, so the id is chosen against the module and the lists that
    // SetUp has just loaded.
    std::function<QVariant(TdmWLQ&)> id; // a row of the sample
    QVariant wert;
    // Text form of the value. For example, the integer 17 written to SumFehlstd must come back as
    // "17" from every reader and from mdb-export.
    QString erwartet; // as every reader and mdb-export give it back
    QList<QPair<const char*, Leser>> leser;
};

TEST_F(DataModuleWrites, EveryReaderSeesTheWrite)
{
    // The cases cover several kinds of write: an integer key, a key column named in lower case, a
    // memo with umlauts and punctuation, a text key (Abschnitt_ID), and an integer value.
    const WriteCase cases[] = {
        {"grade", "SchuelerLeistungsDaten", "Leistung_ID", "NotenKrz",
         [](TdmWLQ&) { return QVariant(WLQDat.lstLeistungen.value(3).Leistung_ID); }, QStringLiteral("4+"), "4+",
         leistungsLeser(&tLeistung::NotenKrz)},
        {"subject remark (memo, umlauts)", "SchuelerLeistungsDaten", "leistung_id", "Lernentw",
         [](TdmWLQ&) { return QVariant(WLQDat.lstLeistungen.value(5).Leistung_ID); },
         QString::fromUtf8("Arbeitet sorgfältig, fragt nach; übt täglich."),
         QString::fromUtf8("Arbeitet sorgfältig, fragt nach; übt täglich."),
         leistungsLeser(&tLeistung::Lernentw)},
        {"part grade", "Teilleistungen", "ID", "NotenKrz",
         [](TdmWLQ&) { return QVariant(WLQDat.lstTeilLeistungen.value(2).ID); }, QStringLiteral("3-"), "3-",
         {{"GetlstTeilLeistungsdaten",
           [](TdmWLQ& dm, const QVariant& id) {
               QList<tTeilLeistung> list;
               dm.GetlstTeilLeistungsdaten(list);
               return teilNote(list, id);
           }},
          {"WLQDat.lstTeilLeistungen", [](TdmWLQ&, const QVariant& id) { return teilNote(WLQDat.lstTeilLeistungen, id); }}}},
        {"central exam", "SchuelerBKFaecher", "ID", "Vornote",
         [](TdmWLQ& dm) {
             TDictionary<int, tZPLeistung> dic;
             dm.GetdicZPLeistungsdaten(dic);
             return dic.isEmpty() ? QVariant() : QVariant(dic.begin()->first);
         },
         QStringLiteral("2+"), "2+",
         {{"GetdicZPLeistungsdaten", [](TdmWLQ& dm, const QVariant& id) {
               TDictionary<int, tZPLeistung> dic;
               dm.GetdicZPLeistungsdaten(dic);
               const tZPLeistung* z = dic.Find(id.toInt());
               return z ? z->Vornote : QStringLiteral("<fehlt>");
           }}}},
        {"class-teacher row (text key)", "Kopfnoten", "Abschnitt_ID", "SumFehlstd", ersteKlassenlehrerZeile, QVariant(17), "17",
         {{"GetdicKSchueler",
           [](TdmWLQ& dm, const QVariant& id) { return QString::number(klassenlehrerZeile(dm, id).SumFehlstd); }}}},
        {"report remark", "SchuelerLD_PSFachBem", "Abschnitt_ID", "ZeugnisBem", ersteZeileMitBemerkungen,
         QString::fromUtf8("Versetzt (geändert)"), QString::fromUtf8("Versetzt (geändert)"),
         {{"GetBemerkungen",
           [](TdmWLQ& dm, const QVariant& id) {
               QString asv, aue, zb;
               return dm.GetBemerkungen(id.toString(), asv, aue, zb) ? zb : QStringLiteral("<fehlt>");
           }},
          {"GetdicKSchueler", [](TdmWLQ& dm, const QVariant& id) { return klassenlehrerZeile(dm, id).ZB; }}}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant id = c.id(*dm);
        ASSERT_TRUE(id.isValid() && !id.toString().isEmpty()) << "the sample has no row for this case";
        // Every reader has read the table before the write.
        for (const auto& [name, lies] : c.leser)
            ASSERT_NE(lies(*dm, id), c.erwartet) << name;

        // One field per case, written through the module's generic writer.
        dm->SchreibeFelder(c.tabelle, c.idSpalte, id, {qMakePair(c.spalte, c.wert)});

        for (const auto& [name, lies] : c.leser)
            EXPECT_EQ(lies(*dm, id), c.erwartet) << name;
        QStringList gelesen;
        ASSERT_TRUE(dm->LeseFelder(c.tabelle, c.idSpalte, id, {c.spalte}, gelesen));
        EXPECT_EQ(gelesen.value(0), c.erwartet);
        // mdb-export reads the file on disk while the module still holds it open. This shows the
        // write reached the file, not just a cache.
        EXPECT_EQ(mdbWert(rzt, c.tabelle, c.idSpalte, id.toString(), c.spalte), c.erwartet);
    }
}

// The grade tab's record access is the module's: a field written through it reaches the
// module's lists as well, and a refused write changes nothing anywhere.
TEST_F(DataModuleWrites, RecordAccessOfTheGradeTabGoesThroughTheModule)
{
    // The accessor is a reference that stays valid after the close at 402. Its verbunden() follows
    // the module's open state.
    LDDatensatzZugriff& zugriff = dm->Datensatzzugriff();
    ASSERT_TRUE(zugriff.verbunden());
    const tLeistung l = WLQDat.lstLeistungen.value(0);
    // Without this precondition the checks below could pass without any write.
    ASSERT_NE(l.FehlStd, "12");
    // Two fields in one call: a text value and a boolean. Both must reach the fresh read and the
    // in-memory list.
    zugriff.schreibe(QStringLiteral("SchuelerLeistungsDaten"), QStringLiteral("Leistung_ID"), l.Leistung_ID,
                     {qMakePair(QStringLiteral("Fehlstd"), QVariant(QStringLiteral("12"))),
                      qMakePair(QStringLiteral("Modifiziert"), QVariant(true))});
    QList<tLeistung> frisch;
    dm->GetlstLeistungsdaten(frisch);
    for (const QList<tLeistung>* list : {&frisch, &WLQDat.lstLeistungen}) {
        const auto it = std::find_if(list->begin(), list->end(), [&](const tLeistung& x) { return x.Leistung_ID == l.Leistung_ID; });
        ASSERT_NE(it, list->end());
        EXPECT_EQ(it->FehlStd, "12");
        EXPECT_TRUE(it->Modifiziert);
    }

    // A value that does not fit its column is refused before anything reaches the file.
    const QList<tLeistung> vorher = WLQDat.lstLeistungen;
    // NotenKrz holds 5 characters (see the maxima test), while "viel zu lang" has 12. The value
    // must throw before anything is written.
    EXPECT_ANY_THROW(zugriff.schreibe(QStringLiteral("SchuelerLeistungsDaten"), QStringLiteral("Leistung_ID"), l.Leistung_ID,
                                      {qMakePair(QStringLiteral("NotenKrz"), QVariant(QStringLiteral("viel zu lang")))}));
    // No row has Leistung_ID -7, so the write throws instead of silently doing nothing.
    EXPECT_ANY_THROW(zugriff.schreibe(QStringLiteral("SchuelerLeistungsDaten"), QStringLiteral("Leistung_ID"), -7,
                                      {qMakePair(QStringLiteral("NotenKrz"), QVariant(QStringLiteral("1")))}));
    // Compares whole records, so any field changed by a refused write would show here. The fresh
    // read at 399 checks the file side too.
    EXPECT_EQ(WLQDat.lstLeistungen, vorher);
    dm->GetlstLeistungsdaten(frisch);
    EXPECT_EQ(frisch, vorher);

    // A closed file is never written.
    dm->CloseDBRZT(false);
    EXPECT_FALSE(zugriff.verbunden());
    EXPECT_ANY_THROW(zugriff.schreibe(QStringLiteral("SchuelerLeistungsDaten"), QStringLiteral("Leistung_ID"), l.Leistung_ID,
                                      {qMakePair(QStringLiteral("NotenKrz"), QVariant(QStringLiteral("1")))}));
}

} // namespace

namespace {

TEST_F(DataModuleWrites, EditorMaximaFollowTheTableDefinitionOfTheOpenFile)
{
    struct Fall {
        const char* tabelle;
        const char* spalte;
        int gewuenscht;
        int laenge;  // the column's characters as read from the file
        int maximum; // what an editor may offer
    };
    // From these cases: a text column caps the wanted maximum only when the wanted value is 0,
    // negative, or larger than the column. A length of 0 (memo, unknown table or column, non-text
    // column) leaves the wanted value unchanged. For example, 600 against 255 gives 255, and 100
    // against 255 gives 100.
    const Fall faelle[] = {
        {"Teilleistungen", "Bemerkung", 600, 255, 255}, // a text column caps a larger maximum
        {"Teilleistungen", "Bemerkung", 100, 255, 100},
        {"Teilleistungen", "Bemerkung", 0, 255, 255},   // no maximum wanted: the column's
        {"teilleistungen", "BEMERKUNG", -1, 255, 255},  // names in any case
        {"SchuelerLeistungsDaten", "NotenKrz", 0, 5, 5},
        {"SchuelerLeistungsDaten", "Lernentw", 600, 0, 600}, // a memo holds any length
        {"SchuelerLD_PSFachBem", "ZeugnisBem", 0, 0, 0},
        {"Teilleistungen", "Gibtsnicht", 50, 0, 50},
        {"Gibtsnicht", "Bemerkung", 50, 0, 50},
        {"Teilleistungen", "Leistung_ID", 50, 0, 50},        // no text column
    };
    for (const Fall& f : faelle) {
        const QString t = QString::fromLatin1(f.tabelle), s = QString::fromLatin1(f.spalte);
        // The module's column length and the record accessor's must agree, so editors and writes
        // use the same limit.
        EXPECT_EQ(dm->TextSpaltenLaenge(t, s), f.laenge) << f.tabelle << "." << f.spalte;
        EXPECT_EQ(dm->Datensatzzugriff().textLaenge(t, s), f.laenge) << f.tabelle << "." << f.spalte;
        EXPECT_EQ(dm->EditorMaximum(t, s, f.gewuenscht), f.maximum) << f.tabelle << "." << f.spalte;
    }
    // A closed file knows no column: the wanted maximum stands.
    dm->CloseDBRZT(false);
    // After closing, every column reads as length 0. The wanted maximum therefore passes through
    // unchanged (600 stays 600).
    EXPECT_EQ(dm->TextSpaltenLaenge(QStringLiteral("Teilleistungen"), QStringLiteral("Bemerkung")), 0);
    EXPECT_EQ(dm->EditorMaximum(QStringLiteral("Teilleistungen"), QStringLiteral("Bemerkung"), 600), 600);
}

} // namespace
