#pragma once
// The fixture of the class-teacher window tests: a teacher's folder made by
// tools/wlq-sample with an unprotected grade file, opened through the data module with the
// lists the main window reads after opening; helpers to read the file back with mdb-export
// and the action log's messages.
#include "core/config/settings.h"
#include "core/data/datamodule.h"
#include "core/data/kaltordb.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/textcodec.h"
#include "support/process.h"
#include "support/sampledata.h"
#include "support/testdir.h"
#include "ui/remarks/kaltormemo.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace wlqtest {

class KlassenleitungDatei : public ::testing::Test {
protected:
    void SetUp() override
    {
        using namespace wlq;
        WLQDat = TWLQDat();
        dir = caseDir();
        // The settings' defaults (window places, colours) as a first start reads them.
        WLQDat.IniPath = dir + QStringLiteral("/leer/");
        bool neu = false;
        ReadEinstellungen(WLQDat, neu);
        QString fehler;
        rzt = makeSampleData(dir + QStringLiteral("/daten"), QStringLiteral("Probe#Passphrase-7"), {QStringLiteral("--plain")},
                             &fehler);
        ASSERT_FALSE(rzt.isEmpty()) << qPrintable(fehler);
        // Lower levels: the class teacher keeps the absences; upper levels per subject.
        WLQDat.LAPara.FZS1Modell = 2;
        WLQDat.LAPara.FZS2Modell = 0;
        WLQDat.Lehrer.Name = QStringLiteral("Müller, Eva");
        WLQDat.Lehrer.ID = 42;
        dm = std::make_unique<TdmWLQ>();
        dmWLQ = dm.get();
        ASSERT_TRUE(dm->OpenDBRZT(rzt));
        WLQDat.IsOpenDBRZT = true;
        WLQDat.NotenDateiFN = rzt;
        ASSERT_TRUE(dm->GetRZTUserDat(WLQDat.RZTUserDat));
        dm->GetslFloskeln(WLQDat.slFloskelgruppen, WLQDat.slFloskeln);
        GetslNoten(dm->conRZT, false, WLQDat.slNoten2);
        ASSERT_TRUE(dm->GetlstLeistungsdaten(WLQDat.lstLeistungen));
        ASSERT_TRUE(dm->GetdicKSchueler(WLQDat.dicKSchueler));
        for (const auto& e : WLQDat.dicKSchueler)
            schueler << e.second;
        ASSERT_GE(schueler.size(), 3);
    }
    void TearDown() override
    {
        using namespace wlq;
        SetKaltorMemoRunner({});
        if (dm && dm->IsOpen()) {
            WLQDat.NotenCheck = false;
            dm->CloseDBRZT(false);
        }
        dmWLQ = nullptr;
        dm.reset();
        WLQDat = TWLQDat();
    }

    // The rows of a table as mdb-export reads the file now.
    QList<QHash<QString, QString>> zeilen(const QString& tabelle)
    {
        QString fehler;
        const auto rows = mdbExportRows(rzt, tabelle, &fehler);
        EXPECT_TRUE(fehler.isEmpty()) << qPrintable(fehler);
        return rows;
    }
    QHash<QString, QString> zeile(const QString& tabelle, const QString& spalte, const QString& wert)
    {
        for (const auto& z : zeilen(tabelle))
            if (z.value(spalte) == wert)
                return z;
        return {};
    }
    QString export_(const QString& tabelle) { return runProgram(QStringLiteral("mdb-export"), {rzt, tabelle}); }

    // The messages of the action log, oldest first.
    static QStringList logMeldungen()
    {
        QFile f(wlq::WLQDat.LProtFN);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        static const QRegularExpression m(QStringLiteral("<m>(.*)</m>"));
        for (const QString& z : wlq::decodeWindows1252(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            out << m.match(z).captured(1);
        return out;
    }

    QString dir, rzt;
    std::unique_ptr<wlq::TdmWLQ> dm;
    QList<wlq::TKSchueler> schueler; // in the file's order
    wlq::ScriptedDialogResponder dialogs;
};

} // namespace wlqtest
