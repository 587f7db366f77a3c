// A grade file of wlq-sample opened through the data module with what opening it in the main
// window loads for an import (user row, teacher id, catalogues, grade and part-grade lists),
// on a fixed clock; for the import's check and transfer tests.
#pragma once

#include "core/data/datamodule.h"
#include "core/data/kaltordb.h"
#include "core/data/lookups.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "support/sampledata.h"
#include "support/testdir.h"

#include <gtest/gtest.h>

#include <memory>

namespace wlqtest {

// Fills `dir` (a fresh folder named after `praefix` and the running case), `rzt` and `dm`.
inline void OeffneImportDatei(const QString& praefix, const QString& passphrase, QString& dir, QString& rzt,
                              std::unique_ptr<wlq::TdmWLQ>& dm)
{
    using namespace wlq;
    WLQDat = TWLQDat();
    AktuellerSchueler = tKaltorSchueler();
    Clock::setFixed(QDateTime(QDate(2025, 11, 20), QTime(10, 30)));
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = freshDir(praefix + QString::fromLatin1(info->name()));
    QString fehler;
    rzt = makeSampleData(dir, passphrase, {}, &fehler);
    ASSERT_FALSE(rzt.isEmpty()) << qPrintable(fehler);
    dm = std::make_unique<TdmWLQ>();
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    ASSERT_TRUE(dm->GetRZTUserDat(WLQDat.RZTUserDat));
    WLQDat.Lehrer.ID = WLQDat.RZTUserDat.Lehrer_ID;
    GetslNoten(dm->conRZT, true, WLQDat.slNoten);
    GetslNoten(dm->conRZT, false, WLQDat.slNoten2);
    GetslNotenPunkte(dm->conRZT, WLQDat.slPunkte);
    GetslTeilleistungsarten(dm->conRZT, WLQDat.slTLArten);
    ASSERT_TRUE(dm->GetlstTeilLeistungsdaten(WLQDat.lstTeilLeistungen));
    ASSERT_TRUE(dm->GetlstLeistungsdaten(WLQDat.lstLeistungen));
}

} // namespace wlqtest
