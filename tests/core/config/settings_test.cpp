// The settings file: defaults, round trip of every key, foreign keys kept, damaged files.
#include "core/config/aescrypt.h"
#include "core/config/inifile.h"
#include "core/config/keyconfig.h"
#include "core/config/settings.h"
#include "core/data/kaltordb.h"
#include "core/services/dialogs.h"

#include "support/configfixture.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>

#include <QVariant>

#include <functional>
#include <memory>

namespace {

using namespace wlq;
using namespace wlqtest;

class SettingsFile : public ::testing::Test {
protected:
    // Each test gets a fresh case directory and a fresh record. IniPath ends in '/', because the
    // reader and writer join it with the file name.
    void SetUp() override
    {
        SetActiveKeyConfig(BuiltinKeyConfig());
        dir = caseDir();
        dat = std::make_unique<TWLQDat>();
        dat->IniPath = dir + QLatin1Char('/');
        file = dir + QStringLiteral("/WLQ.ini");
    }
    void TearDown() override
    {
        ResetActiveKeyConfig();
        // The database passwords are process-wide state set by ReadEinstellungen, so they are
        // reset here to keep tests apart.
        SetDBPasswoerter(TDBPasswoerter{});
    }

    QString dir;
    QString file;
    std::unique_ptr<TWLQDat> dat;
};

// Every field the settings file carries, in one list, so default, round-trip and damage
// tests see the same set.
struct Field {
    // The member expression as text, used to name a failing field.
    const char* name;
    // Renders the member as text, so fields of different types compare in one loop.
    std::function<QString(const TWLQDat&)> get;
};
// QVariant renders bools as "true"/"false" and numbers in decimal, which is why kDefaults is
// written that way.
#define F(expr) Field{#expr, [](const TWLQDat& d) { return QVariant::fromValue(d.expr).toString(); }}
const std::vector<Field>& fields()
{
    // Built once. The order must match kDefaults entry for entry, because both are indexed by
    // position.
    static const std::vector<Field> all = {
        F(DVKKuerzel), F(DVKPassword), F(ALTPassword), F(PGPPassphrase),
        F(ZeilenwechselFarbe), F(MarkierungsbalkenFarbe), F(Design), F(IconSet), F(HelpModus),
        F(BildschirmFont), F(KUeD.NotenPunkte), F(KUeD.AnzahlSpalten),
        F(LDImportPara.FN), F(LDImportPara.Art), F(LDImportPara.SZ), F(LDImportPara.UseSZ),
        F(LAPara.SchulJahr), F(LAPara.Abschnitt),
        F(PunktSpalteAnzeigen), F(FSSpaltenAnzeigen), F(KursSpalteAnzeigen), F(KursArtSpalteAnzeigen),
        F(MSpalteAnzeigen), F(ZuwSpalteAnzeigen), F(FixSpalteAnzeigen), F(KompSpalteAnzeigen),
        F(FachBemSpalteAnzeigen), F(FixierteNichtAnzeigen), F(AOSFZdLAnzeigen), F(KaltorSortierungAnzeigen),
        F(LBNotenAnzeigen), F(sBenSichtbareLDSpalten), F(FontSize), F(NotenHGFarbe), F(TLSpaltenAnzeigen),
        F(TLBemSpaltenAnzeigen), F(TLSperrFarbe), F(TLS2PunkteModus), F(TLSpaltenAusblenden),
        F(LoeschenBestaetigen), F(NotenSchnellEingeben), F(NotenEingabeHilfe), F(NotenEingabeHilfePkte),
        F(AktionsLogZeigen), F(EnterGleichTab), F(NotenCheck), F(RZT_LD_Open), F(TLSAuswahl),
        F(ZeigeSuchdialoge), F(ZeigeLerngruppen), F(ZeigeNotenDiagramm), F(NotenDiagrammArt),
        F(FTPCanAppend), F(LDReportDateiFN), F(KLReportDateiFN), F(RZTFileModus.FN),
        F(FloskelEinstellung.FGFilter), F(FloskelEinstellung.FloskelAnzeige),
        F(FloskelEinstellung.VornameMehrfachVermeiden), F(FloskelEinstellung.FachFilter),
        F(FloskelEinstellung.JGFilter), F(FloskelEinstellung.NivFilter), F(FloskelEinstellung.SuchenAnzeige),
        F(FloskelEinstellung.SortierEinstellung),
    };
    return all;
}
#undef F

// The reader's defaults, in the order of fields().
const QStringList kDefaults = {
    "", "", "", "",
    "16448250", "11271930", "-1", "0", "0", "Segoe UI", "1", "2",
    "", "0", "", "false",
    "-1", "-1",
    "false", "false", "true", "true", "true", "false", "false", "false",
    "false", "false", "false", "false",
    "false", "", "9", "16777215", "false",
    "false", "15133439", "true", "true",
    "true", "true", "false", "false",
    "false", "false", "false", "false", ";1;2;",
    "false", "false", "false", "0",
    "true", "", "", "",
    "", "true", "true", "false", "false", "false", "false", "",
};

void expectDefaults(const TWLQDat& d)
{
    // Stops before indexing past kDefaults when a field is added to one list but not the other.
    ASSERT_EQ(fields().size(), size_t(kDefaults.size()));
    for (size_t i = 0; i < fields().size(); ++i)
        EXPECT_EQ(fields()[i].get(d), kDefaults[int(i)]) << fields()[i].name;
    for (const FormularSection& s : kFormularSections) {
        // s.field is a pointer to a tFormular member of TWLQDat, so one loop covers every window
        // section.
        const tFormular& f = d.*(s.field);
        SCOPED_TRACE(QString::fromUtf16(s.section).toStdString());
        EXPECT_EQ(f.W, s.W);
        EXPECT_EQ(f.H, s.H);
        // A stored SB1 of -1 is checked here as each window's default.
        EXPECT_EQ(f.SB1, -1);
        EXPECT_TRUE(f.MenueAnzeige);
    }
    EXPECT_EQ(d.Formularfenster.L, 0);
    EXPECT_EQ(d.LDImpSZFenster.T, 50);
}

// A record in which every setting differs from its default.
void fillNonDefault(TWLQDat& d)
{
    d.DVKKuerzel = QStringLiteral("MÜL");
    d.DVKPassword = QStringLiteral("Geheim€1");
    d.ALTPassword = QStringLiteral("alt-Kennwort");
    d.PGPPassphrase = QStringLiteral("Satz mit Leerzeichen und ß");
    d.ZeilenwechselFarbe = 0x00EEDDCC; d.MarkierungsbalkenFarbe = 0x00112233;
    d.Design = 9; d.IconSet = 2; d.HelpModus = 1; d.BildschirmFont = QStringLiteral("DejaVu Sans");
    d.KUeD.NotenPunkte = 2; d.KUeD.AnzahlSpalten = 1;
    d.LDImportPara = {3, QStringLiteral("/home/lehrer/Noten Import.csv"), QStringLiteral("Name=1;Note=4;"), true};
    d.LAPara.SchulJahr = 2025; d.LAPara.Abschnitt = 2;
    d.PunktSpalteAnzeigen = true; d.FSSpaltenAnzeigen = true; d.KursSpalteAnzeigen = false;
    d.KursArtSpalteAnzeigen = false; d.MSpalteAnzeigen = false; d.ZuwSpalteAnzeigen = true;
    d.FixSpalteAnzeigen = true; d.KompSpalteAnzeigen = true; d.FachBemSpalteAnzeigen = true;
    d.FixierteNichtAnzeigen = true; d.AOSFZdLAnzeigen = true; d.KaltorSortierungAnzeigen = true;
    d.LBNotenAnzeigen = true; d.sBenSichtbareLDSpalten = QStringLiteral(";Klasse;Noten;");
    d.FontSize = 12; d.NotenHGFarbe = 0x00F0F0F0; d.TLSpaltenAnzeigen = true; d.TLBemSpaltenAnzeigen = true;
    d.TLSperrFarbe = 0x00CCCCCC; d.TLS2PunkteModus = false; d.TLSpaltenAusblenden = false;
    d.LoeschenBestaetigen = false; d.NotenSchnellEingeben = false; d.NotenEingabeHilfe = true;
    d.NotenEingabeHilfePkte = true; d.AktionsLogZeigen = true; d.EnterGleichTab = true; d.NotenCheck = true;
    d.RZT_LD_Open = true; d.TLSAuswahl = QStringLiteral(";2;3;"); d.ZeigeSuchdialoge = true;
    d.ZeigeLerngruppen = true; d.ZeigeNotenDiagramm = true; d.NotenDiagrammArt = 1; d.FTPCanAppend = false;
    d.LDReportDateiFN = QStringLiteral("Liste.rLG"); d.KLReportDateiFN = QStringLiteral("Klasse.rKL");
    d.RZTFileModus.FN = QStringLiteral("Noten_2025_2.mdb");
    d.FloskelEinstellung = {QStringLiteral("Gruppe A"), false, true, true, true, true, false, QStringLiteral("2;1")};
    // n numbers the window sections from 1, so each section gets distinct values. The first has
    // L=11, T=21, W=301, H=201, ZoomFaktor 1 and MenueAnzeige true; the second has W=302 and
    // MenueAnzeige false.
    int n = 1;
    for (const FormularSection& s : kFormularSections) {
        tFormular& f = d.*(s.field);
        f.L = 10 + n; f.T = 20 + n; f.W = 300 + n; f.H = 200 + n; f.ZoomFaktor = n % 4;
        f.MenueAnzeige = n % 2; f.MenueSeite = n % 3; f.SB1 = n;
        // Aufteilung is filled at indices 1 to 5, for example 11 to 15 in the first section.
        for (int i = 1; i <= 5; ++i)
            f.Aufteilung[i] = n * 10 + i;
        f.asgSettings[1] = QStringLiteral("2#10,20,#1,0,#1,1,");
        f.asgSortSettings[3] = QStringLiteral("S%1").arg(n);
        ++n;
    }
}

TEST_F(SettingsFile, MissingFileGivesEveryDefault)
{
    bool istNeu = false;
    ScriptedDialogResponder dialogs;
    // Reading a missing file sets istNeu, shows nothing, fills every default, and does not create
    // the file.
    ReadEinstellungen(*dat, istNeu);
    EXPECT_TRUE(istNeu);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    expectDefaults(*dat);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(SettingsFile, EveryKeyRoundTripsAndCredentialsStayCiphered)
{
    fillNonDefault(*dat);
    // Writes the non-default record, then reads it into a fresh record and compares every field.
    ASSERT_TRUE(WriteEinstellungen(*dat));

    auto back = std::make_unique<TWLQDat>();
    back->IniPath = dat->IniPath;
    bool istNeu = true;
    ReadEinstellungen(*back, istNeu);
    EXPECT_FALSE(istNeu);
    for (size_t i = 0; i < fields().size(); ++i) {
        EXPECT_EQ(fields()[i].get(*back), fields()[i].get(*dat)) << fields()[i].name;
        // Guards fillNonDefault: a field left at its default would make the round trip prove
        // nothing.
        EXPECT_NE(fields()[i].get(*back), kDefaults[int(i)]) << fields()[i].name << " left at its default";
    }
    for (const FormularSection& s : kFormularSections)
        EXPECT_EQ(back.get()->*(s.field), dat.get()->*(s.field)) << QString::fromUtf16(s.section).toStdString();

    // Through the tool, as a person would inspect it.
    const QString text = toolDec(file);
    const IniDocument ini = IniDocument::fromText(text);
    EXPECT_EQ(ini.ReadSections(),
              (QStringList{"Benutzer", "Lernabschnitt", "Allgemein", "Darstellung", "Import", "RZT", "Floskeln",
                           "Formularfenster", "KompetenzFenster", "ASVBemFenster", "KlaASVBemFenster",
                           "AuswahlFenster", "Vorschaufenster", "KaltorMemoFenster", "LogFenster", "LAParaFenster",
                           "KlassenArbeitenFenster", "ZentralePruefungenFenster", "KlassenUebersichtFenster",
                           "FoerderMassnahmenFenster", "TeilleistungsFenster", "NotenEingabeHilfeFenster",
                           "LDImportFenster", "ExplorerdruckFenster", "ReportExplorerfenster", "LDImpSZFenster"}));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nKlassenübersicht N/P=2\r\n")));
    // 201 is the first window section's height, 200 + 1, stored under its umlaut key.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nHöhe=201\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nWLQPath=")));
    // The four credentials appear only as cipher text. The stored password decrypts back to the
    // original.
    for (const QString& secret : {dat->DVKKuerzel, dat->DVKPassword, dat->ALTPassword, dat->PGPPassphrase})
        EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
    EXPECT_EQ(DecryptString(ini.ReadString("Benutzer", "DVKPasswort", "")), dat->DVKPassword);
}

TEST_F(SettingsFile, WritingKeepsWhatOtherVersionsStored)
{
    // Sets up an unknown section, an unknown key, and "fontsize" in lower case, which the reader
    // accepts (20).
    toolEnc(QStringLiteral("[Zukunft]\r\nNeu=ja\r\n[Allgemein]\r\nNeuerSchalter=5\r\nfontsize=20\r\n"
                           "[Formularfenster]\r\nVollbild=1\r\n"),
            file);
    bool istNeu = true;
    ReadEinstellungen(*dat, istNeu);
    EXPECT_FALSE(istNeu);
    EXPECT_EQ(dat->FontSize, 20);
    dat->FontSize = 11;
    ASSERT_TRUE(WriteEinstellungen(*dat));
    const IniDocument ini = IniDocument::fromText(toolDec(file));
    // After writing, the foreign section is still first, and the foreign key still comes before
    // "fontsize". That key keeps its stored spelling and now holds 11.
    EXPECT_EQ(ini.ReadSections().first(), "Zukunft");
    EXPECT_EQ(ini.ReadString("Zukunft", "Neu", ""), "ja");
    EXPECT_EQ(ini.ReadSection("Allgemein").mid(0, 2), (QStringList{"NeuerSchalter", "fontsize"}));
    EXPECT_EQ(ini.ReadInteger("Allgemein", "FontSize", 0), 11);
    EXPECT_EQ(ini.ReadString("Formularfenster", "Vollbild", ""), "1");
}

TEST_F(SettingsFile, BlackRowAndSelectionColoursReadAsStandard)
{
    toolEnc(QStringLiteral("[Darstellung]\r\nZeilenwechselFarbe=0\r\nMarkierungsbalkenFarbe=0\r\n"
                           "[Allgemein]\r\nNotenHGFarbe=0\r\nTLSperrFarbe=-16777201\r\n"),
            file);
    bool istNeu = true;
    ReadEinstellungen(*dat, istNeu);
    // A stored 0 in these two colours reads as 0xFAFAFA and 0xABFEFA, which are the defaults
    // 16448250 and 11271930.
    EXPECT_EQ(dat->ZeilenwechselFarbe, 0xFAFAFAu);
    EXPECT_EQ(dat->MarkierungsbalkenFarbe, 0xABFEFAu);
    EXPECT_EQ(dat->NotenHGFarbe, 0u); // only the two colours above have the rule
    // -16777201 is read as the unsigned 0xFF00000F (4294967296 - 16777201) and written back as the
    // same signed number.
    EXPECT_EQ(dat->TLSperrFarbe, 0xFF00000Fu);
    ASSERT_TRUE(WriteEinstellungen(*dat));
    EXPECT_EQ(IniDocument::fromText(toolDec(file)).ReadString("Allgemein", "TLSperrFarbe", ""), "-16777201");
}

TEST_F(SettingsFile, DamagedFileIsKeptAsideReportedOnceAndReplaced)
{
    const QByteArray damaged = "dies ist keine verschluesselte Datei\r\n";
    writeBytes(file, damaged);
    {
        ScriptedDialogResponder dialogs;
        dialogs.answer(mrOK);
        bool istNeu = true;
        // Starting from 0 lets expectDefaults prove that the reader set every field itself.
        dat->FontSize = 0; // what the program record holds before reading
        ReadEinstellungen(*dat, istNeu);
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown()[0].instruction, "Fehler beim Zugriff auf die Verbindungsdatei!");
        EXPECT_EQ(dialogs.shown()[0].icon, tiError);
        EXPECT_FALSE(istNeu);
        expectDefaults(*dat);
        EXPECT_FALSE(QFile::exists(file));
        // The damaged file is moved, byte for byte, to the same name plus ".defekt", so the next
        // write starts from nothing.
        EXPECT_EQ(readBytes(file + ".defekt"), damaged);
    }
    {
        ScriptedDialogResponder dialogs; // closing writes silently
        dat->FontSize = 14;
        // The write after damage creates a new file without showing a dialog.
        EXPECT_TRUE(WriteEinstellungen(*dat));
        EXPECT_TRUE(dialogs.shown().isEmpty());
    }
    auto back = std::make_unique<TWLQDat>();
    back->IniPath = dat->IniPath;
    bool istNeu = true;
    ScriptedDialogResponder none;
    ReadEinstellungen(*back, istNeu);
    EXPECT_EQ(back->FontSize, 14);
    // The next read finds the new file, and the moved-aside copy stays untouched.
    EXPECT_EQ(readBytes(file + ".defekt"), damaged);
}

TEST_F(SettingsFile, FileDamagedBeforeWritingIsKeptAsideToo)
{
    bool istNeu = true;
    ReadEinstellungen(*dat, istNeu);
    // Something else spoiled the file while the program ran (another key, a broken copy).
    writeBytes(file, EncryptIniText(QStringLiteral("[A]\r\nB=1\r\n"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345")));
    const QByteArray spoiled = readBytes(file);
    ScriptedDialogResponder dialogs;
    EXPECT_TRUE(WriteEinstellungen(*dat));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // At write time the spoiled file is moved aside silently, and a new file with the record's
    // values is written (FontSize default 9).
    EXPECT_EQ(readBytes(file + ".defekt"), spoiled);
    EXPECT_EQ(IniDocument::fromText(toolDec(file)).ReadInteger("Allgemein", "FontSize", 0), 9);
}

TEST_F(SettingsFile, UndecryptableCredentialCostsOnlyItself)
{
    // The login name is valid cipher text, but the password is plain text.
    toolEnc(QStringLiteral("[Benutzer]\r\nDVKKuerzel=%1\r\nDVKPasswort=Klartext\r\n[Allgemein]\r\nFontSize=15\r\n")
                .arg(toolStr(QStringLiteral("ABC"))),
            file);
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    bool istNeu = true;
    ReadEinstellungen(*dat, istNeu);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, "Fehler beim Zugriff auf die Verbindungsdatei!");
    // Only the undecryptable password is lost, with one message; the login name and the other
    // sections are still read.
    EXPECT_EQ(dat->DVKKuerzel, "ABC");
    EXPECT_EQ(dat->DVKPassword, "");
    EXPECT_EQ(dat->FontSize, 15);
    EXPECT_TRUE(QFile::exists(file)); // it decrypted: not moved aside
}

TEST_F(SettingsFile, DatabasePasswordsAreCipheredSettingsWithBuiltInDefaults)
{
    const TDBPasswoerter standard;
    EXPECT_EQ(standard.aktuell, "Qvt7Lmpa0Rxw3#");
    EXPECT_EQ(standard.alt, "pelrit");
    const QString neu = QStringLiteral("Neu-Kennwort;9=ä");
    const QString altNeu = QStringLiteral("alt-2");
    struct Case {
        const char* what;
        QString section; // the [Datenbank] section as stored
        QString aktuell, alt;
        int messages;
    };
    const Case cases[] = {
        {"no section", QString(), standard.aktuell, standard.alt, 0},
        {"both set", QStringLiteral("Passwort=%1\r\nAltPasswort=%2\r\n").arg(toolStr(neu), toolStr(altNeu)), neu, altNeu, 0},
        {"only the current one", QStringLiteral("Passwort=%1\r\n").arg(toolStr(neu)), neu, standard.alt, 0},
        {"empty values", QStringLiteral("Passwort=\r\nAltPasswort=\r\n"), standard.aktuell, standard.alt, 0},
        // A plain value is no string-cipher text: reported, and the built-in value is used.
        {"plain value", QStringLiteral("Passwort=Klartext\r\n"), standard.aktuell, standard.alt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString text = QStringLiteral("[Allgemein]\r\nFontSize=12\r\n");
        if (!c.section.isEmpty())
            text += QStringLiteral("[Datenbank]\r\n") + c.section;
        toolEnc(text, file);
        // Values set before each read prove that the reader replaces both passwords every time.
        SetDBPasswoerter({QStringLiteral("vorher"), QStringLiteral("vorher-alt")}); // must not linger
        ScriptedDialogResponder dialogs;
        for (int i = 0; i < c.messages; ++i)
            dialogs.answer(mrOK);
        bool istNeu = true;
        ReadEinstellungen(*dat, istNeu);
        EXPECT_EQ(GetDBPasswoerter().aktuell, c.aktuell);
        EXPECT_EQ(GetDBPasswoerter().alt, c.alt);
        EXPECT_EQ(dialogs.shown().size(), qsizetype(c.messages));
        for (const auto& d : dialogs.shown())
            EXPECT_FALSE(d.instruction.contains(c.aktuell) || d.content.contains(c.aktuell));
        EXPECT_EQ(dat->FontSize, 12);
    }

    // The program never writes the keys, but keeps the administrator's values when it writes.
    toolEnc(QStringLiteral("[Datenbank]\r\nPasswort=%1\r\n").arg(toolStr(neu)), file);
    bool istNeu = true;
    ReadEinstellungen(*dat, istNeu);
    ASSERT_TRUE(WriteEinstellungen(*dat));
    const QString plain = toolDec(file);
    EXPECT_FALSE(plain.contains(neu));
    EXPECT_FALSE(plain.contains(standard.aktuell));
    EXPECT_FALSE(plain.contains(standard.alt));
    const IniDocument ini = IniDocument::fromText(plain);
    // After writing, the section still holds only Passwort, and no password appears in plain text.
    EXPECT_EQ(ini.ReadSection("Datenbank"), QStringList{"Passwort"});
    ReadEinstellungen(*dat, istNeu);
    EXPECT_EQ(GetDBPasswoerter().aktuell, neu);

    // A missing settings file (first start) gives the built-in values.
    ASSERT_TRUE(QFile::remove(file));
    SetDBPasswoerter({QStringLiteral("vorher"), QStringLiteral("vorher-alt")});
    ReadEinstellungen(*dat, istNeu);
    EXPECT_TRUE(istNeu);
    EXPECT_EQ(GetDBPasswoerter().aktuell, standard.aktuell);
    EXPECT_EQ(GetDBPasswoerter().alt, standard.alt);
}

TEST_F(SettingsFile, UnwritableTargetReportsAndReturnsFalse)
{
    // A settings folder that is gone (an unplugged drive): the writer cannot store.
    dat->IniPath = dir + QStringLiteral("/entfernt/");
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    EXPECT_FALSE(WriteEinstellungen(*dat));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, "Fehler beim Zugriff auf die Verbindungsdatei!");
    // The failed write creates neither the folder nor the file.
    EXPECT_FALSE(QFile::exists(dat->IniPath));
}

} // namespace
