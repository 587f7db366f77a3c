// Qt's own dialogs and menus speak German: the save dialog of "Entschlüsseln" and the
// context menu of a text field (pictures in build/png).
#include "core/config/keyconfig.h"
#include "core/services/dialogs.h"
#include "core/services/qttranslation.h"
#include "core/state/wlqdat.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"

#include "support/png.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace wlq;

// Strips everything from the first tab on and removes every ampersand, so a label like
// "&Rückgängig\tStrg+Z" compares as "Rückgängig".
QString plain(QString text)
{
    text = text.section(u'\t', 0, 0); // without the shortcut
    text.remove(u'&');
    return text;
}

class QtDeutsch : public ::testing::Test {
protected:
    // Each test needs the German catalogue. A failed install stops the test, and the message names
    // the package that provides the catalogue.
    void SetUp() override
    {
        ASSERT_TRUE(InstallQtTranslations()) << "Qt's German catalogue (package qt6-translations-l10n)";
    }
    // Removes the catalogue after every test so that later tests see Qt's English texts.
    void TearDown() override { RemoveQtTranslations(); }
};

} // namespace

TEST_F(QtDeutsch, ContextMenuOfATextFieldIsGerman)
{
    QLineEdit edit;
    edit.setText(QStringLiteral("2+"));
    edit.selectAll();
    edit.show();
    // The caller owns the menu from createStandardContextMenu, so the unique_ptr deletes it at the
    // end of the test.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << plain(a->text());
    for (const char* expected : {"Rückgängig", "Wiederherstellen", "Ausschneiden", "Kopieren", "Einfügen", "Löschen",
                                 "Alles auswählen"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << " in " << texts.join(u'|').toStdString();
    // Pops up the menu so it is visible when its picture is taken.
    menu->popup(edit.mapToGlobal(QPoint(10, 10)));
    EXPECT_FALSE(wlqtest::savePng(menu.get(), QStringLiteral("kontextmenue-deutsch")).isEmpty());
    menu->close();

    // Taken out again, Qt speaks English: nothing is left behind for later tests.
    RemoveQtTranslations();
    std::unique_ptr<QMenu> english(edit.createStandardContextMenu());
    EXPECT_EQ(plain(english->actions().value(0)->text()), QStringLiteral("Undo"));
}

TEST_F(QtDeutsch, SaveDialogOfEntschluesselnIsGerman)
{
    // The key configuration, the keys and a fresh temp path are set up before the window is built.
    // Enabling every action lets the decrypt action run.
    SetActiveKeyConfig(BuiltinKeyConfig());
    InitSchluessel();
    WLQDat = TWLQDat();
    WLQDat.TempPath = wlqtest::freshDir(QStringLiteral("temp")) + QStringLiteral("/");
    TFWLQ w(false);
    w.actions()->setAllEnabled(true);

    bool seen = false;
    QStringList labels, buttons;
    QString title;
    // The dialog runs modally inside the action: look at it from the event loop, then cancel.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        // Stopped first so the dialog is inspected only once.
        poll.stop();
        seen = true;
        title = dlg->windowTitle();
        for (QLabel* l : dlg->findChildren<QLabel*>())
            if (l->isVisible())
                labels << plain(l->text());
        for (QPushButton* b : dlg->findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
            buttons << plain(b->text());
        wlqtest::savePng(dlg, QStringLiteral("entschluesseln-dateidialog"));
        // Cancelling ends the modal loop, so trigger() returns.
        dlg->reject();
    });
    poll.start();
    w.actions()->get(QStringLiteral("Action_NotendateiDecrypt"))->trigger();
    // Stops polling in case the dialog never appeared.
    poll.stop();

    ASSERT_TRUE(seen) << "the save dialog of Entschlüsseln did not open";
    EXPECT_EQ(title, QStringLiteral("Speichern unter"));
    EXPECT_TRUE(buttons.contains(QStringLiteral("Speichern"))) << buttons.join(u'|').toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("Abbrechen"))) << buttons.join(u'|').toStdString();
    for (const char* label : {"Suchen in:", "Dateiname:", "Dateien des Typs:"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label << " in " << labels.join(u'|').toStdString();
    // Resets the global key configuration and program state so they do not leak into later tests.
    ResetActiveKeyConfig();
    WLQDat = TWLQDat();
}
