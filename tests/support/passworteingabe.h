#pragma once
#include "widgets/passwortdialog.h"

#include <QLineEdit>
#include <QToolButton>

namespace wlqtest {

// A runner for the password dialog that types the old password and the new one twice into
// the real fields and then presses "Speichern" or "Abbrechen".
inline wlq::PasswortDialogRunner passwortEingabe(const QString& alt, const QString& neu, bool speichern)
{
    return [alt, neu, speichern](wlq::TfPasswortEdit& dlg) {
        dlg.aePWalt->setText(alt);
        dlg.aePWneu->setText(neu);
        dlg.aePWneuCheck->setText(neu);
        (speichern ? dlg.btnSpeichern : dlg.btnAbbrechen)->click();
        return dlg.result();
    };
}

} // namespace wlqtest
