#include "core/services/sitzungsende.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>
#include <vector>

namespace wlq {

namespace {

Q_LOGGING_CATEGORY(lcEnde, "wlq.ende", QtInfoMsg)

bool g_still = false;

// The registered steps in the order the windows opened; a step leaves when it has run or its
// window closed.
std::vector<OffeneEingabe*>& offen()
{
    static std::vector<OffeneEingabe*> v;
    return v;
}

} // namespace

void BeginStillesEnde() { g_still = true; }
bool StillesEnde() { return g_still; }
void ResetStillesEnde() { g_still = false; }

OffeneEingabe::OffeneEingabe(std::function<void()> uebernehmen) : m_uebernehmen(std::move(uebernehmen))
{
    offen().push_back(this);
}

OffeneEingabe::~OffeneEingabe()
{
    auto& v = offen();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void OffeneEingabenUebernehmen()
{
    // A step may open and close windows of its own (a pick list): each is taken from the
    // list before it runs.
    while (!offen().empty()) {
        OffeneEingabe* e = offen().back();
        offen().pop_back();
        try {
            if (e->m_uebernehmen)
                e->m_uebernehmen();
        } catch (const std::exception& ex) {
            qCWarning(lcEnde) << "a window's value was not taken at the end:" << ex.what();
        } catch (...) {
            qCWarning(lcEnde) << "a window's value was not taken at the end";
        }
    }
}

} // namespace wlq
