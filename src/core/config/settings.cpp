/*
 * Loads and saves the settings file named by SettingsFileName. ReadEinstellungen opens it as an
 * encrypted INI with ProgramIniKey and hands it to readAll, which fills TWLQDat key by key, each
 * with its default. readAll also sets the connection-file search root and the database passwords.
 * WriteEinstellungen reopens the file, lets writeAll set every key it owns and saves with
 * UpdateFile. User id and passwords also pass through the string cipher, window geometry runs
 * through kFormularSections in both directions, and every failure ends in
 * ShowVerbindungsdateiFehler.
 */
#include "core/config/settings.h"

#include "core/config/aescrypt.h"
#include "core/config/connectionfile.h"
#include "core/config/inifile.h"
#include "core/config/keyconfig.h"
#include "core/config/windowrecord.h"
#include "core/data/kaltordb.h"
#include "core/services/dialogs.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace wlq {

// Each row gives the INI section, the TWLQDat member and the defaults in the struct's order H, W,
// T, L; readAll and writeAll both loop over it, so a new window needs only one row here. Example:
// the KompetenzFenster row means height 579, width 800, top 100 and left 100, which readAll passes
// to ReadFormular as left 100, top 100, width 800, height 579. The section text is what stands in
// the file, e.g. "Vorschaufenster" for the member VorschauFenster.
const FormularSection kFormularSections[19] = {
    {u"Formularfenster", &TWLQDat::Formularfenster, 600, 800, 0, 0},
    {u"KompetenzFenster", &TWLQDat::KompetenzFenster, 579, 800, 100, 100},
    {u"ASVBemFenster", &TWLQDat::ASVBemFenster, 800, 579, 100, 100},
    {u"KlaASVBemFenster", &TWLQDat::KlaASVBemFenster, 579, 800, 100, 100},
    {u"AuswahlFenster", &TWLQDat::AuswahlFenster, 300, 400, 100, 100},
    {u"Vorschaufenster", &TWLQDat::VorschauFenster, 300, 400, 100, 100},
    {u"KaltorMemoFenster", &TWLQDat::KaltorMemoFenster, 589, 500, 100, 100},
    {u"LogFenster", &TWLQDat::LogFenster, 300, 400, 100, 100},
    {u"LAParaFenster", &TWLQDat::LAParaFenster, 586, 650, 100, 100},
    {u"KlassenArbeitenFenster", &TWLQDat::KlassenArbeitenFenster, 620, 732, 100, 100},
    {u"ZentralePruefungenFenster", &TWLQDat::ZentralePruefungenFenster, 620, 732, 100, 100},
    {u"KlassenUebersichtFenster", &TWLQDat::KlassenUebersichtFenster, 579, 800, 100, 100},
    {u"FoerderMassnahmenFenster", &TWLQDat::FoerderMassnahmenFenster, 600, 800, 100, 100},
    {u"TeilleistungsFenster", &TWLQDat::TeilleistungsFenster, 600, 800, 100, 100},
    {u"NotenEingabeHilfeFenster", &TWLQDat::NotenEingabeHilfeFenster, 200, 200, 100, 100},
    {u"LDImportFenster", &TWLQDat::LDImportFenster, 600, 800, 100, 100},
    {u"ExplorerdruckFenster", &TWLQDat::ExplorerdruckFenster, 600, 800, 0, 0},
    {u"ReportExplorerfenster", &TWLQDat::ReportExplorerfenster, 600, 800, 0, 0},
    {u"LDImpSZFenster", &TWLQDat::LDImpSZFenster, 300, 400, 50, 50},
};

namespace {

// Section names shared by readAll and writeAll, so each value is written to the same section it is
// read from.
const QString kBenutzer = QStringLiteral("Benutzer");
const QString kDarstellung = QStringLiteral("Darstellung");
const QString kImport = QStringLiteral("Import");
const QString kLernabschnitt = QStringLiteral("Lernabschnitt");
const QString kAllgemein = QStringLiteral("Allgemein");
const QString kRZT = QStringLiteral("RZT");
const QString kFloskeln = QStringLiteral("Floskeln");
const QString kDatenbank = QStringLiteral("Datenbank");

// Defaults of the two grid colours, used both when the key is missing and when 0 is stored.
constexpr TColor kZeilenwechselStandard = 0xFAFAFA;
constexpr TColor kMarkierungsbalkenStandard = 0xABFEFA;

// Keeps a file that cannot be decrypted beside the settings as <name>.defekt (an older
// copy of that name gives way), so the next write starts a fresh file. False when it
// could not be moved.
bool keepDamagedAside(const QString& fileName)
{
    const QString aside = fileName + QStringLiteral(".defekt");
    // QFile::rename fails when the target already exists, so an old .defekt copy is removed first.
    if (QFileInfo::exists(aside))
        QFile::remove(aside);
    return QFile::rename(fileName, aside);
}

// Reads a value that the string cipher protects; a value that does not decrypt reads as
// empty and is counted, so one broken value does not cost every other setting.
QString readEncoded(const IniDocument& ini, const QString& section, const QString& key, int& failures)
{
    try {
        // A missing key reads as empty, and DecryptString returns empty for empty without
        // throwing, so only a present but undecryptable value counts as a failure.
        return DecryptString(ini.ReadString(section, key, QString()));
    } catch (const CryptError&) {
        ++failures;
        return QString();
    }
}

TColor readColor(const IniDocument& ini, const QString& section, const QString& key, TColor def)
{
    return TColor(ini.ReadInteger(section, key, int(def)));
}

void writeColor(IniDocument& ini, const QString& section, const QString& key, TColor c)
{
    ini.WriteInteger(section, key, int(c)); // signed, as the Windows tools store colours
}

// Each read passes its own default, so an empty ini yields the full set of defaults. Besides d, it
// sets two program-wide values, the connection-file search root and the database passwords. It
// adds one to failures for each credential value that does not decrypt, at most six: four in
// Benutzer and two in Datenbank.
void readAll(TWLQDat& d, const IniDocument& ini, int& failures)
{
    d.DVKKuerzel = readEncoded(ini, kBenutzer, QStringLiteral("DVKKuerzel"), failures);
    d.DVKPassword = readEncoded(ini, kBenutzer, QStringLiteral("DVKPasswort"), failures);
    d.ALTPassword = readEncoded(ini, kBenutzer, QStringLiteral("ALTPasswort"), failures);
    d.PGPPassphrase = readEncoded(ini, kBenutzer, QStringLiteral("PGPPassphrase"), failures);

    d.ZeilenwechselFarbe = readColor(ini, kDarstellung, QStringLiteral("ZeilenwechselFarbe"), kZeilenwechselStandard);
    d.MarkierungsbalkenFarbe = readColor(ini, kDarstellung, QStringLiteral("MarkierungsbalkenFarbe"), kMarkierungsbalkenStandard);
    d.Design = ini.ReadInteger(kDarstellung, QStringLiteral("Design"), -1);
    d.IconSet = ini.ReadInteger(kDarstellung, QStringLiteral("Iconset"), 0);
    d.HelpModus = ini.ReadInteger(kDarstellung, QStringLiteral("HelpModus"), 0);
    d.BildschirmFont = ini.ReadString(kDarstellung, QStringLiteral("BildschirmFont"), QStringLiteral("Segoe UI"));
    d.KUeD.NotenPunkte = ini.ReadInteger(kDarstellung, QStringLiteral("Klassenübersicht N/P"), 1);
    d.KUeD.AnzahlSpalten = ini.ReadInteger(kDarstellung, QStringLiteral("Klassenübersicht 1/2"), 2);

    d.LDImportPara.FN = ini.ReadString(kImport, QStringLiteral("FN"), QString());
    d.LDImportPara.Art = ini.ReadInteger(kImport, QStringLiteral("Art"), 0);
    d.LDImportPara.SZ = ini.ReadString(kImport, QStringLiteral("SZ"), QString());
    d.LDImportPara.UseSZ = ini.ReadBool(kImport, QStringLiteral("UseSZ"), false);

    d.LAPara.SchulJahr = ini.ReadInteger(kLernabschnitt, QStringLiteral("Schuljahr"), -1);
    d.LAPara.Abschnitt = ini.ReadInteger(kLernabschnitt, QStringLiteral("Abschnitt"), -1);

    // Reads one boolean of section Allgemein with the given default; writeAll has the same shape
    // for writing.
    auto b = [&](const char16_t* key, bool def) { return ini.ReadBool(kAllgemein, QString::fromUtf16(key), def); };
    d.PunktSpalteAnzeigen = b(u"PunktSpalteAnzeigen", false);
    d.FSSpaltenAnzeigen = b(u"FSSpaltenAnzeigen", false);
    d.KursSpalteAnzeigen = b(u"KursSpalteAnzeigen", true);
    d.KursArtSpalteAnzeigen = b(u"KursArtSpalteAnzeigen", true);
    d.MSpalteAnzeigen = b(u"MSpalteAnzeigen", true);
    // The member ZuwSpalteAnzeigen is kept under the key EmpSpalteAnzeigen; writeAll uses the same
    // key, so renaming it on one side alone would lose the stored value.
    d.ZuwSpalteAnzeigen = b(u"EmpSpalteAnzeigen", false);
    d.FixSpalteAnzeigen = b(u"FixSpalteAnzeigen", false);
    d.KompSpalteAnzeigen = b(u"KompSpalteAnzeigen", false);
    d.FachBemSpalteAnzeigen = b(u"FachBemSpalteAnzeigen", false);
    d.FixierteNichtAnzeigen = b(u"FixierteNichtAnzeigen", false);
    d.AOSFZdLAnzeigen = b(u"AOSFZdLAnzeigen", false);
    d.KaltorSortierungAnzeigen = b(u"KaltorSortierungAnzeigen", false);
    d.LBNotenAnzeigen = b(u"LBNotenAnzeigen", false);
    d.sBenSichtbareLDSpalten = ini.ReadString(kAllgemein, QStringLiteral("sBenSichtbareLDSpalten"), QString());
    d.FontSize = ini.ReadInteger(kAllgemein, QStringLiteral("FontSize"), 9);
    d.NotenHGFarbe = readColor(ini, kAllgemein, QStringLiteral("NotenHGFarbe"), 0xFFFFFF);
    d.TLSpaltenAnzeigen = b(u"TLSpaltenAnzeigen", false);
    d.TLBemSpaltenAnzeigen = b(u"TLBemSpaltenAnzeigen", false);
    d.TLSperrFarbe = readColor(ini, kAllgemein, QStringLiteral("TLSperrFarbe"), 0xE6EAFF);
    d.TLS2PunkteModus = b(u"TLS2PunkteModus", true);
    d.TLSpaltenAusblenden = b(u"TLSpaltenAusblenden", true);
    d.LoeschenBestaetigen = b(u"LoeschenBestaetigen", true);
    d.NotenSchnellEingeben = b(u"NotenSchnellEingeben", true);
    d.NotenEingabeHilfe = b(u"NotenEingabeHilfe", false);
    d.NotenEingabeHilfePkte = b(u"NotenEingabeHilfePkte", false);
    d.AktionsLogZeigen = b(u"AktionsLogZeigen", false);
    d.EnterGleichTab = b(u"EnterGleichTab", false);
    d.NotenCheck = b(u"NotenCheck", false);
    d.RZT_LD_Open = b(u"RZT_LD_Open", false);
    d.TLSAuswahl = ini.ReadString(kAllgemein, QStringLiteral("TLSAuswahl"), QStringLiteral(";1;2;"));
    // Root of the search for a lost connection file; set by hand, never written ('' = home).
    SetVerbindungsdateiSuchwurzel(ini.ReadString(kAllgemein, QStringLiteral("VerbindungsdateiSuchordner"), QString()));
    d.ZeigeSuchdialoge = b(u"ZeigeSuchdialoge", false);
    d.ZeigeLerngruppen = b(u"ZeigeLerngruppen", false);
    d.ZeigeNotenDiagramm = b(u"ZeigeNotenDiagramm", false);
    d.NotenDiagrammArt = ini.ReadInteger(kAllgemein, QStringLiteral("NotenDiagrammArt"), 0);
    d.FTPCanAppend = b(u"FTPCanAppend", true);
    // Both report file names are stored under keys that differ from the members (LGReportDateiFN
    // for LDReportDateiFN, KAReportDateiFN for KLReportDateiFN), matched the same way in writeAll.
    d.LDReportDateiFN = ini.ReadString(kAllgemein, QStringLiteral("LGReportDateiFN"), QString());
    d.KLReportDateiFN = ini.ReadString(kAllgemein, QStringLiteral("KAReportDateiFN"), QString());

    d.RZTFileModus.FN = ini.ReadString(kRZT, QStringLiteral("Dateiname"), QString());

    tFloskelEinstellung& fl = d.FloskelEinstellung;
    fl.FGFilter = ini.ReadString(kFloskeln, QStringLiteral("FGFilter"), QString());
    fl.FloskelAnzeige = ini.ReadBool(kFloskeln, QStringLiteral("Floskelanzeige"), true);
    fl.VornameMehrfachVermeiden = ini.ReadBool(kFloskeln, QStringLiteral("VornameMehrfachVermeiden"), true);
    fl.FachFilter = ini.ReadBool(kFloskeln, QStringLiteral("FachFilter"), false);
    fl.JGFilter = ini.ReadBool(kFloskeln, QStringLiteral("JGFilter"), false);
    fl.NivFilter = ini.ReadBool(kFloskeln, QStringLiteral("NivFilter"), false);
    fl.SuchenAnzeige = ini.ReadBool(kFloskeln, QStringLiteral("SuchenAnzeige"), false);
    fl.SortierEinstellung = ini.ReadString(kFloskeln, QStringLiteral("SortierEinstellung"), QString());

    // Black cannot be a row or selection colour: a stored 0 means "not chosen".
    if (d.ZeilenwechselFarbe == 0)
        d.ZeilenwechselFarbe = kZeilenwechselStandard;
    if (d.MarkierungsbalkenFarbe == 0)
        d.MarkierungsbalkenFarbe = kMarkierungsbalkenStandard;

    // d.*(s.field) is the window record of the row, and ReadFormular also pulls it back onto the
    // current desktop.
    for (const FormularSection& s : kFormularSections)
        ReadFormular(d.*(s.field), ini, QString::fromUtf16(s.section), s.L, s.T, s.W, s.H);

    // The database passwords of grade files: set by the administrator (string-cipher texts,
    // e.g. made with wlq-inicrypt str) and never written by the program, so the plain
    // values stand nowhere on disk. A missing, empty or undecryptable value gives the
    // built-in one; every read sets both, so an earlier file's values do not linger.
    const TDBPasswoerter standard;
    TDBPasswoerter pw;
    const QString aktuell = readEncoded(ini, kDatenbank, QStringLiteral("Passwort"), failures);
    const QString alt = readEncoded(ini, kDatenbank, QStringLiteral("AltPasswort"), failures);
    pw.aktuell = aktuell.isEmpty() ? standard.aktuell : aktuell;
    pw.alt = alt.isEmpty() ? standard.alt : alt;
    // Called on every read, even with the empty ini after a failed open, so the passwords then
    // fall back to the built-in ones.
    SetDBPasswoerter(pw);
}

// Writes every key that readAll reads, except the connection-file search root and the Datenbank
// section, and adds WLQPath. It does not map a 0 colour to its default; d is written as it stands.
void writeAll(const TWLQDat& d, IniDocument& ini)
{
    // EncryptString gives empty for empty, so an unset credential is stored as an empty value,
    // which readEncoded reads back as empty without a failure.
    ini.WriteString(kBenutzer, QStringLiteral("DVKKuerzel"), EncryptString(d.DVKKuerzel));
    ini.WriteString(kBenutzer, QStringLiteral("DVKPasswort"), EncryptString(d.DVKPassword));
    ini.WriteString(kBenutzer, QStringLiteral("ALTPasswort"), EncryptString(d.ALTPassword));
    ini.WriteString(kBenutzer, QStringLiteral("PGPPassphrase"), EncryptString(d.PGPPassphrase));

    ini.WriteInteger(kLernabschnitt, QStringLiteral("Schuljahr"), d.LAPara.SchulJahr);
    ini.WriteInteger(kLernabschnitt, QStringLiteral("Abschnitt"), d.LAPara.Abschnitt);

    auto b = [&](const char16_t* key, bool v) { ini.WriteBool(kAllgemein, QString::fromUtf16(key), v); };
    b(u"PunktSpalteAnzeigen", d.PunktSpalteAnzeigen);
    b(u"FSSpaltenAnzeigen", d.FSSpaltenAnzeigen);
    b(u"KursSpalteAnzeigen", d.KursSpalteAnzeigen);
    b(u"KursArtSpalteAnzeigen", d.KursArtSpalteAnzeigen);
    b(u"MSpalteAnzeigen", d.MSpalteAnzeigen);
    b(u"EmpSpalteAnzeigen", d.ZuwSpalteAnzeigen);
    b(u"KaltorSortierungAnzeigen", d.KaltorSortierungAnzeigen);
    b(u"LBNotenAnzeigen", d.LBNotenAnzeigen);
    b(u"FixSpalteAnzeigen", d.FixSpalteAnzeigen);
    b(u"KompSpalteAnzeigen", d.KompSpalteAnzeigen);
    b(u"FachBemSpalteAnzeigen", d.FachBemSpalteAnzeigen);
    b(u"FixierteNichtAnzeigen", d.FixierteNichtAnzeigen);
    b(u"AOSFZdLAnzeigen", d.AOSFZdLAnzeigen);
    ini.WriteString(kAllgemein, QStringLiteral("sBenSichtbareLDSpalten"), d.sBenSichtbareLDSpalten);
    ini.WriteInteger(kAllgemein, QStringLiteral("FontSize"), d.FontSize);
    writeColor(ini, kAllgemein, QStringLiteral("NotenHGFarbe"), d.NotenHGFarbe);
    b(u"TLSpaltenAnzeigen", d.TLSpaltenAnzeigen);
    b(u"TLBemSpaltenAnzeigen", d.TLBemSpaltenAnzeigen);
    b(u"TLS2PunkteModus", d.TLS2PunkteModus);
    b(u"TLSpaltenAusblenden", d.TLSpaltenAusblenden);
    writeColor(ini, kAllgemein, QStringLiteral("TLSperrFarbe"), d.TLSperrFarbe);
    b(u"LoeschenBestaetigen", d.LoeschenBestaetigen);
    b(u"NotenSchnellEingeben", d.NotenSchnellEingeben);
    b(u"NotenEingabeHilfe", d.NotenEingabeHilfe);
    b(u"NotenEingabeHilfePkte", d.NotenEingabeHilfePkte);
    b(u"AktionsLogZeigen", d.AktionsLogZeigen);
    b(u"EnterGleichTab", d.EnterGleichTab);
    b(u"NotenCheck", d.NotenCheck);
    b(u"RZT_LD_Open", d.RZT_LD_Open);
    ini.WriteString(kAllgemein, QStringLiteral("TLSAuswahl"), d.TLSAuswahl);
    b(u"ZeigeSuchdialoge", d.ZeigeSuchdialoge);
    b(u"ZeigeLerngruppen", d.ZeigeLerngruppen);
    b(u"ZeigeNotenDiagramm", d.ZeigeNotenDiagramm);
    ini.WriteInteger(kAllgemein, QStringLiteral("NotenDiagrammArt"), d.NotenDiagrammArt);
    ini.WriteString(kAllgemein, QStringLiteral("WLQPath"), d.WLQPath); // for people; never read
    b(u"FTPCanAppend", d.FTPCanAppend);
    ini.WriteString(kAllgemein, QStringLiteral("LGReportDateiFN"), d.LDReportDateiFN);
    ini.WriteString(kAllgemein, QStringLiteral("KAReportDateiFN"), d.KLReportDateiFN);

    writeColor(ini, kDarstellung, QStringLiteral("ZeilenwechselFarbe"), d.ZeilenwechselFarbe);
    writeColor(ini, kDarstellung, QStringLiteral("MarkierungsbalkenFarbe"), d.MarkierungsbalkenFarbe);
    ini.WriteInteger(kDarstellung, QStringLiteral("Design"), d.Design);
    ini.WriteInteger(kDarstellung, QStringLiteral("Iconset"), d.IconSet);
    ini.WriteInteger(kDarstellung, QStringLiteral("HelpModus"), d.HelpModus);
    ini.WriteString(kDarstellung, QStringLiteral("BildschirmFont"), d.BildschirmFont);
    ini.WriteInteger(kDarstellung, QStringLiteral("Klassenübersicht N/P"), d.KUeD.NotenPunkte);
    ini.WriteInteger(kDarstellung, QStringLiteral("Klassenübersicht 1/2"), d.KUeD.AnzahlSpalten);

    ini.WriteString(kImport, QStringLiteral("FN"), d.LDImportPara.FN);
    ini.WriteInteger(kImport, QStringLiteral("Art"), d.LDImportPara.Art);
    ini.WriteString(kImport, QStringLiteral("SZ"), d.LDImportPara.SZ);
    ini.WriteBool(kImport, QStringLiteral("UseSZ"), d.LDImportPara.UseSZ);

    ini.WriteString(kRZT, QStringLiteral("Dateiname"), d.RZTFileModus.FN);

    const tFloskelEinstellung& fl = d.FloskelEinstellung;
    ini.WriteString(kFloskeln, QStringLiteral("FGFilter"), fl.FGFilter);
    ini.WriteBool(kFloskeln, QStringLiteral("Floskelanzeige"), fl.FloskelAnzeige);
    ini.WriteBool(kFloskeln, QStringLiteral("VornameMehrfachVermeiden"), fl.VornameMehrfachVermeiden);
    ini.WriteBool(kFloskeln, QStringLiteral("FachFilter"), fl.FachFilter);
    ini.WriteBool(kFloskeln, QStringLiteral("JGFilter"), fl.JGFilter);
    ini.WriteBool(kFloskeln, QStringLiteral("NivFilter"), fl.NivFilter);
    ini.WriteBool(kFloskeln, QStringLiteral("SuchenAnzeige"), fl.SuchenAnzeige);
    ini.WriteString(kFloskeln, QStringLiteral("SortierEinstellung"), fl.SortierEinstellung);

    for (const FormularSection& s : kFormularSections)
        WriteFormular(d.*(s.field), ini, QString::fromUtf16(s.section));
}

} // namespace

// No separator is inserted, so IniPath has to end with one: "/data/wlq/" gives
// "/data/wlq/WLQ.ini".
QString SettingsFileName(const TWLQDat& dat) { return dat.IniPath + QStringLiteral("WLQ.ini"); }

void ReadEinstellungen(TWLQDat& dat, bool& IstNeu)
{
    const QString fileName = SettingsFileName(dat);
    // Decided by existence alone, before opening, so a damaged file still counts as not new.
    IstNeu = !QFileInfo::exists(fileName);
    IniDocument ini;
    bool reported = false;
    try {
        ini = EncryptedIniFile(fileName, ProgramIniKey());
    } catch (const IniError& e) {
        // Shown here once; reported keeps the failure check below from showing it a second time.
        ShowVerbindungsdateiFehler();
        reported = true;
        // Only a damaged file is moved aside, and the result of the move is not checked here; if
        // it stayed, WriteEinstellungen meets it again and tries the move once more.
        if (e.kind() == IniError::Kind::Damaged)
            keepDamagedAside(fileName);
        // Going on with an empty INI gives every setting the reader's default.
    }
    int failures = 0;
    // Runs in every case, so after a failed open every field still gets its default rather than
    // keeping an earlier value.
    readAll(dat, ini, failures);
    // Example: the file opens but DVKPasswort does not decrypt, so failures is 1 and reported is
    // false, giving one message. After a failed open, the empty ini gives failures 0 anyway.
    if (failures > 0 && !reported)
        ShowVerbindungsdateiFehler();
}

// Opening the existing file before writing keeps keys that writeAll never sets, such as Datenbank
// and VerbindungsdateiSuchordner.
bool WriteEinstellungen(const TWLQDat& dat)
{
    const QString fileName = SettingsFileName(dat);
    try {
        // The optional lets the file object be built inside the inner try and built a second time
        // in the same variable after a damaged file was moved aside.
        std::optional<EncryptedIniFile> ini;
        try {
            ini.emplace(fileName, ProgramIniKey());
        } catch (const IniError& e) {
            // Damaged since it was read: keep it aside and write a fresh file.
            if (e.kind() != IniError::Kind::Damaged || !keepDamagedAside(fileName))
                throw;
            // This attempt finds no file at that name, since the damaged one was just renamed.
            ini.emplace(fileName, ProgramIniKey());
        }
        writeAll(dat, *ini);
        // Saved only after every key is set; an IniError or CryptError here also ends in the
        // handlers below and returns false.
        ini->UpdateFile();
        return true;
    } catch (const IniError&) {
        ShowVerbindungsdateiFehler();
        return false;
    } catch (const CryptError&) {
        ShowVerbindungsdateiFehler();
        return false;
    }
}

} // namespace wlq
