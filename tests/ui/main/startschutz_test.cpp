// The start-up and a grade file an interrupted run left plain: an interrupted close (its
// plain "_tmp" alone) or an end while open (the plain file with the marker of an open file)
// is protected before the sign-on asks anything, so that a cancelled sign-on leaves nothing
// in the clear; the teacher is told once signed on.
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "widgets/logindialog.h"

#include "support/demolauf.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace wlq;

class StartSchutz : public wlqtest::DemoLauf {
protected:
    void SetUp() override { legeDemoAn(QStringLiteral("startschutz/")); }

    // Leaves the grade file as the interrupted run does: plain, under `name`, with the
    // marker of an open file.
    void verlasse(const QString& name)
    {
        TWLQDat merken = WLQDat;
        WLQDat.KeyPath = sv + QStringLiteral("/Key/");
        WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
        WLQDat.Lehrer.PGPPassphrase = QStringLiteral("Zensur-Probe-2025"); // wlq-sample's
        ScriptedDialogResponder still;
        const QString plain = sv + QStringLiteral("/plain.tmp");
        ASSERT_TRUE(DecryptNotendatei(rzt, plain));
        ASSERT_TRUE(QFile::remove(rzt));
        ASSERT_TRUE(QFile::rename(plain, name));
        SetzeOffenMarke(rzt, true);
        WLQDat = merken;
        pgp::forgetUnlockedKeys();
    }
    QStringList nebenDatei() const
    {
        return QDir(sv + QStringLiteral("/Noten")).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("mue_2025_1.rzt"));
    }
};

TEST_F(StartSchutz, ALeftPlainFileIsProtectedBeforeTheSignOn)
{
    const QString hinweis =
        QStringLiteral("Die Notendatei 'mue_2025_1.rzt' wurde nach einem unerwarteten Programmende ungeschützt vorgefunden.");
    struct Fall {
        const char* name;
        bool tmp;          // interrupted close: the plain "_tmp" alone
        bool abbrechen;    // the teacher cancels the login
        QStringList dialoge;
    };
    const Fall faelle[] = {
        {"interrupted close, login cancelled", true, true,
         {QStringLiteral("Wollen Sie diesen Dialog wirklich abbrechen?"), QStringLiteral("Benutzerdaten falsch"),
          QStringLiteral("Programm beendet!")}},
        {"left open, login cancelled", false, true,
         {QStringLiteral("Wollen Sie diesen Dialog wirklich abbrechen?"), QStringLiteral("Benutzerdaten falsch"),
          QStringLiteral("Programm beendet!")}},
        {"interrupted close, signed on", true, false, {hinweis}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ResetStopRequest();
        dialogs.clearShown();
        verlasse(f.tmp ? rzt + QStringLiteral("_tmp") : rzt);
        // What the sign-on finds on disk when it asks.
        bool geschuetztBeimLogin = false;
        SetLoginDialogRunner([&](TfLoginDlg& dlg) {
            geschuetztBeimLogin = IsPGPDatei(rzt) && nebenDatei() == QStringList{QStringLiteral("mue_2025_1.rzt")};
            (f.abbrechen ? dlg.btnAbbrechen : dlg.btnAnmelden)->click();
            return dlg.result();
        });
        for (int i = 0; i < f.dialoge.size(); ++i)
            dialogs.answer(i == 0 && f.abbrechen ? mrYes : mrOK);
        const bool ok = start();
        EXPECT_EQ(ok, !f.abbrechen);
        EXPECT_TRUE(geschuetztBeimLogin);
        QStringList gezeigt;
        for (const auto& d : dialogs.shown())
            gezeigt << d.instruction;
        EXPECT_EQ(gezeigt, f.dialoge);
        if (ok) {
            EXPECT_TRUE(dm->IsOpen()) << "opens as usual afterwards";
            WLQDat.NotenCheck = false;
            window->close();
        }
        window.reset();
        EXPECT_TRUE(IsPGPDatei(rzt));
        EXPECT_EQ(nebenDatei(), QStringList{QStringLiteral("mue_2025_1.rzt")});
        // The action log has the recovery, written before any learning section is known and
        // before the sign-on: no section (-1), and the teacher whose file it is.
        QFile log(sv + QStringLiteral("/Prot/LProt.Dat"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> zeilen = log.readAll().split('\n');
        int gefunden = 0;
        for (const QByteArray& zeile : zeilen) {
            if (!zeile.contains("nach einem unerwarteten Programmende ungesch"))
                continue;
            ++gefunden;
            EXPECT_TRUE(zeile.contains("</d><s>-1</s><a>-1</a><m>Notendatei 'mue_2025_1.rzt' nach")) << zeile.constData();
            EXPECT_TRUE(zeile.endsWith("</m><b>MUE</b>\r")) << zeile.constData();
        }
        EXPECT_EQ(gefunden, &f - faelle + 1) << "one line per recovery";
    }
}

} // namespace
