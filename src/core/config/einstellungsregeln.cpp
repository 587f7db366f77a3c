/*
 * Turns settings-dialog choices into stored values and back: the TLS choice as numbers framed by
 * semicolons, the exclusion between two extra columns, and the clamping of the design number.
 */
#include "core/config/einstellungsregeln.h"

namespace wlq {

QString TLSAuswahlText(const std::array<bool, 3>& tls11bis13)
{
    QString text = QStringLiteral(";");
    for (int i = 0; i < 3; ++i)
        if (tls11bis13[i])
            text += QString::number(i + 1) + u';';
    return text;
}

std::array<bool, 3> TLSAuswahlLesen(const QString& text)
{
    std::array<bool, 3> an{};
    for (int i = 0; i < 3; ++i)
        an[i] = text.contains(u';' + QString::number(i + 1) + u';');
    return an;
}

void KompetenzenFachBemAusschluss(SpaltenKlick klick, bool& kompetenzen, bool& fachBemerkungen)
{
    if (!(kompetenzen && fachBemerkungen))
        return;
    if (klick == SpaltenKlick::Fachbemerkungen)
        fachBemerkungen = false;
    else
        kompetenzen = false;
}

int DesignImDialog(int design) { return design < 0 || design > kStandardDesign ? kStandardDesign : design; }

} // namespace wlq
