#pragma once
// Helpers of the remark, competence and palette window tests.
#include "core/state/wlqdat.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>

// Readable texts in the failure messages of these suites.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(u'|').toStdString() << ']'; }

namespace wlqtest {

// Acts on the next modal window of type T once it is open (the selection window a window
// opens, for instance); `runs` tells whether it came.
template <class T>
struct ModalDriver {
    std::function<void(T&)> fn;
    int runs = 0;
    int tries = 0;
};

template <class T>
void driveModal(const std::shared_ptr<ModalDriver<T>>& d)
{
    QTimer::singleShot(0, [d] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) {
            if (++d->tries < 200)
                driveModal(d);
            return;
        }
        ++d->runs;
        d->fn(*w);
    });
}

template <class T>
std::shared_ptr<ModalDriver<T>> onModal(std::function<void(T&)> fn)
{
    auto d = std::make_shared<ModalDriver<T>>();
    d->fn = std::move(fn);
    driveModal(d);
    return d;
}

inline QString line(std::initializer_list<const char*> fields)
{
    QStringList l;
    for (const char* f : fields)
        l << QString::fromUtf8(f);
    return l.join(wlq::FeldTrenner);
}

// Phrase groups (code, name, main group, Windows colour number) and phrases (abbreviation,
// text, group, subject, level, year level) of the window tests.
inline QStringList floskelgruppen()
{
    return {line({"ALLG", "Allgemein", "", "16777215"}), line({"ASV", "Arbeits- und Sozialverhalten", "ALLG", "12639424"}),
            line({"BASV", "Besonderes Arbeitsverhalten", "ALLG", "15780518"}),
            line({"FACH", "Fachbezogene Bemerkungen", "", "13434879"})};
}

inline QStringList floskeln()
{
    return {line({"A1", "$Vorname$ arbeitet stets konzentriert und sorgfältig.", "ASV", "", "", ""}),
            line({"A2", "$Vorname$ hält sich an die vereinbarten Regeln.", "ASV", "", "", ""}),
            line({"B1", "$Vorname$ bringt eigene Ideen ein.", "BASV", "", "", ""}),
            line({"F1", "$Vorname$ liest flüssig und sinnerfassend.", "FACH", "D", "", "05"}),
            line({"F2", "$Vorname$ schreibt sicher nach Diktat.", "FACH", "D", "", "06"}),
            line({"F3", "$Vorname$ beherrscht die Bruchrechnung sicher.", "FACH", "M", "", "05"}),
            line({"G1", "Versetzt.", "ALLG", "", "", ""})};
}

inline wlq::tKaltorSchueler anna()
{
    wlq::tKaltorSchueler s;
    s.Vorname = QStringLiteral("Anna");
    s.NachName = QStringLiteral("Muster");
    s.Klasse = QStringLiteral("5a");
    s.ASDJahrgang = QStringLiteral("05");
    s.Geschlecht = 4;
    return s;
}

} // namespace wlqtest
