/*
 * Loads Qt's German catalogues from Qt's translation folder into the application once, and can
 * take them out again. A single QPointer remembers the installed translator between the two calls.
 */
#include "core/services/qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QTranslator>

namespace wlq {

namespace {

Q_LOGGING_CATEGORY(lcTranslation, "wlq.translation", QtInfoMsg)

QPointer<QTranslator>& installed()
{
    // A QPointer turns null when the translator is deleted, so a new install is possible after
    // RemoveQtTranslations.
    static QPointer<QTranslator> translator;
    return translator;
}

} // namespace

bool InstallQtTranslations()
{
    if (installed())
        return true;
    auto* app = QCoreApplication::instance();
    if (!app)
        return false;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Parented to the application, which deletes it on shutdown if it is never removed.
    auto* translator = new QTranslator(app);
    // "qt_de" pulls in the German catalogues of every Qt module it names (qtbase ...).
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qt"), QStringLiteral("_"),
                          folder)) {
        qCWarning(lcTranslation) << "Qt's German translations not found in" << folder
                                 << "- Qt's own dialogs stay English (package qt6-translations-l10n)";
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed() = translator;
    return true;
}

void RemoveQtTranslations()
{
    if (QTranslator* t = installed()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

} // namespace wlq
