/*
 * The property panel of the report designer: a scroll area whose form shows one editor row per
 * attribute of what is selected, which is either elements, a band with its group, or the report
 * itself. zeige works out the target, the title and the attribute keys, and builds a key string
 * from them. It rebuilds the form through neu and zeile only when that string changes; otherwise
 * it just gives each row new values through the row's setzen function. Each editor commits through
 * emitFor, which turns an edit into elementAendern, bandAendern, gruppeAendern or berichtAendern
 * with the attribute key and its text as the layout file writes it.
 */
#include "ui/reports/designer/designeigenschaften.h"

#include "core/services/dialogs.h"

#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

using namespace report;

namespace {

// One chooser shared by every panel. It stays empty until setBildDateiWahl installs one, and while
// it is empty bildLaden falls back to the standard file dialog.
DesignEigenschaften::BildDateiWahl& bildDateiWahl()
{
    static DesignEigenschaften::BildDateiWahl w;
    return w;
}

using Option = std::pair<QString, QString>; // value as in the file, label

// The panel title for an element kind. With several elements of one kind, zeige puts this title in
// parentheses after the count.
QString kindTitel(ElementKind k)
{
    switch (k) {
    case ElementKind::Text: return QStringLiteral("Text");
    case ElementKind::Field: return QStringLiteral("Datenfeld");
    case ElementKind::Memo: return QStringLiteral("Memofeld");
    case ElementKind::CheckBox: return QStringLiteral("Kontrollkästchen");
    case ElementKind::Line: return QStringLiteral("Linie");
    case ElementKind::Rect: return QStringLiteral("Rechteck");
    case ElementKind::Image: return QStringLiteral("Bild");
    case ElementKind::System: return QStringLiteral("Systemwert");
    case ElementKind::SubReport: return QStringLiteral("Unterbericht");
    }
    return {};
}

// German captions of the attributes, as messages about them name them too.
QString label(const QString& key) { return eigenschaftTitel(key); }

// Keys edited with a ZahlFeld. zeile tests this before any other key, so these keys never get a
// combo box.
bool isNumber(const QString& key)
{
    static const QStringList keys = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w"),
                                     QStringLiteral("h"), QStringLiteral("padding"), QStringLiteral("linewidth"),
                                     QStringLiteral("size"), QStringLiteral("height")};
    return keys.contains(key);
}

// Keys shown as a check box that commits "1" or "0". The group keys keep their "group." prefix
// here, and emitFor strips it.
bool isFlag(const QString& key)
{
    static const QStringList keys = {QStringLiteral("bold"), QStringLiteral("italic"), QStringLiteral("underline"),
                                     QStringLiteral("wrap"), QStringLiteral("stretch"), QStringLiteral("tobottom"),
                                     QStringLiteral("vertical"), QStringLiteral("aspect"), QStringLiteral("keep"),
                                     QStringLiteral("newpage"), QStringLiteral("repeat"), QStringLiteral("group.newpage"),
                                     QStringLiteral("group.keep")};
    return keys.contains(key);
}

// A number as the layout file writes it (dot, at most two decimals).
QString zahlText(double v) { return QString::number(std::round(v * 100) / 100, 'f', 2); }

// A number field as a German writes numbers: a decimal comma shown ("42,50"), no group
// separators, and a point typed taken as the comma (a teacher's "12.5" is 12,5 mm).
class ZahlFeld : public QDoubleSpinBox {
public:
    // The German locale shows a decimal comma. Omitting and rejecting group separators leaves the
    // comma as the only separator a number may contain, so 1000 shows as "1000,00".
    explicit ZahlFeld(QWidget* parent) : QDoubleSpinBox(parent)
    {
        QLocale deutsch(QLocale::German, QLocale::Germany);
        deutsch.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        setLocale(deutsch);
    }
    // text is a reference, so the field itself shows "12,5" after "12.5" is typed. The length does
    // not change, so pos stays valid.
    QValidator::State validate(QString& text, int& pos) const override
    {
        text.replace(QLatin1Char('.'), QLatin1Char(','));
        return QDoubleSpinBox::validate(text, pos);
    }
    // The same replacement on a copy, so text read back with a point still gives 12.5 and is not
    // refused.
    double valueFromText(const QString& text) const override
    {
        return QDoubleSpinBox::valueFromText(QString(text).replace(QLatin1Char('.'), QLatin1Char(',')));
    }
};

// Fixed choices per key, as pairs of the value the file holds and the German label the combo
// shows. An unknown key gives an empty list, and the combo then holds only the entries zeile
// receives in auswahl.
QList<Option> optionen(const QString& key)
{
    if (key == QLatin1String("align"))
        return {{QStringLiteral("left"), QStringLiteral("links")},
                {QStringLiteral("center"), QStringLiteral("zentriert")},
                {QStringLiteral("right"), QStringLiteral("rechts")}};
    if (key == QLatin1String("valign"))
        return {{QStringLiteral("top"), QStringLiteral("oben")},
                {QStringLiteral("middle"), QStringLiteral("mittig")},
                {QStringLiteral("bottom"), QStringLiteral("unten")}};
    if (key == QLatin1String("value"))
        return {{QStringLiteral("page"), QStringLiteral("Seitenzahl")},
                {QStringLiteral("pages"), QStringLiteral("Seitenanzahl")},
                {QStringLiteral("pageofpages"), QStringLiteral("Seite n von m")},
                {QStringLiteral("date"), QStringLiteral("Datum")},
                {QStringLiteral("time"), QStringLiteral("Uhrzeit")},
                {QStringLiteral("datetime"), QStringLiteral("Datum und Uhrzeit")}};
    if (key == QLatin1String("paper"))
        return {{QStringLiteral("A3"), QStringLiteral("A3")}, {QStringLiteral("A4"), QStringLiteral("A4")},
                {QStringLiteral("A5"), QStringLiteral("A5")}, {QStringLiteral("Letter"), QStringLiteral("Letter")},
                {QStringLiteral("Legal"), QStringLiteral("Legal")}};
    if (key == QLatin1String("orientation"))
        return {{QStringLiteral("portrait"), QStringLiteral("Hochformat")},
                {QStringLiteral("landscape"), QStringLiteral("Querformat")}};
    return {};
}

// Fields of the pipelines as "Pipeline.Field", optionally only the Boolean ones.
QList<Option> feldOptionen(const QList<PipelineInfo>& pipes, bool nurJaNein, bool mitLeer)
{
    // With mitLeer the empty value, labelled "(immer)", comes first and is followed by the fields.
    QList<Option> out;
    if (mitLeer)
        out.append({QString(), QStringLiteral("(immer)")});
    for (const PipelineInfo& p : pipes)
        for (const FieldDef& f : p.fields)
            if (!nurJaNein || f.type == FieldType::Boolean) {
                // A pipeline "Schueler" with a field "Name" gives "Schueler.Name" as both the
                // value and the label.
                const QString ref = p.name + QLatin1Char('.') + f.name;
                out.append({ref, ref});
            }
    return out;
}

// Commits a line edit's text when editing ends and it differs from what was shown.
class Zuletzt : public QObject {
public:
    using QObject::QObject;
    // The text last shown or committed. Each end of editing compares against it, so the same value
    // is not emitted twice. setzen sets it too, so showing a value from the document does not
    // count as an edit. As a child of its editor it is deleted with that editor.
    QString gezeigt;
};

} // namespace

// Replaces the chooser for all panels, because the stored chooser is shared.
void DesignEigenschaften::setBildDateiWahl(BildDateiWahl wahl) { bildDateiWahl() = std::move(wahl); }

// The panel stays empty until zeige calls neu. A resizable widget lets the form follow the panel's
// width.
DesignEigenschaften::DesignEigenschaften(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("DesignEigenschaften"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setMinimumWidth(260);
}

// Gives an empty string before the first neu, while titel_ is still null.
QString DesignEigenschaften::ueberschrift() const { return titel_ ? titel_->text() : QString(); }

// The maps are cleared before the new widgets exist, so no row in them points at widgets that are
// about to be deleted. The closing stretch keeps the rows at the top.
void DesignEigenschaften::neu(Ziel, const QString& titel)
{
    editoren_.clear();
    zeilen_.clear();
    inhalt_ = new QWidget;
    auto* v = new QVBoxLayout(inhalt_);
    v->setContentsMargins(6, 6, 6, 6);
    titel_ = new QLabel(titel, inhalt_);
    QFont f = titel_->font();
    f.setBold(true);
    titel_->setFont(f);
    v->addWidget(titel_);
    form_ = new QFormLayout;
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form_->setLabelAlignment(Qt::AlignLeft);
    v->addLayout(form_);
    v->addStretch(1);
    // The old rows may be the sender of the signal that led here: they go later.
    if (QWidget* old = takeWidget())
        old->deleteLater();
    setWidget(inhalt_);
}

// Routes a committed value to a signal. A band key with the "group." prefix goes to gruppeAendern
// with the prefix cut off, so "group.keep" becomes "keep" because mid(6) drops the six characters
// of "group.". Keins emits nothing.
void DesignEigenschaften::emitFor(Ziel ziel, const QString& key, const QString& value)
{
    switch (ziel) {
    case Ziel::Elemente: emit elementAendern(key, value); break;
    case Ziel::Band:
        if (key.startsWith(QLatin1String("group.")))
            emit gruppeAendern(key.mid(6), value);
        else
            emit bandAendern(key, value);
        break;
    case Ziel::Bericht: emit berichtAendern(key, value); break;
    case Ziel::Keins: break;
    }
}

// A read-only row of selectable text. It has no editor and no entry in the maps, so a refresh in
// zeige leaves it unchanged.
void DesignEigenschaften::info(const QString& label, const QString& text)
{
    auto* l = new QLabel(text, inhalt_);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form_->addRow(label, l);
}

// The editor type follows the key: number, flag, text, name, format or font, colour, border,
// margins, image data, or otherwise a combo box. Each branch fills z.editor and z.setzen. setzen
// shows a value with the signals blocked and resets the last-shown text. gemischt means the
// selected elements disagree, which shows as an empty, partial or placeholder state. auswahl adds
// "value|label" entries to the combo.
void DesignEigenschaften::zeile(const QString& key, const QString& text, Ziel ziel, const QString& value, bool gemischt,
                                const QStringList& auswahl)
{
    Zeile z;
    QWidget* host = inhalt_;
    // ziel and key are captured by value, so each row keeps reporting under its own key after
    // zeile returns.
    const auto commit = [this, ziel, key](const QString& v) { emitFor(ziel, key, v); };

    if (isNumber(key)) {
        auto* sb = new ZahlFeld(host);
        sb->setDecimals(2);
        // size runs from 1 to 400, linewidth from 0 to 10 and every other number from 0 to 1000.
        // size steps by 1, the others by 0.5.
        sb->setRange(key == QLatin1String("size") ? 1 : 0,
                     key == QLatin1String("size") ? 400 : key == QLatin1String("linewidth") ? 10 : 1000);
        sb->setSingleStep(key == QLatin1String("size") ? 1 : 0.5);
        sb->setKeyboardTracking(false);
        sb->setAccelerated(true);
        auto* last = new Zuletzt(sb);
        // Arrows, the wheel and Enter change the value (typing alone does not); leaving a
        // field that shows no value (elements that do not share one) changes nothing. Enter
        // reports the new value and the end of editing, and a note the change brings takes
        // the focus and ends the editing again: the value counts as shown before it is
        // committed, so it is committed once.
        const auto fertig = [sb, last, commit] {
            const QString v = zahlText(sb->value());
            // An empty text is the mixed state that setzen cleared. For example, with gezeigt at
            // "10.00" an arrow step gives "10.50", which differs, so it is stored and committed.
            // The editingFinished that follows then finds "10.50" equal and emits nothing.
            if (!sb->text().isEmpty() && v != last->gezeigt) {
                last->gezeigt = v;
                commit(v);
            }
        };
        connect(sb, &QDoubleSpinBox::valueChanged, this, fertig);
        connect(sb, &QDoubleSpinBox::editingFinished, this, fertig);
        z.editor = sb;
        // The value is set before clear, so a mixed field is shown empty. An empty gezeigt makes
        // any real value that follows count as a change.
        z.setzen = [sb, last](const QString& v, bool gemischt) {
            const QSignalBlocker block(sb);
            sb->setValue(v.toDouble());
            if (gemischt)
                sb->clear();
            last->gezeigt = gemischt ? QString() : zahlText(v.toDouble());
        };
    } else if (isFlag(key)) {
        auto* cb = new QCheckBox(host);
        // clicked comes only from the user, not from setCheckState. Switching tristate off on the
        // click turns a mixed box into a plain one, and it commits "1" or "0" for all the
        // elements.
        connect(cb, &QCheckBox::clicked, this, [cb, commit] {
            cb->setTristate(false);
            commit(cb->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        });
        z.editor = cb;
        // Only "1" shows as checked; any other value shows as unchecked.
        z.setzen = [cb](const QString& v, bool gemischt) {
            const QSignalBlocker block(cb);
            cb->setTristate(gemischt);
            cb->setCheckState(gemischt ? Qt::PartiallyChecked : v == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
        };
    } else if (key == QLatin1String("text")) {
        auto* te = new QPlainTextEdit(host);
        te->setTabChangesFocus(true);
        // The height of three text lines plus 12 pixels.
        te->setFixedHeight(te->fontMetrics().lineSpacing() * 3 + 12);
        auto* last = new Zuletzt(te);
        // Committed when the editor loses the focus, and with Ctrl+Enter.
        struct Filter : QObject {
            QPlainTextEdit* te;
            Zuletzt* last;
            std::function<void(const QString&)> commit;
            Filter(QPlainTextEdit* t, Zuletzt* l, std::function<void(const QString&)> c)
                : QObject(t), te(t), last(l), commit(std::move(c)) {}
            bool eventFilter(QObject*, QEvent* ev) override
            {
                const bool enter = ev->type() == QEvent::KeyPress
                    && (static_cast<QKeyEvent*>(ev)->key() == Qt::Key_Return
                        || static_cast<QKeyEvent*>(ev)->key() == Qt::Key_Enter)
                    && (static_cast<QKeyEvent*>(ev)->modifiers() & Qt::ControlModifier);
                // Both focus loss and Ctrl+Enter commit, but only when the text differs from
                // gezeigt.
                if ((ev->type() == QEvent::FocusOut || enter) && te->toPlainText() != last->gezeigt) {
                    last->gezeigt = te->toPlainText();
                    commit(te->toPlainText());
                }
                // Returning true for Ctrl+Enter swallows the key, so no line break is inserted.
                // Every other event, focus loss included, passes on.
                return enter;
            }
        };
        te->installEventFilter(new Filter(te, last, commit));
        z.editor = te;
        // A mixed value shows an empty text with the "(verschieden)" placeholder. gezeigt takes
        // that empty text, so leaving the field unchanged commits nothing.
        z.setzen = [te, last](const QString& v, bool gemischt) {
            const QSignalBlocker block(te);
            te->setPlainText(gemischt ? QString() : v);
            te->setPlaceholderText(gemischt ? QStringLiteral("(verschieden)") : QString());
            last->gezeigt = te->toPlainText();
        };
    } else if (key == QLatin1String("name")) {
        auto* le = new QLineEdit(host);
        auto* last = new Zuletzt(le);
        connect(le, &QLineEdit::editingFinished, this, [le, last, commit] {
            if (le->text() != last->gezeigt) {
                last->gezeigt = le->text();
                commit(le->text());
            }
        });
        z.editor = le;
        z.setzen = [le, last](const QString& v, bool gemischt) {
            const QSignalBlocker block(le);
            le->setText(gemischt ? QString() : v);
            le->setPlaceholderText(gemischt ? QStringLiteral("(verschieden)") : QString());
            last->gezeigt = le->text();
        };
    } else if (key == QLatin1String("format") || key == QLatin1String("font")) {
        auto* combo = new QComboBox(host);
        combo->setEditable(true);
        // With NoInsert, typed text stays in the edit field and is not added to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        if (key == QLatin1String("format"))
            combo->addItems({QString(), QStringLiteral("0"), QStringLiteral("0.0"), QStringLiteral("0.00"),
                             QStringLiteral("#"), QStringLiteral("Ja;Nein"), QStringLiteral("X;"),
                             QStringLiteral("dd.MM.yyyy"), QStringLiteral("%1")});
        else if (key == QLatin1String("font"))
            combo->addItems(QFontDatabase::families());
        auto* last = new Zuletzt(combo);
        const auto fertig = [combo, last, commit] {
            const QString v = combo->currentText();
            if (v != last->gezeigt) {
                last->gezeigt = v;
                commit(v);
            }
        };
        // Typed text commits when the line edit finishes editing, and a picked entry commits
        // through activated. Both go through fertig, so picking an entry and then leaving the
        // field commits once.
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this, fertig);
        connect(combo, &QComboBox::activated, this, fertig);
        z.editor = combo;
        z.setzen = [combo, last](const QString& v, bool gemischt) {
            const QSignalBlocker block(combo);
            combo->setEditText(gemischt ? QString() : v);
            combo->lineEdit()->setPlaceholderText(gemischt ? QStringLiteral("(verschieden)") : QString());
            last->gezeigt = combo->currentText();
        };
    } else if (key == QLatin1String("color") || key == QLatin1String("fill")) {
        auto* w = new QWidget(host);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        auto* le = new QLineEdit(w);
        le->setPlaceholderText(key == QLatin1String("fill") ? QStringLiteral("keiner") : QStringLiteral("#rrggbb"));
        auto* knopf = new QToolButton(w);
        knopf->setText(QStringLiteral("…"));
        knopf->setToolTip(QStringLiteral("Farbe wählen"));
        h->addWidget(le, 1);
        h->addWidget(knopf);
        auto* last = new Zuletzt(le);
        // gezeigt keeps the text as typed, but the value committed is trimmed, so " #ff0000" is
        // sent as "#ff0000".
        connect(le, &QLineEdit::editingFinished, this, [le, last, commit] {
            if (le->text() != last->gezeigt) {
                last->gezeigt = le->text();
                commit(le->text().trimmed());
            }
        });
        // The dialog starts at the colour in the field. A cancelled dialog gives an invalid
        // colour, so nothing is committed. The chosen colour is committed as its name, and the
        // field shows it only when setzen is called with it.
        connect(knopf, &QToolButton::clicked, this, [this, le, commit] {
            const QColor c = QColorDialog::getColor(QColor::fromString(le->text()), this, QStringLiteral("Farbe wählen"));
            if (c.isValid())
                commit(c.name());
        });
        z.editor = le;
        z.setzen = [le, last](const QString& v, bool gemischt) {
            const QSignalBlocker block(le);
            le->setText(gemischt ? QString() : v);
            last->gezeigt = le->text();
        };
    } else if (key == QLatin1String("border")) {
        auto* w = new QWidget(host);
        auto* grid = new QGridLayout(w);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setVerticalSpacing(0);
        // Pairs each side letter with its box, in the order l, t, r, b.
        QList<std::pair<QChar, QCheckBox*>> seiten;
        int n = 0;
        for (const auto& [c, name] : {std::pair{'l', "links"}, std::pair{'t', "oben"}, std::pair{'r', "rechts"},
                                      std::pair{'b', "unten"}}) {
            auto* cb = new QCheckBox(QString::fromUtf8(name), w);
            cb->setObjectName(QStringLiteral("border_") + QLatin1Char(c));
            // n / 2 and n % 2 place links at (0,0), oben at (0,1), rechts at (1,0) and unten at
            // (1,1).
            grid->addWidget(cb, n / 2, n % 2);
            ++n;
            seiten.append({QLatin1Char(c), cb});
        }
        for (const auto& [c, cb] : seiten)
            connect(cb, &QCheckBox::clicked, this, [seiten, commit] {
                QString v;
                for (const auto& [s, box] : seiten) {
                    box->setTristate(false);
                    if (box->isChecked())
                        v += s;
                }
                commit(v);
            });
        z.editor = w;
        // Each side is checked when its letter occurs anywhere in the value, so the order of the
        // letters does not matter.
        z.setzen = [seiten](const QString& v, bool gemischt) {
            for (const auto& [c, cb] : seiten) {
                const QSignalBlocker block(cb);
                cb->setTristate(gemischt);
                cb->setCheckState(gemischt ? Qt::PartiallyChecked : v.contains(c) ? Qt::Checked : Qt::Unchecked);
            }
        };
    } else if (key == QLatin1String("margins")) {
        // Two rows of two, each box named by its side, as the border's check boxes are.
        auto* w = new QWidget(host);
        auto* grid = new QGridLayout(w);
        grid->setContentsMargins(0, 0, 0, 0);
        QList<QDoubleSpinBox*> boxes;
        // Column 0 and column 2 hold the labels, and columns 1 and 3 hold the boxes that get the
        // stretch.
        for (const char* seite : {"links", "oben", "rechts", "unten"}) {
            const int n = int(boxes.size());
            auto* sb = new ZahlFeld(w);
            sb->setDecimals(2);
            sb->setRange(0, 100);
            sb->setKeyboardTracking(false);
            sb->setToolTip(QStringLiteral("Rand ") + QString::fromUtf8(seite));
            boxes << sb;
            grid->addWidget(new QLabel(QString::fromUtf8(seite), w), n / 2, (n % 2) * 2);
            grid->addWidget(sb, n / 2, (n % 2) * 2 + 1);
        }
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
        auto* last = new Zuletzt(w);
        // Gives the four margins in the order links, oben, rechts, unten, for example
        // "10.00,15.00,10.00,15.00". These commas separate the values in the file and are not the
        // decimal commas shown in the boxes.
        const auto wert = [boxes] {
            QStringList parts;
            for (QDoubleSpinBox* sb : boxes)
                parts << zahlText(sb->value());
            return parts.join(QLatin1Char(','));
        };
        for (QDoubleSpinBox* sb : boxes)
            connect(sb, &QDoubleSpinBox::editingFinished, this, [wert, last, commit] {
                if (const QString v = wert(); v != last->gezeigt) {
                    last->gezeigt = v;
                    commit(v);
                }
            });
        z.editor = w;
        // Missing parts read as 0, so "10,20" gives links 10, oben 20, and rechts and unten 0.
        // gemischt is not used here. gezeigt takes the value read back from the boxes, in the
        // file's form.
        z.setzen = [boxes, last, wert](const QString& v, bool) {
            const QStringList parts = v.split(QLatin1Char(','));
            for (int i = 0; i < boxes.size(); ++i) {
                const QSignalBlocker block(boxes[i]);
                boxes[i]->setValue(parts.value(i).toDouble());
            }
            last->gezeigt = wert();
        };
    } else if (key == QLatin1String("data")) {
        auto* w = new QWidget(host);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        auto* laden = new QPushButton(QStringLiteral("Bild laden …"), w);
        laden->setAutoDefault(false);
        laden->setObjectName(QStringLiteral("bildLaden"));
        auto* weg = new QToolButton(w);
        weg->setText(QStringLiteral("Entfernen"));
        weg->setObjectName(QStringLiteral("bildEntfernen"));
        h->addWidget(laden, 1);
        h->addWidget(weg);
        // Loading emits directly from bildLaden. Entfernen commits an empty string.
        connect(laden, &QPushButton::clicked, this, &DesignEigenschaften::bildLaden);
        connect(weg, &QToolButton::clicked, this, [commit] { commit(QString()); });
        z.editor = w;
        // Entfernen is enabled when there is image data or when the elements differ.
        z.setzen = [weg](const QString& v, bool gemischt) { weg->setEnabled(gemischt || !v.isEmpty()); };
    } else {
        // A choice among fixed values: the values of the key, or the list given (value|label).
        QList<Option> opts = optionen(key);
        for (const QString& a : auswahl) {
            const qsizetype bar = a.indexOf(QLatin1Char('|'));
            opts.append(bar < 0 ? Option{a, a} : Option{a.left(bar), a.mid(bar + 1)});
        }
        auto* combo = new QComboBox(host);
        combo->setMaxVisibleItems(20);
        for (const Option& o : opts)
            combo->addItem(o.second, o.first);
        // itemData holds the value as the file writes it, and activated comes only from the user.
        connect(combo, &QComboBox::activated, this, [combo, commit](int index) {
            commit(combo->itemData(index).toString());
        });
        z.editor = combo;
        z.setzen = [combo](const QString& v, bool gemischt) {
            const QSignalBlocker block(combo);
            if (gemischt) {
                combo->setCurrentIndex(-1);
                return;
            }
            // A mixed value leaves no current item. A value not in the list is appended as an
            // extra entry, so "Alt.Feld" shows as "Alt.Feld (unbekannt)" and an empty value shows
            // as "(keins)".
            int i = combo->findData(v);
            if (i < 0) {
                // A value the list does not offer (a field the data do not have) stays shown.
                combo->addItem(v.isEmpty() ? QStringLiteral("(keins)") : v + QStringLiteral(" (unbekannt)"), v);
                i = combo->count() - 1;
            }
            combo->setCurrentIndex(i);
        };
    }
    // For example "eigenschaft_size"; for colours this names the line edit.
    z.editor->setObjectName(QStringLiteral("eigenschaft_") + key);
    form_->addRow(text, z.editor);
    // The first value is shown with the signals blocked, so building a row emits nothing.
    z.setzen(value, gemischt);
    // A refresh in zeige later finds the row's setzen under its key.
    editoren_.insert(key, z.editor);
    zeilen_.insert(key, z);
}

void DesignEigenschaften::bildLaden()
{
    const QString title = QStringLiteral("Bild laden");
    const QString filter = QStringLiteral("Bilder (*.png *.jpg *.jpeg *.bmp *.gif)");
    // An installed chooser replaces the dialog. An empty path means nothing was chosen.
    const QString file = bildDateiWahl() ? bildDateiWahl()(title, filter)
                                         : QFileDialog::getOpenFileName(this, title, QString(), filter);
    if (file.isEmpty())
        return;
    QImageReader reader(file);
    // The limit is in megabytes. An image that needs more than this fails to read and ends in the
    // error message.
    reader.setAllocationLimit(64); // megabytes
    const QImage image = reader.read();
    if (image.isNull()) {
        ShowMessageDlg(QStringLiteral("Die Datei „%1“ ist kein Bild, das sich lesen lässt.").arg(file), mtError, mbOK);
        return;
    }
    // Whatever the file's format, the image is stored as PNG, encoded in Base64.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray b64 = png.toBase64();
    // The layout file holds images of up to 8 MB as Base64 text.
    if (b64.size() > 8 * 1024 * 1024) {
        ShowMessageDlg(QStringLiteral("Das Bild „%1“ ist zu groß für eine Reportdatei (höchstens 6 MB).").arg(file),
                       mtError, mbOK);
        return;
    }
    // The data key is sent as an element change whatever the panel's target is.
    emit elementAendern(QStringLiteral("data"), QString::fromLatin1(b64));
}

void DesignEigenschaften::zeige(const DesignDokument& doc, const SectionPfad& pfad, const QList<ElementOrt>& elemente,
                                const std::optional<BandOrt>& band)
{
    // The pipelines are kept for the field choices and for sectionPipeline.
    pipelines_ = doc.pipelines();
    const ReportLayout& layout = doc.layout();
    const Section* s = findSection(layout, pfad);
    QList<const Element*> es;
    // Elements that are not found are skipped, and without a section there are no elements.
    if (s)
        for (const ElementOrt& o : elemente)
            if (const Element* e = findElement(*s, o))
                es << e;

    // What to show, and the rows for it; the same rows only get new values.
    Ziel ziel = Ziel::Bericht;
    QStringList keys;
    QString titel;
    const Band* b = nullptr;
    const Group* g = nullptr;
    if (!es.isEmpty()) {
        ziel = Ziel::Elemente;
        // The keys are those that every selected kind has, in the order of the first kind. With a
        // Text and a Line selected, only the keys they share remain.
        keys = attributeNames(es.first()->kind);
        bool gleich = true;
        for (const Element* e : es) {
            const QStringList k = attributeNames(e->kind);
            keys.erase(std::remove_if(keys.begin(), keys.end(), [&](const QString& key) { return !k.contains(key); }),
                       keys.end());
            // When all kinds are equal the title is "3 Elemente (Text)"; otherwise it is just "3
            // Elemente".
            gleich = gleich && e->kind == es.first()->kind;
        }
        titel = es.size() == 1 ? kindTitel(es.first()->kind)
                               : QStringLiteral("%1 Elemente").arg(es.size()) + (gleich ? QStringLiteral(" (") + kindTitel(es.first()->kind) + QLatin1Char(')') : QString());
    } else if (band && s && (b = findBand(*s, *band))) {
        ziel = Ziel::Band;
        keys = {QStringLiteral("height"), QStringLiteral("keep")};
        if (band->kind == BandKind::Detail)
            keys << QStringLiteral("newpage");
        // repeat is offered only for the title band of a section whose path is not empty.
        if (band->kind == BandKind::Title && !pfad.isEmpty())
            keys << QStringLiteral("repeat");
        keys << QStringLiteral("printif");
        // Out of range, g stays null and no group key is added, so wert never reads g.
        if (band->group >= 0 && band->group < s->groups.size()) {
            g = &s->groups[band->group];
            keys << QStringLiteral("group.field") << QStringLiteral("group.newpage") << QStringLiteral("group.keep");
        }
        titel = QStringLiteral("Band „%1“").arg(bandTitel(*s, *band));
    } else {
        keys = {QStringLiteral("name"), QStringLiteral("paper"), QStringLiteral("orientation"), QStringLiteral("margins")};
        titel = QStringLiteral("Bericht");
    }
    // When only check boxes are selected, field choices are limited to Boolean fields.
    const bool nurBool = !es.isEmpty() && std::all_of(es.begin(), es.end(), [](const Element* e) {
        return e->kind == ElementKind::CheckBox;
    });
    // The string joins the target, title, keys and the Boolean flag, together with a single
    // sub-report's pipeline. Selecting two or three elements changes the title and therefore
    // rebuilds the form, and so does a change of the sub-report's pipeline.
    const QString schluessel = QString::number(int(ziel)) + QLatin1Char(':') + titel + QLatin1Char(':')
        + keys.join(QLatin1Char(',')) + QLatin1Char(':') + QString::number(nurBool)
        + (ziel == Ziel::Elemente && es.first()->kind == ElementKind::SubReport ? es.first()->sub->pipeline : QString());

    // For elements, this gives the first element's value and flags the value as mixed when any
    // element differs. For a band, the group keys are read from the group with their prefix cut
    // off.
    const auto wert = [&](const QString& key, bool* gemischt) -> QString {
        *gemischt = false;
        if (ziel == Ziel::Elemente) {
            const QString first = attribute(*es.first(), key);
            for (const Element* e : es)
                if (attribute(*e, key) != first)
                    *gemischt = true;
            return first;
        }
        if (ziel == Ziel::Band)
            return key.startsWith(QLatin1String("group.")) ? attribute(*g, key.mid(6)) : attribute(*b, key);
        return attribute(layout, key);
    };

    // Same string and an existing form: only the values change, and the editors and the focus
    // stay. inhalt_ is null before the first build.
    if (schluessel == form_schluessel_ && inhalt_) {
        for (const QString& key : keys) {
            bool gemischt = false;
            const QString v = wert(key, &gemischt);
            zeilen_[key].setzen(v, gemischt);
        }
        return;
    }
    form_schluessel_ = schluessel;
    neu(ziel, titel);
    // The master pipeline of the section, used to work out the pipeline choices and the info rows.
    const QString master = sectionPipeline(layout, pfad, pipelines_);
    for (const QString& key : keys) {
        bool gemischt = false;
        const QString v = wert(key, &gemischt);
        QStringList auswahl;
        // printif offers only Boolean fields, after "(immer)". field offers Boolean fields only
        // when all the selected elements are check boxes. group.field offers every field.
        if (key == QLatin1String("field") || key == QLatin1String("printif") || key == QLatin1String("group.field")) {
            const bool jaNein = key == QLatin1String("printif") || nurBool;
            for (const Option& o : feldOptionen(pipelines_, jaNein, key == QLatin1String("printif")))
                auswahl << o.first + QLatin1Char('|') + o.second;
        } else if (key == QLatin1String("pipeline")) {
            for (const QString& p : detailPipelines(pipelines_, master))
                auswahl << p + QLatin1Char('|') + p;
        }
        zeile(key, label(key), ziel, v, gemischt, auswahl);
    }
    if (ziel == Ziel::Elemente && es.size() == 1 && es.first()->kind == ElementKind::SubReport) {
        // The master link: the sub-report's pipeline follows a pipeline of the data.
        QString m;
        // The name comparison ignores case, and the last match wins.
        for (const PipelineInfo& p : pipelines_)
            if (p.name.compare(es.first()->sub->pipeline, Qt::CaseInsensitive) == 0)
                m = p.master;
        info(QStringLiteral("Master-Pipeline"),
             m.isEmpty() ? QStringLiteral("(keine)")
                         : QStringLiteral("%1 – je Datensatz von „%1“ die Datensätze von „%2“").arg(m, es.first()->sub->pipeline));
        info(QStringLiteral("Abschnitt"), QStringLiteral("läuft im Abschnitt über „%1“").arg(master));
    }
    // The report target shows the section's pipeline as a read-only row.
    if (ziel == Ziel::Bericht)
        info(QStringLiteral("Datenpipeline"), master);
}

} // namespace wlq
