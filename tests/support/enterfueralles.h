#pragma once
// A dialog service that answers every dialog as Enter does (its default button) and keeps
// what each showed ("instruction|content"), for steps whose dialogs depend on what fails
// on the way, as a teacher who presses Enter at every question would meet them.
#include "core/services/dialogs.h"

#include <QStringList>

namespace wlqtest {

class EnterFuerAlles : public wlq::DialogService {
public:
    EnterFuerAlles() : vorher_(wlq::installDialogService(this)) {}
    ~EnterFuerAlles() override { wlq::installDialogService(vorher_); }
    EnterFuerAlles(const EnterFuerAlles&) = delete;
    EnterFuerAlles& operator=(const EnterFuerAlles&) = delete;

    int execute(const wlq::TaskDialog& d) override
    {
        gezeigt << d.instruction + QLatin1Char('|') + d.content;
        return wlq::DefaultDialogResult(d);
    }
    QString letzter() const { return gezeigt.isEmpty() ? QString() : gezeigt.last(); }

    QStringList gezeigt;

private:
    wlq::DialogService* vorher_;
};

} // namespace wlqtest
