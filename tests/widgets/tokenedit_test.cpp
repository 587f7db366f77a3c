/*
 * Exercises the chip editor in three parts. First, separated text is parsed into values and
 * written back with a trailing separator. Second, lookup entries are split at FeldTrenner into a
 * value and an explanation, and the values feed the completer. Third, Return, Backspace and Delete
 * add and remove chips. SetListEditorValues replaces the current values rather than appending to
 * them, and the editor's own separator governs both reading and writing.
 */
#include "core/state/wlqdat.h"
#include "support/png.h"
#include "widgets/tokenedit.h"

#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QStringListModel>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Delivers the key press synchronously to the widget itself, so neither focus nor an active window
// is needed.
void press(QWidget* w, int key)
{
    QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

TEST(TokenEdit, ValuesRoundTripThroughTheSeparatedText)
{
    // Empty entries are dropped ("E;;G;" gives two values), and output always ends with a
    // separator: "E;G" reads back "E;G;", while "" and ";" both give "".
    const struct {
        const char* in;
        QStringList values;
        const char* out;
    } cases[] = {
        {"E;G;FFU;", {"E", "G", "FFU"}, "E;G;FFU;"},
        {"E;G", {"E", "G"}, "E;G;"},
        {"", {}, ""},
        {";", {}, ""},
        {"E;;G;", {"E", "G"}, "E;G;"},
        {"Förderunterricht Deutsch;", {"Förderunterricht Deutsch"}, "Förderunterricht Deutsch;"},
    };
    TokenEdit editor;
    // This value must not survive the first SetListEditorValues.
    editor.addValue(QStringLiteral("alt"));
    for (const auto& c : cases) {
        SetListEditorValues(QString::fromUtf8(c.in), editor);
        EXPECT_EQ(editor.values(), c.values) << c.in;
        EXPECT_EQ(GetListEditorValues(editor), QString::fromUtf8(c.out)) << c.in;
    }
    // The editor's own separator decides.
    TokenEdit pipe(nullptr, u'|');
    // With '|' as separator, the semicolon is ordinary text: "a;b|c|" gives "a;b" and "c".
    SetListEditorValues(QStringLiteral("a;b|c|"), pipe);
    EXPECT_EQ(pipe.values(), (QStringList{QStringLiteral("a;b"), QStringLiteral("c")}));
    EXPECT_EQ(GetListEditorValues(pipe), QStringLiteral("a;b|c|"));
}

TEST(TokenEdit, LookupPairsAndTyping)
{
    TokenEdit editor;
    // The third entry has no FeldTrenner, so its explanation is empty. The completer's model
    // receives only the first fields.
    SetListEditorLookup({QStringLiteral("E") + FeldTrenner + QStringLiteral("E-Kurs / E-Niveau"),
                         QStringLiteral("FFU") + FeldTrenner + QStringLiteral("Fachbezogener Förderunterricht"),
                         QStringLiteral("nur Feld eins")},
                        editor);
    const auto lookup = editor.lookup();
    ASSERT_EQ(lookup.size(), 3);
    EXPECT_EQ(lookup[1], qMakePair(QStringLiteral("FFU"), QStringLiteral("Fachbezogener Förderunterricht")));
    EXPECT_EQ(lookup[2], qMakePair(QStringLiteral("nur Feld eins"), QString()));
    auto* model = qobject_cast<QStringListModel*>(editor.completer()->model());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->stringList(), (QStringList{QStringLiteral("E"), QStringLiteral("FFU"), QStringLiteral("nur Feld eins")}));
    SetListEditorLookup({}, editor);
    EXPECT_TRUE(editor.lookup().isEmpty());

    // Typed values become chips; a separator inside a typed value is dropped, so the
    // separated text reads back the same values.
    editor.lineEdit()->setText(QStringLiteral("FFU"));
    press(editor.lineEdit(), Qt::Key_Return);
    // "EG;S1" becomes the single chip "EGS1". A blank-only line adds nothing, and the edit line is
    // cleared after each Return.
    editor.lineEdit()->setText(QStringLiteral("EG;S1"));
    press(editor.lineEdit(), Qt::Key_Return);
    editor.lineEdit()->setText(QStringLiteral("   "));
    press(editor.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(GetListEditorValues(editor), QStringLiteral("FFU;EGS1;"));
    EXPECT_TRUE(editor.lineEdit()->text().isEmpty());

    editor.resize(320, 110);
    editor.show();
    wlqtest::savePng(&editor, QStringLiteral("listeneditor"));

    // Backspace in the empty edit line removes the last chip; Delete the selected one.
    press(editor.lineEdit(), Qt::Key_Backspace);
    // Backspace removed "EGS1", the chip added last.
    EXPECT_EQ(editor.values(), QStringList{QStringLiteral("FFU")});
    SetListEditorValues(QStringLiteral("a;b;c;"), editor);
    editor.chips()->setCurrentRow(1);
    press(editor.chips(), Qt::Key_Delete);
    EXPECT_EQ(GetListEditorValues(editor), QStringLiteral("a;c;"));
}

} // namespace
