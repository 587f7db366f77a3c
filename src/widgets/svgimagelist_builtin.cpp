// The icons the windows are designed with (the "Farbig" drawings). An icon set from
// the icon database replaces them by name when the settings ask for it.
#include "widgets/svgimagelist.h"

#include <QHash>

namespace wlq {

const QHash<QString, QString>& BuiltinIcons()
{
    static const QHash<QString, QString> icons = {
        {QStringLiteral("Aktion"), QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24"><circle cx="12" cy="12" r="10" fill="#1e73d2"/><path d="M10 7.5l6 4.5-6 4.5z" fill="#fff"/></svg>)svg")},
        {QStringLiteral("AktionFehler"), QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24"><circle cx="12" cy="12" r="10" fill="#d63a2f"/><path d="M8 8l8 8M16 8l-8 8" stroke="#fff" stroke-width="2.6" stroke-linecap="round"/></svg>)svg")},
        {QStringLiteral("Drucken"), QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24"><rect x="3" y="9" width="18" height="8" rx="1.5" fill="#6b7785"/><rect x="7" y="3" width="10" height="6" fill="#fff" stroke="#6b7785" stroke-width="1.5"/><rect x="7" y="14" width="10" height="7" fill="#fff" stroke="#6b7785" stroke-width="1.5"/><circle cx="18" cy="12" r="1" fill="#2e9d3a"/></svg>)svg")},
        {QStringLiteral("Hilfe"), QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24"><circle cx="12" cy="12" r="10" fill="#1e73d2"/><path d="M9 9.2a3 3 0 1 1 4.2 2.8c-.9.4-1.2 1-1.2 2v.8" fill="none" stroke="#fff" stroke-width="2.2" stroke-linecap="round"/><circle cx="12" cy="17.8" r="1.4" fill="#fff"/></svg>)svg")},
        {QStringLiteral("Loeschen"), QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24"><path d="M5 7h14M10 4h4M7 7l1 13h8l1-13" fill="#cfe3fa" stroke="#6b7785" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"/><path d="M10.5 10v7M13.5 10v7" stroke="#6b7785" stroke-width="1.4"/></svg>)svg")},
        {QStringLiteral("Oeffnen"), QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24"><path d="M2.5 6.5h7l2 2h10v11h-19z" fill="#f6c343" stroke="#ee8a12" stroke-width="1.6" stroke-linejoin="round"/></svg>)svg")},
        {QStringLiteral("SchrittFehler"), QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24"><circle cx="12" cy="12" r="10" fill="#d63a2f"/><path d="M8 8l8 8M16 8l-8 8" stroke="#fff" stroke-width="2.6" stroke-linecap="round"/></svg>)svg")},
        {QStringLiteral("SchrittLaeuft"), QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24"><circle cx="12" cy="12" r="10" fill="#1e73d2"/><circle cx="12" cy="12" r="6.5" fill="none" stroke="#fff" stroke-width="1.8"/><path d="M12 8v4.3l3 1.8" fill="none" stroke="#fff" stroke-width="1.8" stroke-linecap="round"/></svg>)svg")},
        {QStringLiteral("SchrittOk"), QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24"><circle cx="12" cy="12" r="10" fill="#2e9d3a"/><path d="M7 12.5l3.2 3.2L17 9" fill="none" stroke="#fff" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/></svg>)svg")},
        {QStringLiteral("SchrittWarnung"), QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24"><path d="M12 2.5L22.5 21h-21z" fill="#f6c343" stroke="#5a4300" stroke-width="1" stroke-linejoin="round"/><path d="M12 9v5.5" stroke="#000" stroke-width="2.4" stroke-linecap="round"/><circle cx="12" cy="17.6" r="1.3"/></svg>)svg")},
        {QStringLiteral("ServerEmpfangen"), QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24"><path d="M3 15v5h18v-5" fill="none" stroke="#6b7785" stroke-width="2" stroke-linejoin="round"/><path d="M12 3v10M7.5 9l4.5 4.5L16.5 9" fill="none" stroke="#2e9d3a" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/></svg>)svg")},
        {QStringLiteral("ServerGesendet"), QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24"><path d="M3 15v5h18v-5" fill="none" stroke="#6b7785" stroke-width="2" stroke-linejoin="round"/><path d="M12 14V4M7.5 8.5L12 4l4.5 4.5" fill="none" stroke="#ee8a12" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/></svg>)svg")},
        {QStringLiteral("Speichern"), QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24"><path d="M4 3h13l3 3v15H4z" fill="#1e73d2"/><rect x="7" y="3" width="9" height="6" fill="#cfe3fa"/><rect x="7" y="13" width="10" height="8" fill="#fff"/></svg>)svg")},
    };
    return icons;
}

} // namespace wlq
