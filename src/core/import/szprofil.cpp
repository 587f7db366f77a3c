/*
 * Lists the fields a column profile can assign: fourteen fixed ones with hints, then one per
 * part-grade type. It converts between the profile text and one column per listed field, in list
 * order. It also turns a typed column into profile form, and stores the profile and its use flag
 * in section "SZ-Profil" of an encrypted ini file.
 */
#include "core/import/szprofil.h"

#include "core/config/inifile.h"
#include "core/import/spaltenzuordnung.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"

#include <QFileInfo>

#include <exception>

namespace wlq {

namespace {
const QString kSektion = QStringLiteral("SZ-Profil");
}

QList<SZFeld> SZFelder(const QStringList& tlArten)
{
    QList<SZFeld> felder = {
        {"Klasse", ""},
        {"Name", "Nachname, Vorname"},
        {"Nachname", ""},
        {"Vorname", ""},
        {"Fach", "Kaltor-Unterrichtsfach"},
        {"Art", "Kaltor-Kursart"},
        {"Kurs", "Kaltor-Kursbezeichnung"},
        {"Note", "Kaltor-Notenkürzel"},
        {"Pkte.", "S2-Punkte"},
        {"FS", "Fehlstunden (gesamt)"},
        {"uFS", "Fehlstunden (unentsch.)"},
        {"Zuw.", "Zuweisung"},
        {"Warnung", "Warnung"},
        {"FB", "Fachbemerkung"},
    };
    // Each part-grade type line gives its trimmed field at GetField position 2 as the field name.
    for (const QString& zeile : tlArten)
        felder << SZFeld{TrimText(GetField(2, FeldTrenner, zeile)), QStringLiteral("Teilleistung")};
    return felder;
}

QList<int> SZSpalten(const QString& sz, const QList<SZFeld>& felder)
{
    QList<int> spalten(felder.size(), -1);
    // Names must match exactly, case included, and the first match is used. Unknown profile names
    // are ignored and unnamed fields stay -1.
    for (const auto& [name, spalte] : SplitSZProfil(sz))
        for (int i = 0; i < felder.size(); ++i)
            if (felder[i].Feld == name) {
                spalten[i] = spalte;
                break;
            }
    return spalten;
}

QString SZText(const QList<SZFeld>& felder, const QList<int>& spalten)
{
    QList<QPair<QString, int>> items;
    // Pairs only up to the shorter list; JoinSZProfil then leaves out every -1.
    for (int i = 0; i < felder.size() && i < spalten.size(); ++i)
        items << qMakePair(felder[i].Feld, spalten[i]);
    return JoinSZProfil(items);
}

QString SZSpaltenWert(const QString& getippt)
{
    const QString v = UpperCaseText(TrimText(getippt));
    // Blank input means unassigned ("-1"). Other text is kept upper-cased and is not checked to be
    // a number.
    return v.isEmpty() ? QStringLiteral("-1") : v;
}

bool SaveSZProfil(const QString& fileName, const QString& sz, bool useSZ)
{
    // The file changes only through UpdateFile. Any std::exception on the way gives false.
    try {
        EncryptedIniFile ini(fileName, IniSchluessel);
        ini.WriteString(kSektion, QStringLiteral("SZ"), sz);
        ini.WriteBool(kSektion, QStringLiteral("UseSZ"), useSZ);
        ini.UpdateFile();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool LoadSZProfil(const QString& fileName, QString& sz, bool& useSZ)
{
    // A missing file returns false and leaves sz and useSZ as they were. Missing keys give an
    // empty profile and false.
    if (!QFileInfo(fileName).isFile())
        return false;
    try {
        EncryptedIniFile ini(fileName, IniSchluessel);
        sz = ini.ReadString(kSektion, QStringLiteral("SZ"), QString());
        useSZ = ini.ReadBool(kSektion, QStringLiteral("UseSZ"), false);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace wlq
