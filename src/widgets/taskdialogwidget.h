#pragma once
// The task dialog window: a white body with icon, instruction (large), content, command
// links and the expandable detail, and a grey button row below. Shown by the real dialog
// service; tests build it directly to press its buttons and take pictures.
#include "core/services/dialogs.h"

#include <QDialog>
#include <QMap>

class QAbstractButton;
class QLabel;
class QToolButton;

namespace wlq {

class TaskDialogWidget : public QDialog {
    Q_OBJECT
public:
    explicit TaskDialogWidget(const TaskDialog& dialog, QWidget* owner = nullptr);

    // Runs the dialog modally; the answer of the button pressed, mrCancel for Escape or
    // the close box.
    int execute();
    // The answer so far (mrCancel until a button was pressed).
    int answer() const { return m_answer; }

    QAbstractButton* button(int result) const { return m_buttons.value(result); }
    QList<int> buttonResults() const { return m_order; }
    QToolButton* expandControl() const { return m_expand; }
    bool detailShown() const;
    void setDetailShown(bool shown);
    QLabel* instructionLabel() const { return m_instruction; }
    QLabel* contentLabel() const { return m_content; }
    QLabel* detailLabel() const { return m_detail; }

private:
    void press(int result);

    TaskDialog m_dialog;
    int m_answer = mrCancel;
    QMap<int, QAbstractButton*> m_buttons;
    QList<int> m_order;
    QLabel* m_instruction = nullptr;
    QLabel* m_content = nullptr;
    QLabel* m_detail = nullptr;
    QToolButton* m_expand = nullptr;
};

// The program's standard dialog service: builds a TaskDialogWidget, centred on the active
// window when the dialog asks for it, and runs it.
class WidgetDialogService : public DialogService {
public:
    int execute(const TaskDialog& dialog) override;
};

} // namespace wlq
