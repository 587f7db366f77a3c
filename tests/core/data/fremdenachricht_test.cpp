// Grade files that another OpenPGP program (gpg) encrypted for the teacher's key, armoured or
// binary, compressed or not, with or without header lines: they count as protected, the
// start-up never encrypts them a second time, they open with the teacher's key, and closing
// writes them back in the program's own form, one message deep. A message for another key,
// or for a password only, gives the teacher the reason and stays as it was.
#include "core/data/datamodule.h"
#include "core/protect/armor.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/gpg.h"
#include "support/protectfiles.h"
#include "support/sampledata.h"
#include "support/testdir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace wlq;
using wlqtest::Gpg;
using wlqtest::isPlainJet;
using wlqtest::readAll;
using wlqtest::writeAll;

namespace {

const QString kPassphrase = QStringLiteral("Fremd-Passphrase-1");
const QByteArray kUnsereArmor = "-----BEGIN PGP MESSAGE-----\r\nVersion: WLQ-Admin\r\n\r\n";

// Every line indented and followed by blanks, ended by CR LF.
QByteArray mitLeerzeichen(const QByteArray& armour)
{
    QByteArray out;
    for (QByteArray line : armour.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            out += "  " + line + " \t\r\n";
    }
    return out;
}

class FremdeNachricht : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = wlqtest::caseDir();
        QString error;
        rzt = wlqtest::makeSampleData(dir, kPassphrase, {}, &error);
        ASSERT_FALSE(rzt.isEmpty()) << qPrintable(error);
        unsere = readAll(rzt);
        ASSERT_TRUE(unsere.startsWith(kUnsereArmor));
        jet = dir + QStringLiteral("/klartext.mdb");
        ASSERT_TRUE(DecryptNotendatei(rzt, jet));
        ASSERT_TRUE(isPlainJet(jet));
        gpg.import(WLQDat.KeyPath + QStringLiteral("MUE.skr"), kPassphrase);
        gpg.import(wlqtest::fixture(QStringLiteral("XYZ.pkr")), QString());
    }
    void TearDown() override
    {
        WLQDat = TWLQDat{};
        TabellenListe.clear();
        pgp::forgetUnlockedKeys();
    }

    // The plain grade file as gpg encrypts it for `empfaenger` with the options given.
    QByteArray gpgVerschluesselt(const QStringList& optionen, const QString& empfaenger = QStringLiteral("MUE"))
    {
        const QString out = dir + QStringLiteral("/gpg.msg");
        QFile::remove(out);
        const Gpg::Run r = gpg.run(QStringList{QStringLiteral("--trust-model"), QStringLiteral("always"),
                                               QStringLiteral("-r"), empfaenger, QStringLiteral("-o"), out}
                                   + optionen + QStringList{QStringLiteral("-e"), jet});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return readAll(out);
    }

    // The plain grade file as gpg -c protects it, armoured: with a password, for no key.
    QByteArray mitKennwort(const QString& kennwort)
    {
        const QString out = dir + QStringLiteral("/gpg-c.msg");
        QFile::remove(out);
        Gpg nurKennwort; // a home of its own: no key of the teacher's in reach
        const Gpg::Run r = nurKennwort.run({QStringLiteral("-a"), QStringLiteral("-o"), out, QStringLiteral("-c"), jet},
                                           kennwort);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return readAll(out);
    }

    // The start-up after an end while the file was open (its marker left) leaves a message as
    // it is.
    void startLaesstUnveraendert(const QByteArray& nachricht)
    {
        SetzeOffenMarke(rzt, true);
        EXPECT_TRUE(SchuetzeVerlasseneDateienBeimStart(WLQDat.NotenPath, WLQDat.KeyPath).isEmpty());
        EXPECT_EQ(readAll(rzt), nachricht) << "encrypted a second time";
        EXPECT_TRUE(IsPGPDatei(rzt));
    }

    QString dir, rzt, jet;
    QByteArray unsere; // the program's own protected form of the sample
    Gpg gpg;
    ScriptedDialogResponder dialogs; // any dialog not asked for fails the test
};

} // namespace

TEST_F(FremdeNachricht, MessagesForTheTeachersKeyOpenAndCloseInTheProgramsForm)
{
    const QByteArray binaer = gpgVerschluesselt({QStringLiteral("--compress-algo"), QStringLiteral("none")});
    QByteArray unsereBinaer; // this program's library writes new packet headers, gpg old ones
    ASSERT_TRUE(pgp::dearmorMessage(unsere, unsereBinaer));
    // What an earlier run made of a binary message: the program's armour around it.
    const QString zweimalDatei = dir + QStringLiteral("/zweimal.rzt");
    writeAll(zweimalDatei, binaer);
    ASSERT_TRUE(EncryptPGPDatei(zweimalDatei, zweimalDatei, WLQDat.KeyPath + QStringLiteral("MUE.pkr")));
    const auto z = [](const char* algo) { return QStringList{QStringLiteral("--compress-algo"), QString::fromLatin1(algo)}; };
    const QString a = QStringLiteral("-a");

    struct Fall {
        const char* was;
        QByteArray nachricht;
    } const faelle[] = {
        {"armoured, not compressed", gpgVerschluesselt(QStringList{a} + z("none"))},
        {"armoured, zip", gpgVerschluesselt(QStringList{a} + z("zip"))},
        {"armoured, zlib", gpgVerschluesselt(QStringList{a} + z("zlib"))},
        {"armoured, bzip2", gpgVerschluesselt(QStringList{a} + z("bzip2"))},
        {"binary, not compressed", binaer},
        {"binary, zip", gpgVerschluesselt(z("zip"))},
        {"binary, zlib", gpgVerschluesselt(z("zlib"))},
        {"binary, bzip2", gpgVerschluesselt(z("bzip2"))},
        {"armoured with a Version header and a comment",
         gpgVerschluesselt({a, QStringLiteral("--emit-version"), QStringLiteral("--comment"), QStringLiteral("Noten")})},
        {"armoured, CR LF and blanks around the lines",
         mitLeerzeichen(gpgVerschluesselt({a, QStringLiteral("--emit-version")}))},
        {"binary with new packet headers", unsereBinaer},
        {"the program's armour with blanks around the lines", mitLeerzeichen(unsere)},
        {"encrypted a second time by an earlier run", readAll(zweimalDatei)},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        ASSERT_FALSE(f.nachricht.isEmpty());
        writeAll(rzt, f.nachricht);
        startLaesstUnveraendert(f.nachricht);
        if (readAll(rzt) != f.nachricht)
            continue;

        TdmWLQ dm;
        ASSERT_TRUE(dm.OpenDBRZT(rzt));
        EXPECT_TRUE(isPlainJet(rzt));
        QList<tLeistung> ld;
        EXPECT_TRUE(dm.GetlstLeistungsdaten(ld));
        EXPECT_FALSE(ld.isEmpty());
        ASSERT_EQ(dm.CloseDBRZT(false), TSchliessErgebnis::Geschlossen);

        // The program's own form, one message deep: a single decryption gives the database.
        EXPECT_TRUE(readAll(rzt).startsWith(kUnsereArmor));
        EXPECT_FALSE(OffenMarkeVorhanden(rzt));
        EXPECT_FALSE(QFile::exists(rzt + QStringLiteral("_tmp")));
        const QString out = dir + QStringLiteral("/gpg.out");
        QFile::remove(out);
        const Gpg::Run r = gpg.run({QStringLiteral("-o"), out, QStringLiteral("--decrypt"), rzt}, kPassphrase);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(isPlainJet(out));
        for (const auto& d : dialogs.shown())
            ADD_FAILURE() << qPrintable(d.title) << ": " << qPrintable(d.content);
        dialogs.clearShown();
    }
}

TEST_F(FremdeNachricht, AMessageForAnotherKeyGivesTheReasonAndStaysAsItWas)
{
    const QString keinSchluessel = QStringLiteral("Es wurde kein geeigneter OpenPGP-Geheimschlüssel für die "
                                                  "Entschlüsselung gefunden.");
    const struct {
        const char* was;
        QByteArray nachricht;
        QString grund;    // after "Fehlermeldung: "
        QByteArray detail; // in the action log
    } faelle[] = {
        {"armoured", gpgVerschluesselt({QStringLiteral("-a")}, QStringLiteral("XYZ")), keinSchluessel,
         "(Detail: No appropriate secret key"},
        {"binary", gpgVerschluesselt({}, QStringLiteral("XYZ")), keinSchluessel, "(Detail: No appropriate secret key"},
        // gpg -c: a password alone, here even the teacher's passphrase. The file is for no key;
        // the teacher's passphrase is not what is wrong, and it is not tried on it.
        {"a password only", mitKennwort(kPassphrase),
         QStringLiteral("Die Datei ist nicht für Ihren Schlüssel verschlüsselt, sondern nur mit einem Kennwort."),
         "(Detail: the message is encrypted with a password only"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        const QByteArray& nachricht = f.nachricht;
        writeAll(rzt, nachricht);
        startLaesstUnveraendert(nachricht);

        dialogs.clearShown();
        dialogs.answer(mrOK);
        TdmWLQ dm;
        EXPECT_FALSE(dm.OpenDBRZT(rzt));
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.last().raw.title, QStringLiteral("Fehler beim Entschlüsseln der Datei"));
        EXPECT_EQ(dialogs.last().raw.content, QStringLiteral("Fehlermeldung: ") + f.grund);
        // The English detail (which key the message is for) goes to the action log.
        QFile log(WLQDat.LProtFN);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray zeilen = log.readAll();
        EXPECT_TRUE(zeilen.contains(f.detail)) << zeilen.constData();

        // Nothing changed, nothing left beside it, and no later start encrypts it.
        EXPECT_EQ(readAll(rzt), nachricht);
        EXPECT_FALSE(QFile::exists(rzt + QStringLiteral("_tmp")));
        EXPECT_FALSE(OffenMarkeVorhanden(rzt));
        startLaesstUnveraendert(nachricht);
        SetzeOffenMarke(rzt, false);
    }
}
