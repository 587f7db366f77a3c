#include "widgets/taskdialogwidget.h"

#include "core/config/icondb.h"
#include "core/services/sitzungsende.h"
#include "core/state/wlqdat.h"
#include "widgets/svgimagelist.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace wlq {

namespace {

// Width of the text column: fixed unless the dialog sizes to its content.
constexpr int kFixedTextWidth = 380;
constexpr int kMinTextWidth = 260;
constexpr int kMaxTextWidth = 640;

QLabel* makeTextLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // never interpret a message as HTML
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

int widestLine(const QFontMetrics& fm, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// The message's image in the icon set the program shows: the set held in memory when it is
// the chosen one, else the designed-in drawing. The icon database is never read here, so a
// message about that database cannot ask it again.
QIcon iconFor(const TaskDialog& dialog)
{
    if (dialog.customIcon)
        return QApplication::windowIcon();
    QString name;
    switch (dialog.icon) {
    case tiWarning: name = QStringLiteral("MeldungWarnung"); break;
    case tiQuestion: name = QStringLiteral("MeldungFrage"); break;
    case tiError: name = QStringLiteral("MeldungFehler"); break;
    case tiInformation: name = QStringLiteral("MeldungInfo"); break;
    case tiShield: name = QStringLiteral("MeldungSchild"); break;
    case tiBlank:
    case tiNotUsed: return {};
    }
    QString svg = IconDat.ColID == WLQDat.IconSet ? GetIconSVG(name) : QString();
    if (svg.isEmpty())
        svg = BuiltinIcons().value(name);
    return QIcon(RenderSvg(svg, QSize(32, 32), 2.0));
}

} // namespace

TaskDialogWidget::TaskDialogWidget(const TaskDialog& dialog, QWidget* owner)
    : QDialog(owner), m_dialog(dialog)
{
    const QString title = DialogDisplayText(dialog.title);
    setWindowTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    if (dialog.alwaysOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    const QString instruction = DialogDisplayText(dialog.instruction);
    const QString content = DialogDisplayText(dialog.content);
    const QString detail = DialogDisplayText(dialog.expandedText);

    QFont instructionFont = font();
    instructionFont.setPointSizeF(instructionFont.pointSizeF() * 1.3);
    instructionFont.setBold(true);

    int textWidth = kFixedTextWidth;
    if (dialog.options.testFlag(doSizeToContent)) {
        const QFontMetrics fm(font());
        const QFontMetrics fmi(instructionFont);
        int widest = std::max({widestLine(fmi, instruction), widestLine(fm, content), widestLine(fm, detail)});
        for (const QString& caption : dialog.customButtons)
            if (dialog.options.testFlag(doCommandLinks))
                widest = std::max(widest, fmi.horizontalAdvance(caption) + 60);
        textWidth = std::clamp(widest + 8, kMinTextWidth, kMaxTextWidth);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Body: white, icon on the left, texts on the right.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("taskDialogBody"));
    body->setAutoFillBackground(true);
    QPalette bodyPalette = body->palette();
    bodyPalette.setColor(QPalette::Window, Qt::white);
    bodyPalette.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    body->setPalette(bodyPalette);
    auto* bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(14, 14, 18, 14);
    bodyRow->setSpacing(12);

    const QIcon icon = iconFor(dialog);
    if (!icon.isNull()) {
        auto* iconLabel = new QLabel(body);
        iconLabel->setPixmap(icon.pixmap(32, 32));
        iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        iconLabel->setFixedWidth(36);
        bodyRow->addWidget(iconLabel, 0, Qt::AlignTop);
    }

    auto* texts = new QVBoxLayout();
    texts->setSpacing(10);
    bodyRow->addLayout(texts, 1);

    if (!instruction.isEmpty()) {
        m_instruction = makeTextLabel(instruction, body);
        m_instruction->setObjectName(QStringLiteral("instruction"));
        m_instruction->setFont(instructionFont);
        QPalette p = m_instruction->palette();
        p.setColor(QPalette::WindowText, QColor(0x00, 0x33, 0x99));
        m_instruction->setPalette(p);
        m_instruction->setFixedWidth(textWidth);
        texts->addWidget(m_instruction);
    }
    if (!content.isEmpty()) {
        m_content = makeTextLabel(content, body);
        m_content->setObjectName(QStringLiteral("content"));
        m_content->setFixedWidth(textWidth);
        texts->addWidget(m_content);
    }

    const bool links = dialog.options.testFlag(doCommandLinks);
    const QList<DialogButton> buttons = DialogButtons(dialog);
    for (const DialogButton& b : buttons) {
        if (!b.commandLink)
            continue;
        auto* link = new QCommandLinkButton(b.caption, body);
        link->setFixedWidth(textWidth);
        texts->addWidget(link);
        m_buttons.insert(b.result, link);
        m_order.append(b.result);
        connect(link, &QAbstractButton::clicked, this, [this, r = b.result] { press(r); });
    }

    if (dialog.expandable) {
        m_expand = new QToolButton(body);
        m_expand->setObjectName(QStringLiteral("expandControl"));
        m_expand->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_expand->setAutoRaise(true);
        texts->addWidget(m_expand, 0, Qt::AlignLeft);
        m_detail = makeTextLabel(detail, body);
        m_detail->setObjectName(QStringLiteral("detail"));
        m_detail->setFixedWidth(textWidth);
        texts->addWidget(m_detail);
        connect(m_expand, &QToolButton::clicked, this, [this] { setDetailShown(!detailShown()); });
        setDetailShown(false);
    }
    texts->addStretch(1);
    outer->addWidget(body);

    // Button row: grey, buttons on the right.
    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(14, 10, 14, 10);
    footerRow->addStretch(1);
    for (const DialogButton& b : buttons) {
        if (b.commandLink)
            continue;
        auto* push = new QPushButton(b.caption, footer);
        push->setMinimumWidth(88);
        push->setAutoDefault(true);
        footerRow->addWidget(push);
        m_buttons.insert(b.result, push);
        m_order.append(b.result);
        connect(push, &QAbstractButton::clicked, this, [this, r = b.result] { press(r); });
    }
    if (footerRow->count() > 1 || !links)
        outer->addWidget(footer);
    else
        footer->hide();

    // Default: the named button, else the first one. It also holds the focus, so Enter and
    // Space both answer with it.
    if (auto* def = qobject_cast<QPushButton*>(m_buttons.value(DefaultDialogResult(dialog)))) {
        def->setDefault(true);
        def->setFocus();
    }

    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool TaskDialogWidget::detailShown() const
{
    return m_detail && !m_detail->isHidden();
}

void TaskDialogWidget::setDetailShown(bool shown)
{
    if (!m_expand)
        return;
    m_detail->setVisible(shown);
    m_expand->setArrowType(shown ? Qt::UpArrow : Qt::DownArrow);
    m_expand->setText(shown ? m_dialog.expandControlText : m_dialog.collapsControlText);
    if (layout())
        layout()->activate();
}

void TaskDialogWidget::press(int result)
{
    m_answer = result;
    done(QDialog::Accepted);
}

int TaskDialogWidget::execute()
{
    m_answer = mrCancel;
    // An end the system asks for while the message waits: nobody read it. The end either
    // finishes the program inside this loop (the step below runs first) or closes the
    // message as Escape does; either way its texts go to the action log.
    bool protokolliert = false;
    const bool stillVorher = StillesEnde();
    const OffeneEingabe amEnde([&] {
        protokolliert = true;
        ProtokolliereUnbeantwortet(m_dialog);
    });
    exec();
    if (!stillVorher && StillesEnde() && !protokolliert && m_answer == mrCancel)
        ProtokolliereUnbeantwortet(m_dialog);
    return m_answer;
}

namespace {

// The window a message belongs to: an open modal dialog, else the active window, else the
// program's visible main window (without a window manager nothing may be active).
QWidget* besitzerFenster()
{
    if (QWidget* m = QApplication::activeModalWidget())
        return m;
    if (QWidget* a = QApplication::activeWindow())
        return a;
    QWidget* best = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() != Qt::Window)
            continue;
        if (!best || w->inherits("QMainWindow"))
            best = w;
    }
    return best;
}

} // namespace

int WidgetDialogService::execute(const TaskDialog& dialog)
{
    QWidget* owner = dialog.centreOnOwner ? besitzerFenster() : nullptr;
    TaskDialogWidget widget(dialog, owner);
    if (owner) {
        // Centred on the owner, whole on its screen.
        widget.adjustSize();
        const QRect o = owner->frameGeometry();
        QRect r(QPoint(0, 0), widget.frameGeometry().size().expandedTo(widget.size()));
        r.moveCenter(o.center());
        if (const QScreen* screen = owner->screen()) {
            const QRect frei = screen->availableGeometry();
            r.moveLeft(std::clamp(r.left(), frei.left(), std::max(frei.left(), frei.right() - r.width())));
            r.moveTop(std::clamp(r.top(), frei.top(), std::max(frei.top(), frei.bottom() - r.height())));
        }
        widget.move(r.topLeft());
    }
    return widget.execute();
}

} // namespace wlq
