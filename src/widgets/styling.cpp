#include "widgets/styling.h"

#include "core/config/icondb.h"
#include "core/state/wlqdat.h"
#include "shared/wincolor.h"
#include "widgets/svgimagelist.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTreeView>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionViewItem>
#include <QTableView>

namespace wlq {

namespace {

struct Scheme {
    TmsStyle style;
    const char* name;
    const char* window;    // window and button face
    const char* base;      // lists and edits
    const char* text;      // text on base and window
    const char* highlight; // selection
    const char* highlightedText;
    const char* header;     // fixed cells, headers
    const char* headerText;
    const char* border;
};

// Colours chosen after the look each style stands for.
const Scheme kSchemes[] = {
    {TmsStyle::WindowsXP, "WindowsXP", "#ece9d8", "#ffffff", "#000000", "#316ac5", "#ffffff", "#ebeadb", "#000000", "#aca899"},
    {TmsStyle::WindowsVista, "WindowsVista", "#f0f0f0", "#ffffff", "#000000", "#3399ff", "#ffffff", "#f5f5f5", "#000000", "#d5d5d5"},
    {TmsStyle::Windows7, "Windows7", "#f0f0f0", "#ffffff", "#000000", "#cce8ff", "#000000", "#f1f5fb", "#1e395b", "#d5dfe5"},
    {TmsStyle::Windows8, "Windows8", "#f0f0f0", "#ffffff", "#000000", "#26a0da", "#ffffff", "#ffffff", "#000000", "#e5e5e5"},
    {TmsStyle::Windows10, "Windows10", "#f0f0f0", "#ffffff", "#000000", "#0078d7", "#ffffff", "#ffffff", "#000000", "#e5e5e5"},
    {TmsStyle::Office2003Blue, "Office2003Blue", "#c3daf9", "#ffffff", "#000000", "#ffd28c", "#000000", "#9ebef5", "#000000", "#6591cd"},
    {TmsStyle::Office2003Classic, "Office2003Classic", "#d4d0c8", "#ffffff", "#000000", "#0a246a", "#ffffff", "#d4d0c8", "#000000", "#808080"},
    {TmsStyle::Office2003Olive, "Office2003Olive", "#ececd8", "#ffffff", "#000000", "#ffd28c", "#000000", "#d5dbb6", "#000000", "#8fa35a"},
    {TmsStyle::Office2003Silver, "Office2003Silver", "#e0dfe3", "#ffffff", "#000000", "#ffd28c", "#000000", "#d2d1da", "#000000", "#9c9bb1"},
    {TmsStyle::Office2007Luna, "Office2007Luna", "#bfdbff", "#ffffff", "#15428b", "#ffdc8c", "#000000", "#dbe8f9", "#15428b", "#8db2e3"},
    {TmsStyle::Office2007Obsidian, "Office2007Obsidian", "#d7d7d7", "#ffffff", "#000000", "#ffdc8c", "#000000", "#535353", "#ffffff", "#3a3a3a"},
    {TmsStyle::Office2007Silver, "Office2007Silver", "#d0d4dd", "#ffffff", "#000000", "#ffdc8c", "#000000", "#e6e8ee", "#4c535c", "#a5acb5"},
    {TmsStyle::Office2010Blue, "Office2010Blue", "#cfddee", "#ffffff", "#1e395b", "#fce59e", "#000000", "#e4ecf7", "#1e395b", "#8ba0bc"},
    {TmsStyle::Office2010Silver, "Office2010Silver", "#e9edf1", "#ffffff", "#3b3b3b", "#fce59e", "#000000", "#f5f6f7", "#3b3b3b", "#a7abb0"},
    {TmsStyle::Office2010Black, "Office2010Black", "#707070", "#ffffff", "#000000", "#fce59e", "#000000", "#4c4c4c", "#ffffff", "#2b2b2b"},
    {TmsStyle::Office2013Gray, "Office2013Gray", "#f3f3f3", "#ffffff", "#444444", "#cde6f7", "#000000", "#d5d5d5", "#262626", "#ababab"},
    {TmsStyle::Office2013LightGray, "Office2013LightGray", "#fafafa", "#ffffff", "#444444", "#cde6f7", "#000000", "#f3f3f3", "#262626", "#c6c6c6"},
    {TmsStyle::Office2013White, "Office2013White", "#ffffff", "#ffffff", "#444444", "#cde6f7", "#000000", "#ffffff", "#262626", "#d4d4d4"},
    {TmsStyle::Office2016Black, "Office2016Black", "#444444", "#262626", "#ffffff", "#5b9bd5", "#ffffff", "#363636", "#ffffff", "#6a6a6a"},
    {TmsStyle::Office2016Gray, "Office2016Gray", "#d4d4d4", "#ffffff", "#262626", "#a8c8ec", "#000000", "#b2b2b2", "#262626", "#8a8a8a"},
    {TmsStyle::Office2016White, "Office2016White", "#ffffff", "#ffffff", "#262626", "#c5daf0", "#000000", "#f3f3f3", "#262626", "#d4d4d4"},
    {TmsStyle::Office2019Black, "Office2019Black", "#262626", "#1f1f1f", "#f0f0f0", "#3b6ea5", "#ffffff", "#323232", "#f0f0f0", "#505050"},
    {TmsStyle::Office2019Gray, "Office2019Gray", "#e6e6e6", "#ffffff", "#262626", "#c5daf0", "#000000", "#d2d2d2", "#262626", "#ababab"},
    {TmsStyle::Office2019White, "Office2019White", "#ffffff", "#ffffff", "#262626", "#dae9f8", "#000000", "#f0f0f0", "#262626", "#d6d6d6"},
    {TmsStyle::Terminal, "Terminal", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

const Scheme& scheme(TmsStyle s)
{
    return kSchemes[int(s)];
}

int& currentDesign()
{
    static int d = -1;
    return d;
}

std::function<void()>& nachNeuemStilblatt()
{
    static std::function<void()> hook;
    return hook;
}

// Enter (Return) in a table: move to the next cell like Tab does, wrapping to the next
// row. While a cell is being edited the editor commits first, as with Tab.
class EnterAsTabFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() != QEvent::KeyPress)
            return false;
        auto* ke = static_cast<QKeyEvent*>(ev);
        if ((ke->key() != Qt::Key_Return && ke->key() != Qt::Key_Enter) || ke->modifiers() & ~Qt::KeypadModifier)
            return false;
        auto* view = qobject_cast<QTableView*>(obj);
        if (!view || !view->model())
            return false;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &tab);
        return true;
    }
};

// Qt's own file dialog shows the modification time in the form every date of the program
// has (dd.MM.yyyy HH:mm), not in the system locale's words ("Dec").
class DateiDatumProxy : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == 3)
            if (const auto* fs = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QDateTime t = fs->lastModified(mapToSource(index));
                return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : QString();
            }
        return QIdentityProxyModel::data(index, role);
    }
};

// The file dialog's detail list: the name takes the room the size, type and date leave,
// which are as wide as their texts; dates as above.
void richteDateidialogEin(QFileDialog* dlg)
{
    if (dlg->testOption(QFileDialog::DontUseNativeDialog) || !dlg->findChildren<QTreeView*>().isEmpty()) {
        if (!dynamic_cast<DateiDatumProxy*>(dlg->proxyModel()))
            dlg->setProxyModel(new DateiDatumProxy(dlg));
        for (QTreeView* v : dlg->findChildren<QTreeView*>()) {
            QHeaderView* h = v->header();
            h->setStretchLastSection(false);
            h->setSectionResizeMode(0, QHeaderView::Stretch);
            for (int c = 1; c < h->count(); ++c)
                h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
        }
    }
}

const char* kEnterFilterName = "wlqEnterGleichTab";
const char* kGestylt = "wlqGestylt";           // the window was styled at least once
const char* kMitIcons = "wlqStyleMitIcons";   // styling reloads the window's icons

bool istFenster(const QWidget* w)
{
    if (!w->isWindow())
        return false;
    const Qt::WindowType t = w->windowType();
    return t == Qt::Window || t == Qt::Dialog || t == Qt::Sheet || t == Qt::Tool;
}

void styleFenster(QWidget* w)
{
    w->setProperty(kGestylt, true);
    StyleForm(w, w->property(kMitIcons).toBool());
}

// Fusion keeps what it draws of title sections, scroll bars and sliders in the program-wide
// pixmap cache under keys made of the element, its state, its size and the identity of the
// palette it is drawn with (QPalette::cacheKey), not the palette's colours. A widget whose
// palette is set (the grids' selection colour, the zoom sliders' plain look, and every child
// that inherits one) gets a palette of its own, so each window opened would add entries that
// no later window finds again, and their keys stay in the cache's index after the pixmaps are
// gone. This style hands Fusion one palette for each set of colours: a window of the same
// colours finds what an earlier one drew. Cells of item views are passed as they are (their
// palettes are made per cell, and Fusion draws them without the cache).
class EinePaletteJeFarben : public QProxyStyle {
public:
    explicit EinePaletteJeFarben(QStyle* fusion) : QProxyStyle(fusion) {}

    void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override
    {
        const bool zelle = e == PE_PanelItemViewItem || e == PE_PanelItemViewRow;
        const Tausch t(zelle ? nullptr : o);
        QProxyStyle::drawPrimitive(e, o, p, w);
    }
    void drawControl(ControlElement e, const QStyleOption* o, QPainter* p, const QWidget* w) const override
    {
        const Tausch t(e == CE_ItemViewItem ? nullptr : o);
        QProxyStyle::drawControl(e, o, p, w);
    }
    void drawComplexControl(ComplexControl c, const QStyleOptionComplex* o, QPainter* p, const QWidget* w) const override
    {
        const Tausch t(o);
        QProxyStyle::drawComplexControl(c, o, p, w);
    }

private:
    // Puts the palette of the same colours in the option's place while the base style draws
    // (the option is the caller's, made for this call) and the option's own back afterwards.
    class Tausch {
    public:
        explicit Tausch(const QStyleOption* o) : o_(const_cast<QStyleOption*>(o))
        {
            if (!o_)
                return;
            const QPalette& gleich = einheitlich(o_->palette);
            if (gleich.isCopyOf(o_->palette)) {
                o_ = nullptr;
                return;
            }
            eigene_ = o_->palette;
            o_->palette = gleich;
        }
        ~Tausch()
        {
            if (o_)
                o_->palette = eigene_;
        }
        Tausch(const Tausch&) = delete;
        Tausch& operator=(const Tausch&) = delete;

    private:
        QStyleOption* o_;
        QPalette eigene_;
    };

    // The first palette seen with these colours. The palettes of one design are few; a
    // bounded list keeps it so when they are many (a colour changed again and again).
    static const QPalette& einheitlich(const QPalette& p)
    {
        static std::deque<QPalette> bekannt; // stable places: callers keep references
        for (const QPalette& q : bekannt)
            if (q.isCopyOf(p) || q == p)
                return q;
        if (bekannt.size() >= 64)
            return p;
        bekannt.push_back(p);
        return bekannt.back();
    }
};

bool istEigenerStil(const QStyle* s)
{
    return s && dynamic_cast<const EinePaletteJeFarben*>(s);
}

// Styles a window the first time it is shown.
class FensterStyler : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() == QEvent::Show && obj->isWidgetType()) {
            auto* w = static_cast<QWidget*>(obj);
            if (istFenster(w) && !w->property(kGestylt).toBool())
                styleFenster(w);
        }
        return false;
    }
};

} // namespace

QStringList DesignNames()
{
    return {QStringLiteral("Windows XP"), QStringLiteral("Windows Vista"), QStringLiteral("Windows 7"),
            QStringLiteral("Windows 8"), QStringLiteral("Windows 10"), QStringLiteral("Office 2003 Blau"),
            QStringLiteral("Office 2003 klassisch"), QStringLiteral("Office 2003 Oliv"),
            QStringLiteral("Office 2003 Silber"), QStringLiteral("Office 2007 Luna"),
            QStringLiteral("Office 2007 Obsidian"), QStringLiteral("Office 2007 Silber"),
            QStringLiteral("Office 2010 Blau"), QStringLiteral("Office 2010 Silber"),
            QStringLiteral("Office 2010 Schwarz"), QStringLiteral("Office 2013 Grau"),
            QStringLiteral("Office 2013 Hellgrau"), QStringLiteral("Office 2013 Weiss"),
            QStringLiteral("Office 2016 Schwarz"), QStringLiteral("Office 2016 Grau"),
            QStringLiteral("Office 2016 Weiss"), QStringLiteral("Office 2019 Schwarz"),
            QStringLiteral("Office 2019 Grau"), QStringLiteral("Office 2019 Weiss"), QStringLiteral("Standard")};
}

void FillDesignList(QStringList& list)
{
    list = DesignNames();
}

TmsStyle DesignStyle(int design)
{
    // Entries 9 to 12 select the style one step off their names; stored numbers keep it.
    static const TmsStyle table[24] = {
        TmsStyle::WindowsXP, TmsStyle::WindowsVista, TmsStyle::Windows7, TmsStyle::Windows8,
        TmsStyle::Windows10, TmsStyle::Office2003Blue, TmsStyle::Office2003Classic, TmsStyle::Office2003Olive,
        TmsStyle::Office2003Silver, TmsStyle::Office2010Blue, TmsStyle::Office2007Luna,
        TmsStyle::Office2007Obsidian, TmsStyle::Office2007Silver, TmsStyle::Office2010Silver,
        TmsStyle::Office2010Black, TmsStyle::Office2013Gray, TmsStyle::Office2013LightGray,
        TmsStyle::Office2013White, TmsStyle::Office2016Black, TmsStyle::Office2016Gray,
        TmsStyle::Office2016White, TmsStyle::Office2019Black, TmsStyle::Office2019Gray,
        TmsStyle::Office2019White};
    return design >= 0 && design < 24 ? table[design] : TmsStyle::Terminal;
}

QString StyleName(TmsStyle style)
{
    return QString::fromLatin1(scheme(style).name);
}

QPalette DesignPalette(TmsStyle style)
{
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette p = fusion ? fusion->standardPalette() : QPalette();
    delete fusion;
    const Scheme& s = scheme(style);
    if (!s.window)
        return p;
    const QColor window(QString::fromLatin1(s.window)), base(QString::fromLatin1(s.base)),
        text(QString::fromLatin1(s.text)), header(QString::fromLatin1(s.header));
    const bool dark = base.lightness() < 100;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, dark || window.lightness() < 128 ? QColor(Qt::white) : text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, dark ? base.lighter(130) : window.lighter(103));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, p.color(QPalette::WindowText));
    p.setColor(QPalette::Highlight, QColor(QString::fromLatin1(s.highlight)));
    p.setColor(QPalette::HighlightedText, QColor(QString::fromLatin1(s.highlightedText)));
    p.setColor(QPalette::ToolTipBase, dark ? header : QColor(QStringLiteral("#ffffe1")));
    p.setColor(QPalette::ToolTipText, dark ? QColor(Qt::white) : QColor(Qt::black));
    p.setColor(QPalette::PlaceholderText, dark ? QColor(QStringLiteral("#a0a0a0")) : QColor(QStringLiteral("#707070")));
    p.setColor(QPalette::Light, window.lighter(150));
    p.setColor(QPalette::Midlight, window.lighter(115));
    p.setColor(QPalette::Mid, window.darker(130));
    p.setColor(QPalette::Dark, window.darker(160));
    p.setColor(QPalette::Shadow, window.darker(300));
    p.setColor(QPalette::Disabled, QPalette::Text, dark ? QColor(QStringLiteral("#808080")) : QColor(QStringLiteral("#a0a0a0")));
    p.setColor(QPalette::Disabled, QPalette::WindowText, p.color(QPalette::Disabled, QPalette::Text));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, p.color(QPalette::Disabled, QPalette::Text));
    return p;
}

QString DesignStyleSheet(TmsStyle style)
{
    const Scheme& s = scheme(style);
    // The buttons of dialogs (also those in a dialog's tool bar) and every tool button that
    // is not a flat tool-bar button carry a frame in every design: without a window
    // manager's theme they would otherwise look like plain text.
    const QString rahmen = QString::fromLatin1(s.border ? s.border : "#8f8f8f");
    const QString hell = s.window ? QColor(QString::fromLatin1(s.window)).lighter(106).name() : QStringLiteral("#f6f6f6");
    const QString knopf = QStringLiteral("QDialog QToolButton, QToolButton[autoRaise=\"false\"]");
    // The focused one carries a wider frame in the highlight colour (its padding gives the
    // width back, so nothing moves): a teacher working by keyboard sees where Space goes.
    const QString knoepfe = QStringLiteral("%1 { border: 1px solid %2; border-radius: 3px; background-color: %3; "
                                           "padding: 2px 6px; }\n"
                                           "%4 { border-color: palette(highlight); }\n"
                                           "%5 { background-color: palette(mid); }\n"
                                           "%6 { border: 2px solid palette(highlight); padding: 1px 5px; }\n")
                                .arg(knopf, rahmen, hell,
                                     QStringLiteral("QDialog QToolButton:hover, QToolButton[autoRaise=\"false\"]:hover"),
                                     QStringLiteral("QDialog QToolButton:pressed, QToolButton[autoRaise=\"false\"]:pressed"),
                                     QStringLiteral("QDialog QToolButton:focus, QToolButton[autoRaise=\"false\"]:focus"));
    if (!s.window)
        return knoepfe;
    return QStringLiteral("QHeaderView::section { background-color: %1; color: %2; border: 0px; "
                          "border-right: 1px solid %3; border-bottom: 1px solid %3; padding: 2px 4px; }\n"
                          "QTableView QTableCornerButton::section { background-color: %1; border: 0px; }\n"
                          "QTableView, QTreeView, QListView { gridline-color: %3; }\n")
               .arg(QString::fromLatin1(s.header), QString::fromLatin1(s.headerText), QString::fromLatin1(s.border))
        + knoepfe;
}

void ApplyDesignStyle(int design)
{
    const TmsStyle style = DesignStyle(design);
    // A new style object re-polishes every widget; Fusion once set stays.
    if (!istEigenerStil(QApplication::style()))
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(new EinePaletteJeFarben(fusion));
    QApplication::setPalette(DesignPalette(style));
    const QString sheet = DesignStyleSheet(style);
    const bool neuesBlatt = qApp->styleSheet() != sheet;
    qApp->setStyleSheet(sheet);
    currentDesign() = design;
    // A new style sheet puts back the fonts the widgets had before the first one: the
    // windows' screen font and, through the hook, the grids' zoom are set again.
    if (neuesBlatt) {
        RestyleWindows();
        if (nachNeuemStilblatt())
            nachNeuemStilblatt()();
    }
}

void SetNachNeuemStilblatt(std::function<void()> fn)
{
    nachNeuemStilblatt() = std::move(fn);
}

double Kontrast(const QColor& a, const QColor& b)
{
    const auto leuchtdichte = [](const QColor& c) {
        const auto kanal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * kanal(c.redF()) + 0.7152 * kanal(c.greenF()) + 0.0722 * kanal(c.blueF());
    };
    const double la = leuchtdichte(a), lb = leuchtdichte(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double Buntheit(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return std::max({rgb.redF(), rgb.greenF(), rgb.blueF()}) - std::min({rgb.redF(), rgb.greenF(), rgb.blueF()});
}

QColor LesbareSchrift(const QColor& text, const QColor& grund)
{
    if (!grund.isValid() || (text.isValid() && Kontrast(text, grund) >= kLesbarerKontrast))
        return text;
    const QColor schwarz(Qt::black), weiss(Qt::white);
    const bool heller = Kontrast(weiss, grund) > Kontrast(schwarz, grund); // a dark ground
    const double bunt = text.isValid() ? Buntheit(text) : 0;
    if (bunt < kMindestBuntheit)
        return heller ? weiss : schwarz;
    // A coloured text keeps its meaning: the same hue, mixed towards black (or white on a
    // dark ground) only as far as reading needs, and never so far that less colour than
    // kMindestBuntheit is left (mixing scales the colourfulness by 1 - t and keeps the hue).
    const QColor rgb = text.toRgb();
    const double weitestens = 1.0 - kMindestBuntheit / bunt;
    const auto gemischt = [&](const QColor& ziel, double t) {
        const auto kanal = [t](double von, double nach) { return int(std::lround((von + (nach - von) * t) * 255)); };
        return QColor(kanal(rgb.redF(), ziel.redF()), kanal(rgb.greenF(), ziel.greenF()),
                      kanal(rgb.blueF(), ziel.blueF()));
    };
    const auto lesbarGemischt = [&](const QColor& ziel) -> std::optional<QColor> {
        if (Kontrast(gemischt(ziel, weitestens), grund) < kLesbarerKontrast)
            return std::nullopt;
        // A mix that reads, the least one where the contrast grows with the mix (from a
        // text lighter than a dark ground, the way to black first loses contrast).
        double lesbar = weitestens, nicht = 0;
        for (int i = 0; i < 24; ++i) {
            const double mitte = (lesbar + nicht) / 2;
            (Kontrast(gemischt(ziel, mitte), grund) >= kLesbarerKontrast ? lesbar : nicht) = mitte;
        }
        return gemischt(ziel, lesbar);
    };
    const QColor zuerst = heller ? weiss : schwarz, dann = heller ? schwarz : weiss;
    if (const auto c = lesbarGemischt(zuerst))
        return *c;
    if (const auto c = lesbarGemischt(dann))
        return *c;
    // A ground where no shade of the hue reads: the shade that comes closest.
    const QColor a = gemischt(zuerst, weitestens), b = gemischt(dann, weitestens);
    return Kontrast(a, grund) >= Kontrast(b, grund) ? a : b;
}

void MacheZelleLesbar(QStyleOptionViewItem* opt)
{
    if (!opt)
        return;
    QPalette& p = opt->palette;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        QColor grund = p.color(g, (opt->features & QStyleOptionViewItem::Alternate) ? QPalette::AlternateBase : QPalette::Base);
        if (opt->backgroundBrush.style() == Qt::SolidPattern)
            grund = opt->backgroundBrush.color();
        p.setColor(g, QPalette::Text, LesbareSchrift(p.color(g, QPalette::Text), grund));
        p.setColor(g, QPalette::HighlightedText,
                   LesbareSchrift(p.color(g, QPalette::HighlightedText), p.color(g, QPalette::Highlight)));
    }
}

int CurrentDesign()
{
    return currentDesign();
}

bool LoadIconCollection(int collectionId)
{
    return GetslIconsFromDB(collectionId);
}

bool ApplyIconSet(QWidget* form, SvgImageList* list, int iconSetId, bool force)
{
    tIconDat& dat = IconDat;
    if (!dat.DBExist || !list)
        return false;
    if (force)
        ClearIconCollection();
    if (iconSetId != dat.ColID && !LoadIconCollection(iconSetId))
        return false;
    if (!force && iconSetId <= 0)
        return false;
    for (const QString& name : list->names()) {
        const QString svg = GetIconSVG(name);
        if (!svg.isEmpty())
            list->setSvg(name, svg);
    }
    list->rebuild();
    if (form)
        for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
            b->update();
    return true;
}

void SetEnterGleichTab(QTableView* view, bool on)
{
    auto* existing = view->findChild<QObject*>(QString::fromLatin1(kEnterFilterName), Qt::FindDirectChildrenOnly);
    if (on && !existing) {
        auto* f = new EnterAsTabFilter(view);
        f->setObjectName(QString::fromLatin1(kEnterFilterName));
        view->installEventFilter(f);
    } else if (!on && existing) {
        view->removeEventFilter(existing);
        delete existing;
    }
}

void StyleForm(QWidget* form, bool reloadIcons)
{
    if (!form)
        return;
    const TWLQDat& s = WLQDat;
    const bool hasFont = !s.BildschirmFont.isEmpty();
    if (hasFont) {
        QFont f = form->font();
        f.setFamily(s.BildschirmFont);
        form->setFont(f);
    }
    for (SvgImageList* list : form->findChildren<SvgImageList*>())
        ApplyIconSet(form, list, s.IconSet, reloadIcons);
    const QColor mark = colorFromWin(s.MarkierungsbalkenFarbe);
    for (QTableView* view : form->findChildren<QTableView*>()) {
        // Colour 0 (black) is the value of a settings file that was never read: keep the
        // palette's selection colour then.
        if (s.MarkierungsbalkenFarbe != 0) {
            QPalette p = view->palette();
            p.setColor(QPalette::Highlight, mark);
            p.setColor(QPalette::HighlightedText, mark.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black));
            view->setPalette(p);
        }
        view->setTabKeyNavigation(true);
        SetEnterGleichTab(view, s.EnterGleichTab);
        if (hasFont) {
            QFont vf = view->font();
            vf.setFamily(s.BildschirmFont);
            view->setFont(vf);
        }
    }
    if (auto* dateien = qobject_cast<QFileDialog*>(form))
        richteDateidialogEin(dateien);
    // Sliders (the zoom slider) keep the plain look whatever the design.
    const QPalette plain = DesignPalette(TmsStyle::Terminal);
    for (QSlider* slider : form->findChildren<QSlider*>())
        slider->setPalette(plain);
}

void InstallWindowStyling()
{
    static FensterStyler* styler = nullptr;
    if (!styler && qApp) {
        styler = new FensterStyler(qApp);
        qApp->installEventFilter(styler);
        // Before any design is applied, the buttons carry their frames all the same.
        if (CurrentDesign() < 0 && qApp->styleSheet().isEmpty())
            qApp->setStyleSheet(DesignStyleSheet(TmsStyle::Terminal));
    }
}

void MarkStyleMitIcons(QWidget* window)
{
    if (window)
        window->setProperty(kMitIcons, true);
}

void RestyleWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->property(kGestylt).toBool())
            styleFenster(w);
}

void EinSymbolJeAktion(QWidget* fenster)
{
    // Freed with the application object, before the pixmap system goes. The texts are those
    // of a few windows' actions; the bound keeps the table small should they be many.
    static QHash<QString, QIcon>* bekannt = nullptr;
    if (!bekannt && qApp) {
        bekannt = new QHash<QString, QIcon>;
        QObject::connect(qApp, &QObject::destroyed, [] {
            delete bekannt;
            bekannt = nullptr;
        });
    }
    if (!fenster || !bekannt)
        return;
    for (QAction* a : fenster->findChildren<QAction*>()) {
        if (a->icon().isNull() || a->text().isEmpty())
            continue;
        if (const auto it = bekannt->constFind(a->text()); it != bekannt->cend())
            a->setIcon(*it);
        else if (bekannt->size() < 256)
            bekannt->insert(a->text(), a->icon());
    }
}

} // namespace wlq
