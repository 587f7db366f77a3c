// A teacher's session on a full disk: the data folder on a 3 MB file system (a tmpfs; where
// the tests do not run as root, a plain folder whose writes fail by injection), signed on with the grade file open, the disk filled, "Beenden" with every question
// answered by Enter. The settings and the connection file keep what they held (they still
// decrypt and are not empty), the teacher is told the settings could not be written, and
// once there is room the next start signs on with what they hold.
#include "core/config/inifile.h"
#include "core/config/keyconfig.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"

#include "support/configfixture.h"
#include "support/demolauf.h"
#include "support/enterfueralles.h"
#include "support/vollerordner.h"
#include "support/process.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using namespace wlq;
using wlqtest::EnterFuerAlles;

class VollerDatentraeger : public wlqtest::DemoLauf {
protected:
    void SetUp() override
    {
        legeDemoAn(QStringLiteral("vollerdatentraeger/"), [](TWLQDat& d) { d.FontSize = 11; });
    }
};

TEST_F(VollerDatentraeger, BeendenOnAFullDiskKeepsTheSettingsAndTheConnectionFile)
{
    // The demo folder moved onto the small file system.
    wlqtest::VollerOrdner fs(sv + QStringLiteral("_klein"), 3 * 1024 * 1024);
    int code = -1;
    const QString kopie = wlqtest::runProgram(QStringLiteral("cp"), {QStringLiteral("-a"), sv + QStringLiteral("/."), fs.path()}, &code);
    ASSERT_EQ(code, 0) << kopie.toStdString();
    sv = fs.path();
    rzt = sv + QStringLiteral("/Noten/mue_2025_1.rzt");
    const QString ini = sv + QStringLiteral("/Ini/WLQ.ini");
    const QString vd = sv + QStringLiteral("/Ini/wlq_vd.ini");

    {
        EnterFuerAlles enter;
        ASSERT_TRUE(start()) << enter.gezeigt.join(u'\n').toStdString();
        ASSERT_TRUE(dm->IsOpen());
    }
    const QByteArray iniVorher = wlqtest::readBytes(ini);
    const QByteArray vdVorher = wlqtest::readBytes(vd);
    ASSERT_FALSE(iniVorher.isEmpty());
    ASSERT_FALSE(vdVorher.isEmpty());

    ASSERT_TRUE(fs.fuellen());
    EnterFuerAlles enter;
    WLQDat.FontSize = 12; // what the settings would take now
    window->close();
    EXPECT_FALSE(window->isVisible()) << "ended";
    EXPECT_TRUE(enter.gezeigt.contains(QStringLiteral("Fehler beim Zugriff auf die Verbindungsdatei!|")))
        << enter.gezeigt.join(u'\n').toStdString();
    beendeLauf();
    fs.leeren();

    // Both files as they were: whole, and they decrypt.
    EXPECT_EQ(wlqtest::readBytes(ini), iniVorher);
    EXPECT_EQ(wlqtest::readBytes(vd), vdVorher);
    EXPECT_NO_THROW(EXPECT_FALSE(ReadEncryptedIniText(ini, ProgramIniKey()).isEmpty()));
    EXPECT_NO_THROW(EXPECT_FALSE(ReadEncryptedIniText(vd, IniSchluessel).isEmpty()));
    EXPECT_EQ(QDir(sv + QStringLiteral("/Ini")).entryList({QStringLiteral("*.defekt"), QStringLiteral(".wlqtmp*")},
                                                          QDir::Files | QDir::Hidden),
              QStringList());

    // The next start reads what they hold and signs on with it.
    EnterFuerAlles nochmal;
    ASSERT_TRUE(start()) << nochmal.gezeigt.join(u'\n').toStdString();
    for (const QString& text : nochmal.gezeigt)
        EXPECT_FALSE(text.startsWith(QStringLiteral("Fehler beim Zugriff auf die Verbindungsdatei!"))) << text.toStdString();
    EXPECT_EQ(WLQDat.DVKKuerzel, QStringLiteral("MUE"));
    EXPECT_EQ(WLQDat.FontSize, 11);
    EXPECT_FALSE(WLQDat.Lehrer.PGPPassphrase.isEmpty());
    EXPECT_TRUE(dm->IsOpen());
    WLQDat.NotenCheck = false;
    window->close();
}

} // namespace
